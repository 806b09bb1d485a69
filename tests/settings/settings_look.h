#pragma once

#include "platform/user_defaults.h"

#include <QString>

namespace kelmar::testing {

// A look the Settings sheet is shown in: theme mode and interface language (curated looks
// use Linear Midnight).
struct SettingsLook {
    const char* name;
    const char* mode;
    const char* language;
};

inline void applySettingsLook(const SettingsLook& look)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(look.mode));
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Linear Midnight"));
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(look.language));
}

} // namespace kelmar::testing
