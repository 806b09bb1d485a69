// The answer of Google's token endpoint to a code exchange or a token renewal.
// Properties: an answer that cannot be read is a decoding failure with a sentence for the
// user; a read one carries exactly the access token and refresh token sent, and the
// lifetime within its bounds.

#include "fuzz_support.h"

#include "drive/google_oauth.h"

#include <nlohmann/json.hpp>

KELMAR_FUZZ_HARNESS(google_token_answer)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const auto response = TokenResponse::decode(bytes);
    if (!response) {
        FUZZ_CHECK(response.error().kind() == SyncError::Kind::decoding);
        FUZZ_CHECK(!response.error().description().isEmpty());
        return 0;
    }
    const auto document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    FUZZ_CHECK(response->accessToken == QString::fromStdString(document.at("access_token").get<std::string>()));
    FUZZ_CHECK(document.at("expires_in").is_number_integer());
    FUZZ_CHECK(response->expiresIn >= 0 && response->expiresIn <= TokenResponse::longestLifetimeSeconds);
    const auto refresh = document.find("refresh_token");
    if (refresh == document.end() || refresh->is_null())
        FUZZ_CHECK(!response->refreshToken);
    else
        FUZZ_CHECK(response->refreshToken == QString::fromStdString(refresh->get<std::string>()));
    return 0;
}
