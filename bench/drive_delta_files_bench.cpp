// Drive sync rounds over a 5,000-item history (about 4,500 texts and 500 images) whose
// backup also holds 3,000 delta files, against the fake Google Drive on loopback:
//   listing  a round that lists the 3,000 delta files and finds every item already
//            backed up (each of the 5,000 is read and compared with the main archive;
//            this computer's engine never folds, so the files stay for what follows),
//   restore  a new computer with an empty history restoring the main archive and every
//            delta file (3,000 downloads, 8,000 records, the newest 5,000 kept),
//   fold     a round with one new item on that computer, which folds the 3,001 delta
//            files into the main archive and moves them to the trash.
// A 1 ms heartbeat timer runs on the GUI thread throughout, as if the user kept
// scrolling the history; "*_stall_ms" is the longest gap between two of its beats
// (target: under 50 ms), "*_ms" the wall time, "*_requests" what the server answered.
#include "bench/support/generated_history.h"
#include "bench/support/history_bench_main.h"
#include "bench/support/loopback_drive.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_model.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "support/fake_google_server.h"

#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <limits>
#include <memory>

namespace {

using namespace kelmar;

constexpr int historySize = 5000;
constexpr int deltaFileCount = 3000;

QCoro::Task<void> runSyncRound(ClipboardGoogleDriveSync* engine, ClipboardModel* model, QEventLoop* loop)
{
    co_await engine->round().syncNow(*model);
    loop->quit();
}

struct RoundFigures {
    double milliseconds = 0;
    double stallMilliseconds = 0;
    double requests = 0;
};

RoundFigures measureSyncRound(bench::LoopbackDrive& drive, ClipboardGoogleDriveSync& engine, ClipboardModel& model)
{
    drive.onServer([](testing::FakeGoogleServer* server) { server->clearRequests(); });
    bench::Heartbeat heartbeat;
    QEventLoop loop;
    QElapsedTimer wall;
    // Started from the running loop, as a click on the sync button would.
    QTimer::singleShot(0, [&] {
        wall.start();
        (void)runSyncRound(&engine, &model, &loop);
    });
    loop.exec();
    RoundFigures figures{double(wall.nsecsElapsed()) / 1e6, heartbeat.longestStallMilliseconds(), 0};
    drive.onServer([&](testing::FakeGoogleServer* server) { figures.requests = double(server->requests().size()); });
    return figures;
}

// Delta files another computer uploaded: texts of a few dozen words each.
void addDeltaFiles(testing::FakeGoogleServer* server)
{
    QRandomGenerator random(7);
    const QMap<QString, QString> marker{{QStringLiteral("kelmarClipboardDelta"), QStringLiteral("1")}};
    for (int index = 0; index < deltaFileCount; ++index) {
        CloudClipboardRecord record;
        record.id = QUuid::createUuid();
        record.kind = ClipboardKind::text;
        const QString text = bench::sentence(random, 20 + index % 40);
        record.preview = text.left(500);
        record.payload = text.toUtf8();
        record.createdAt = Timestamp{700000000.0 + index};
        CloudClipboardArchive single;
        single.records.push_back(record);
        server->addFile(CloudClipboardArchiveFiles::deltaFileName(record.id), marker, single.encoded());
    }
}

// A round that ended otherwise than expected: its status is the reason, and the run
// stops here (the timer stays paused, as the library requires after an error).
void skip(benchmark::State& state, const QString& status)
{
    state.SkipWithError(qPrintable(status));
}

void BM_DriveRoundsWith3000DeltaFiles(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QDir(ClipboardModel::historyFolder()).removeRecursively();
        bench::writeGeneratedHistory(historySize, bench::GeneratedHistoryMix{9, 0, 500, 48, 48});
        UserDefaults::standard().setInteger(Settings::maximumItems.name, historySize);

        auto drive = std::make_unique<bench::LoopbackDrive>();
        Settings::write(drive->engineDefaults(), Settings::cloudLimit, historySize);
        Settings::write(drive->engineDefaults(), Settings::cloudPinnedOnly, false);
        // Any delta round that leaves more delta files than the threshold folds them, the
        // listing round too; this engine never folds, so the restore still finds them.
        auto engine = drive->startEngine(std::numeric_limits<int>::max());
        auto model = std::make_unique<ClipboardModel>();
        // The main archive first (not measured), then the other computer's delta files.
        (void)measureSyncRound(*drive, *engine, *model);
        if (!engine->activity().status().startsWith(QStringLiteral("Synced 5000 cloud items")))
            return skip(state, engine->activity().status());
        drive->onServer(addDeltaFiles);
        state.ResumeTiming();

        const RoundFigures listing = measureSyncRound(*drive, *engine, *model);
        state.PauseTiming();
        // The generated items are newer than the fake Drive's clock, so every one is a
        // candidate and is found in the main archive: nothing is uploaded.
        if (!engine->activity().status().startsWith(QStringLiteral("Synced 0 new items")))
            return skip(state, engine->activity().status());

        // A new computer: an empty history and an engine with nothing in memory.
        model.reset();
        engine->files().archiveCache().waitUntilIdle();
        engine.reset();
        QDir(ClipboardModel::historyFolder()).removeRecursively();
        model = std::make_unique<ClipboardModel>();
        engine = drive->startEngine();
        state.ResumeTiming();
        const RoundFigures restore = measureSyncRound(*drive, *engine, *model);
        state.PauseTiming();
        // 8,000 records reach more than the history takes: the newest are restored and
        // the status says how many older ones were left out.
        if (!engine->activity().status().startsWith(QStringLiteral("Restored ")) || model->items().size() < size_t(historySize))
            return skip(state, engine->activity().status());

        model->add(ClipboardKind::text, QStringLiteral("one more"), QByteArray("one more"), QStringLiteral("txt"));
        state.ResumeTiming();
        const RoundFigures fold = measureSyncRound(*drive, *engine, *model);
        state.PauseTiming();
        int itemFiles = 0;
        qint64 mainBytes = 0;
        drive->onServer([&](testing::FakeGoogleServer* server) {
            for (const auto& file : server->liveFiles()) {
                itemFiles += file.name.startsWith(QStringLiteral("Kelmar Clipboard Item "));
                if (file.name == QLatin1String(CloudClipboardArchiveFiles::mainArchiveName))
                    mainBytes = file.content.size();
            }
        });
        if (!engine->activity().status().startsWith(QStringLiteral("Synced 1 new item")) || itemFiles != 0)
            return skip(state, engine->activity().status());

        state.counters["listing_ms"] = listing.milliseconds;
        state.counters["listing_stall_ms"] = listing.stallMilliseconds;
        state.counters["listing_requests"] = listing.requests;
        state.counters["restore_ms"] = restore.milliseconds;
        state.counters["restore_stall_ms"] = restore.stallMilliseconds;
        state.counters["restore_requests"] = restore.requests;
        state.counters["fold_ms"] = fold.milliseconds;
        state.counters["fold_stall_ms"] = fold.stallMilliseconds;
        state.counters["fold_requests"] = fold.requests;
        state.counters["folded_main_mb"] = double(mainBytes) / 1e6;

        model.reset();
        engine->files().archiveCache().waitUntilIdle();
        engine.reset();
        drive.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_DriveRoundsWith3000DeltaFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::runHistoryBenchmarks(argc, argv, [] { UserDefaults::standard().setBool(Settings::copySound.name, false); });
}
