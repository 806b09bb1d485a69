#include "appearance/accent_appearance.h"

#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_theme_keys.h"
#include "platform/user_defaults.h"

namespace kelmar::AccentAppearance {

QColor currentAccent()
{
    const QString stored = UserDefaults::standard().stringValue(QString::fromLatin1(ClipboardThemeKey::curated), QString());
    return ClipboardAppTheme::resolve(stored).accent();
}

} // namespace kelmar::AccentAppearance
