/*
 * Tests the general settings view: the launch-at-login switch and its status, the other switches
 * and pickers that write UserDefaults keys, the Permissions card and how open picker lists look.
 * Launch behaviour comes from ClipboardSettingsServices. It is installed as process-wide services
 * before a view is shown and cleared in TearDown. Status text from those services arrives through
 * a coroutine, so those checks poll until it appears.
 */
#include "settings/clipboard_general_settings.h"
#include "support/qstring_printer.h"
#include "support/dominant_color.h"
#include "support/shown_list_row.h"

#include "appearance/clipboard_notification_center.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_services.h"
#include "widgets/clipboard_switch.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

class GeneralSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { model = std::make_unique<ClipboardModel>(); }
    // Clearing the services keeps a launch handler installed by one test from reaching views in
    // later tests.
    void TearDown() override { ClipboardSettingsServices::setServices({}); }

    std::unique_ptr<ClipboardGeneralSettings> show()
    {
        auto view = std::make_unique<ClipboardGeneralSettings>(*model);
        view->show();
        return view;
    }

    std::unique_ptr<ClipboardModel> model;
};

TEST_F(GeneralSettingsTest, WithoutTheLaunchServiceTheSwitchIsDisabledWithAReason)
{
    // With no launch service the switch still shows the stored default (on) but is disabled, and a
    // status label explains why.
    auto view = show();
    EXPECT_FALSE(view->launchAtLoginSwitch()->isEnabled());
    EXPECT_TRUE(view->launchAtLoginSwitch()->isChecked());
    EXPECT_EQ(view->launchStatus(), QStringLiteral("Launch at login is not available in this build."));
    EXPECT_TRUE(view->launchStatusLabel()->isVisible());
}

TEST_F(GeneralSettingsTest, TheLaunchSwitchStoresAppliesAndShowsTheLatestStatus)
{
    int applications = 0;
    ClipboardSettingsServices services;
    // The handler counts its runs and builds its status from the stored switch value, defaulting
    // to on as the view does. The view awaits this task, so the status appears only after the
    // event loop runs.
    services.applyLaunchPreferences = [&applications]() -> QCoro::Task<QString> {
        ++applications;
        co_return UserDefaults::standard().boolValue(QStringLiteral("clipboard.launchAtLogin"), true)
            ? QStringLiteral("The app opens at login and returns to the tray after a forced quit.")
            : QStringLiteral("Automatic launch and forced-quit recovery are off.");
    };
    ClipboardSettingsServices::setServices(services);
    auto view = show();
    // Appearing applies once and shows the state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->launchStatus().isEmpty(); }));
    // One run on appearing, then one per click, gives three in total.
    EXPECT_EQ(applications, 1);

    view->launchAtLoginSwitch()->click();
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.launchAtLogin")), false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view->launchStatus() == QStringLiteral("Automatic launch and forced-quit recovery are off."); }));
    view->launchAtLoginSwitch()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return view->launchStatus() == QStringLiteral("The app opens at login and returns to the tray after a forced quit.");
    }));
    EXPECT_EQ(applications, 3);
}

TEST_F(GeneralSettingsTest, ControlsWriteTheirKeysAndTheTaskbarSwitchPostsOncePerChange)
{
    // The spy is attached before the view exists, so any signal sent while the view is built would
    // be counted and fail the zero check.
    QSignalSpy dock(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardDockPreferenceChanged);
    auto view = show();
    EXPECT_EQ(dock.count(), 0);
    EXPECT_EQ(view->copyActivationPicker()->currentData().toString(), QStringLiteral("Double-click"));

    view->showInDockSwitch()->click();
    EXPECT_EQ(dock.count(), 1);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.showInDock")), false);

    // setCurrentIndex does not emit activated, so the signal is sent by hand to make the view
    // store the choice.
    view->copyActivationPicker()->setCurrentIndex(1);
    Q_EMIT view->copyActivationPicker()->activated(1);
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("clipboard.dockCopyActivation")),
              QStringLiteral("Single-click"));

    view->allowFullScreenSwitch()->click();
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.allowFullScreen")), true);
    view->copySoundSwitch()->click();
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.copySound")), false);

    // Stopping capture leaves the start-at-launch preference alone.
    view->monitorNowSwitch()->setChecked(true);
    view->monitorNowSwitch()->click();
    EXPECT_FALSE(model->capture().isMonitoring());
    EXPECT_FALSE(view->monitorNowSwitch()->isChecked());
    // has_value() being false shows the start-at-launch key was never written, not merely written
    // false.
    EXPECT_FALSE(UserDefaults::standard().boolValue(QStringLiteral("clipboard.monitorAtLaunch")).has_value());

    const int arabic = view->languagePicker()->findData(QStringLiteral("ar"));
    // findData returns -1 if the picker offers no Arabic entry, which the ASSERT stops on.
    ASSERT_GE(arabic, 0);
    view->languagePicker()->setCurrentIndex(arabic);
    Q_EMIT view->languagePicker()->activated(arabic);
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("clipboard.language")), QStringLiteral("ar"));
}

