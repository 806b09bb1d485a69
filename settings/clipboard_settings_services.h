#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kelmar {

class ClipboardModel;

// The last failed install of the Updates section, as English text. The Settings content
// holds it, so that it stays shown over section switches (which build the section anew)
// until the sheet is shown anew; an install still running writes it when it fails.
using ClipboardUpdateInstallError = std::shared_ptr<std::optional<QString>>;

// What the Settings sheet uses of services built in folders after it (launch at login).
// The settings library may not depend on them, so the program fills this in once at
// start; an empty entry leaves its control shown but disabled, with a line saying why.
struct ClipboardSettingsServices {
    // Applies the stored launch-at-login preference and returns its one-line English status
    // text (shown through the message localiser). Its child processes run off the GUI thread.
    std::function<QCoro::Task<QString>()> applyLaunchPreferences;
    // Builds the content of the "Kelmar Account" section for the history model; without
    // it the section shows the overview line.
    std::function<QWidget*(ClipboardModel& model, QWidget* parent)> makeAccountSection;
    // Builds the content of the "Updates" section (the update service's view), given the
    // install failure it shows and records; without it the section shows the overview line.
    std::function<QWidget*(QWidget* parent, ClipboardUpdateInstallError installError)> makeUpdatesSection;
    // Loads the Google Drive account's address, for the Kelmar Account section; run each
    // time the Settings content comes on screen.
    std::function<void()> loadDriveIdentity;

    static void setServices(ClipboardSettingsServices services);
    static const ClipboardSettingsServices& services();
};

} // namespace kelmar
