/*
 * Decodes Drive's "about" answer into the user's e-mail address and Drive usage. It refuses
 * answers whose address is missing or empty, or whose quota fields have the wrong type.
 */
#include "drive/google_drive_about.h"

#include <nlohmann/json.hpp>

namespace kelmar {

std::optional<GoogleDriveAbout> GoogleDriveAbout::decode(const QByteArray& bytes)
{
    // Parsing without exceptions yields a discarded value, not an object, for invalid JSON, so the
    // check below refuses it.
    const auto document = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto user = document.find("user");
    if (user == document.end() || !user->is_object())
        return std::nullopt;
    const auto email = user->find("emailAddress");
    if (email == user->end() || !email->is_string() || email->get_ref<const std::string&>().empty())
        return std::nullopt;
    GoogleDriveAbout about;
    about.emailAddress = QString::fromStdString(email->get<std::string>());
    // A quota or usage of the wrong type makes the whole answer unreadable; a missing or
    // non-numeric usage is 0.
    const auto quota = document.find("storageQuota");
    if (quota == document.end() || quota->is_null())
        return about;
    if (!quota->is_object())
        return std::nullopt;
    const auto usage = quota->find("usageInDrive");
    if (usage == quota->end() || usage->is_null())
        return about;
    if (!usage->is_string())
        return std::nullopt;
    bool ok = false;
    // Drive sends usage as a decimal string: "1048576" becomes 1048576, while "abc" or a number
    // beyond qint64 leaves usage at 0.
    const qint64 value = QString::fromStdString(usage->get<std::string>()).toLongLong(&ok);
    about.usageInDrive = ok ? value : 0;
    return about;
}

} // namespace kelmar
