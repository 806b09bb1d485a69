#include "widgets/clipboard_settings_style.h"

#include "appearance/clipboard_contrast.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// The colour on the button's edge, halfway down its leading side, one pixel in.
QColor edgeOf(QPushButton& button)
{
    const QImage picture = button.grab().toImage();
    return picture.pixelColor(1, picture.height() / 2);
}

// A prominent button that has the keys shows it on the accent of every look: dark and light
// accents, the deep blue of the dark looks (where the Done button showed nothing) included;
// and it is filled with its window's accent.
TEST(ProminentButton, ShowsTheFocusOnEveryAccent)
{
    for (const char* accent : {"#0A84FF", "#007AFF", "#D4A017", "#FFD60A", "#E8E8E8", "#1C1C1E"}) {
        // The window's look, as a curated theme gives it (not the application's).
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Highlight, QColor(QString::fromLatin1(accent)));
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        auto* done = new QPushButton(QStringLiteral("Done"), &window);
        auto* other = new QPushButton(QStringLiteral("Other"), &window);
        layout->addWidget(done);
        layout->addWidget(other);
        ClipboardSettingsStyle::makeProminent(done);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << accent;

        other->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); })) << accent;
        const QColor without = edgeOf(*done);
        const QSize size = done->size();
        EXPECT_LT(ClipboardContrast::ratio(without, QColor(QString::fromLatin1(accent))), 1.1)
            << accent << ": " << without.name().toStdString() << " is not the window's accent";

        done->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done->hasFocus(); })) << accent;
        const QColor with = edgeOf(*done);
        EXPECT_GE(ClipboardContrast::ratio(with, without), 3.0)
            << accent << ": " << with.name().toStdString() << " on " << without.name().toStdString();
        EXPECT_EQ(done->size(), size) << accent << ": the ring moved the title";
    }
}

} // namespace
} // namespace kelmar
