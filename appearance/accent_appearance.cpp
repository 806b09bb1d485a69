/*
 * Reads the stored appearance settings into otherwise default inputs, resolves them, and uses the
 * desktop's accent when the resolved look sets none.
 */
#include "appearance/accent_appearance.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_appearance_resolver.h"
#include "platform/user_defaults.h"

namespace kelmar::AccentAppearance {

QColor currentAccent()
{
    ClipboardAppearanceInputs window;
    window.settings = ClipboardAppearanceSettings::read(UserDefaults::standard());
    return resolveAppearance(window).accentColor.value_or(ClipboardAppearanceEnvironment::desktopValues().accentColor);
}

} // namespace kelmar::AccentAppearance
