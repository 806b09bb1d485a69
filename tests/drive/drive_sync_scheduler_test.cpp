#include "account-views/clipboard_account_footer_button.h"
#include "drive/clipboard_google_drive_sync.h"

#include "history/clipboard_sync_scheduler.h"
#include "drive_test_names.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <variant>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;
using testing::waitUntil;

// Short enough for a quick test; the program waits 4 s (checked below).
constexpr int delay = 600;
const QString autoSyncKey = QStringLiteral("clipboard.autoSync");

// The machine's history saves ask its engine for automatic rounds, as in the program.
class DriveSyncScheduler : public ::testing::Test {
protected:
    FakeGoogleServer server;
    SimulatedMachine machine{server, QStringLiteral("only")};
    std::vector<qint64> roundStarts; // on the timer below, in ms
    QElapsedTimer clock;

    DriveSyncScheduler()
    {
        machine.startEngine(delay);
        machine.activate();
        clock.start();
        QObject::connect(&machine.engine().activity(), &ClipboardDriveActivity::isSyncingChanged, [this] {
            if (machine.engine().activity().isSyncing())
                roundStarts.push_back(clock.elapsed());
        });
        ClipboardSyncScheduler::registerScheduler(&machine.engine().round());
    }

    ~DriveSyncScheduler() override
    {
        ClipboardSyncScheduler::registerScheduler(nullptr);
        waitUntil([&] { return !machine.engine().activity().isSyncing(); }, 10'000);
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    // Saves one new item; the time just before the save asked for the round.
    qint64 save(const QString& text)
    {
        const qint64 before = clock.elapsed();
        machine.model().add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        return before;
    }

    // Lets every pending round start and finish. After the wait (in which nothing may
    // start unasked), until none is pending or running: a busy machine can start a
    // round after a fixed wait has ended.
    void settle()
    {
        QTest::qWait(delay * 2);
        EXPECT_TRUE(waitUntil([&] { return !machine.engine().round().hasScheduledSync() && !machine.engine().activity().isSyncing(); },
                              delay * 2 + 20'000));
    }
};

TEST(DriveSyncSchedulerDefaults, TheProgramWaitsFourSecondsAfterTheLastSave)
{
    EXPECT_EQ(ClipboardGoogleDriveSync::Environment{}.automaticSyncDelayMilliseconds, 4000);
}

TEST_F(DriveSyncScheduler, SavesInABurstLeadToOneRoundAfterTheLastOne)
{
    // The saves come a sixth of the wait apart. The event loop does not run between
    // them, so a machine that stalls the test cannot start the first round early and
    // split the burst; the wait still counts from each save.
    save(QStringLiteral("one"));
    QThread::msleep(delay / 6);
    save(QStringLiteral("two"));
    QThread::msleep(delay / 6);
    const qint64 last = save(QStringLiteral("three"));
    EXPECT_TRUE(machine.engine().round().hasScheduledSync());
    settle();
    ASSERT_EQ(roundStarts.size(), 1u);
    EXPECT_GE(roundStarts[0] - last, delay - 1); // whole milliseconds on both sides
    EXPECT_TRUE(machine.engine().activity().status().startsWith(QStringLiteral("Synced 3 cloud items"))) << machine.engine().activity().status().toStdString();
    // The round merged into the history and saved it: that save started nothing.
    EXPECT_FALSE(machine.engine().round().hasScheduledSync());
}

TEST_F(DriveSyncScheduler, TheAutomaticSyncSettingDecides)
{
    // What is stored under the key, and whether saves lead to a round.
    struct Case {
        const char* name;
        std::variant<std::monostate, bool, QString> stored;
        bool rounds;
    };
    const Case cases[] = {
        {"absent", std::monostate{}, true},
        {"on", true, true},
        {"not a flag", QStringLiteral("false"), true},
        {"off", false, false},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.engineDefaults().remove(autoSyncKey);
        if (const bool* on = std::get_if<bool>(&c.stored))
            machine.engineDefaults().setBool(autoSyncKey, *on);
        if (const QString* text = std::get_if<QString>(&c.stored))
            machine.engineDefaults().setString(autoSyncKey, *text);
        save(QStringLiteral("item for ") + QString::fromLatin1(c.name));
        EXPECT_EQ(machine.engine().round().hasScheduledSync(), c.rounds);
        settle();
        expected += c.rounds ? 1 : 0;
        EXPECT_EQ(roundStarts.size(), std::size_t(expected));
    }
}

TEST_F(DriveSyncScheduler, SwitchingAutomaticSyncOffDuringTheWaitKeepsThePendingRound)
{
    save(QStringLiteral("one"));
    machine.engineDefaults().setBool(autoSyncKey, false);
    settle();
    EXPECT_EQ(roundStarts.size(), 1u);
}

TEST_F(DriveSyncScheduler, NothingIsScheduledWithoutAConnection)
{
    machine.engine().connection().disconnect();
    save(QStringLiteral("one"));
    EXPECT_FALSE(machine.engine().round().hasScheduledSync());
    settle();
    EXPECT_TRUE(roundStarts.empty());
}

TEST_F(DriveSyncScheduler, SavesDuringARoundScheduleNothing)
{
    auto running = machine.engine().round().syncNow(machine.model());
    ASSERT_TRUE(machine.engine().activity().isSyncing());
    save(QStringLiteral("during the round"));
    EXPECT_FALSE(machine.engine().round().hasScheduledSync());
    awaitTask(std::move(running));
    settle();
    EXPECT_EQ(roundStarts.size(), 1u);
}

// A status that says the backup is synced or up to date stays only while it is true: a
// copy or a deletion saved after the round (or during it) replaces it with what waits
// for Sync Now; with automatic sync on, a round takes it. Every text a round ends with
// is judged, and so is the footer that reads the status.
TEST_F(DriveSyncScheduler, NoStatusSaysSyncedOrUpToDateWhileACopyOrDeletionWaits)
{
    ClipboardModel& model = machine.model();
    ClipboardDriveActivity& activity = machine.engine().activity();
    const auto status = [&activity] { return activity.status(); };
    const auto footer = [&activity] {
        ClipboardDriveSummary::State state;
        state.isConnected = true;
        state.status = activity.status();
        return ClipboardAccountFooterButton::title(ReelCloudUser{QStringLiteral("1"), QStringLiteral("Ada"),
                                                                 QStringLiteral("ada@example.com")}, state);
    };
    const auto syncNow = [&] { awaitTask(machine.engine().round().syncNow(model)); };
    const QString synced = QStringLiteral("Synced · ada@example.com");
    const QString copiesWait = QStringLiteral("New copies wait for Sync Now");
    machine.engineDefaults().setBool(autoSyncKey, false);

    // Each claim a round can end with, then what comes after it.
    struct Case {
        const char* name;
        std::function<void()> prepare; // until the round that makes the claim
        const char* claim;             // how the claim starts
        std::function<void()> change;
        QString waiting;               // the status then
    };
    const Case cases[] = {
        {"a first round's cloud items, then a copy", [&] { save(QStringLiteral("first")); }, "Synced 1 cloud items",
         [&] { save(QStringLiteral("second")); }, copiesWait},
        {"new items, then a copy", [] {}, "Synced 1 new item", [&] { save(QStringLiteral("third")); }, copiesWait},
        {"up to date, then a copy", [&] { syncNow(); }, "Google Drive backup is up to date",
         [&] { save(QStringLiteral("fourth")); }, copiesWait},
        {"up to date, then a deletion", [&] { syncNow(); }, "Google Drive backup is up to date",
         [&] { model.remove(testing::itemNamed(model, QStringLiteral("first"))); }, QStringLiteral("Deletions wait for Sync Now")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        syncNow();
        ASSERT_TRUE(status().startsWith(QString::fromUtf8(c.claim))) << status().toStdString();
        EXPECT_EQ(footer(), synced);
        c.change();
        EXPECT_EQ(status(), c.waiting);
        EXPECT_EQ(footer(), QStringLiteral("Drive connected · ada@example.com"));
        EXPECT_FALSE(machine.engine().round().hasScheduledSync());
    }
    syncNow();
    syncNow();
    ASSERT_EQ(status(), QStringLiteral("Google Drive backup is up to date"));
    // A save that brings nothing to back up (a pin) leaves a true claim as it is.
    model.togglePin(testing::itemNamed(model, QStringLiteral("second")));
    EXPECT_EQ(status(), QStringLiteral("Google Drive backup is up to date"));

    // A copy saved while a round runs, after the round took its items (while it lists the
    // backups a second time, at its end): the round's own claim is judged when it ends.
    auto listings = std::make_shared<int>(0);
    server.holdDriveAnswers([listings](const FakeGoogleServer::Request& request) {
        return request.path == QStringLiteral("/drive/v3/files") && request.query.contains(QStringLiteral("kelmarClipboardArchive"))
            && ++*listings == 2;
    });
    auto running = machine.engine().round().syncNow(model);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() > 0; }, 20'000));
    ASSERT_TRUE(activity.isSyncing());
    save(QStringLiteral("during the round"));
    server.releaseDriveAnswers();
    awaitTask(std::move(running));
    EXPECT_EQ(status(), copiesWait);

    // With automatic sync on the claim goes too, and a round follows that takes the copy.
    machine.engineDefaults().setBool(autoSyncKey, true);
    syncNow();
    ASSERT_TRUE(status().startsWith(QStringLiteral("Synced 1 new item"))) << status().toStdString();
    save(QStringLiteral("automatic"));
    EXPECT_EQ(status(), QStringLiteral("Google Drive connected · ready to sync"));
    EXPECT_TRUE(machine.engine().round().hasScheduledSync());
    settle();
    EXPECT_TRUE(status().startsWith(QStringLiteral("Synced 1 new item"))) << status().toStdString();
}

// Past the backup's item limit, an older item no round took is not a copy that waits: the
// backup never takes it. A new copy, among the newest, is.
TEST_F(DriveSyncScheduler, OnlyCopiesAmongTheNewestTheBackupTakesWait)
{
    ClipboardModel& model = machine.model();
    const auto status = [&] { return machine.engine().activity().status(); };
    machine.engineDefaults().setBool(autoSyncKey, false);
    machine.engineDefaults().setInteger(QStringLiteral("clipboard.cloudLimit"), 2);
    // A second apart, so that the newest are plain.
    const auto saveLater = [&](const QString& text) {
        machine.now = machine.now.addingSeconds(1);
        save(text);
    };
    for (const char* text : {"oldest", "older", "newer", "newest"})
        saveLater(QString::fromLatin1(text));
    awaitTask(machine.engine().round().syncNow(model));
    const QString claim = status();
    ASSERT_TRUE(claim.startsWith(QStringLiteral("Synced 2 cloud items"))) << claim.toStdString();
    // A save that brings nothing new (a pin of an item the limit leaves out).
    model.togglePin(testing::itemNamed(model, QStringLiteral("oldest")));
    EXPECT_EQ(status(), claim);
    saveLater(QStringLiteral("copied after the round"));
    EXPECT_EQ(status(), QStringLiteral("New copies wait for Sync Now"));
}

TEST_F(DriveSyncScheduler, DisconnectingCancelsThePendingRound)
{
    save(QStringLiteral("one"));
    ASSERT_TRUE(machine.engine().round().hasScheduledSync());
    machine.engine().connection().disconnect();
    EXPECT_FALSE(machine.engine().round().hasScheduledSync());
    settle();
    EXPECT_TRUE(roundStarts.empty());
}

} // namespace
} // namespace kelmar
