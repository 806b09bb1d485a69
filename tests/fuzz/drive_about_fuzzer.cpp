// Google Drive's "about" answer: the account's e-mail address and the bytes its files take.
// Properties: an answer without an e-mail text is not read; a read one keeps the address
// Drive sent and a usage that is a byte count (never below zero).

#include "fuzz_support.h"

#include "drive/google_drive_about.h"

#include <nlohmann/json.hpp>

KELMAR_FUZZ_HARNESS(drive_about)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const auto about = GoogleDriveAbout::decode(bytes);
    const auto document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!about)
        return 0;
    FUZZ_CHECK(document.is_object());
    const auto& email = document.at("user").at("emailAddress");
    FUZZ_CHECK(email.is_string() && about->emailAddress == QString::fromStdString(email.get<std::string>()));
    FUZZ_CHECK(about->usageInDrive >= 0);
    return 0;
}
