#pragma once

#include <QString>

#include <cstdint>

namespace kelmar {

// Every failure of the Drive backup engine. The first twelve kinds are the engine's own;
// the last three carry the description of a failure from below (the network, a JSON
// reader) or say that the feature is not configured.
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
