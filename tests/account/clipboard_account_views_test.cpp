/*
 * Tests the account and Drive widgets built over a ClipboardAccountService that talks to a
 * FakeVendorServer: the footer button, the header pill, the settings view, the onboarding card,
 * the login devices sheet and the account sheet. Static formatters such as title, symbolName,
 * displayName, initial and status are checked against case tables. The widget tests use the
 * AccountViews fixture, which points the vendor origin at the fake server, builds the service with
 * an in-memory keychain and records each URL the service asks a browser to open. Sign-in runs
 * through the fixture's signIn helper or through the views, and waitUntil polls the event loop
 * until the asynchronous result lands. Drive state reaches the views only through setState and
 * setActions on the shared ClipboardDriveSummary.
 */
#include "account-views/clipboard_account_footer_button.h"
#include "account/clipboard_account_origins.h"
#include "account-views/clipboard_account_pill.h"
#include "account/clipboard_account_service.h"
#include "account-views/clipboard_account_sheet.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_kelmar_account_settings.h"
#include "account-views/clipboard_login_devices_sheet.h"
#include "account-views/clipboard_onboarding_account_card.h"
#include "widgets/clipboard_date_format.h"
#include "widgets/clipboard_in_window_modal.h"

#include "appearance/clipboard_application_style.h"
#include "appearance/clipboard_notification_center.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_switch.h"
#include "support/await_task.h"
#include "support/fake_vendor_server.h"
#include "support/focused_control_keys.h"
#include "support/qstring_printer.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"
#include "widgets/clipboard_wrapping_text.h"

#include <QApplication>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeVendorServer;
using testing::waitUntil;

// Token put into every fake sign-in reply in this file; no test reads it back.
const QString viewsToken = QString(64, QLatin1Char('a'));
// Path of the login-activity request; tests count requests to it to tell whether the devices sheet
// asked the server at all.
const QString activityPath = QStringLiteral("/api/fetcher/activity");
// The devices sheet shows this same text both with no session and after a 401 from the server.
const QString sessionEnded = QStringLiteral("Your account session has ended. Sign in again.");

// Every user gets the fixed id "u1", the same id the fake auth replies in this file carry.
ReelCloudUser user(const QString& name, const QString& email)
{
    return ReelCloudUser{QStringLiteral("u1"), name, email};
}

// One footer row: whether a user is signed in, the Drive state, and the title and symbol name
// expected for that pair.
struct FooterCase {
    bool signedIn;
    ClipboardDriveSummary::State drive;
    const char* title;
    const char* symbol;
};

TEST(AccountFooterButton, TitleAndSymbolForEachAccountAndDriveState)
{
    // Read from the expected titles, the first Drive flag means connected and the second means
    // busy. Signed out, every row gives "On this computer" and lock.shield, even a connected,
    // syncing Drive. Signed in and not connected gives "Account · e-mail". Connected and busy
    // gives "Syncing". Connected and idle gives "Synced" for the up-to-date text and for "Synced
    // 12 items", but "Drive connected" for the lower-case and failure texts, so the prefix match
    // is case sensitive. Every connected row uses checkmark.icloud.
    const FooterCase cases[] = {
        {false, {}, "On this computer", "lock.shield"},
        {false, {true, true, "Syncing…", "g@x.y"}, "On this computer", "lock.shield"},
        {true, {}, "Account \u00B7 ada@example.com", "lock.shield"},
        {true, {true, true, "Google Drive backup is up to date", {}}, "Syncing \u00B7 ada@example.com", "checkmark.icloud"},
        {true, {true, false, "Google Drive backup is up to date", {}}, "Synced \u00B7 ada@example.com", "checkmark.icloud"},
        {true, {true, false, "Synced 12 items", {}}, "Synced \u00B7 ada@example.com", "checkmark.icloud"},
        {true, {true, false, "synced lower case", {}}, "Drive connected \u00B7 ada@example.com", "checkmark.icloud"},
        {true, {true, false, "Google Drive sync failed.", {}}, "Drive connected \u00B7 ada@example.com", "checkmark.icloud"},
    };
    for (const FooterCase& c : cases) {
        // The same user serves every signed-in row, so only the Drive state differs between them.
        const std::optional<ReelCloudUser> who =
            c.signedIn ? std::optional(user(QStringLiteral("Ada"), QStringLiteral("ada@example.com"))) : std::nullopt;
        // The expected title is streamed on failure so the failing row can be told apart.
        EXPECT_EQ(ClipboardAccountFooterButton::title(who, c.drive), QString::fromUtf8(c.title)) << c.title;
        EXPECT_EQ(ClipboardAccountFooterButton::symbolName(who, c.drive), QString::fromLatin1(c.symbol)) << c.title;
    }
}

// An empty name falls back to the e-mail, while a name of spaces is kept as it is. The initial is
// the first character as a reader sees it, in upper case. "é" becomes "É", the emoji stays whole
// although it takes two UTF-16 units, and "e" plus a combining acute becomes "E" with the accent.
// So the initial takes a whole grapheme, not a single code unit.
TEST(AccountPill, DisplayNameAndInitial)
{
    struct Case {
        const char* name;
        const char* email;
        const char* display;
        const char* initial;
    } const cases[] = {
        {"Ada Lovelace", "ada@example.com", "Ada Lovelace", "A"},
        {"", "zoe@example.com", "zoe@example.com", "Z"},
        {"émile", "e@x.y", "émile", "É"},
        {"  ", "e@x.y", "  ", " "},
        {"\U0001F600 Smile", "s@x.y", "\U0001F600 Smile", "\U0001F600"},
        {"e\u0301clair", "e@x.y", "e\u0301clair", "E\u0301"},
    };
    for (const Case& c : cases) {
        // displayName output is fed to initial, as the pill itself would do.
        const QString display = ClipboardAccountPill::displayName(user(QString::fromUtf8(c.name), QString::fromUtf8(c.email)));
        EXPECT_EQ(display, QString::fromUtf8(c.display));
        EXPECT_EQ(ClipboardAccountPill::initial(display), QString::fromUtf8(c.initial)) << c.name;
    }
    // An empty display name gives an empty initial rather than a fallback letter.
    EXPECT_EQ(ClipboardAccountPill::initial(QString()), QString());
}

