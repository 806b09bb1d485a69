#pragma once

// The four looks the pictures of the history views are taken in, for a person to look at:
// Native Light, Native Dark, a curated theme and Arabic.
#include "platform/user_defaults.h"

#include <QString>

#include <array>
#include <ostream>

namespace kelmar::testing {

struct HistoryPictureLook {
    const char* name;
    const char* mode;
    const char* curated;
    const char* language;
};

inline constexpr std::array<HistoryPictureLook, 4> historyPictureLooks{
    HistoryPictureLook{"native-light", "Native Light", "", "en"}, HistoryPictureLook{"native-dark", "Native Dark", "", "en"},
    HistoryPictureLook{"curated", "Curated", "Crimson Rose", "en"}, HistoryPictureLook{"arabic", "Native Light", "", "ar"}};

// Failures name the look, not its bytes.
inline void PrintTo(const HistoryPictureLook& look, std::ostream* out)
{
    *out << look.name;
}

// Stores the look's theme and language, for the windows made next.
inline void useHistoryPictureLook(const HistoryPictureLook& look)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(look.mode));
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QString::fromUtf8(look.curated));
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
}

} // namespace kelmar::testing
