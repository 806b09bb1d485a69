// Every section of the Settings sheet as a screen reader hears it: each control has a
// name a person understands, never an identifier; and Tab walks the sheet's controls in
// reading order, also right to left.
#include "settings/clipboard_settings_sheet.h"

#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_customize_settings.h"
#include "settings/clipboard_settings_presentation.h"
#include "settings/clipboard_settings_view.h"
#include "support/accessible_names.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

class SettingsAccessibilityTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(GetParam()));
        model = std::make_unique<ClipboardModel>();
    }

    void TearDown() override
    {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    }

    std::unique_ptr<ClipboardModel> model;
};

TEST_P(SettingsAccessibilityTest, EverySectionNamesEveryControl)
{
    for (const QString& section : ClipboardSettingsPresentation::sections()) {
        ClipboardSettingsSheet sheet(*model, section, [](const QString&) {}, [] {});
        sheet.show();
        if (auto* customize = qobject_cast<ClipboardCustomizeSettings*>(sheet.content()->content()))
            customize->setAdvanced(true);
        QApplication::processEvents();
        EXPECT_EQ(testing::unnamedControls(&sheet), QStringList()) << section.toStdString();
    }
}

// Tab goes through the sheet's controls without getting stuck, and each stop is a
// control a person can see, in the order they read it: down the sidebar, then the
// section's controls from the top.
TEST_P(SettingsAccessibilityTest, TabVisitsEachControlOnceInReadingOrder)
{
    ClipboardSettingsSheet sheet(*model, QStringLiteral("General"), [](const QString&) {}, [] {});
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    sheet.setFocus(Qt::TabFocusReason);
    QList<QWidget*> stops;
    for (int step = 0; step < 80; ++step) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (stops.contains(focused))
            break;
        EXPECT_TRUE(focused->isVisible()) << focused->metaObject()->className();
        stops << focused;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_GE(stops.size(), 4);
    // Below the first stop, each control starts no higher than the one before it, unless
    // it begins a new column further along the reading direction.
    const bool rightToLeft = sheet.layoutDirection() == Qt::RightToLeft;
    for (qsizetype index = 2; index < stops.size(); ++index) {
        const QRect before(stops[index - 1]->mapTo(&sheet, QPoint()), stops[index - 1]->size());
        const QRect now(stops[index]->mapTo(&sheet, QPoint()), stops[index]->size());
        const bool further = rightToLeft ? now.right() < before.left() : now.left() > before.right();
        const bool sameRow = std::abs(now.center().y() - before.center().y()) < before.height();
        EXPECT_TRUE(now.top() >= before.top() - 4 || further || sameRow)
            << stops[index]->metaObject()->className() << " " << stops[index]->objectName().toStdString()
            << " comes after " << stops[index - 1]->metaObject()->className() << " "
            << stops[index - 1]->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsAccessibilityTest, ::testing::Values("en", "ar"));

} // namespace
} // namespace kelmar
