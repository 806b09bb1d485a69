/*
 * Free functions build the session-only notice from the account, for appending to tooltips and
 * descriptions. The scope class keeps one flag per shared message, telling whether that message
 * was written since the last begin(). Each message signal sets its flag and emits changed(), and
 * the getters return the shared text only while its flag is set.
 */
#include "account-views/clipboard_account_status_scope.h"

#include "account/clipboard_account_service.h"
#include "account/reel_cloud_account.h"
#include "translations/clipboard_l10n.h"

namespace kelmar {

QString sessionOnlyNotice(const ReelCloudAccount* account)
{
    // The notice needs all three: an account, a signed-in user and a session-only message.
    if (!account || !account->user() || !account->sessionOnlyMessage())
        return {};
    return ClipboardL10n::message(*account->sessionOnlyMessage());
}

QString withSessionOnlyNotice(const QString& text, const ReelCloudAccount* account)
{
    const QString notice = sessionOnlyNotice(account);
    return notice.isEmpty() ? text : text + QLatin1Char('\n') + notice;
}

ClipboardAccountStatusScope::ClipboardAccountStatusScope(ClipboardAccountService& service, QObject* parent)
    : QObject(parent), service_(&service)
{
    connect(&service, &ClipboardAccountService::browserMessageChanged, this, [this] {
        browserMessageIsNew_ = true;
        Q_EMIT changed();
    });
    connect(&service.account(), &ReelCloudAccount::messageChanged, this, [this] {
        engineMessageIsNew_ = true;
        Q_EMIT changed();
    });
    begin();
}

void ClipboardAccountStatusScope::begin()
{
    browserMessageIsNew_ = false;
    // A failed restore counts as new from the start, so its message shows even though it was
    // written before begin().
    engineMessageIsNew_ = service_ && service_->account().restoreFailed();
    Q_EMIT changed();
}

QString ClipboardAccountStatusScope::browserMessage() const
{
    // Once the service is gone, both getters return empty text.
    return service_ && browserMessageIsNew_ ? service_->browserMessage() : QString();
}

QString ClipboardAccountStatusScope::engineMessage() const
{
    return service_ && engineMessageIsNew_ ? service_->account().message() : QString();
}

} // namespace kelmar

#include "moc_clipboard_account_status_scope.cpp"
