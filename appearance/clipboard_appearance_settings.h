#pragma once

#include <QString>

namespace kelmar {

class UserDefaults;

// The stored theme settings the appearance modifier reads, each with the modifier's
// own fallback for an absent key.
struct ClipboardAppearanceSettings final {
    QString mode = QStringLiteral("Native System");
    bool applyApp = true;
    bool applyMenu = true;
    QString background = QStringLiteral("202027");
    QString menuBackground = QStringLiteral("202027");
    QString text = QStringLiteral("F5F5F7");
    QString accent = QStringLiteral("A855F7");
    QString menuAccent = QStringLiteral("A855F7");
    bool useBackground = true;
    bool useMenuBackground = true;
    bool useText = true;
    bool useAccent = true;
    bool useMenuAccent = true;
    QString cards = QStringLiteral("34343D");
    QString borders = QStringLiteral("696979");
    bool useCards = true;
    bool useBorders = true;
    QString themeName = QStringLiteral("Doraded Uduvazer");

    bool operator==(const ClipboardAppearanceSettings&) const = default;

    static ClipboardAppearanceSettings read(const UserDefaults& defaults);
};

} // namespace kelmar
