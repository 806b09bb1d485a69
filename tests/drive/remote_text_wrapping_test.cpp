// A text from elsewhere without a blank in it (a server's error, an account's name or
// address, a Google address, a status a remote failure wrote) wraps anywhere: the sheet or
// card that shows it keeps its width, and every control in it stays in view. One row per
// label that shows such a text, each given a 2,000-character run the way its view gets it.
#include "account-views/clipboard_account_sheet.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_kelmar_account_settings.h"
#include "account-views/clipboard_login_devices_sheet.h"
#include "account-views/clipboard_onboarding_account_card.h"
#include "account/clipboard_account_service.h"
#include "drive-views/clipboard_google_backup_settings.h"
#include "drive-views/clipboard_onboarding_drive_card.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_add_tools_section.h"
#include "settings/clipboard_tools_summary.h"
#include "widgets/clipboard_wrapping_text.h"

#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/fake_google_server.h"
#include "support/fake_vendor_server.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::awaitTask;
using testing::FakeVendorServer;

// 2,000 characters without a place to break, and the same as an address.
const QString longRun = QString(2000, u'W');
const QString longAddress = QString(1990, u'a') + u"@example.com"_s;

// Every control of `surface` that shows lies within its width, and so does the label:
// nothing was pushed out of view.
void expectEverythingInView(QWidget& surface, const QLabel& label, const QString& shows)
{
    QCoreApplication::processEvents();
    ASSERT_TRUE(label.isVisibleTo(&surface)) << label.objectName().toStdString();
    EXPECT_TRUE(ClipboardWrappingText::unbroken(label.text()).contains(shows.left(300)))
        << "the label does not show the text";
    const int width = surface.width();
    EXPECT_LE(surface.minimumSizeHint().width(), width) << "the text asks for a wider surface";
    const auto inView = [&](const QWidget& widget) {
        const QRect area(widget.mapTo(&surface, QPoint(0, 0)), widget.size());
        return area.left() >= 0 && area.right() < width;
    };
    EXPECT_TRUE(inView(label)) << "the label reaches past the surface";
    int controls = 0;
    for (QWidget* control : surface.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&surface) || !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)))
            continue;
        ++controls;
        EXPECT_TRUE(inView(*control)) << "out of view: " << control->metaObject()->className() << " \""
                                      << control->objectName().toStdString() << "\"";
    }
    EXPECT_GT(controls, 0);
}

class RemoteTextWrapping : public ::testing::Test {
public:
    FakeVendorServer server;
    ClipboardModel model;
    ClipboardDriveSummary drive;
    std::unique_ptr<ClipboardAccountService> service;
    // The pages the browser was asked to open.
    QList<QUrl> opened;

    void SetUp() override
    {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), server.origin().toString());
        service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            QDir(testing::TemporaryHome::path()).filePath(u"wrapping"_s), std::make_shared<InMemoryKeychain>(),
            &defaults, [this](const QUrl& url, const std::function<void()>&) { opened.append(url); }});
        awaitTask(service->account().start(false));
    }

    // The account sheet at its size, with what `change` gives it; `label` shows the text.
    void inAccountSheet(const char* label, const QString& shows, const std::function<void()>& change)
    {
        ClipboardAccountSheet sheet(model, *service, drive, [] {});
        sheet.resize(ClipboardAccountSheet::sheetWidth, ClipboardAccountSheet::sheetHeight);
        sheet.show();
        change();
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                auto* shown = sheet.findChild<QLabel*>(QString::fromLatin1(label));
                return shown && shown->isVisibleTo(&sheet)
                       && ClipboardWrappingText::unbroken(shown->text()).contains(shows.left(300));
            },
            10000))
            << label;
        expectEverythingInView(sheet, *sheet.findChild<QLabel*>(QString::fromLatin1(label)), shows);
    }

    void signInAs(const QString& name, const QString& email)
    {
        server.answer(u"/api/fetcher/email-signin"_s, 200,
                      FakeVendorServer::authReply(QString(64, u'a'), u"u1"_s, name, email));
        awaitTask(service->account().signIn(u"ada@example.com"_s, u"correct horse battery"_s));
        ASSERT_TRUE(service->account().isSignedIn());
    }
};

