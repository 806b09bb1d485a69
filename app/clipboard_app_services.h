#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelmar {

// What the application shell calls of services that later subsystems own (launch at
// login, the update service, the account service). The shell's library may not depend on
// those subsystems, so the program fills this in when it starts; an empty entry means the
// service is not part of this build and the step is skipped.
struct ClipboardAppServices {
    // Applies the launch-at-login preference (ClipboardLaunchPreferences.apply()); its
    // status text is of no use at launch.
    std::function<void()> applyLaunchPreferences;
    // Creates the update service (ToolStore.shared), runs its start-up steps and then its
    // due automatic check.
    std::function<QCoro::Task<void>()> checkForAppUpdateIfDue;
    // Hands a browser sign-in callback URL, exactly as received, to the account service
    // (ClipboardAccountService.receive(_:)).
    std::function<QCoro::Task<void>(QString url)> receiveAccountCallback;
    // Whether a callback URL answers the browser sign-in the account service waits for
    // (ClipboardAccountService.isPendingCallback); asked before it is handed over.
    std::function<bool(const QString& url)> isPendingAccountCallback;
};

} // namespace kelmar
