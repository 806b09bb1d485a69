/*
 * Turns a SyncError into the English sentence shown to the user. Kinds that carry text from
 * elsewhere return their detail or wrap it. The keychain kind reports its numeric status, and
 * every other kind has a fixed sentence. keychainStatus is the only shown way to set that status,
 * because the constructor sets only the kind and the detail.
 */
#include "drive/sync_error.h"

#include "platform/message_format.h"

namespace kelmar {

SyncError SyncError::keychainStatus(int32_t status)
{
    SyncError error(Kind::keychain);
    error.status_ = status;
    return error;
}

QString SyncError::description() const
{
    // The switch names every Kind and has no default, so a compiler's enum-switch warning can flag
    // a new kind that was left out.
    switch (kind_) {
    case Kind::oauthRejected:
        return englishMessage("Google sign-in was cancelled or rejected: %@", detail_);
    case Kind::tokenRequestFailed:
    case Kind::driveRequestFailed:
    case Kind::transport:
    case Kind::decoding:
    case Kind::notConfigured:
        // These kinds show their carried text as it is; it is empty if none was given.
        return detail_;
    case Kind::keychain:
        // The status is widened for the %lld placeholder, so a status of -25300 reads "(keyring
        // status -25300)".
        return englishMessage("Could not securely save the Google sign-in token (keyring status %lld).",
                              static_cast<qint64>(status_));
    case Kind::invalidBackup:
        return KELMAR_MESSAGE("This clipboard backup is invalid or exceeds the supported 10,000 items.");
    case Kind::missingRefreshToken:
        return KELMAR_MESSAGE("Google did not return a refresh token. Try signing in again.");
    case Kind::missingAccessToken:
        return KELMAR_MESSAGE("Google did not return an access token.");
    case Kind::missingAuthorizationCode:
        return KELMAR_MESSAGE("Google sign-in did not return an authorization code.");
    case Kind::invalidOAuthState:
        return KELMAR_MESSAGE("Google sign-in state did not match. Please try again.");
    case Kind::invalidServerResponse:
        return KELMAR_MESSAGE("Google returned an invalid server response.");
    case Kind::listenerAlreadyActive:
        return KELMAR_MESSAGE("A Google sign-in is already waiting for a browser response.");
    case Kind::browserCouldNotOpen:
        return KELMAR_MESSAGE("The default browser could not be opened for Google sign-in.");
    case Kind::signInTimedOut:
        return KELMAR_MESSAGE("Google sign-in timed out. Please try again.");
    case Kind::signInCancelled:
        return KELMAR_MESSAGE("Google sign-in was cancelled.");
    case Kind::backupTooLarge:
        return KELMAR_MESSAGE("This clipboard backup is too large for this version to read.");
    }
    // Reached only for a value outside the declared kinds, such as one cast from an integer.
    return {};
}

} // namespace kelmar
