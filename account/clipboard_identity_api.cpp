/*
 * Adapts the REST client to the engine's API: every call is forwarded unchanged, and a failed
 * e-mail sign-in also leaves a user-facing sentence in lastSignInError_, which friendlyMessage
 * picks first by the error's kind and then by the wording of its description.
 */
#include "account/clipboard_identity_api.h"

#include "platform/message_format.h"

namespace kelmar {

QString ClipboardIdentityAPI::friendlyMessage(const ReelCloudError& error)
{
    // The kind decides first; only kinds not listed here fall through to matching words in the
    // description.
    switch (error.kind) {
    case ReelCloudError::Kind::lockout:
        return KELMAR_MESSAGE("Too many sign-in attempts. Wait a little, then try again.");
    case ReelCloudError::Kind::mfaRequired:
    case ReelCloudError::Kind::timedOut:
        // These two descriptions are already fit to show, so they are passed on as they are.
        return error.description();
    case ReelCloudError::Kind::transfer:
    case ReelCloudError::Kind::badServerResponse:
        return KELMAR_MESSAGE("The account service is unavailable. Check your connection and try again.");
    default:
        break;
    }
    const QString description = error.description();
    // Matching ignores case: a description reading "Please Verify Your Email" gives the
    // verification sentence.
    const auto contains = [&](const char* text) { return description.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (contains("verify your email"))
        return KELMAR_MESSAGE("Verify your email address, then try signing in again.");
    if (contains("too many") || contains("try again shortly"))
        return KELMAR_MESSAGE("Too many sign-in attempts. Wait a little, then try again.");
    if (contains("network") || contains("unavailable"))
        return KELMAR_MESSAGE("The account service is unavailable. Check your connection and try again.");
    return KELMAR_MESSAGE("Sign-in failed. Check your email and password, then try again.");
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ClipboardIdentityAPI::signIn(QString email, QString password)
{
    // Emptied before the request, so a view reading it during the call never sees the reason of an
    // earlier attempt.
    lastSignInError_.clear();
    auto reply = co_await client_.signIn(email, password);
    if (!reply)
        lastSignInError_ = friendlyMessage(reply.error());
    co_return reply;
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ClipboardIdentityAPI::exchange(QString code, QString verifier)
{
    co_return co_await client_.exchange(code, verifier);
}

QCoro::Task<void> ClipboardIdentityAPI::revoke(QString token)
{
    co_await client_.revoke(token);
}

QCoro::Task<Expected<QList<ReelLoginDevice>, ReelCloudError>> ClipboardIdentityAPI::devices(QString token, bool revokeOthers,
                                                                                           std::optional<QString> deviceID)
{
    co_return co_await client_.devices(token, revokeOthers, deviceID);
}

} // namespace kelmar
