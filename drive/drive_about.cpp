/*
 * Decodes Drive's about answer into the account's e-mail and its Drive usage. It returns nothing
 * when the JSON cannot be parsed or lacks a text e-mail.
 */
#include "drive/drive_about.h"

#include <nlohmann/json.hpp>

namespace kelmar {

std::optional<DriveAbout> DriveAbout::decode(const QByteArray& bytes)
{
    try {
        const auto about = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        DriveAbout result;
        result.email = QString::fromStdString(about.at("user").at("emailAddress").get<std::string>());
        if (const auto quota = about.find("storageQuota"); quota != about.end() && quota->contains("usageInDrive")) {
            bool ok = false;
            // usageInDrive is read as text and parsed as a decimal number. Text that does not
            // parse leaves 0.
            result.usageBytes = QString::fromStdString(quota->at("usageInDrive").get<std::string>()).toLongLong(&ok);
            if (!ok)
                result.usageBytes = 0;
        }
        return result;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace kelmar
