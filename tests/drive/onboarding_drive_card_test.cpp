/*
 * Checks the onboarding Drive card against a ClipboardDriveSummary. Each test sets the summary's
 * state, builds a card on it, then changes the state again, so most checks are about how the card
 * follows later setState calls without being rebuilt. From the tests, the state's fields in order
 * are: connected, busy, status text, account address, and an optional address awaiting
 * confirmation. Clicks go through the summary's actions, which the fixture counts. The auto-sync
 * switch reads and writes the UserDefaults object it is given.
 */
#include "drive-views/clipboard_onboarding_drive_card.h"

#include "account-views/clipboard_drive_account_confirmation.h"
#include "account-views/clipboard_drive_summary.h"
#include "appearance/clipboard_busy_icon.h"
#include "appearance/clipboard_system_colors.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_switch.h"

#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

class OnboardingDriveCard : public ::testing::Test {
protected:
    ClipboardDriveSummary summary;
    std::unique_ptr<ClipboardModel> model = std::make_unique<ClipboardModel>();
    // One counter per action. A test can then tell exactly which action a click or key press ran,
    // and that the others did not run.
    int connects = 0, syncs = 0, schedules = 0, confirms = 0, declines = 0;

    OnboardingDriveCard()
    {
        // Each lambda captures this, so each test's counts start at zero in its own fixture. The
        // model argument of syncNow and scheduleSync is ignored.
        ClipboardDriveSummary::Actions actions;
        actions.connect = [this] { ++connects; };
        actions.syncNow = [this](ClipboardModel&) { ++syncs; };
        actions.scheduleSync = [this](ClipboardModel&) { ++schedules; };
        actions.confirmAccount = [this] { ++confirms; };
        actions.declineAccount = [this] { ++declines; };
        summary.setActions(std::move(actions));
    }
};

// Only two status texts hide the line while not connected: the exact text "Not connected" and an
// empty one. Any other status, such as the checking message, shows as given.
TEST_F(OnboardingDriveCard, NotConnectedShowsConnectAndTheStatusExceptNotConnected)
{
    summary.setState({false, false, u"Checking saved Google Drive connection…"_s, {}});
    ClipboardOnboardingDriveCard card(summary, *model, UserDefaults::standard());
    card.show();
    EXPECT_TRUE(card.connectButton()->isVisible());
    EXPECT_FALSE(card.syncNowButton()->isVisible());
    EXPECT_FALSE(card.badge()->isVisible());
    EXPECT_TRUE(card.statusLine()->isVisible());
    EXPECT_EQ(card.statusLine()->text(), u"Checking saved Google Drive connection…"_s);

    summary.setState({false, false, u"Not connected"_s, {}});
    EXPECT_FALSE(card.statusLine()->isVisible());
    summary.setState({false, false, {}, {}});
    EXPECT_FALSE(card.statusLine()->isVisible());

    QTest::mouseClick(card.connectButton(), Qt::LeftButton);
    EXPECT_EQ(connects, 1);
    // The second flag marks the summary busy. A busy summary disables the connect button even
    // though the button stays visible.
    summary.setState({false, true, u"Preparing secure Google Drive sign-in…"_s, {}});
    EXPECT_FALSE(card.connectButton()->isEnabled());
}

// "Connect Google Drive" is filled with the system green of the card's scheme.
TEST_F(OnboardingDriveCard, ConnectIsTheSystemGreen)
{
    summary.setState({false, false, {}, {}});
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ClipboardOnboardingDriveCard card(summary, *model, UserDefaults::standard());
        QPalette palette = card.palette();
        // Each pass picks its scheme only through the palette's Window colour, a dark or light
        // grey. So the card is expected to work out its scheme from that colour.
        palette.setColor(QPalette::Window, scheme == ColorScheme::dark ? QColor(28, 28, 30) : QColor(242, 242, 247));
        card.setPalette(palette);
        card.show();
        const QImage shot = card.connectButton()->grab().toImage();
        // The sample point is x = 3 at mid-height, inside the button's fill near its left edge.
        // That keeps it clear of the label and icon, so it reads the pure background colour.
        EXPECT_EQ(shot.pixelColor(3, shot.height() / 2), systemColor(ClipboardSystemColor::green, scheme))
            << (scheme == ColorScheme::dark ? "dark" : "light");
    }
}

TEST_F(OnboardingDriveCard, ConnectedShowsTheAccountTheBadgeAndSyncNow)
{
    summary.setState({true, false, u"Google Drive connected"_s, {}});
    ClipboardOnboardingDriveCard card(summary, *model, UserDefaults::standard());
    card.show();
    EXPECT_TRUE(card.badge()->isVisible());
    // With no account address the label falls back to a plain connected mark. A later state that
    // carries an address replaces that mark with the address.
    EXPECT_EQ(card.accountLabel()->text(), u"Connected ✓"_s);
    EXPECT_FALSE(card.statusLine()->isVisible()) << "no status line while connected";
    EXPECT_FALSE(card.connectButton()->isVisible());
    summary.setState({true, false, u"Synced"_s, u"someone@example.com"_s});
    EXPECT_EQ(card.accountLabel()->text(), u"someone@example.com"_s);
    QTest::mouseClick(card.syncNowButton(), Qt::LeftButton);
    EXPECT_EQ(syncs, 1);
    summary.setState({true, true, u"Syncing"_s, u"someone@example.com"_s});
    EXPECT_FALSE(card.syncNowButton()->isEnabled());
}

