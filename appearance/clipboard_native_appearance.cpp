/*
 * Maps theme-mode strings to the three native looks and back. fromRawValue accepts only the three
 * stored raw values, while resolve also accepts the plain "Light" and "Dark".
 */
#include "appearance/clipboard_native_appearance.h"

#include "platform/localized_text.h"

namespace kelmar {

std::optional<ClipboardNativeAppearance> ClipboardNativeAppearance::fromRawValue(const QString& rawValue)
{
    // Each look is tried in turn; an unknown or empty string matches none of them.
    for (const ClipboardNativeAppearance look : allCases())
        if (look.rawValue() == rawValue)
            return look;
    return std::nullopt;
}

std::optional<ClipboardNativeAppearance> ClipboardNativeAppearance::resolve(const QString& mode)
{
    if (mode == u"Native System")
        return system;
    if (mode == u"Native Light" || mode == u"Light")
        return light;
    if (mode == u"Native Dark" || mode == u"Dark")
        return dark;
    return std::nullopt;
}

const std::array<ClipboardNativeAppearance, 3>& ClipboardNativeAppearance::allCases()
{
    static const std::array<ClipboardNativeAppearance, 3> cases{system, light, dark};
    return cases;
}

QString ClipboardNativeAppearance::rawValue() const
{
    switch (value_) {
    case system:
        return KELMAR_AS_IS("Native System");
    case light:
        return KELMAR_AS_IS("Native Light");
    case dark:
        return KELMAR_AS_IS("Native Dark");
    }
    // Reached only by a value outside the three cases; the empty string it gives matches no look
    // in fromRawValue.
    return {};
}

} // namespace kelmar
