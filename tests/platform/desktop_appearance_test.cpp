/*
 * Checks that DesktopAppearance, when no portal answers on its D-Bus connection, takes the colour
 * scheme from the application palette. It must also emit colorSchemeChanged once with the new
 * scheme when the palette turns dark. PaletteGuard puts back the palette the test replaced.
 */
#include "platform/desktop_appearance.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Restores the application palette a test changed.
class PaletteGuard final {
public:
    PaletteGuard() : saved_(QApplication::palette()) {}
    ~PaletteGuard() { QApplication::setPalette(saved_); }

private:
    // Captured at construction and reapplied in the destructor, so later tests see the original
    // palette.
    QPalette saved_;
};

TEST(DesktopAppearance, WithoutAPortalFollowsTheApplicationPalette)
{
    PaletteGuard guard;
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    QApplication::setPalette(light);

    // A connection to no bus at all: nothing answers.
    DesktopAppearance desktop(QDBusConnection(QStringLiteral("kelmar-no-bus")));
    // With the light window colour set above and no portal, the scheme is expected to read as
    // light and reduced motion as off.
    EXPECT_EQ(desktop.colorScheme(), ColorScheme::light);
    EXPECT_FALSE(desktop.reducesMotion());

    QSignalSpy changed(&desktop, &DesktopAppearance::colorSchemeChanged);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x22));
    QApplication::setPalette(dark);
    // One palette change must produce exactly one signal, carrying the dark scheme.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<ColorScheme>(), ColorScheme::dark);
    EXPECT_EQ(desktop.colorScheme(), ColorScheme::dark);
}

} // namespace
} // namespace kelmar
