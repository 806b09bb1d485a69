/*
 * Builds the settings row whose switch is bound to the automatic-sync setting, and runs `turnedOn`
 * when that setting moves from off to on; the switch can be handed back through `toggle`.
 */
#include "account-views/clipboard_auto_sync_switch.h"

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_setting_binding.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_switch.h"

#include <utility>

namespace kelmar {

QWidget* autoSyncSwitchRow(const QString& label, UserDefaults& defaults, std::function<void()> turnedOn, QWidget* parent,
                           ClipboardSwitch** toggle)
{
    ClipboardSwitch* control = nullptr;
    QWidget* row = ClipboardSettingsCard::toggleRow(label, false, parent, &control);
    bind(control, Settings::autoSync, defaults);
    Settings::onChange(defaults, Settings::autoSync, row,
                       [turnedOn = std::move(turnedOn), shown = Settings::read(defaults, Settings::autoSync)](bool on) mutable {
                           // `shown` starts as the stored value. `exchange` saves the new value
                           // and returns the old one, so false then true calls `turnedOn`, while a
                           // repeated true or any false calls nothing.
                           if (on != std::exchange(shown, on) && on && turnedOn)
                               turnedOn();
                       });
    if (toggle)
        *toggle = control;
    return row;
}

} // namespace kelmar