// A non-empty browser message wins over the engine text. Both engine texts that begin "Signed in."
// become one fixed sentence. The engine's sign-out text is reworded to name the clipboard history
// and the Drive connection. Any other engine text passes through unchanged, and that includes the
// empty string.
TEST(AccountSettings, StatusLine)
{
    struct Case {
        const char* browser;
        const char* engine;
        const char* status;
    } const cases[] = {
        {"", "Signed in. New downloads will sync metadata to your Kelmar account.", "Signed in to your Kelmar account."},
        {"", "Signed in.", "Signed in to your Kelmar account."},
        {"", "Signed out. Local downloads are unchanged.",
         "Signed out. Your clipboard history and Google Drive connection are unchanged."},
        {"Browser sign-in cancelled. You can try again.", "Signed in.", "Browser sign-in cancelled. You can try again."},
        {"", "Something is wrong", "Something is wrong"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardKelmarAccountSettings::status(QString::fromUtf8(c.browser), QString::fromUtf8(c.engine)),
                  QString::fromUtf8(c.status));
}

// The account service against the fake vendor service, with the views built over it.
class AccountViews : public ::testing::Test {
protected:
    // Each test gets its own fake server; the constructor stores its origin in the fixture's
    // defaults.
    FakeVendorServer server;
    // A defaults file of its own under the temporary home, kept apart from
    // UserDefaults::standard(), which several tests write to directly.
    UserDefaults defaults{QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("views-defaults.json"))};
    ClipboardModel model;
    ClipboardDriveSummary drive;
    // Created in the constructor body, so the server's origin is already stored when the service
    // is handed these defaults.
    std::unique_ptr<ClipboardAccountService> service;
    // Every URL the service's opener was asked to open, in order; the stub opens nothing.
    QList<QUrl> opened;
    // What each page's opener would report had the browser failed to open it.
    QList<std::function<void()>> openFailures;

    AccountViews()
    {
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), server.origin().toString());
        // The opener stub records the URL and keeps the failure callback, so a test can call it
        // later to act out a browser that failed after starting.
        service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("views-account")),
            std::make_shared<InMemoryKeychain>(), &defaults, [this](const QUrl& url, std::function<void()> failed) {
                opened.append(url);
                openFailures.append(std::move(failed));
            }});
        // Awaited so that every test starts from an account that has finished starting.
        awaitTask(service->account().start(false));
    }

    ReelCloudAccount& account() { return service->account(); }

    void signIn()
    {
        // Queue the 200 reply before signing in, because the request goes out as soon as signIn
        // runs.
        server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(viewsToken, "u1", "Ada", "ada@example.com"));
        awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse")));
        // A failing ASSERT here returns from this helper only; the message shows the account's own
        // explanation.
        ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
    }
};

TEST_F(AccountViews, PillAndFooterFollowTheAccount)
{
    int opens = 0;
    // The pill's click runs the callback given here, so opens counts the clicks that reached it.
    ClipboardAccountPill pill(account(), [&opens] { ++opens; });
    ClipboardAccountFooterButton footer(account(), drive);
    // Before any sign-in, the pill invites a sign-in and the footer names the local place.
    EXPECT_EQ(pill.title(), QStringLiteral("Sign In"));
    EXPECT_EQ(footer.title(), QStringLiteral("On this computer"));
    // "Sign In" is never cut to make room.
    EXPECT_EQ(pill.minimumSizeHint(), pill.sizeHint());

    // A new interface language reaches both through the window's locale.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("de"));
    // The stored language and each widget's locale are changed together, then both are set back to
    // English so later tests read English text.
    pill.setLocale(QLocale(QStringLiteral("de")));
    footer.setLocale(QLocale(QStringLiteral("de")));
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Anmelden"));
    EXPECT_EQ(footer.accessibleName(), QStringLiteral("Auf diesem Computer"));
    // The German label also fits without being cut.
    EXPECT_EQ(pill.minimumSizeHint(), pill.sizeHint());
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    pill.setLocale(QLocale(QStringLiteral("en")));
    footer.setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(footer.accessibleName(), QStringLiteral("On this computer"));

    // A click on the footer posts the show-account notification even while signed out.
    QSignalSpy shows(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardShowAccount);
    footer.click();
    EXPECT_EQ(shows.count(), 1);
    // A click on the pill runs its callback once; the footer's click posted no call to it.
    pill.click();
    EXPECT_EQ(opens, 1);

    // After sign-in the pill shows the name, and the footer shows the account line because Drive
    // has no state yet.
    signIn();
    EXPECT_EQ(pill.title(), QStringLiteral("Ada"));
    EXPECT_EQ(footer.title(), QStringLiteral("Account \u00B7 ada@example.com"));
    // Connected and busy: the footer switches to "Syncing" with no account change, so it also
    // follows the Drive summary.
    drive.setState({true, true, QString(), QString()});
    EXPECT_EQ(footer.title(), QStringLiteral("Syncing \u00B7 ada@example.com"));
    // With a name shown, the pill still keeps to maximumWidth.
    EXPECT_LE(pill.sizeHint().width(), ClipboardAccountPill::maximumWidth);
}

