// Opening a dated backup of 5,000 items (about 4,500 texts and 500 photos) in the backup
// screen's history, offscreen, against the fake Google Drive on loopback: downloaded,
// then again from memory, then from the sealed disk cache after a fresh engine start.
// A 1 ms heartbeat timer runs on the GUI thread throughout; "*_stall_ms" is the longest
// gap between two of its beats while the backup opens and the screen shows its cards
// (target: under 50 ms), "*_ms" the time until the cards are shown.
//
// Runs in a throw-away home with in-memory keychains; the fake server runs on a thread
// of its own and speaks plain HTTP on 127.0.0.1.
#include "bench/support/loopback_drive.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "drive-views/clipboard_backup_records_model.h"
#include "drive-views/clipboard_google_backup_settings.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_model.h"
#include "history/cloud_clipboard_archive.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/fake_google_server.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace kelmar;

constexpr int backupSize = 5000;


QByteArray generatedBackup()
{
    // A screenshot-sized photo whose PNG is about 150 kB.
    QImage image(1280, 800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x / 8) % 256, (y / 8) % 256, ((x / 32) * (y / 32)) % 256));
    QByteArray photo;
    QBuffer buffer(&photo);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    CloudClipboardArchive archive;
    for (int i = 0; i < backupSize; ++i) {
        CloudClipboardRecord record;
        record.id = QUuid::createUuid();
        record.createdAt = Timestamp::fromUnixSeconds(1735689600.0 + i * 60.0);
        if (i % 10 == 0) {
            record.kind = ClipboardKind::image;
            record.preview = QStringLiteral("Screenshot %1").arg(i);
            record.payload = photo;
        } else {
            record.preview = QStringLiteral("Backed-up note %1: ").arg(i) + QString(120, QLatin1Char('x'));
            record.payload = (record.preview + QString(400, QLatin1Char('y'))).toUtf8();
            record.sourceApp = QStringLiteral("Text Editor");
        }
        archive.records.push_back(std::move(record));
    }
    return archive.encoded();
}

QCoro::Task<void> open(ClipboardGoogleDriveSync* engine, ClipboardDriveBackup backup, bool* done)
{
    co_await engine->browser().openBackup(std::move(backup));
    *done = true;
}

// Serves the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition() && limit.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

struct Measured {
    double milliseconds = 0;
    double stallMilliseconds = 0;
};

// Opens the backup from a running event loop and waits until the screen shows its cards.
Measured measureOpen(ClipboardGoogleDriveSync& engine, ClipboardGoogleBackupSettings& screen, const ClipboardDriveBackup& backup)
{
    bench::Heartbeat heartbeat;
    QElapsedTimer wall;
    bool done = false;
    QTimer::singleShot(0, [&] {
        wall.start();
        (void)open(&engine, backup, &done);
    });
    waitFor([&] { return done && screen.recordsModel()->rowCount() == backupSize; }, 120000);
    bench::settle([] { return true; });
    const double milliseconds = double(wall.nsecsElapsed()) / 1e6;
    // The photos' thumbnails come from worker threads while the cards paint.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return {milliseconds, heartbeat.longestStallMilliseconds()};
}

void BM_OpenBackupOf5000Items(benchmark::State& state)
{
    const QByteArray bytes = generatedBackup();
    for (auto _ : state) {
        state.PauseTiming();
        auto drive = std::make_unique<bench::LoopbackDrive>();
        drive->onServer([&](testing::FakeGoogleServer* server) {
            server->addFile(QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"),
                            {{QString::fromUtf8(CloudClipboardArchiveFiles::archiveMarkerKey), QStringLiteral("1")}}, bytes);
        });
        const auto start = [&] { return drive->startEngine(); };
        auto engine = start();
        ClipboardModel model;
        const auto show = [&] {
            auto surface = std::make_unique<QScrollArea>();
            surface->resize(900, 1400);
            surface->setWidgetResizable(true);
            auto* screen = new ClipboardGoogleBackupSettings(model, *engine);
            surface->setWidget(screen);
            surface->show();
            waitFor([&] { return !engine->activity().isSyncing() && !engine->files().backups().isEmpty(); }, 60000);
            return std::pair{std::move(surface), screen};
        };
        auto [surface, screen] = show();
        if (engine->files().backups().isEmpty()) {
            state.SkipWithError(qPrintable(engine->activity().status()));
            break;
        }
        const ClipboardDriveBackup backup = engine->files().backups().front();
        state.ResumeTiming();

        const Measured downloaded = measureOpen(*engine, *screen, backup);
        screen->recordsModel()->setRecords({});
        const Measured memory = measureOpen(*engine, *screen, backup);
        state.PauseTiming();
        // A fresh start: nothing in memory, the sealed copy on disk.
        engine->files().archiveCache().waitUntilIdle();
        surface.reset();
        engine.reset();
        engine = start();
        auto [surface2, screen2] = show();
        state.ResumeTiming();
        const Measured disk = measureOpen(*engine, *screen2, backup);
        state.PauseTiming();
        const bool opened = engine->browser().previewRecords().size() == size_t(backupSize);
        if (!opened)
            std::fprintf(stderr, "not opened: %s\n", qPrintable(engine->activity().status()));

        state.counters["download_open_ms"] = downloaded.milliseconds;
        state.counters["download_open_stall_ms"] = downloaded.stallMilliseconds;
        state.counters["memory_open_ms"] = memory.milliseconds;
        state.counters["memory_open_stall_ms"] = memory.stallMilliseconds;
        state.counters["disk_open_ms"] = disk.milliseconds;
        state.counters["disk_open_stall_ms"] = disk.stallMilliseconds;
        state.counters["archive_mb"] = double(bytes.size()) / 1e6;

        surface2.reset();
        engine->files().archiveCache().waitUntilIdle();
        engine.reset();
        drive.reset();
        if (!opened) {
            state.SkipWithError("the backup did not open from the disk cache");
            break;
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OpenBackupOf5000Items)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    if (!bench::useThrowawayHome(home))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::useQuietHistory(backupSize);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
