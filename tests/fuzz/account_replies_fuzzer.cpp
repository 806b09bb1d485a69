// Answers of the vendor's account service: the status and body of an answer, the sign-in
// reply and the login-activity reply. The first input byte picks the status and whether
// the request carried a token; the rest is the body.
// Properties: a 2xx answer hands its body on unchanged; every refusal has a sentence for
// the user and a lockout a valid date; a decoded user encodes and decodes back to itself;
// every login date is valid and in UTC, and the labels keep what the service sent.

#include "fuzz_support.h"

#include "account/reel_cloud_error.h"
#include "account/reel_cloud_http_client.h"
#include "account/reel_cloud_records.h"

#include <array>
#include <optional>

namespace {

using namespace kelmar;

void checkLoginDate(const QDateTime& date)
{
    FUZZ_CHECK(date.isValid());
    FUZZ_CHECK(date.timeSpec() == Qt::UTC);
}

void checkDevices(const ReelLoginActivityReply& reply)
{
    for (const ReelLoginDevice& device : reply.devices) {
        checkLoginDate(device.loginAt);
        if (device.lastSeen)
            checkLoginDate(*device.lastSeen);
        FUZZ_CHECK(device.deviceLabel().contains(device.device));
        FUZZ_CHECK(!device.providerLabel().isEmpty());
        FUZZ_CHECK(device.networkLabel().startsWith(device.location));
    }
}

} // namespace

KELMAR_FUZZ_HARNESS(account_replies)
{
    if (size == 0)
        return 0;
    static constexpr std::array<std::optional<int>, 8> statuses{std::nullopt, 200, 204, 400, 401, 428, 429, 503};
    const std::optional<int> status = statuses[data[0] % statuses.size()];
    const bool carriedToken = (data[0] & 0x80) != 0;
    const QByteArray body = fuzz::inputBytes(data + 1, size - 1);

    const auto answer = readAccountAnswer(status, body, carriedToken);
    if (answer) {
        FUZZ_CHECK(status && *status >= 200 && *status <= 299);
        FUZZ_CHECK(*answer == body);
    } else {
        FUZZ_CHECK(!answer.error().description().isEmpty());
        if (answer.error().kind == ReelCloudError::Kind::lockout) {
            FUZZ_CHECK(answer.error().retryAt.isValid());
            (void)lockoutCountdown(answer.error().retryAt, QDateTime::currentDateTimeUtc());
        }
    }

    if (const auto reply = ReelCloudAuthReply::decode(body)) {
        const QByteArray encoded = QByteArray::fromStdString(reply->user.toJson().dump());
        const auto again = ReelCloudUser::fromJson(nlohmann::json::parse(encoded.constBegin(), encoded.constEnd()));
        FUZZ_CHECK(bool(again));
        FUZZ_CHECK(*again == reply->user);
    } else {
        FUZZ_CHECK(!reply.error().isEmpty());
    }

    if (const auto reply = ReelLoginActivityReply::decode(body))
        checkDevices(*reply);
    else
        FUZZ_CHECK(!reply.error().isEmpty());

    if (const auto date = parseLoginDate(QString::fromUtf8(body)))
        checkLoginDate(*date);
    return 0;
}