// A long name stays on one line cut at its end, in a right-to-left interface too: the
// start of the name shows, read as the name reads (a Latin name left to right, its "…"
// after its last letter shown), never its end.
TEST_F(AccountViews, ALongNameIsCutAtItsEndInEitherDirection)
{
    // A name long enough that it cannot fit within maximumWidth.
    const QString name = QStringLiteral("Maximilian Alexander Wolfgang von Humboldt-Lichtenstein");
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(viewsToken, "u1", name.toUtf8().constData(), "ada@example.com"));
    awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
    // A fresh pill for each direction, so nothing carries over from the previous pass.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        ClipboardAccountPill pill(account(), [] {});
        pill.setLayoutDirection(direction);
        // Black text on the white picture below lets a darkness threshold pick out the glyphs.
        QPalette palette = pill.palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        pill.setPalette(palette);
        pill.resize(pill.sizeHint());
        // The size hint is capped at maximumWidth, so the name has to be cut.
        ASSERT_EQ(pill.width(), ClipboardAccountPill::maximumWidth);
        // shownTitle ends with U+2026, and what comes before it is a prefix of the full name in
        // both directions.
        const QString shown = pill.shownTitle();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();

        // Drawn: the name's ink begins with a letter and ends with the three dots of "…".
        QImage picture(pill.size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
        pill.render(&picture);
        // The name lies between the initial's circle and the green dot (mirrored right to left).
        const int beside = 10 + 20 + 7;
        const int from = direction == Qt::RightToLeft ? 10 + 5 + 7 : beside;
        const int to = direction == Qt::RightToLeft ? pill.width() - beside : pill.width() - 10 - 5 - 7;
        // The runs of columns with ink, left to right, each by its tallest column.
        std::vector<int> runs;
        bool inRun = false;
        // A column counts as inked if any pixel has all three channels below 110. A new run begins
        // where an inked column follows a blank one, and each run keeps the ink count of its
        // tallest column.
        for (int x = from; x < to; ++x) {
            int inked = 0;
            for (int y = 0; y < picture.height(); ++y) {
                const QColor pixel = picture.pixelColor(x, y);
                inked += pixel.red() < 110 && pixel.green() < 110 && pixel.blue() < 110 ? 1 : 0;
            }
            if (inked > 0 && !inRun)
                runs.push_back(0);
            if (inked > 0)
                runs.back() = std::max(runs.back(), inked);
            inRun = inked > 0;
        }
        // At least four runs: the three dots of the ellipsis alone would make three, so four means
        // letters were drawn as well.
        ASSERT_GE(runs.size(), 4u) << "no name drawn";
        // A first run at least 5 pixels tall is a letter; a last run at most 3 pixels tall is a
        // dot. In right-to-left too the "…" stays at the right, because the Latin name reads left
        // to right.
        EXPECT_GE(runs.front(), 5) << "the name's left end is no letter";
        EXPECT_LE(runs.back(), 3) << "the name's right end is not the \"…\"";
    }
}

TEST_F(AccountViews, SignInFormGuardsAndHandsOverTheCredentials)
{
    // While signed out, the form shows and the account card is hidden.
    ClipboardKelmarAccountSettings view(model, *service, drive);
    EXPECT_FALSE(view.signInForm()->isHidden());
    EXPECT_TRUE(view.accountCard()->isHidden());

    // The e-mail is trimmed of spaces and tabs only; line breaks count as text.
    view.passwordField()->setText(QStringLiteral("secret words"));
    for (const char* blank : {"", "   ", "\t \t"}) {
        view.emailField()->setText(QString::fromLatin1(blank));
        EXPECT_FALSE(view.signInButton()->isEnabled()) << blank;
    }
    // A lone line break is not trimmed, so it counts as text and enables the button.
    view.emailField()->setText(QStringLiteral("\n"));
    EXPECT_TRUE(view.signInButton()->isEnabled());

    // An empty password is refused without a request.
    view.passwordField()->clear();
    // Calling signIn directly goes past the button, so the empty-password guard must sit in signIn
    // itself.
    view.signIn();
    EXPECT_TRUE(server.requestsTo(testing::vendorEmailSignInPath).isEmpty());

    // A name with markup, used below to check that the card shows it as plain text.
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(viewsToken, "u1", "Ada <b>Bold</b>", "ada@example.com"));
    view.emailField()->setText(QStringLiteral("ada@example.com"));
    view.passwordField()->setText(QStringLiteral("correct horse"));
    // Echo is set to Normal so the test can see submitting put it back to Password.
    view.passwordField()->setEchoMode(QLineEdit::Normal);
    // Return in the password field submits. The field is cleared and masked at once, before the
    // asynchronous sign-in finishes, and the e-mail is kept.
    Q_EMIT view.passwordField()->returnPressed();
    EXPECT_TRUE(view.passwordField()->text().isEmpty());
    EXPECT_EQ(view.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view.emailField()->text(), QStringLiteral("ada@example.com"));
    // Sign-in completes later on the event loop; poll for up to ten seconds.
    ASSERT_TRUE(waitUntil([&] { return account().isSignedIn(); }, 10000)) << qPrintable(account().message());
    ASSERT_EQ(server.requestsTo(testing::vendorEmailSignInPath).size(), 1);
    // Exactly one request was sent, and its body carries the password typed into the form.
    EXPECT_TRUE(server.requestsTo(testing::vendorEmailSignInPath).at(0).body.contains("correct horse"));

    // The card shows the server's name as plain text, and the status in this screen's words.
    EXPECT_TRUE(view.signInForm()->isHidden());
    EXPECT_FALSE(view.accountCard()->isHidden());
    auto* name = view.findChild<QLabel*>(QStringLiteral("clipboard-account-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Ada <b>Bold</b>"));
    // Plain text format makes "<b>" show as written rather than as bold.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    auto* status = view.findChild<QLabel*>(QStringLiteral("clipboard-account-status"));
    EXPECT_EQ(status->text(), QStringLiteral("Signed in to your Kelmar account."));
    EXPECT_EQ(status->textFormat(), Qt::PlainText);

    view.findChild<QPushButton*>(QStringLiteral("clipboard-account-sign-out"))->click();
    // Sign-out is asynchronous as well; the form comes back once it completes.
    ASSERT_TRUE(waitUntil([&] { return !account().isSignedIn(); }, 10000));
    EXPECT_FALSE(view.signInForm()->isHidden());
    // The engine's sign-out text arrives reworded, as in the status table above.
    EXPECT_EQ(status->text(), QStringLiteral("Signed out. Your clipboard history and Google Drive connection are unchanged."));

    // The old viewsToken is revoked in the background; let that request finish before the
    // client goes away with the test, so no request is left in flight.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(QStringLiteral("/api/fetcher/logout")).isEmpty(); }, 10000));
    (void)waitUntil([] { return false; }, 500);
}

