/*
 * Turns a ReelCloudError into a sentence for the user and formats the lockout countdown.
 * description() gives a fixed text for each kind, and uses the stored message only for failure and
 * inside the transfer sentence. lockoutCountdown() turns the time left until a lockout ends into
 * "mm:ss".
 */
#include "account/reel_cloud_error.h"

#include "platform/message_format.h"

#include <cmath>

namespace kelmar {

QString ReelCloudError::description() const
{
    switch (kind) {
    case Kind::failure:
        return message;
    case Kind::lockout:
        return KELMAR_MESSAGE("Something is wrong");
    case Kind::mfaRequired:
        return KELMAR_MESSAGE("This account needs a second sign-in step. Sign in with your browser instead.");
    case Kind::unauthorized:
        return KELMAR_MESSAGE("Your account session has ended. Sign in again.");
    case Kind::transfer:
        // The network layer's reason fills the %@ placeholder of the sentence.
        return englishMessage(KELMAR_MESSAGE("The account service could not be reached because of a network error: %@"), message);
    case Kind::badServerResponse:
    case Kind::decoding:
        return KELMAR_MESSAGE("The account service sent a reply that could not be read.");
    case Kind::noSecretStore:
        return KELMAR_MESSAGE("No keyring (such as GNOME Keyring or KWallet) is available, so the session cannot be kept.");
    case Kind::keyringPromptCancelled:
        return KELMAR_MESSAGE("The keyring's prompt was cancelled, so the session cannot be kept.");
    case Kind::noDeviceIdentity:
        return KELMAR_MESSAGE("Device identity is unavailable.");
    case Kind::timedOut:
        return KELMAR_MESSAGE("The account service did not answer in time. Check your connection and try again.");
    }
    // Reached only for a kind value outside the listed enumerators; its message is returned then.
    return message;
}

std::optional<QString> lockoutCountdown(const QDateTime& until, const QDateTime& now)
{
    // msecsTo is negative once until has passed, and 0 when either time is invalid, so both give
    // nothing.
    const double remaining = static_cast<double>(now.msecsTo(until)) / 1000.0;
    if (!(remaining > 0 && remaining <= 3601))
        return std::nullopt;
    // 125.3 seconds rounds up to 126 and shows as "02:06"; 3601 gives "60:01", and 0.2 gives
    // "00:01".
    const auto seconds = static_cast<long long>(std::ceil(remaining));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kelmar
