#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

// What Drive's "about" answer says of the signed-in account.
struct DriveAbout final {
    QString email;         // user.emailAddress
    qint64 usageBytes = 0; // storageQuota.usageInDrive; 0 when missing or not a decimal count

    bool operator==(const DriveAbout&) const = default;

    // Nothing when the answer is not JSON, has no e-mail text, or a usage that is not a text.
    static std::optional<DriveAbout> decode(const QByteArray& json);
};

} // namespace kelmar