// The lockout countdown ticks only while the view is shown, so a hidden view costs nothing.
TEST_F(AccountViews, TheLockoutCountdownTicksOnlyWhileShown)
{
    ClipboardKelmarAccountSettings view(model, *service, drive);
    // Found by object name; it exists from construction, but it is idle until the view is shown.
    auto* timer = view.findChild<QTimer*>(QStringLiteral("clipboard-account-lockout-timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    view.show();
    EXPECT_TRUE(timer->isActive());
    // It ticks once a second.
    EXPECT_EQ(timer->interval(), 1000);
    view.hide();
    EXPECT_FALSE(timer->isActive());
}

TEST_F(AccountViews, CancelSignInSaysSoAndDriveButtonsFollowTheSummary)
{
    ClipboardKelmarAccountSettings view(model, *service, drive);
    view.show();
    // With no argument, this starts a browser sign-in, and the cancel button shows for as long as
    // it is active.
    service->browserSignIn(std::nullopt);
    auto* cancel = view.findChild<QPushButton*>(QStringLiteral("clipboard-account-cancel-sign-in"));
    ASSERT_TRUE(cancel->isVisible());
    // Cancelling ends the browser sign-in, hides the button and leaves the cancellation as the
    // browser message, which status() puts first.
    cancel->click();
    EXPECT_FALSE(service->isBrowserAuthActive());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("clipboard-account-status"))->text(),
              QStringLiteral("Browser sign-in cancelled. You can try again."));

    auto* connectDrive = view.findChild<QPushButton*>(QStringLiteral("clipboard-drive-connect"));
    EXPECT_FALSE(connectDrive->isEnabled()); // no Drive engine in this build of the test
    int connects = 0;
    // Only the first action is given; clicking Connect runs it, so it is the connect action.
    // Having it enables the button.
    drive.setActions({[&connects] { ++connects; }, {}, {}, {}});
    EXPECT_TRUE(connectDrive->isEnabled());
    connectDrive->click();
    EXPECT_EQ(connects, 1);
    // Once connected, the view shows the connected label and hides Connect.
    drive.setState({true, false, QString(), QString()});
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("clipboard-drive-connected"))->text(), QStringLiteral("Google Drive connected"));
    EXPECT_FALSE(connectDrive->isVisible());
}

