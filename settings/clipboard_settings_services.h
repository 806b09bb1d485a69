#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace kelmar {

class ClipboardModel;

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
    // Builds the content of the "Updates" section (the update service's view); without
    // it the section shows the overview line.
    std::function<QWidget*(QWidget* parent)> makeUpdatesSection;

    static void setServices(ClipboardSettingsServices services);
    static const ClipboardSettingsServices& services();
};

} // namespace kelmar
