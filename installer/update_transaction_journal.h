#pragma once

#include "installer/install_failure.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

// How far an exchange has come (UpdateTransaction::Phase).
enum class UpdatePhase { staging, ready, committing };

// The host update journal beside the application bundle (UpdateTransaction::Journal):
// one compact JSON object naming the three bundles of an exchange and the phase reached.
struct UpdateTransactionJournal final {
    QString appPath;
    QString candidatePath;
    QString backupPath;
    QString bundleID;
    QString version;
    QString build;
    QString expectedTeam;
    std::optional<UpdatePhase> phase; // left out of the file when absent

    QByteArray encoded() const;
    // Every member but "phase" is required and must be a text; "phase" must be one of
    // "staging", "ready" and "committing" when present. Other members are ignored.
    static Expected<UpdateTransactionJournal, SystemError> decode(const QByteArray& bytes, const QString& path);

    // The same bundles, identity and version; the phase is not compared.
    bool describesSameExchange(const UpdateTransactionJournal& other) const;
};

} // namespace kelmar