TEST_F(AccountViews, DriveBoxRunsTheDriveActionsOnItsModel)
{
    ClipboardKelmarAccountSettings view(model, *service, drive);
    view.show();
    QList<ClipboardModel*> syncs;
    QList<ClipboardModel*> scheduled;
    int screens = 0;
    ClipboardDriveSummary::Actions actions;
    // Each action records the model it received, to show that the view passes its own model and no
    // other.
    actions.syncNow = [&syncs](ClipboardModel& given) { syncs.append(&given); };
    actions.scheduleSync = [&scheduled](ClipboardModel& given) { scheduled.append(&given); };
    drive.setActions(actions);
    // Connected and idle with a message and an account: Sync Now shows.
    drive.setState({true, false, QStringLiteral("Google Drive backup is up to date"), QStringLiteral("g@example.com")});

    auto* syncNow = view.findChild<QPushButton*>(QStringLiteral("clipboard-drive-sync-now"));
    ASSERT_TRUE(syncNow->isVisible());
    syncNow->click();
    EXPECT_EQ(syncs, QList<ClipboardModel*>{&model});
    // While a sync runs, Sync Now is disabled.
    drive.setState({true, true, QString(), QString()});
    EXPECT_FALSE(syncNow->isEnabled());

    // Switching automatic sync on asks for one debounced sync; switching it off asks nothing.
    auto* autoSync = view.findChild<ClipboardSwitch*>();
    ASSERT_NE(autoSync, nullptr);
    const bool wasOn = autoSync->isChecked();
    // Flip off and back. Whatever the starting value, one of the two flips turns sync on, and
    // exactly one scheduled call with this model results.
    autoSync->setChecked(!wasOn);
    autoSync->setChecked(wasOn);
    EXPECT_EQ(scheduled, QList<ClipboardModel*>{&model});

    // The backup options stay closed until asked for. While they are closed, what Connect
    // or Sync Now is doing, and why it failed, shows under those buttons; open, the
    // options' own screen shows the engine's status and the view has no line of its own.
    EXPECT_FALSE(view.showsBackupOptions());
    // The options' content is not built until the options are first opened.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("clipboard-drive-backup-options-content")), nullptr);
    auto* status = view.findChild<QLabel*>(QStringLiteral("clipboard-drive-status"));
    ASSERT_NE(status, nullptr);
    // Each pass uses the same states, first with the options closed and then open.
    for (const bool optionsOpen : {false, true}) {
        SCOPED_TRACE(optionsOpen ? "options open" : "options closed");
        view.setShowBackupOptions(optionsOpen);
        // Busy and not connected, with a message: the line takes the text either way, but is
        // visible only while the options are closed.
        drive.setState({false, true, QStringLiteral("Connecting Google Drive…"), QString()});
        EXPECT_EQ(status->isVisible(), !optionsOpen);
        EXPECT_EQ(status->text(), QStringLiteral("Connecting Google Drive…"));
        drive.setState({false, false, QStringLiteral("Could not reach Google Drive."), QString()});
        EXPECT_EQ(status->isVisible(), !optionsOpen);
        // With the options open, the line returns as soon as they close and goes again when they
        // reopen; an empty message keeps it hidden.
        if (optionsOpen) {
            // Closing the options brings the line back.
            view.setShowBackupOptions(false);
            EXPECT_TRUE(status->isVisible());
            view.setShowBackupOptions(true);
            drive.setState({false, false, QString(), QString()});
            EXPECT_FALSE(status->isVisible());
            continue;
        }
        EXPECT_EQ(status->text(), QStringLiteral("Could not reach Google Drive."));
        // Widget positions are read only after the layout has run.
        QCoreApplication::processEvents(); // the layout takes the line in
        const QWidget* connectButton = view.findChild<QPushButton*>(QStringLiteral("clipboard-drive-connect"));
        // In view coordinates the status sits below Connect and above the options toggle, between
        // the place of the click and the options.
        EXPECT_GT(status->mapTo(&view, QPoint()).y(), connectButton->mapTo(&view, QPoint()).y());
        EXPECT_LT(status->mapTo(&view, QPoint()).y(),
                  view.findChild<QToolButton*>(QStringLiteral("clipboard-drive-backup-options-toggle"))->mapTo(&view, QPoint()).y())
            << "the status is not where Connect was clicked";
        // An empty message hides the line.
        drive.setState({false, false, QString(), QString()});
        EXPECT_FALSE(status->isVisible());
    }

    // With the Drive subsystem's screen, the group shows it, built once for the view's model.
    actions.makeBackupSettings = [&screens, this](ClipboardModel& given, QWidget* parent) -> QWidget* {
        EXPECT_EQ(&given, &model);
        ++screens;
        auto* screen = new QLabel(QStringLiteral("backup screen"), parent);
        screen->setObjectName(QStringLiteral("backup-screen"));
        return screen;
    };
    drive.setActions(actions);
    // A new view over the same summary, with the factory set. Open, close, open gives one call, so
    // the screen is kept across closes rather than built again.
    ClipboardKelmarAccountSettings withScreen(model, *service, drive);
    withScreen.show();
    withScreen.setShowBackupOptions(true);
    withScreen.setShowBackupOptions(false);
    withScreen.setShowBackupOptions(true);
    EXPECT_EQ(screens, 1);
    auto* screen = withScreen.findChild<QLabel*>(QStringLiteral("backup-screen"));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(AccountViews, DriveBoxAsksBeforeBackingUpToASignedInAccount)
{
    ClipboardKelmarAccountSettings view(model, *service, drive);
    view.show();
    int confirms = 0, declines = 0;
    ClipboardDriveSummary::Actions actions;
    actions.confirmAccount = [&confirms] { ++confirms; };
    actions.declineAccount = [&declines] { ++declines; };
    drive.setActions(actions);
    // The question label exists from the start but stays hidden while no account is waiting for a
    // decision.
    auto* question = view.findChild<QLabel*>(QStringLiteral("clipboard-drive-confirm-question"));
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(question->isVisible());

    // The fifth field names an account to confirm; the question shows, with the message as its
    // text.
    drive.setState({false, false, QStringLiteral("Back up to eve@example.net?"), QString(), QStringLiteral("eve@example.net")});
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->text(), QStringLiteral("Back up to eve@example.net?"));
    // Each button runs its own action once, in whatever order they are clicked.
    view.findChild<QPushButton*>(QStringLiteral("clipboard-drive-decline"))->click();
    view.findChild<QPushButton*>(QStringLiteral("clipboard-drive-confirm"))->click();
    EXPECT_EQ(declines, 1);
    EXPECT_EQ(confirms, 1);
    // A state without an account to confirm hides the question again.
    drive.setState({false, false, QStringLiteral("Not connected"), QString()});
    EXPECT_FALSE(question->isVisible());
}

