#pragma once

#include <functional>

class QWidget;

namespace kelmar {

// What the first-run guide uses of services that later subsystems own (the account,
// Google Drive). The guide's library may not depend on those subsystems, so the program
// fills this in; an empty entry leaves its step or card out.
struct ClipboardOnboardingServices {
    // Starts the account engine in restore-only mode (start(automatic: false)); called
    // each time the guide comes on screen.
    std::function<void()> startAccount;
    // The contents of the last page's two cards (the account card and the Google Drive
    // card); the guide frames each one as a glass card. A missing one is left out. The
    // account card is told whether its page was just entered (shown anew) or only rebuilt
    // for a new language or theme (it keeps what it says then).
    std::function<QWidget*(QWidget* parent, bool pageEntered)> accountCardContent;
    std::function<QWidget*(QWidget* parent)> driveCardContent;
};

} // namespace kelmar
