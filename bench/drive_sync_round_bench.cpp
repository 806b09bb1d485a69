// A Drive sync round over a 5,000-item history (about 4,500 texts and 500 images)
// against the fake Google Drive on loopback, then a restore of that backup into an
// empty history. A 1 ms heartbeat timer runs on the GUI thread throughout, as if the
// user kept scrolling the history; "*_stall_ms" is the longest gap between two of its
// beats during the operation (target: under 50 ms), "*_ms" the operation's wall time.
// The fake server runs on a thread of its own, so its work is not charged to the GUI
// thread; it speaks plain HTTP on 127.0.0.1, which the client accepts for loopback
// addresses (release builds trust no test TLS root).
//
// Runs in a throw-away home with in-memory keychains; needs no display.
#include "bench/support/generated_history.h"
#include "bench/support/loopback_drive.h"
#include "bench/support/history_bench_main.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "support/fake_google_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

using namespace kelmar;

constexpr int historySize = 5000;


// A coroutine's parameters live in its frame; a capturing lambda's captures would not.
QCoro::Task<void> runRound(ClipboardGoogleDriveSync* engine, ClipboardModel* model, bool* done, QEventLoop* loop)
{
    co_await engine->round().syncNow(*model);
    *done = true;
    loop->quit();
}

// Runs a round to its end on the GUI thread's event loop; its wall time and stall.
struct Measured {
    double milliseconds = 0;
    double stallMilliseconds = 0;
};
Measured measureRound(ClipboardGoogleDriveSync& engine, ClipboardModel& model)
{
    bench::Heartbeat heartbeat;
    QEventLoop loop;
    QElapsedTimer wall;
    bool done = false;
    // Starts from the running loop, as a click on the sync button would.
    QTimer::singleShot(0, [&] {
        wall.start();
        (void)runRound(&engine, &model, &done, &loop);
    });
    if (!done)
        loop.exec();
    return {double(wall.nsecsElapsed()) / 1e6, heartbeat.longestStallMilliseconds()};
}

void BM_DriveRoundAndRestoreOf5000Items(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QDir(ClipboardModel::historyFolder()).removeRecursively();
        bench::writeGeneratedHistory(historySize, bench::GeneratedHistoryMix{9, 0, 500, 48, 48});
        UserDefaults::standard().setInteger(Settings::maximumItems.name, historySize);

        // The fake Drive on its own thread.
        auto drive = std::make_unique<bench::LoopbackDrive>();
        Settings::write(drive->engineDefaults(), Settings::cloudLimit, historySize);
        Settings::write(drive->engineDefaults(), Settings::cloudPinnedOnly, false);
        auto engine = drive->startEngine();

        auto model = std::make_unique<ClipboardModel>();
        if (model->items().size() != size_t(historySize))
            state.SkipWithError("the history did not load");
        state.ResumeTiming();

        const Measured full = measureRound(*engine, *model);
        state.PauseTiming();
        if (!engine->activity().status().startsWith(QStringLiteral("Synced 5000 cloud items")))
            state.SkipWithError(qPrintable(engine->activity().status()));
        qint64 archiveBytes = 0;
        drive->onServer([&](testing::FakeGoogleServer* server) {
            for (const auto& file : server->liveFiles())
                archiveBytes += file.content.size();
        });

        // The same backup restored into an empty history.
        model.reset();
        QDir(ClipboardModel::historyFolder()).removeRecursively();
        model = std::make_unique<ClipboardModel>();
        state.ResumeTiming();
        const Measured restore = measureRound(*engine, *model);
        state.PauseTiming();
        if (engine->activity().status() != QStringLiteral("Restored 5000 items from Google Drive") ||
            model->items().size() != size_t(historySize))
            state.SkipWithError(qPrintable(engine->activity().status()));

        state.counters["full_round_ms"] = full.milliseconds;
        state.counters["full_round_stall_ms"] = full.stallMilliseconds;
        state.counters["restore_ms"] = restore.milliseconds;
        state.counters["restore_stall_ms"] = restore.stallMilliseconds;
        state.counters["archive_mb"] = double(archiveBytes) / 1e6;

        model.reset();
        engine->files().archiveCache().waitUntilIdle();
        engine.reset();
        drive.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_DriveRoundAndRestoreOf5000Items)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::runHistoryBenchmarks(argc, argv, [] { UserDefaults::standard().setBool(Settings::copySound.name, false); });
}
