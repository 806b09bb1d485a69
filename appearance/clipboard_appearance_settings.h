#pragma once

#include "appearance/clipboard_theme_keys.h"

#include <QString>

namespace kelmar {

class UserDefaults;

// The stored theme settings the appearance modifier reads, each with the fallback
// every reader uses for an absent key.
struct ClipboardAppearanceSettings final {
    QString mode = QString::fromLatin1(ClipboardThemeFallback::mode);
    bool applyApp = Settings::themeApp.fallback;
    bool applyMenu = Settings::themeMenu.fallback;
    QString background = QString::fromLatin1(ClipboardThemeFallback::background);
    QString menuBackground = QString::fromLatin1(ClipboardThemeFallback::menuBackground);
    QString text = QString::fromLatin1(ClipboardThemeFallback::text);
    QString accent = QString::fromLatin1(ClipboardThemeFallback::accent);
    QString menuAccent = QString::fromLatin1(ClipboardThemeFallback::menuAccent);
    bool useBackground = Settings::themeUseBackground.fallback;
    bool useMenuBackground = Settings::themeUseMenuBackground.fallback;
    bool useText = Settings::themeUseText.fallback;
    bool useAccent = Settings::themeUseAccent.fallback;
    bool useMenuAccent = Settings::themeUseMenuAccent.fallback;
    QString cards = QString::fromLatin1(ClipboardThemeFallback::cards);
    QString borders = QString::fromLatin1(ClipboardThemeFallback::borders);
    bool useCards = Settings::themeUseCards.fallback;
    bool useBorders = Settings::themeUseBorders.fallback;
    QString themeName = QString::fromLatin1(ClipboardThemeFallback::curated);

    bool operator==(const ClipboardAppearanceSettings&) const = default;

    static ClipboardAppearanceSettings read(const UserDefaults& defaults);
};

} // namespace kelmar