// The switch follows the stored setting wherever it changes; a change to on asks for one
// sync, as a flip of the switch does.
TEST_F(AccountViews, TheAutoSyncSwitchFollowsTheSettingChangedElsewhere)
{
    // The switch follows the autoSync key in UserDefaults::standard(), so the test writes there
    // and removes the key at the end.
    UserDefaults& standard = UserDefaults::standard();
    const QString key = Settings::key(Settings::autoSync);
    standard.setBool(key, true);
    int scheduled = 0;
    ClipboardDriveSummary::Actions actions;
    actions.scheduleSync = [&scheduled](ClipboardModel&) { ++scheduled; };
    drive.setActions(actions);
    ClipboardKelmarAccountSettings view(model, *service, drive);
    view.show();
    auto* autoSync = view.findChild<ClipboardSwitch*>();
    ASSERT_NE(autoSync, nullptr);
    // The view takes its starting value from the stored true.
    ASSERT_TRUE(autoSync->isChecked());

    // Changed elsewhere: the notice arrives through the event loop, so events are processed before
    // checking. Turning sync off schedules nothing.
    standard.setBool(key, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(autoSync->isChecked());
    EXPECT_EQ(scheduled, 0);
    // Turned on elsewhere, it schedules one sync.
    standard.setBool(key, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(autoSync->isChecked());
    EXPECT_EQ(scheduled, 1);
    // A flip of the switch writes the stored setting.
    autoSync->setChecked(false);
    EXPECT_FALSE(standard.boolValue(key, true));
    autoSync->setChecked(true);
    // The flip on moves the count from 1 to 2, not 3, even though it also changes the stored value
    // the switch listens to.
    EXPECT_EQ(scheduled, 2) << "one flip, one sync: the stored change it causes asks nothing more";
    standard.remove(key);
}

// "Manage Account", "Forgot Password?" and the Google help link open their pages, or say
// in the status line why they cannot: an unusable setting, or a browser that did not open.
TEST_F(AccountViews, WebLinksOpenTheirPagesOrSayWhyNot)
{
    UserDefaults& standard = UserDefaults::standard();
    const QString vendorKey = QLatin1String(Settings::vendorOrigin.name);
    const QString helpKey = QLatin1String(Settings::googleHelpOrigin.name);
    ClipboardKelmarAccountSettings view(model, *service, drive);
    view.show();

    // The account card's button is there (hidden) while signed out; a click reaches it all the same.
    struct LinkCase {
        const char* button;
        QString key;
        const char* page;
    } const cases[] = {
        {"clipboard-account-manage", vendorKey, "https://vendor.example/account/security?app=clipboard"},
        {"clipboard-account-forgot", vendorKey, "https://vendor.example/forgot-password?app=clipboard"},
        {"clipboard-drive-help", helpKey, "https://help.example/drive/answer/6374270"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.button);
        auto* link = view.findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(link, nullptr);
        // One status label serves all three links, and the browser message is cleared so an
        // earlier case's text cannot satisfy the checks.
        auto* status = view.findChild<QLabel*>(QStringLiteral("clipboard-account-status"));
        service->setBrowserMessage(QString());

        // Plain http, a different scheme, and a string that is no address at all are each refused:
        // nothing is opened, and the status names the setting's key.
        for (const char* unusable : {"http://vendor.example", "ftp://help.example", "not an address"}) {
            standard.setString(c.key, QString::fromLatin1(unusable));
            const qsizetype before = opened.size();
            link->click();
            EXPECT_EQ(opened.size(), before);
            // The setting's name is one long run: it may break anywhere (shown with breaks).
            EXPECT_EQ(ClipboardWrappingText::unbroken(status->text()),
                      QStringLiteral("This page cannot be opened: the setting %1 does not hold a usable "
                                     "https address.").arg(c.key));
            EXPECT_FALSE(status->isHidden());
        }

        // Both origins are made usable, so each case opens its page whichever key it reads.
        standard.setString(vendorKey, QStringLiteral("https://vendor.example"));
        standard.setString(helpKey, QStringLiteral("https://help.example"));
        service->setBrowserMessage(QString());
        link->click();
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last(), QUrl(QString::fromLatin1(c.page)));
        // A successful open leaves the status hidden.
        EXPECT_TRUE(status->isHidden());

        // The browser's opener fails after it started: the status line says so.
        openFailures.last()();
        EXPECT_EQ(status->text(), QStringLiteral("Could not open your default browser. Please try again."));
        EXPECT_FALSE(status->isHidden());
    }
    // The keys are removed so later tests start without them.
    standard.remove(vendorKey);
    standard.remove(helpKey);
}

// Each screen shows the outcomes of the actions taken there: a failure in the guide does
// not come back in Settings as if new, and a screen shown anew starts with a clear status.
TEST_F(AccountViews, EachScreenShowsTheOutcomesOfItsOwnActions)
{
    // Every sign-in in this test gets a 401 answer.
    server.answer(testing::vendorEmailSignInPath, 401, R"({"error":"Invalid credentials"})");
    // A fresh form state for the guide card; the card keeps it through a shared pointer.
    auto form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
    ClipboardOnboardingAccountCard guide(*service, form);
    guide.show();
    guide.emailField()->setText(QStringLiteral("ada@example.com"));
    guide.passwordField()->setText(QStringLiteral("wrong words"));
    guide.submitButton()->click();
    // Wait for the one request and for the account to go idle, and then for the status to leave
    // its in-progress text.
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(testing::vendorEmailSignInPath).size() == 1 && !account().working(); },
                          10000));
    ASSERT_TRUE(waitUntil([&] { return guide.statusLabel()->text() != QStringLiteral("Signing in securely…"); }, 5000));
    EXPECT_FALSE(guide.statusLabel()->text().isEmpty());
    guide.hide();

    // Settings opened after the guide's failure starts with its status hidden, although the
    // account still holds the failure message.
    ClipboardKelmarAccountSettings view(model, *service, drive);
    view.show();
    auto* status = view.findChild<QLabel*>(QStringLiteral("clipboard-account-status"));
    EXPECT_TRUE(status->isHidden()) << qPrintable(status->text());

    // The same failure met here is news here, however often it comes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        view.emailField()->setText(QStringLiteral("ada@example.com"));
        view.passwordField()->setText(QStringLiteral("wrong again"));
        view.signIn();
        // The same failure each time; the status must show again on every attempt.
        ASSERT_TRUE(waitUntil([&] { return !account().working() && !status->isHidden(); }, 10000)) << attempt;
        // The line shows the account's message exactly.
        EXPECT_EQ(status->text(), account().message());
        view.hide();
        // Hiding and showing the view clears the status.
        view.show();
        EXPECT_TRUE(status->isHidden()) << attempt;
    }

    // Back in the guide, neither its own old failure nor Settings' shows.
    guide.show();
    // On the guide's second showing, its status starts empty.
    EXPECT_TRUE(guide.statusLabel()->text().isEmpty()) << qPrintable(guide.statusLabel()->text());
}

