#include "appearance/clipboard_application_style.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

bool drawsSomething(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(16, 16), 1.0).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 64)
                return true;
    return false;
}

// The search field's clear button and the menu bar's overflow button get the
// application's own drawings; everything else is the platform style's.
TEST(ClipboardApplicationStyle, DrawsItsOwnClearAndOverflowButtons)
{
    ClipboardApplicationStyle style;
    QLineEdit field;
    field.setStyle(&style);
    field.setClearButtonEnabled(true);
    field.setText(QStringLiteral("search"));
    QAction* clear = field.findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(drawsSomething(clear->icon()));

    for (const QStyle::StandardPixmap ours : {QStyle::SP_LineEditClearButton, QStyle::SP_ToolBarHorizontalExtensionButton})
        EXPECT_TRUE(drawsSomething(style.standardIcon(ours, nullptr, &field))) << ours;

    // Others come from the platform style.
    for (const QStyle::StandardPixmap theirs : {QStyle::SP_DialogOkButton, QStyle::SP_ArrowBack, QStyle::SP_TrashIcon}) {
        const QIcon platform = style.baseStyle()->standardIcon(theirs);
        EXPECT_EQ(style.standardIcon(theirs).availableSizes(), platform.availableSizes()) << theirs;
    }
}

} // namespace
} // namespace kelmar
