#include "appearance/accent_appearance.h"

#include "appearance/clipboard_app_theme.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar::AccentAppearance {

QColor currentAccent()
{
    return ClipboardAppTheme::resolve(Settings::read(UserDefaults::standard(), Settings::themeCurated)).accent();
}

} // namespace kelmar::AccentAppearance
