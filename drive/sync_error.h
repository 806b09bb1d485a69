#pragma once

#include <QString>

#include <cstdint>

namespace kelmar {

// Every failure of the Drive backup engine: its own kinds, failures from below carried
// with their description (the network, a JSON reader), a feature that is not
// configured, and the ends of a browser sign-in that never got an answer.
class SyncError final {
public:
    enum class Kind {
        oauthRejected,
        tokenRequestFailed,
        driveRequestFailed,
        keychain,
        invalidBackup,
        missingRefreshToken,
        missingAccessToken,
        missingAuthorizationCode,
        invalidOAuthState,
        invalidServerResponse,
        listenerAlreadyActive,
        browserCouldNotOpen,
        transport,     // the network's own error text
        decoding,      // a JSON answer that is not what was expected
        notConfigured, // a missing client id or an endpoint that is not https
        signInTimedOut,   // no browser answer within the sign-in's time limit
        signInCancelled,  // disconnected while the browser sign-in waited
        backupTooLarge,         // a backup file past the largest one any computer writes
    };

    SyncError() = default;
    explicit SyncError(Kind kind, QString detail = {}) : kind_(kind), detail_(std::move(detail)) {}
    static SyncError keychainStatus(int32_t status);

    Kind kind() const { return kind_; }
    // The carried text (rejection reason, answer body, network error); empty for the rest.
    const QString& detail() const { return detail_; }
    int32_t status() const { return status_; }

    // A complete English sentence for the user.
    QString description() const;

    bool operator==(const SyncError&) const = default;

private:
    Kind kind_ = Kind::invalidServerResponse;
    QString detail_;
    int32_t status_ = 0;
};

} // namespace kelmar