// A sign-in that will not be kept says so wherever the account shows as signed in: on
// every screen made or shown anew after the sign-in, after other news, until the
// sign-out.
TEST_F(AccountViews, ASignInForThisSessionOnlySaysSoWhereverTheAccountShowsSignedIn)
{
    // The keychain reports that it is not available, so the session cannot be stored.
    auto keychain = std::make_shared<InMemoryKeychain>();
    keychain->failWith(KeychainStatus::notAvailable);
    // A separate service under its own directory, with an opener that does nothing.
    ClipboardAccountService unkept(ClipboardAccountService::Dependencies{
        QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("views-unkept")), keychain, &defaults,
        [](const QUrl&, const std::function<void()>&) {}});
    awaitTask(unkept.account().start(false));
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(viewsToken, "u1", "Ada", "ada@example.com"));
    awaitTask(unkept.account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(unkept.account().isSignedIn());
    const QString notice =
        QStringLiteral("Signed in for this session only: no keyring is available, so you will sign in again next time.");
    // The account itself reports the session-only notice.
    ASSERT_EQ(unkept.account().sessionOnlyMessage(), std::optional(notice));

    // Shown as a line of the screen, or in the tooltip of a button that only sums the account up.
    const auto shows = [&notice](QWidget& place) {
        // The pill and the footer button show the notice as a tooltip.
        if (place.toolTip().contains(notice))
            return true;
        const QList<QLabel*> labels = place.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
            // isVisibleTo counts a label only if it would show while the place itself is shown.
            return label->isVisibleTo(&place) && label->text() == notice;
        });
    };
    // Each place has a name for traces and a function that builds a new instance of it over the
    // unkept service.
    struct Place {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Place places[] = {
        {"Settings, Kelmar Account", [&] { return std::make_unique<ClipboardKelmarAccountSettings>(model, unkept, drive); }},
        {"the account sheet", [&] { return std::make_unique<ClipboardAccountSheet>(model, unkept, drive, [] {}); }},
        {"the guide's account card",
         [&] {
             return std::make_unique<ClipboardOnboardingAccountCard>(unkept, std::make_shared<ClipboardOnboardingAccountCard::FormState>());
         }},
        {"the header's pill", [&] { return std::make_unique<ClipboardAccountPill>(unkept.account(), [] {}); }},
        {"the footer's button", [&] { return std::make_unique<ClipboardAccountFooterButton>(unkept.account(), drive); }},
    };
    // For each place: made after the sign-in, after another message, after hide and show, and
    // built again after being destroyed.
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        std::unique_ptr<QWidget> first = place.make();
        first->show();
        EXPECT_TRUE(shows(*first)) << "made after the sign-in";
        // Other news on the screen does not take it away.
        unkept.setBrowserMessage(QStringLiteral("Browser sign-in cancelled. You can try again."));
        EXPECT_TRUE(shows(*first)) << "after other news";
        first->hide();
        first->show();
        EXPECT_TRUE(shows(*first)) << "shown again";
        first.reset();
        std::unique_ptr<QWidget> again = place.make();
        again->show();
        EXPECT_TRUE(shows(*again)) << "opened again";
        // The message is cleared before the next place, so each one starts with no other news.
        unkept.setBrowserMessage(QString());
    }

    // All five places are open together, then the session is signed out; none may still show the
    // notice.
    std::vector<std::unique_ptr<QWidget>> open;
    for (const Place& place : places) {
        open.push_back(place.make());
        open.back()->show();
    }
    awaitTask(unkept.account().signOut());
    ASSERT_FALSE(unkept.account().isSignedIn());
    for (std::size_t index = 0; index < open.size(); ++index)
        EXPECT_FALSE(shows(*open[index])) << places[index].name << " after the sign-out";
    // Wait for the logout request so none is left in flight when the test ends.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(QStringLiteral("/api/fetcher/logout")).isEmpty(); }, 10000));
}

// During a lockout the countdown line shows beside the engine's failure text.
TEST_F(AccountViews, TheLockoutLineShowsBesideTheFailureText)
{
    ClipboardKelmarAccountSettings view(model, *service, drive);
    view.show();
    // retryAt is 600 seconds from now, in milliseconds since the epoch, and it goes into the 429
    // reply's body.
    const qint64 retryAt = QDateTime::currentDateTimeUtc().addSecs(600).toMSecsSinceEpoch();
    server.answer(testing::vendorEmailSignInPath, 429, QByteArray("{\"retryAt\":") + QByteArray::number(retryAt) + "}");
    view.emailField()->setText(QStringLiteral("ada@example.com"));
    view.passwordField()->setText(QStringLiteral("wrong words"));
    view.signIn();
    ASSERT_TRUE(waitUntil([&] { return !account().message().isEmpty() && !account().working(); }, 10000));
    // The engine's message for this reply, which status() passes through unchanged.
    ASSERT_EQ(account().message(), QStringLiteral("Something is wrong"));

    auto* lockout = view.findChild<QLabel*>(QStringLiteral("clipboard-account-lockout"));
    auto* status = view.findChild<QLabel*>(QStringLiteral("clipboard-account-status"));
    EXPECT_TRUE(lockout->isVisible());
    // 600 seconds ahead, the countdown line reads "Try again in …".
    EXPECT_TRUE(lockout->text().startsWith(QStringLiteral("Try again in "))) << qPrintable(lockout->text());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Something is wrong"));

    // Another address is not locked out: only the failure text stays.
    view.emailField()->setText(QStringLiteral("bo@example.com"));
    // The lockout applies only to the address it was met for.
    EXPECT_FALSE(lockout->isVisible());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Something is wrong"));
}

TEST(LoginDevicesDates, AbbreviatedDateAndShortTime)
{
    // A UTC moment with 30 seconds, so a time shown with seconds would contain ":30".
    const QDateTime moment(QDate(2025, 3, 4), QTime(12, 15, 30), Qt::UTC);
    const QString english = ClipboardDateFormat::abbreviatedDateAndShortTime(moment, QStringLiteral("en_US"));
    EXPECT_TRUE(english.contains(QStringLiteral("Mar 4, 2025"))) << qPrintable(english);
    EXPECT_FALSE(english.contains(QStringLiteral(":30"))) << "no seconds: " << qPrintable(english);
    const QString german = ClipboardDateFormat::abbreviatedDateAndShortTime(moment, QStringLiteral("de_DE"));
    // German puts day, month and year in numeric form.
    EXPECT_TRUE(german.contains(QStringLiteral("04.03.2025"))) << qPrintable(german);

    ReelLoginDevice device;
    device.loginAt = moment;
    // loginTimeText formats with the system locale's name.
    EXPECT_EQ(ClipboardLoginDevicesSheet::loginTimeText(device),
              ClipboardDateFormat::abbreviatedDateAndShortTime(moment, QLocale::system().name()));
}

TEST_F(AccountViews, DevicesSheetWithoutSessionSaysSoAndAsksNothing)
{
    // No sign-in first: the sheet reports an ended session without asking the server.
    ClipboardLoginDevicesSheet sheet(account(), {});
    QSignalSpy finished(&sheet, &ClipboardLoginDevicesSheet::loadFinished);
    sheet.show();
    // Loading finishes on the event loop even when nothing is requested.
    ASSERT_TRUE(waitUntil([&] { return sheet.loaded(); }, 5000));
    EXPECT_EQ(sheet.error(), sessionEnded);
    EXPECT_TRUE(sheet.devices().isEmpty());
    EXPECT_TRUE(server.requestsTo(activityPath).isEmpty());
}

