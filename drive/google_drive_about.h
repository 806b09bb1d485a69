#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

// The account details of a Drive "about" answer: the signed-in user's e-mail address and
// the whole account's Drive usage.
struct GoogleDriveAbout final {
    QString emailAddress;
    qint64 usageInDrive = 0; // 0 when the answer has no usable figure

    // Nothing when the answer is not JSON or has no non-empty user e-mail address.
    static std::optional<GoogleDriveAbout> decode(const QByteArray& json);

    bool operator==(const GoogleDriveAbout&) const = default;
};

} // namespace kelmar
