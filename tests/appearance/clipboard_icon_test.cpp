/*
 * Checks the symbol drawings the interface relies on. Each listed name must exist, render at the
 * requested device size, cover a plausible share of its square, and show only the tint in fully
 * opaque pixels. Icons must also follow the device pixel ratio and fade when disabled. Names that
 * are not plain dotted symbol names find nothing.
 */
#include "appearance/clipboard_icon.h"

#include "support/qstring_printer.h"

#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelmar {
namespace {

// Every symbol name the interface uses.
const QStringList usedSymbols{
    "app", "arrow.triangle.2.circlepath", "arrow.up.right", "bolt.fill", "checklist", "checkmark",
    "checkmark.circle.fill", "checkmark.icloud", "chevron.left.forwardslash.chevron.right", "chevron.right",
    "circle.lefthalf.filled",
    "clipboard.fill", "clock", "clock.arrow.circlepath", "command", "desktopcomputer", "doc.on.clipboard",
    "doc.on.clipboard.fill", "doc.on.doc", "doc.richtext.fill", "dock.rectangle", "dot.radiowaves.left.and.right",
    "ellipsis", "envelope", "externaldrive.badge.icloud", "eye", "eye.slash", "eye.slash.fill",
    "folder.badge.gearshape", "gearshape", "globe", "hand.raised.fill", "hourglass", "icloud.and.arrow.up.fill",
    "info.circle", "iphone.and.arrow.forward", "iphone.gen3", "keyboard", "link", "lock.fill", "lock.shield",
    "lock.shield.fill", "magnifyingglass", "menubar.dock.rectangle", "menubar.rectangle", "minus.magnifyingglass",
    "moon.fill", "paintpalette", "pause.circle", "person.crop.circle", "person.crop.circle.fill", "phone.fill",
    "photo", "photo.fill", "pin", "pin.fill", "plus.magnifyingglass", "questionmark.circle", "sparkle",
    "square.dashed", "square.fill", "square.grid.2x2", "square.stack", "sun.max.fill", "text.alignleft", "trash",
    "xmark.circle.fill",
};

// Share of the image's pixels that the drawing covers.
double coverage(const QImage& image)
{
    // A pixel counts as covered when its alpha is above 64, so faint edge pixels are left out. In
    // a 48×48 image, 230 covered pixels give about 0.1.
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += image.pixelColor(x, y).alpha() > 64 ? 1 : 0;
    return static_cast<double>(covered) / (image.width() * image.height());
}

TEST(ClipboardIcon, EverySymbolHasADrawingThatRendersTinted)
{
    const QStringList available = ClipboardIcon::availableNames();
    for (const QString& name : usedSymbols) {
        EXPECT_TRUE(available.contains(name)) << name.toStdString();
        const QImage image = ClipboardIcon::image(name, QColor(0x10, 0xB9, 0x81), QSize(24, 24), 2.0);
        // At scale 2.0, a 24×24 request yields 48×48 device pixels.
        ASSERT_EQ(image.size(), QSize(48, 48)) << name.toStdString();
        const double share = coverage(image);
        // Coverage between 3% and 80% rules out a blank drawing and one that fills the whole
        // square.
        EXPECT_GT(share, 0.03) << name.toStdString();
        EXPECT_LT(share, 0.8) << name.toStdString();
        // Every covered pixel carries the tint.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255) {
                    ASSERT_EQ(image.pixelColor(x, y).rgb(), QColor(0x10, 0xB9, 0x81).rgb()) << name.toStdString();
                }
    }
}

// Icons are drawn at the size a widget asks for, in device pixels, and faded when the
// widget is disabled.
TEST(ClipboardIcon, IconsAreDrawnAtTheSizeAskedFor)
{
    const QColor tint(0x10, 0xB9, 0x81);
    const QIcon icon = ClipboardIcon::icon(QStringLiteral("trash"), tint);
    ASSERT_FALSE(icon.isNull());
    // Small and odd sides such as 17 are included. Each pixmap must match the request exactly, and
    // at ratio 2 it must report the logical size.
    for (const int side : {12, 14, 17, 24, 64}) {
        const QPixmap normal = icon.pixmap(QSize(side, side), 1.0);
        EXPECT_EQ(normal.size(), QSize(side, side)) << side;
        const QPixmap sharp = icon.pixmap(QSize(side, side), 2.0);
        EXPECT_EQ(sharp.size(), QSize(2 * side, 2 * side)) << side;
        EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(side, side)) << side;
        EXPECT_GT(coverage(normal.toImage()), 0.03) << side;
    }
    // This is the highest alpha in the disabled pixmap: it must show something, yet no pixel may
    // go above 110 of 255.
    int strongest = 0;
    const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            strongest = std::max(strongest, disabled.pixelColor(x, y).alpha());
    EXPECT_GT(strongest, 0);
    EXPECT_LE(strongest, 110); // 40 % of full strength
}

TEST(ClipboardIcon, NamesThatAreNoPlainSymbolNamesFindNothing)
{
    // Each name breaks the symbol-name form: it is empty, a path, contains a slash, uses upper
    // case, has an empty part between dots, starts with a dot, or is simply unknown.
    for (const char* name : {"", "../etc/passwd", "pin/fill", "Pin.fill", "pin..fill", ".pin", "no.such.symbol"})
        EXPECT_EQ(ClipboardIcon::path(QString::fromUtf8(name)), std::nullopt) << name;
    // An unknown symbol still yields an image, but one with no covered pixel.
    const QImage empty = ClipboardIcon::image("no.such.symbol", Qt::red, QSize(16, 16));
    EXPECT_EQ(coverage(empty), 0.0);
}

} // namespace
} // namespace kelmar
