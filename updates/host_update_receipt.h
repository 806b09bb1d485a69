#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QString>

namespace kelmar {

// The application's own record of an update it handed to the update installer, kept as
// "host-update-receipt.json" in the update service's storage folder until a later start
// sees the outcome.
struct HostUpdateReceipt final {
    static constexpr const char* fileName = "host-update-receipt.json";
    static constexpr const char* installingPhase = "installing";

    QString bundleID;
    QString oldVersion;
    QString oldBuild;
    QString newVersion;
    QString newBuild;
    QString teamID; // the signing identity expected of the new bundle
    QString phase = QString::fromLatin1(installingPhase);

    // Compact JSON with the field names as keys.
    QByteArray encode() const;
    // Every key is required and must be a string; the phase must be "installing"; other
    // keys are ignored.
    static Expected<HostUpdateReceipt, QString> decode(const QByteArray& bytes);

    bool operator==(const HostUpdateReceipt&) const = default;
};

} // namespace kelmar
