#include "account/clipboard_account_service.h"

namespace kelmar {

ClipboardAccountService& ClipboardAccountService::shared()
{
    // Deliberately never destroyed: tasks of the process may use it until exit.
    static ClipboardAccountService* const service = new ClipboardAccountService;
    return *service;
}

bool ClipboardAccountService::isCallback(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String(callbackScheme) && url.host() == QLatin1String(callbackHost);
}

QCoro::Task<void> ClipboardAccountService::receive(QUrl url)
{
    if (!isCallback(url))
        co_return;
    // No sign-in can be pending before the account engine exists, so there is nothing to
    // match the callback against and nothing to exchange.
    co_return;
}

} // namespace kelmar
