#pragma once

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

class QAbstractButton;
class QComboBox;
class QSpinBox;

namespace kelmar {

// Ties a settings control to its setting: the control starts at what Settings::read gives
// (bounded, or the fallback), a change the user makes is written through Settings::write,
// and a value stored by anyone else (another screen, another process) moves the control.
// The control keeps its own accessible name and keyboard handling.

// A switch or check box (checkable).
void bind(QAbstractButton* button, const Settings::BoolSetting& setting,
          UserDefaults& defaults = UserDefaults::standard());
// A choice whose items carry the stored values as their data; a value no item carries
// shows no item.
void bind(QComboBox* choice, const Settings::StringSetting& setting, UserDefaults& defaults = UserDefaults::standard());
// A stepper limited to the setting's bounds.
void bind(QSpinBox* stepper, const Settings::IntegerSetting& setting, UserDefaults& defaults = UserDefaults::standard());

} // namespace kelmar