TEST_F(OnboardingDriveCard, ASignedInAccountIsBackedUpToOnlyOnceConfirmed)
{
    summary.setState({false, false, u"Not connected"_s, {}});
    ClipboardOnboardingDriveCard card(summary, *model, UserDefaults::standard());
    card.show();
    ClipboardDriveAccountConfirmation* confirmation = card.accountConfirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_FALSE(confirmation->isVisible());

    // The fifth field, an address waiting for an answer, shows the confirmation. It hides both the
    // status line and the connect button.
    summary.setState({false, false, u"Back up to eve@example.net?"_s, {}, u"eve@example.net"_s});
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(confirmation->question()->text(), u"Back up to eve@example.net?"_s);
    EXPECT_FALSE(card.statusLine()->isVisible()) << "the question stands in for the status line";
    EXPECT_FALSE(card.connectButton()->isVisible());
    EXPECT_EQ(confirmation->confirmButton()->text(), u"Back Up"_s);
    EXPECT_EQ(confirmation->declineButton()->text(), u"Not This Account"_s);
    EXPECT_EQ(confirmation->confirmButton()->accessibleDescription(), u"Back up to eve@example.net?"_s);

    // Both answers work from the keyboard.
    confirmation->declineButton()->setFocus();
    // Space on the focused decline button must count as a press, just like the mouse click on
    // confirm below. Neither answer may run the connect action.
    QTest::keyClick(confirmation->declineButton(), Qt::Key_Space);
    EXPECT_EQ(declines, 1);
    QTest::mouseClick(confirmation->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(connects, 0);

    // Once the account is connected, the question goes away.
    summary.setState({true, false, u"Google Drive connected"_s, u"eve@example.net"_s});
    EXPECT_FALSE(confirmation->isVisible());
}

TEST_F(OnboardingDriveCard, TheAutoSyncSwitchStoresAndSchedulesOnlyWhenTurnedOnWhileConnected)
{
    UserDefaults& defaults = UserDefaults::standard();
    summary.setState({false, false, {}, {}});
    ClipboardOnboardingDriveCard card(summary, *model, defaults);
    // The switch shows on by default, but the default is not written. The key appears in the
    // defaults only after the first click.
    EXPECT_TRUE(card.autoSyncSwitch()->isChecked()) << "on when nothing is stored";
    EXPECT_FALSE(defaults.contains(Settings::key(Settings::autoSync))) << "nothing written until changed";

    card.autoSyncSwitch()->click();
    EXPECT_EQ(defaults.boolValue(Settings::key(Settings::autoSync)), false);
    card.autoSyncSwitch()->click();
    EXPECT_EQ(defaults.boolValue(Settings::key(Settings::autoSync)), true);
    EXPECT_EQ(schedules, 0) << "not connected: only stored";

    summary.setState({true, false, {}, {}});
    // Off then on while connected gives exactly one schedule. Turning the switch off schedules
    // nothing.
    card.autoSyncSwitch()->click();
    card.autoSyncSwitch()->click();
    EXPECT_EQ(schedules, 1);

    // A value stored elsewhere runs the same handler.
    defaults.setBool(Settings::key(Settings::autoSync), false);
    // processEvents lets the card handle the change notification from the defaults. The second
    // write turns the value on while connected, which schedules again, so the count reaches two.
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.autoSyncSwitch()->isChecked());
    defaults.setBool(Settings::key(Settings::autoSync), true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(card.autoSyncSwitch()->isChecked());
    EXPECT_EQ(schedules, 2);
}

// While the engine works the connect button turns a progress sign in place of its link
// symbol, and only while it is on screen.
TEST_F(OnboardingDriveCard, TheConnectButtonShowsProgressWhileBusy)
{
    summary.setState({false, false, {}, {}});
    ClipboardOnboardingDriveCard card(summary, *model, UserDefaults::standard());
    card.show();
    ClipboardBusyIcon* progress = card.connectProgress();
    ASSERT_NE(progress, nullptr);
    // cacheKey changes whenever a different icon is set on the button. The test uses it to notice
    // each new frame of the progress sign.
    const qint64 resting = card.connectButton()->icon().cacheKey();
    EXPECT_FALSE(progress->isTurning());

    summary.setState({false, true, u"Preparing secure Google Drive sign-in…"_s, {}});
    EXPECT_TRUE(progress->isTurning());
    EXPECT_FALSE(card.connectButton()->isEnabled());
    const qint64 first = card.connectButton()->icon().cacheKey();
    EXPECT_NE(first, resting);
    // A second change, after the first busy frame, shows the sign is animating on its own, not
    // just swapped in once.
    EXPECT_TRUE(testing::waitUntil([&] { return card.connectButton()->icon().cacheKey() != first; }, 10'000))
        << "the sign turns";

    card.hide();
    EXPECT_FALSE(progress->isTurning()) << "nothing turns off screen";
    card.show();
    EXPECT_TRUE(progress->isTurning());

    summary.setState({false, false, u"Not connected"_s, {}});
    EXPECT_FALSE(progress->isTurning());
    EXPECT_TRUE(card.connectButton()->isEnabled());
    // When the busy state ends, the button's icon is no longer the busy frame. The test does not
    // require the same cache key as the resting icon.
    EXPECT_NE(card.connectButton()->icon().cacheKey(), first);
}

} // namespace
} // namespace kelmar