TEST_F(RemoteTextWrapping, TheAccountSheetKeepsItsControlsInView)
{
    const QByteArray refusal = QJsonDocument(QJsonObject{{u"error"_s, longRun}}).toJson(QJsonDocument::Compact);
    struct Case {
        const char* name;
        const char* label;
        QString shows;
        std::function<void(RemoteTextWrapping&)> change;
    };
    const Case cases[] = {
        // The service's own words, cut to a line of 300 characters.
        {"the service's refusal of a browser sign-in", "clipboard-account-status", longRun.left(300),
         [&](RemoteTextWrapping& test) {
             test.server.answer(u"/api/fetcher/auth"_s, 400, refusal);
             test.service->browserSignIn(std::nullopt);
             ASSERT_FALSE(test.opened.isEmpty());
             const QString state = QUrlQuery(test.opened.last()).queryItemValue(u"state"_s);
             awaitTask(test.service->receive(u"kelmar-clipboard://auth-callback?state=%1&code=%2"_s.arg(state, QString(64, u'c'))));
         }},
        {"a Drive status", "clipboard-drive-status", longRun,
         [](RemoteTextWrapping& test) { test.drive.setState({false, false, longRun, QString()}); }},
        {"the Google address Drive is connected to", "clipboard-drive-connected", longAddress,
         [](RemoteTextWrapping& test) { test.drive.setState({true, false, QString(), longAddress}); }},
        {"the account's name", "clipboard-account-name", longRun,
         [](RemoteTextWrapping& test) { test.signInAs(longRun, u"ada@example.com"_s); }},
        {"the account's address", "clipboard-account-address", longAddress,
         [](RemoteTextWrapping& test) { test.signInAs(u"Ada"_s, longAddress); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        if (service->account().isSignedIn())
            awaitTask(service->account().signOut());
        drive.setState({});
        inAccountSheet(each.label, each.shows, [&] { each.change(*this); });
    }
}

// The question about a Google account waiting for the user's answer names the address.
TEST_F(RemoteTextWrapping, TheDriveQuestionKeepsItsAnswersInView)
{
    ClipboardDriveSummary::Actions actions;
    actions.confirmAccount = [] {};
    actions.declineAccount = [] {};
    drive.setActions(actions);
    inAccountSheet("clipboard-drive-confirm-question", longAddress,
                   [&] { drive.setState({false, false, QString(), QString(), longAddress}); });
}

TEST_F(RemoteTextWrapping, TheOtherCardsAndSectionsKeepTheirControlsInView)
{
    // The guide's account card, its status as the service says it.
    {
        auto form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
        ClipboardOnboardingAccountCard card(*service, form);
        card.resize(420, 560);
        card.show();
        service->setBrowserMessage(longRun);
        ASSERT_TRUE(testing::waitUntil([&] { return card.findChild<QLabel*>(u"onboardingAccountStatusText"_s); }, 5000));
        expectEverythingInView(card, *card.findChild<QLabel*>(u"onboardingAccountStatusText"_s), longRun);
    }
    // The guide's Drive card.
    {
        ClipboardOnboardingDriveCard card(drive, model, UserDefaults::standard());
        card.resize(420, 300);
        card.show();
        drive.setState({false, false, longRun, QString()});
        expectEverythingInView(card, *card.statusLine(), longRun);
    }
    // The signed-in devices: a device's name from the service, and the service's refusal.
    {
        server.answer(u"/api/fetcher/email-signin"_s, 200,
                      FakeVendorServer::authReply(QString(64, u'a'), u"u1"_s, u"Ada"_s, u"ada@example.com"_s));
        awaitTask(service->account().signIn(u"ada@example.com"_s, u"correct horse battery"_s));
        const QByteArray devices = u"{\"devices\":[{\"id\":\"1\",\"device\":\"%1\",\"platform\":\"Linux\",\"location\":\"%1\","
                                   "\"maskedIP\":\"10.0.x.x\",\"loginAt\":\"2025-03-04T08:15:30.250Z\",\"current\":true}]}"_s
                                       .arg(longRun)
                                       .toUtf8();
        server.answer(u"/api/fetcher/activity"_s, 200, devices);
        ClipboardLoginDevicesSheet sheet(service->account(), {});
        sheet.resize(520, 420);
        sheet.show();
        ASSERT_TRUE(testing::waitUntil([&] { return sheet.loaded(); }, 10000));
        QLabel* name = nullptr;
        for (QLabel* label : sheet.findChildren<QLabel*>())
            if (ClipboardWrappingText::unbroken(label->text()).startsWith(longRun.left(100)))
                name = label;
        ASSERT_NE(name, nullptr);
        expectEverythingInView(sheet, *name, longRun);
    }
    // Add Tools: the catalog's error and the installer's message.
    {
        ClipboardToolsSummary tools;
        ClipboardAddToolsSection section(tools);
        section.resize(560, 400);
        section.show();
        ClipboardToolsSummary::State state;
        state.catalogError = longRun;
        state.standaloneInstallMessage = longRun;
        tools.setState(state);
        expectEverythingInView(section, *section.findChild<QLabel*>(u"clipboard-catalog-error"_s), longRun);
        expectEverythingInView(section, *section.findChild<QLabel*>(u"clipboard-standalone-install-message"_s), longRun);
    }
}

// Pictures for a person to look at: the account sheet signed in as an account whose name
// and address are one long run each, with a long Drive status, in Native Light, Native
// Dark, a curated theme and Arabic. Set KELMAR_WRAPPING_SNAPSHOTS to a folder.
TEST_F(RemoteTextWrapping, Snapshots)
{
    const QString folder = qEnvironmentVariable("KELMAR_WRAPPING_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_WRAPPING_SNAPSHOTS is not set";
    signInAs(QString(300, u'N'), QString(290, u'a') + u"@example.com"_s);
    drive.setState({true, false, longRun.left(400), longAddress.right(200)});
    struct Look {
        const char* name;
        const char* mode;
        const char* language;
    };
    for (const Look& look : {Look{"native-light", "Native Light", "en"}, Look{"native-dark", "Native Dark", "en"},
                             Look{"curated", "Curated", "en"}, Look{"arabic", "Native Light", "ar"}}) {
        UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QString::fromUtf8(look.mode));
        UserDefaults::standard().setString(u"clipboard.theme.curated"_s, u"Linear Midnight"_s);
        UserDefaults::standard().setString(u"clipboard.language"_s, QString::fromUtf8(look.language));
        ClipboardAccountSheet sheet(model, *service, drive, [] {});
        sheet.resize(ClipboardAccountSheet::sheetWidth, ClipboardAccountSheet::sheetHeight);
        sheet.show();
        ASSERT_TRUE(testing::waitUntil([&] { return sheet.isVisible(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet.grab().save(folder + u"/account-sheet-%1.png"_s.arg(QString::fromUtf8(look.name))));
    }
}

// The Drive backup screen's status line, as the engine writes a remote failure into it.
TEST(RemoteTextWrappingBackup, TheBackupScreenKeepsItsControlsInView)
{
    testing::FakeGoogleServer server;
    testing::SimulatedMachine machine{server, u"wrapping"_s};
    machine.startEngine();
    ClipboardModel& model = machine.activate();
    ClipboardGoogleBackupSettings screen(model, machine.engine());
    screen.resize(620, 700);
    screen.show();
    machine.engine().activity().setStatus(longRun);
    auto* status = screen.findChild<QLabel*>(u"clipboard-backup-status"_s);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return ClipboardWrappingText::unbroken(status->text()) == longRun; }, 5000));
    expectEverythingInView(screen, *status, longRun);
    // The screen lists the backups as it shows: no request may be left in flight when the
    // engine goes.
    EXPECT_TRUE(testing::waitUntil([&] { return !machine.engine().activity().isSyncing(); }, 10000));
}

// What the label's Copy gives, and what a screen reader reads, is the text as it was,
// without the places it may break. (The primary selection, which needs an X server: the
// accessibility end-to-end test.)
TEST(RemoteTextWrappingCopy, CopyingSuchATextGivesItAsItWas)
{
    QLabel label;
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    ClipboardWrappingText::setText(label, longRun + u" and more"_s);
    EXPECT_NE(label.text(), longRun + u" and more"_s);
    EXPECT_EQ(ClipboardWrappingText::unbroken(label.text()), longRun + u" and more"_s);
    label.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), longRun + u" and more"_s);
    ClipboardWrappingText::setText(label, longAddress);
    EXPECT_EQ(accessible->text(QAccessible::Name), longAddress) << "a new text is read as given too";
    ClipboardWrappingText::setText(label, longRun + u" and more"_s);
    label.setSelection(0, int(label.text().size()));
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), longRun + u" and more"_s);
    // Its menu's Copy alike.
    QApplication::clipboard()->clear();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&label, &menuEvent);
    auto* menu = label.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), longRun + u" and more"_s);
    // Words and an address that fit a line stay as they are.
    for (const QString& text : {u"Signed in as ada@example.com."_s, u"Datenschutzgrundverordnung"_s})
        EXPECT_EQ(ClipboardWrappingText::breakable(text), text);
}

} // namespace
} // namespace kelmar
