#pragma once

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace kelmar {

// The vendor-account service: signs the user in (browser hand-off, e-mail and password,
// in-app registration) and publishes the account state for the views. Created on first
// use, on the GUI thread; kept until the process ends.
//
// Only the entry point for browser sign-in callbacks exists so far; the account engine
// that checks a callback against the pending sign-in and exchanges its code attaches in
// receive().
class ClipboardAccountService final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* callbackScheme = "kelmar-clipboard";
    static constexpr const char* callbackHost = "auth-callback";

    static ClipboardAccountService& shared();

    // Takes a browser sign-in callback. URLs of another scheme or host are ignored.
    QCoro::Task<void> receive(QUrl url);

    // Whether a URL is a sign-in callback for this service.
    static bool isCallback(const QUrl& url);

private:
    ClipboardAccountService() = default;
};

} // namespace kelmar
