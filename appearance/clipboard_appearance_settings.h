/*
 * Holds the theme settings as a plain value: each field starts at its registry key's fallback,
 * with the text fallbacks converted from Latin-1, and read fills all of them from user defaults.
 */
#pragma once

#include "platform/settings_registry.h"

#include <QString>

namespace kelmar {

class UserDefaults;

// The stored theme settings the appearance modifier reads, each with the fallback
// every reader uses for an absent key.
struct ClipboardAppearanceSettings final {
    QString mode = QString::fromLatin1(Settings::themeMode.fallback);
    bool applyApp = Settings::themeApp.fallback;
    bool applyMenu = Settings::themeMenu.fallback;
    QString background = QString::fromLatin1(Settings::themeBackground.fallback);
    QString menuBackground = QString::fromLatin1(Settings::themeMenuBackground.fallback);
    QString text = QString::fromLatin1(Settings::themeText.fallback);
    QString accent = QString::fromLatin1(Settings::themeAccent.fallback);
    QString menuAccent = QString::fromLatin1(Settings::themeMenuAccent.fallback);
    bool useBackground = Settings::themeUseBackground.fallback;
    bool useMenuBackground = Settings::themeUseMenuBackground.fallback;
    bool useText = Settings::themeUseText.fallback;
    bool useAccent = Settings::themeUseAccent.fallback;
    bool useMenuAccent = Settings::themeUseMenuAccent.fallback;
    QString cards = QString::fromLatin1(Settings::themeCards.fallback);
    QString borders = QString::fromLatin1(Settings::themeBorders.fallback);
    bool useCards = Settings::themeUseCards.fallback;
    bool useBorders = Settings::themeUseBorders.fallback;
    // The curated theme's name: resolveAppearance picks the theme's colours by it, and a change in
    // it alone gives the longer 380 ms fade.
    QString themeName = QString::fromLatin1(Settings::themeCurated.fallback);

    // Compares every field, which lets ClipboardAppearanceInputs, holding this struct, use its own
    // defaulted equality.
    bool operator==(const ClipboardAppearanceSettings&) const = default;

    static ClipboardAppearanceSettings read(const UserDefaults& defaults);
};

} // namespace kelmar