TEST_F(AccountViews, DevicesSheetListsTheDevicesAndMarksThisComputer)
{
    signIn();
    // Two devices: the first is current and names a provider, the second's name carries markup.
    server.answer(activityPath, 200,
                  R"({"devices":[{"id":"1","device":"Macmini9,1","platform":"macOS","location":"Oslo","maskedIP":"10.0.x.x",)"
                  R"("loginAt":"2025-03-04T08:15:30.250Z","current":true,"provider":"google.com"},)"
                  R"({"id":"2","device":"<i>Laptop</i>","platform":"Linux","location":"Bergen",)"
                  R"("loginAt":"2025-03-05T08:15:30.250Z","current":false}]})");
    bool dismissed = false;
    ClipboardLoginDevicesSheet sheet(account(), [&dismissed] { dismissed = true; });
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.loaded(); }, 10000));
    EXPECT_TRUE(sheet.error().isEmpty()) << qPrintable(sheet.error());
    ASSERT_EQ(sheet.devices().size(), 2);
    EXPECT_EQ(server.requestsTo(activityPath).size(), 1);
    // One row per device, and exactly one current-device mark.
    EXPECT_EQ(sheet.findChildren<QWidget*>(QStringLiteral("clipboard-login-device")).size(), 2);
    EXPECT_EQ(sheet.findChildren<QLabel*>(QStringLiteral("clipboard-login-device-current")).size(), 1);
    // The platform line is the platform, a middle dot and the provider label.
    EXPECT_EQ(ClipboardLoginDevicesSheet::platformLine(sheet.devices().at(0)),
              QStringLiteral("macOS \u00B7 ") + sheet.devices().at(0).providerLabel());
    bool plain = false;
    // The markup name must show as plain text.
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("<i>Laptop</i>"))
            plain = label->textFormat() == Qt::PlainText;
    }
    EXPECT_TRUE(plain);
    // Escape runs the dismiss callback given to the sheet.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(dismissed);
}

TEST_F(AccountViews, DevicesSheetWithAnExpiredSessionSaysHowToFixIt)
{
    signIn();
    // An expired session gets the same message as having no session.
    server.answer(activityPath, 401, R"({"error":"expired"})");
    ClipboardLoginDevicesSheet sheet(account(), {});
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.loaded(); }, 10000));
    EXPECT_EQ(sheet.error(), sessionEnded);
    EXPECT_TRUE(sheet.devices().isEmpty());
}

// The pill opens the real sheet in an in-window modal, as the main window does; Escape
// pressed right away, to whatever has the keyboard, closes it, and the keys go back to
// the pill.
TEST_F(AccountViews, TheAccountSheetClosesOnEscapeRightAfterThePillOpensIt)
{
    QWidget window;
    // A window size at which the pill sits top right, as in the main window.
    window.resize(1190, 750);
    auto* layout = new QVBoxLayout(&window);
    QPointer<ClipboardInWindowModal> modal;
    // The opener wraps a new sheet in an in-window modal. Dismissing deletes the modal later, and
    // the QPointer goes null once that happens.
    auto* pill = new ClipboardAccountPill(account(), [&] {
        const auto dismiss = [&modal] { modal->deleteLater(); };
        modal = new ClipboardInWindowModal(dismiss, new ClipboardAccountSheet(model, *service, drive, dismiss), &window);
    }, &window);
    layout->addWidget(pill, 0, Qt::AlignTop | Qt::AlignRight);
    window.show();
    // The window is made active so that focus can move into the modal.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(pill, Qt::LeftButton);
    ASSERT_TRUE(modal);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Focus has already moved into the modal right after the click.
    EXPECT_TRUE(modal->isAncestorOf(QApplication::focusWidget())) << "the keys stayed on the pill";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Dismissal only posts a deferred delete, and this runs it so the QPointer clears.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(modal) << "Escape did not close the sheet";
    // Focus returns to the pill.
    EXPECT_EQ(QApplication::focusWidget(), pill);

    // The same from the keyboard alone: Space on the pill, then Escape.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(modal) << "Space on the pill did not open the sheet";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(modal);
    EXPECT_EQ(QApplication::focusWidget(), pill);
}

// Escape closes the sheet only once the focused control has left it alone; a focused
// button of the sheet takes Return, Enter and Space and passes none of them on.
TEST_F(AccountViews, AFocusedButtonOfTheAccountSheetTakesReturnAndSpace)
{
    // The current style's name is saved and restored at the end, so later tests see the platform
    // style.
    const QString platformStyle = QApplication::style()->name();
    QApplication::setStyle(new ClipboardApplicationStyle);
    int dismissed = 0;
    ClipboardAccountSheet sheet(model, *service, drive, [&dismissed] { ++dismissed; });
    // Its buttons open pages through the service's opener, which only records them here.
    EXPECT_GE(testing::checkKeysGoToTheFocusedControl({QStringLiteral("account sheet"), &sheet,
                                                       [this] {
                                                           // Run between checks: it ends any browser sign-in a
                                                           // key started and clears its message, so each check
                                                           // starts from the same sheet.
                                                           service->setBrowserAuthActive(false);
                                                           service->setBrowserMessage(QString());
                                                       },
                                                       {}}),
              5);
    // Escape reached the dismiss callback at least once.
    EXPECT_GT(dismissed, 0);
    // Some buttons opened pages through the recording opener.
    EXPECT_FALSE(opened.isEmpty());
    QApplication::setStyle(platformStyle);
}

TEST_F(AccountViews, AccountSheetDoneAndEscapeDismiss)
{
    int dismissals = 0;
    ClipboardAccountSheet sheet(model, *service, drive, [&dismissals] { ++dismissals; });
    // The sheet has a fixed size.
    EXPECT_EQ(sheet.size(), QSize(660, 620));
    sheet.doneButton()->click();
    // Done and Escape each dismiss once, for two in total.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 2);
}

} // namespace
} // namespace kelmar
