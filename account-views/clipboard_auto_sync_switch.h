#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kelmar {

class ClipboardSwitch;
class UserDefaults;

// The automatic Google Drive sync switch row, the same wherever it shows (the account
// settings, the first-run Drive card): bound to the setting, and calling `turnedOn` each
// time the setting turns on, with the switch or stored elsewhere while the row shows
// (deleting the main backup, "My default"); storing the value already shown calls nothing.
QWidget* autoSyncSwitchRow(const QString& label, UserDefaults& defaults, std::function<void()> turnedOn, QWidget* parent,
                           ClipboardSwitch** toggle = nullptr);

} // namespace kelmar
