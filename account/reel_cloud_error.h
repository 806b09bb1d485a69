#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelmar {

// How an account request, or the account's own storage, failed.
struct ReelCloudError final {
    enum class Kind {
        failure,           // the service or the store refused, with a message of its own
        lockout,           // too many e-mail sign-ins; retryAt says when to try again
        mfaRequired,       // the account needs a second sign-in step
        unauthorized,      // the token was refused
        transfer,          // the request did not get through (connection, TLS)
        badServerResponse, // the answer was not an HTTP answer
        decoding,          // the answer's body was not the record asked for
        noSecretStore,     // no Secret Service to keep the session key in
        keyringPromptCancelled, // the user cancelled the keyring's prompt for the session key
        noDeviceIdentity,  // no machine identity (/etc/machine-id) to bind the session to
        timedOut,          // the service gave no whole answer within the account time-out
    };

    Kind kind = Kind::failure;
    QString message; // failure: shown as it is; transfer: the network layer's reason; decoding: what was wrong
    QDateTime retryAt;

    static ReelCloudError failure(const QString& message) { return {Kind::failure, message, {}}; }
    static ReelCloudError lockout(const QDateTime& retryAt) { return {Kind::lockout, {}, retryAt}; }
    static ReelCloudError of(Kind kind, const QString& message = {}) { return {kind, message, {}}; }

    // A complete English sentence for the user (a runtime message).
    QString description() const;
};

// The running clock of an e-mail lockout: "mm:ss" of the time left, rounded up to the
// next second, while the end lies more than 0 and at most 3601 seconds ahead; nothing
// otherwise.
std::optional<QString> lockoutCountdown(const QDateTime& until, const QDateTime& now);

} // namespace kelmar
