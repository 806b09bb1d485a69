// Memory of a sync round that meets a main archive of 1 GiB on Drive (a second one, as a
// broken server or another program might leave it), against the fake Google Drive on
// loopback, which makes the file's content as it sends it (at 100 MB/s, a fast link):
//   listed    the listing gives its size: the round never downloads it,
//   unlisted  the listing gives a small size and the answer no length: the download
//             stops at the largest backup file (also with a file of 3 GiB),
//   uncapped  for comparison, the same file read whole and decoded, as every download
//             was read before downloads had a cap.
// The file is a run of records ({"version":1,"deletedIDs":[],"records":[ then the same
// record of 64 KiB over and over, never closed). "peak_rss_mb" is the process's peak
// resident memory and "growth_mb" its growth over what it held before the round: run one
// case per process (--benchmark_filter=largeMainArchive/listed, and so on), since the
// peak is the process's. A round's outcome other than the expected one stops the run.
#include "bench/support/history_bench_main.h"
#include "bench/support/loopback_drive.h"
#include "drive/clipboard_drive_delta_files.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_model.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "support/fake_google_server.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <sys/resource.h>
#include <unistd.h>

#include <limits>
#include <memory>

namespace {

using namespace kelmar;

constexpr qint64 gibibyte = qint64(1024) * 1024 * 1024;
// As fast as a good link to Google sends: the loopback itself outruns the network layer,
// which then holds whatever it has read until its queue is taken (its stop comes late).
constexpr qint64 linkBytesPerSecond = 25 * 1000 * 1000;
enum class Case { listed, unlisted, uncapped };

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024 / 1e6;
}

// One record of about 64 KiB, written again and again: the archive reads as JSON until
// its end, which never closes it.
QByteArray repeatedRecord()
{
    return QByteArrayLiteral(R"({"id":"00000000-0000-4000-8000-000000000001","kind":"text","preview":"x","createdAt":1,)"
                             R"("isPinned":false,"payload":")")
        + QByteArray(64 * 1024, 'A') + QByteArrayLiteral(R"("},)");
}

QCoro::Task<void> runRound(ClipboardGoogleDriveSync* engine, ClipboardModel* model, QEventLoop* loop)
{
    co_await engine->round().syncNow(*model);
    loop->quit();
}

QCoro::Task<void> readUncapped(ClipboardGoogleDriveSync* engine, QString id, QString* outcome, QEventLoop* loop)
{
    DriveFileClient client = engine->connection().driveClient(std::stop_token());
    auto bytes = co_await client.downloadBackup(id, std::numeric_limits<qint64>::max());
    if (!bytes || !bytes->has_value()) {
        *outcome = bytes ? QStringLiteral("nothing") : bytes.error().description();
    } else {
        auto decoding = ClipboardDriveDeltaFiles::decodeArchiveOffGuiThread(std::move(**bytes));
        const auto decoded = co_await std::move(decoding);
        *outcome = decoded ? QStringLiteral("read") : decoded.error().description();
    }
    loop->quit();
}

void largeMainArchive(benchmark::State& state, Case which, qint64 fileBytes)
{
    for (auto _ : state) {
        auto drive = std::make_unique<bench::LoopbackDrive>();
        Settings::write(drive->engineDefaults(), Settings::cloudPinnedOnly, false);
        auto engine = drive->startEngine();
        auto model = std::make_unique<ClipboardModel>();
        model->add(ClipboardKind::text, QStringLiteral("here"), QByteArray("here"), QStringLiteral("txt"));
        // This computer's own main archive first, then the large one beside it.
        {
            QEventLoop loop;
            QTimer::singleShot(0, [&] { (void)runRound(engine.get(), model.get(), &loop); });
            loop.exec();
        }
        QString id;
        drive->onServer([&](testing::FakeGoogleServer* server) {
            const QMap<QString, QString> marker{{QStringLiteral("kelmarClipboardArchive"), QStringLiteral("1")}};
            id = server->addGeneratedFile(QString::fromLatin1(CloudClipboardArchiveFiles::mainArchiveName), marker,
                                          R"({"version":1,"deletedIDs":[],"records":[)", fileBytes,
                                          which == Case::unlisted ? std::optional<qint64>(4096) : std::nullopt,
                                          which != Case::unlisted, repeatedRecord());
            server->paceGeneratedFile(id, linkBytesPerSecond);
        });
        const double before = residentMegabytes();
        QString outcome;
        QEventLoop loop;
        if (which == Case::uncapped)
            QTimer::singleShot(0, [&] { (void)readUncapped(engine.get(), id, &outcome, &loop); });
        else
            QTimer::singleShot(0, [&] { (void)runRound(engine.get(), model.get(), &loop); });
        loop.exec();
        if (which != Case::uncapped)
            outcome = engine->activity().status();
        qint64 sent = 0;
        drive->onServer([&](testing::FakeGoogleServer* server) { sent = server->generatedBytesSent(id); });
        // The round goes on and names the file it left; the uncapped read takes it all.
        const bool expected = which == Case::uncapped ? sent == fileBytes
                                                      : outcome.startsWith(QStringLiteral("Synced ")) || outcome.startsWith(QStringLiteral("Google Drive backup is up to date"));
        if (!expected) {
            state.SkipWithError(qPrintable(outcome));
            return;
        }
        state.counters["peak_rss_mb"] = peakResidentMegabytes();
        state.counters["growth_mb"] = peakResidentMegabytes() - before;
        state.counters["sent_mb"] = double(sent) / 1e6;
        model.reset();
        engine->files().archiveCache().waitUntilIdle();
        engine.reset();
        drive.reset();
    }
}

BENCHMARK_CAPTURE(largeMainArchive, listed, Case::listed, gibibyte)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(largeMainArchive, unlisted, Case::unlisted, gibibyte)->Unit(benchmark::kMillisecond)->Iterations(1);
// Three times larger: the stop comes at the same place, so the peak stays where it was.
BENCHMARK_CAPTURE(largeMainArchive, unlisted3GiB, Case::unlisted, 3 * gibibyte)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(largeMainArchive, uncapped, Case::uncapped, gibibyte)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::runHistoryBenchmarks(argc, argv, [] { UserDefaults::standard().setBool(Settings::copySound.name, false); });
}
