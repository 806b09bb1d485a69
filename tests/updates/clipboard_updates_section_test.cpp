// The Updates section of the Settings sheet against the real update service and the fake
// release host. With KELMAR_UPDATES_SNAPSHOTS set to a folder, the section is also drawn
// inside the Settings sheet in Native Light, Native Dark, a curated theme and Arabic.
#include "release_host_fixture.h"

#include "history/clipboard_model.h"
#include "settings/clipboard_settings_services.h"
#include "settings/clipboard_settings_sheet.h"
#include "settings/clipboard_settings_view.h"
#include "widgets/clipboard_switch.h"
#include "updates-views/clipboard_updates_section.h"
#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using nlohmann::json;

// The release-check fixture plus an update store and the section drawn on it. Tests call offer()
// before show() or makeStore(), so the catalog and archive are already served when the store first
// asks.
class UpdatesSection : public testing::ReleaseCheck {
protected:
    // 200,000 bytes served as the 1.10 archive. offer() derives the catalog's size and digest from
    // these bytes.
    QByteArray archive = QByteArray(200'000, 'u');
    std::unique_ptr<ToolStore> store;
    std::unique_ptr<ClipboardUpdatesSection> section;

    void SetUp() override
    {
        ReleaseCheck::SetUp();
        // Points TMPDIR at the fixture's folder for the length of the test, so temporary files
        // made through it stay inside that folder.
        qputenv("TMPDIR", QFile::encodeName(folder.path()));
    }
    void TearDown() override
    {
        // The section holds a reference to *store, so it must go before the store does.
        section.reset();
        store.reset();
        // Undoes the SetUp change, so later tests see the usual TMPDIR.
        qunsetenv("TMPDIR");
    }

    // Offers 1.10 with an archive whose catalog digest is right or wrong.
    void offer(bool rightDigest = true)
    {
        host.serve(QStringLiteral("/tools/Kelmar-1.10.zip"), archive);
        json e = entry();
        // fileSize always matches the served bytes; only the digest varies.
        e["fileSize"] = archive.size();
        // With rightDigest false, the digest is that of the bytes "other", so the downloaded
        // archive fails verification.
        const QByteArray digest = QCryptographicHash::hash(rightDigest ? archive : QByteArray("other"), QCryptographicHash::Sha256);
        e["sha256"] = digest.toHex().toStdString();
        host.serve(testing::catalogPath, catalogOf(testing::one(e)));
    }

    void show()
    {
        // Every show() builds a fresh store, so the section reads the catalog offer() has just
        // served.
        store = makeStore();
        section = std::make_unique<ClipboardUpdatesSection>(*store);
        // A fixed size keeps the layout independent of the default window size.
        section->resize(560, 480);
        section->show();
    }

    template <typename T>
    T* child(const char* name) const
    {
        // Looks a child up by object name. It is null when no child has that name, and shown() and
        // click() use the result unchecked.
        return section->findChild<T*>(QString::fromLatin1(name));
    }
    // isVisibleTo tells whether the widget would show inside the section: neither it nor any
    // ancestor up to the section is hidden.
    bool shown(const char* name) const { return child<QWidget>(name)->isVisibleTo(section.get()); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // The section follows the store's signals; anything they queued has had its turn.
    static void settle() { ASSERT_TRUE(testing::waitForPostedEvents()); }
    bool waitForConfirmation() const
    {
        // The confirmation appears only after the archive is downloaded and verified, so this
        // polls for up to ten seconds.
        return testing::waitUntil([this] { return section->installConfirmation() != nullptr; }, 10'000);
    }
};

TEST_F(UpdatesSection, FollowsTheServiceFromCheckToConfirmation)
{
    offer();
    show();
    EXPECT_TRUE(child<QPushButton>("clipboard-updates-check")->isEnabled());
    // Before any check, only the Check button is offered. Every status, action, progress and
    // message widget starts hidden.
    for (const char* hidden : {"clipboard-updates-checking", "clipboard-updates-available", "clipboard-updates-install-pending",
                               "clipboard-updates-discard", "clipboard-updates-install-available", "clipboard-updates-progress",
                               "clipboard-updates-message", "clipboard-updates-error"})
        EXPECT_FALSE(shown(hidden)) << hidden;

    // awaitTask returns once the check has finished, so the labels below already reflect its
    // outcome.
    testing::awaitTask(store->checkForAppUpdate());
    EXPECT_EQ(child<QLabel>("clipboard-updates-available")->text(), QStringLiteral("Version 1.10 is available"));
    EXPECT_TRUE(shown("clipboard-updates-install-available"));
    EXPECT_FALSE(shown("clipboard-updates-install-pending"));
    EXPECT_TRUE(child<QLabel>("clipboard-updates-message")->text().startsWith(QStringLiteral("Version 1.10 is available.")));

    // "Install Update" downloads first and asks only once the archive is verified.
    click("clipboard-updates-install-available");
    ASSERT_TRUE(waitForConfirmation());
    // By the time the question is asked, the verified archive is held as a pending update.
    EXPECT_TRUE(store->pendingAppUpdate());
    EXPECT_EQ(section->installConfirmation()->text(), QStringLiteral("Install the verified update and restart the app?"));

    // Cancel keeps the archive; the prominent button and the discard button are offered.
    QTest::keyClick(section->installConfirmation(), Qt::Key_Escape);
    // Escape closes the dialog, and the section then drops its pointer to it.
    EXPECT_TRUE(testing::waitUntil([this] { return section->installConfirmation() == nullptr; }, 10'000));
    // The switch from "available" to "pending" buttons comes through the store's signals, so their
    // queued handling has to run first.
    settle();
    EXPECT_TRUE(store->pendingAppUpdate());
    EXPECT_TRUE(shown("clipboard-updates-install-pending"));
    EXPECT_TRUE(shown("clipboard-updates-discard"));
    EXPECT_FALSE(shown("clipboard-updates-install-available"));

    // Discard drops the pending archive. After settling, neither the "available" text nor the
    // pending install button is left.
    click("clipboard-updates-discard");
    settle();
    EXPECT_FALSE(store->pendingAppUpdate());
    EXPECT_FALSE(shown("clipboard-updates-available"));
    EXPECT_FALSE(shown("clipboard-updates-install-pending"));
}

TEST_F(UpdatesSection, AFailedDownloadShowsTheServiceTextAndNoConfirmation)
{
    // The digest in the catalog does not match the served bytes, so the download fails its
    // verification.
    offer(false);
    show();
    testing::awaitTask(store->checkForAppUpdate());
    click("clipboard-updates-install-available");
    // Waits until the download has ended either way, then settles so the message label has taken
    // the store's failure text.
    EXPECT_TRUE(testing::waitUntil([this] { return !store->isDownloadingAppUpdate(); }, 10'000));
    settle();
    EXPECT_EQ(section->installConfirmation(), nullptr);
    EXPECT_FALSE(store->pendingAppUpdate());
    EXPECT_TRUE(child<QLabel>("clipboard-updates-message")->text().startsWith(QStringLiteral("Update download or verification failed: ")));
}

TEST_F(UpdatesSection, AFailedInstallIsShownInRedAndTheArchiveStaysPending)
{
    offer();
    show();
    testing::awaitTask(store->checkForAppUpdate());
    click("clipboard-updates-install-available");
    ASSERT_TRUE(waitForConfirmation());
    // This store runs outside an application folder: the install is refused.
    QTest::keyClick(section->installConfirmation(), Qt::Key_Return);
    // The section keeps the failure as its install error. The wait ends once that error is set.
    ASSERT_TRUE(testing::waitUntil([this] { return section->updateInstallError().has_value(); }, 10'000));
    EXPECT_TRUE(shown("clipboard-updates-error"));
    EXPECT_EQ(child<QLabel>("clipboard-updates-error")->text(), QStringLiteral("The update source is not approved."));
    // Reads the label's text color: a red component above 0.6 and a green one below 0.5 count as
    // red.
    const QColor red = child<QLabel>("clipboard-updates-error")->palette().color(QPalette::WindowText);
    EXPECT_GT(red.redF(), 0.6);
    EXPECT_LT(red.greenF(), 0.5);
    // A failed install keeps the archive pending, so the pending install button stays offered.
    EXPECT_TRUE(store->pendingAppUpdate());
    EXPECT_TRUE(shown("clipboard-updates-install-pending"));
}

TEST_F(UpdatesSection, TheSwitchChecksOnlyWhenTurnedOnAndDue)
{
    offer();
    // The last check was 86,399 seconds ago, one second short of a day, so turning the switch on
    // must not check.
    defaults.setDouble(QString::fromLatin1(Settings::lastAutomaticUpdateCheck.name), clock - 86'399);
    show();
    auto* automatic = child<ClipboardSwitch>("clipboard-updates-automatic");
    automatic->click();
    settle();
    EXPECT_TRUE(store->automaticAppUpdatesEnabled());
    EXPECT_FALSE(store->isCheckingAppUpdate()) << "the last check is under a day old";
    // Turning it off again. No request may have reached the host during either change.
    automatic->click();
    settle();
    EXPECT_FALSE(store->automaticAppUpdatesEnabled());
    EXPECT_TRUE(host.requestedPaths().isEmpty());

    // Exactly 86,400 seconds ago: the check is now due, so turning the switch on sends one catalog
    // request.
    defaults.setDouble(QString::fromLatin1(Settings::lastAutomaticUpdateCheck.name), clock - 86'400);
    automatic->click();
    EXPECT_TRUE(testing::waitUntil([this] { return !host.requestedPaths().isEmpty() && !store->isCheckingAppUpdate(); }, 10'000));
    EXPECT_EQ(host.requestedPaths(), QStringList{testing::catalogPath});
}

// A failed install stays shown while the user looks at other sections, until the
// Settings sheet is shown anew.
TEST_F(UpdatesSection, AnInstallFailureOutlivesASectionSwitch)
{
    store = makeStore();
    ClipboardSettingsServices services;
    // The sheet builds a new section each time Updates is chosen and passes it its
    // ClipboardUpdateInstallError. An error set on one section must reach the next one the same
    // sheet builds.
    services.makeUpdatesSection = [this](QWidget* parent, ClipboardUpdateInstallError installError) -> QWidget* {
        return new ClipboardUpdatesSection(*store, parent, std::move(installError));
    };
    // The services are process-wide and this factory captures `this`, so they are cleared again at
    // the end.
    ClipboardSettingsServices::setServices(services);
    auto model = std::make_unique<ClipboardModel>();
    const QString failure = QStringLiteral("The update source is not approved.");
    {
        ClipboardSettingsSheet sheet(*model, QStringLiteral("Updates"), [](const QString&) {}, [] {});
        sheet.show();
        auto* updates = sheet.findChild<ClipboardUpdatesSection*>();
        ASSERT_NE(updates, nullptr);
        updates->setInstallError(failure);

        // Leaving Updates schedules the old section for deletion. Sending the DeferredDelete
        // events runs that deletion now, so its absence can be checked.
        sheet.content()->setSection(QStringLiteral("About"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(sheet.findChild<ClipboardUpdatesSection*>(), nullptr);
        sheet.content()->setSection(QStringLiteral("Updates"));
        auto* again = sheet.findChild<ClipboardUpdatesSection*>();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->updateInstallError(), std::optional<QString>(failure));
        auto* error = again->findChild<QLabel*>(QStringLiteral("clipboard-updates-error"));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), failure);
    }
    // The first sheet is destroyed by now. A new sheet starts without the earlier install error.
    ClipboardSettingsSheet fresh(*model, QStringLiteral("Updates"), [](const QString&) {}, [] {});
    fresh.show();
    auto* updates = fresh.findChild<ClipboardUpdatesSection*>();
    ASSERT_NE(updates, nullptr);
    EXPECT_FALSE(updates->updateInstallError().has_value());
    ClipboardSettingsServices::setServices({});
}

TEST_F(UpdatesSection, Snapshots)
{
    // The test runs only when a snapshot folder is named, and is skipped otherwise.
    const QByteArray folder = qgetenv("KELMAR_UPDATES_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_UPDATES_SNAPSHOTS is not set";
    QDir().mkpath(QString::fromLocal8Bit(folder));
    offer();
    store = makeStore();
    ClipboardSettingsServices services;
    services.makeUpdatesSection = [this](QWidget* parent, ClipboardUpdateInstallError installError) -> QWidget* {
        return new ClipboardUpdatesSection(*store, parent, std::move(installError));
    };
    ClipboardSettingsServices::setServices(services);
    auto model = std::make_unique<ClipboardModel>();
    struct Look {
        const char* name;
        const char* mode;
        const char* language;
    };
    // Each look is a theme mode and a language. The curated theme name is written on every pass,
    // and the mode decides which look is drawn.
    const Look looks[] = {{"native-light", "Native Light", "en"}, {"native-dark", "Native Dark", "en"},
                          {"curated", "Curated", "en"}, {"arabic", "Native Light", "ar"}};
    // The check and download run once before the loop, so every sheet shows a pending, verified
    // update.
    testing::awaitTask(store->checkForAppUpdate());
    testing::awaitTask(store->downloadAppUpdate());
    for (const Look& look : looks) {
        // The settings are written before the sheet for this look is built.
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(look.mode));
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Linear Midnight"));
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(look.language));
        ClipboardSettingsSheet sheet(*model, QStringLiteral("Updates"), [](const QString&) {}, [] {});
        sheet.show();
        auto* updates = sheet.findChild<ClipboardUpdatesSection*>();
        ASSERT_NE(updates, nullptr);
        // Waits for the sheet to settle before each grab, so the saved image shows the finished
        // drawing.
        ASSERT_TRUE(testing::waitUntilSettled(sheet));
        sheet.grab().save(QStringLiteral("%1/updates-%2.png").arg(QString::fromLocal8Bit(folder), QString::fromLatin1(look.name)));
        // A refused install, shown in red under the status line.
        updates->setInstallError(QStringLiteral("The update source is not approved."));
        ASSERT_TRUE(testing::waitUntilSettled(sheet));
        sheet.grab().save(
            QStringLiteral("%1/updates-%2-error.png").arg(QString::fromLocal8Bit(folder), QString::fromLatin1(look.name)));
        // The confirmation before the install.
        QTest::mouseClick(updates->findChild<QPushButton*>(QStringLiteral("clipboard-updates-install-pending")), Qt::LeftButton);
        // The archive is already verified, so a click on the pending button opens the confirmation
        // straight away.
        ASSERT_NE(updates->installConfirmation(), nullptr);
        ASSERT_TRUE(testing::waitUntilSettled(*updates->installConfirmation()));
        updates->installConfirmation()->grab().save(
            QStringLiteral("%1/updates-%2-confirmation.png").arg(QString::fromLocal8Bit(folder), QString::fromLatin1(look.name)));
        // Closes the dialog before the next look's sheet is built.
        updates->installConfirmation()->reject();
    }
    // Clears the process-wide services, so no later test builds sections through this factory.
    ClipboardSettingsServices::setServices({});
}

} // namespace
} // namespace kelmar
