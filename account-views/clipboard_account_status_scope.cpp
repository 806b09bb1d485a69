#include "account-views/clipboard_account_status_scope.h"

#include "account/clipboard_account_service.h"
#include "account/reel_cloud_account.h"

namespace kelmar {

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
    engineMessageIsNew_ = service_ && service_->account().restoreFailed();
    Q_EMIT changed();
}

QString ClipboardAccountStatusScope::browserMessage() const
{
    return service_ && browserMessageIsNew_ ? service_->browserMessage() : QString();
}

QString ClipboardAccountStatusScope::engineMessage() const
{
    return service_ && engineMessageIsNew_ ? service_->account().message() : QString();
}

} // namespace kelmar

#include "moc_clipboard_account_status_scope.cpp"
