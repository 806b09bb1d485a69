#include "appearance/clipboard_application_style.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_native_palette.h"
#include "platform/user_defaults.h"

#include "desktop_portal_environment.h"
#include "support/dominant_color.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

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

// The application's style for one test, then the platform's again.
class WithApplicationStyle final {
public:
    WithApplicationStyle() : platform_(QApplication::style()->name()) { QApplication::setStyle(new ClipboardApplicationStyle); }
    ~WithApplicationStyle() { QApplication::setStyle(platform_); }

private:
    QString platform_;
};

bool isDark(const QColor& color)
{
    return ClipboardContrast::luminance(color) < 0.1;
}

// The colour most of a shown popup shows, kept as a picture for a person to look at
// when KELMAR_RENDER_DIR names a folder.
QColor popupGround(QWidget& popup, const QString& name)
{
    const QImage shot = popup.grab().toImage();
    if (const QByteArray folder = qgetenv("KELMAR_RENDER_DIR"); !folder.isEmpty())
        shot.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    return testing::dominantColor(shot, shot.rect());
}

QWidget* shownToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowType() == Qt::ToolTip && widget->isVisible())
            return widget;
    return nullptr;
}

// Menus, drop-down lists and tooltips are windows of their own, which Qt gives the
// application's colours: they were white inside a dark theme. They take the colours of
// the window they open from, and the desktop's own where they open from none.
TEST(ClipboardApplicationStyle, PopupsTakeTheLookOfTheWindowTheyOpenFrom)
{
    if (!testing::fakeDesktopPortal())
        GTEST_SKIP() << "No session bus for a fake desktop portal.";
    ASSERT_TRUE(testing::setDesktopColorScheme(2)); // a light desktop
    UserDefaults::standard().setString("clipboard.theme.mode", "Curated");
    UserDefaults::standard().setString("clipboard.theme.curated", "Amber Gold");
    const WithApplicationStyle style;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* more = new QToolButton(&window);
    auto* choice = new QComboBox(&window);
    choice->addItems({QStringLiteral("Newest first"), QStringLiteral("Oldest first")});
    column->addWidget(more);
    column->addWidget(choice);
    new ClipboardAppearanceModifier(&window);
    window.show();
    ASSERT_TRUE(isDark(window.palette().color(QPalette::Window)));

    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("Preview"));
    menu->addAction(QStringLiteral("Copy"))->setEnabled(false);
    menu->addAction(QStringLiteral("Delete"));
    menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(menu->palette().color(QPalette::Window), window.palette().color(QPalette::Window));
    EXPECT_EQ(menu->palette().color(QPalette::Disabled, QPalette::Text), window.palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_TRUE(isDark(popupGround(*menu, QStringLiteral("popup-menu-amber-gold"))));
    menu->close();

    choice->showPopup();
    QWidget* list = choice->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    EXPECT_EQ(list->palette().color(QPalette::Base), window.palette().color(QPalette::Base));
    EXPECT_TRUE(isDark(popupGround(*list, QStringLiteral("popup-list-amber-gold"))));
    choice->hidePopup();

    QToolTip::showText(more->mapToGlobal(QPoint(4, 4)), QStringLiteral("More"), more);
    ASSERT_TRUE(QTest::qWaitFor([] { return shownToolTip() != nullptr; }, 3000));
    QWidget* tip = shownToolTip();
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipBase), window.palette().color(QPalette::ToolTipBase));
    EXPECT_TRUE(isDark(popupGround(*tip, QStringLiteral("popup-tooltip-amber-gold"))));
    QToolTip::hideText();

    // The tray icon's menu opens from no window: the desktop's look, whatever the theme.
    QMenu tray;
    tray.addAction(QStringLiteral("Open Full History"));
    tray.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
    EXPECT_EQ(tray.palette().color(QPalette::Window), ClipboardNativePalette::light().background);
    tray.close();
    ASSERT_TRUE(testing::setDesktopColorScheme(1));
    tray.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
    EXPECT_EQ(tray.palette().color(QPalette::Window), ClipboardNativePalette::dark().background);
    tray.close();
    ASSERT_TRUE(testing::setDesktopColorScheme(2));
}

} // namespace
} // namespace kelmar
