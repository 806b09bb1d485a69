#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kelmar {

// The native looks: follow the desktop's light or dark setting, always light, always
// dark. The raw value is the value stored under "clipboard.theme.mode".
class ClipboardNativeAppearance final {
public:
    enum Case { system, light, dark };

    constexpr ClipboardNativeAppearance(Case value) : value_(value) {}

    static std::optional<ClipboardNativeAppearance> fromRawValue(const QString& rawValue);
    // A theme mode to a native look: "Native System"; "Native Light" or "Light";
    // "Native Dark" or "Dark"; nothing for any other mode.
    static std::optional<ClipboardNativeAppearance> resolve(const QString& mode);
    static const std::array<ClipboardNativeAppearance, 3>& allCases();

    Case value() const { return value_; }
    QString rawValue() const;
    QString id() const { return rawValue(); }

    bool operator==(const ClipboardNativeAppearance&) const = default;

private:
    Case value_;
};

} // namespace kelmar