// Inside a right-to-left window every picker's open list is laid out right to left,
// its items set against the right edge.
// Where the phone's shared-pasteboard folder does not exist there is nothing to allow, so
// the Permissions card is not shown (as the tray panel leaves its button out).
TEST_F(GeneralSettingsTest, PhotoAccessIsOfferedOnlyWhereThePhotoFolderExists)
{
    // The folder must be absent at the start for the first view to be built without it.
    ASSERT_FALSE(ClipboardPhotoAccess::sharedPasteboardFolderExists());
    auto without = show();
    EXPECT_FALSE(without->permissionsCard()->isVisible());

    ASSERT_TRUE(QDir().mkpath(ClipboardPhotoAccess::sharedPasteboardFolder()));
    // A second view is built after the folder exists, so the card is shown without the first view
    // refreshing.
    auto with = show();
    EXPECT_TRUE(with->permissionsCard()->isVisible());
    EXPECT_TRUE(with->photoAccessButton()->isVisible());
    EXPECT_EQ(with->photoAccessButton()->text(), QStringLiteral("Allow Access…"));
}

TEST_F(GeneralSettingsTest, OpenPickerListsFollowARightToLeftWindow)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* view = new ClipboardGeneralSettings(*model);
    // Reparenting into the window makes the view inherit its right-to-left direction.
    view->setParent(&window);
    window.resize(700, 900);
    window.show();

    for (QComboBox* picker : view->findChildren<QComboBox*>()) {
        SCOPED_TRACE(picker->currentText().toStdString());
        // Uses index 1 when the current item is 0 and index 0 otherwise, so the row measured is
        // never the current one.
        const QVariant other = picker->itemData(picker->currentIndex() == 0 ? 1 : 0);
        const auto row = testing::openListRow(*picker, other);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->direction, Qt::RightToLeft);
        // Less free space on the right than the left means the row's content is set against the
        // right edge.
        EXPECT_LT(row->spaceRight, row->spaceLeft);
        picker->hidePopup();
    }
}

// A picker's open list takes the palette of the window it opens from: in a dark look the
// list is dark too, not the application's light menu palette.
TEST_F(GeneralSettingsTest, OpenPickerListsTakeTheWindowsPalette)
{
    QWidget window;
    QPalette dark = window.palette();
    const QColor background(0x20, 0x22, 0x26);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, background);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
    window.setPalette(dark);
    auto* view = new ClipboardGeneralSettings(*model);
    view->setParent(&window);
    window.resize(700, 900);
    window.show();

    QComboBox* picker = view->languagePicker();
    picker->showPopup();
    ASSERT_TRUE(picker->view()->isVisible());
    const QModelIndex row = picker->model()->index(picker->currentIndex() == 0 ? 1 : 0, 0);
    // Only one row's rectangle is grabbed from the list viewport, so the check sees the item's own
    // background.
    const QImage shot = picker->view()->viewport()->grab(picker->view()->visualRect(row)).toImage();
    // qGray runs from 0 to 255; a dominant grey below 96 means the row was drawn dark.
    EXPECT_LT(qGray(testing::dominantColor(shot, shot.rect()).rgb()), 96);
    picker->hidePopup();
}

} // namespace
} // namespace kelmar
