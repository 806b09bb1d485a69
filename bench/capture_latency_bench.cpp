// Capture latency as the user meets it: another program (xclip) copies a text on the
// X server of DISPLAY, and the clipboard history, running in its own process with
// 5,000 items, has sealed the new item and saved the index. Each repetition times one
// copy, from starting xclip to the index being replaced on disk; the "median" line is
// the figure (target: at most 40 ms). Burst checks copy 10 texts 100 ms apart, and 50
// texts 20 ms apart (each started once the one before holds the clipboard), and count
// how many the history caught, in order (target: all). The large-copy check has xclip
// offer a 10 MB text, a 4000 x 3000 PNG and an 8000 x 8000 PNG, and reports the GUI
// thread's longest stall while each is captured ("stall_ms", from an event-loop probe
// in the history's process; target at most 50 ms) and whether it was kept.
//
//   xvfb-run -a build-release/bench/bench_capture_latency_bench
//
// Needs xclip and the capture probe (tests/history/e2e, built with the tests or the
// benchmarks); without an X server it says so and does nothing.
#include "bench/support/capture_probe.h"
#include "bench/support/generated_history.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/xclip_copies.h"
#include "history/clipboard_model.h"
#include "history/clipboard_secure_storage.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/keychain.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace kelmar;
using bench::clipboardHolds;
using bench::copyWithXclip;
using bench::newestInOrder;

constexpr int historySize = 5000;

QString indexPath()
{
    return ClipboardModel::historyFolder() + QStringLiteral("/history.json");
}

// The index's identity on disk: every save replaces the file, so the inode changes.
struct IndexStamp {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const IndexStamp& other) const
    {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

IndexStamp indexStamp()
{
    struct stat info {};
    if (::stat(QFile::encodeName(indexPath()).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_mtim};
}

// Waits until the index differs from `before`; false after `milliseconds`.
bool waitForSave(const IndexStamp& before, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (indexStamp() == before) {
        if (waited.elapsed() > milliseconds)
            return false;
        QThread::usleep(200);
    }
    return true;
}

// The history, monitoring the clipboard in its own process.
class Probe final {
public:
    Probe()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(KELMAR_CAPTURE_PROBE), {QStringLiteral("--measure-stalls")});
        process_.waitForStarted(10000);
        QElapsedTimer waited;
        waited.start();
        while (!output_.contains("ready\n") && waited.elapsed() < 30000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
            output_ += process_.readAll();
        }
    }
    ~Probe()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    bool ready() const { return output_.contains("ready\n"); }
    QByteArray output() const { return output_; }

    // The event loop's longest hold-up, in milliseconds, since the last question.
    double longestStall()
    {
        output_.clear();
        process_.write("stall\n");
        QElapsedTimer waited;
        waited.start();
        while (!output_.contains('\n') && waited.elapsed() < 10000) {
            process_.waitForReadyRead(100);
            output_ += process_.readAll();
        }
        const QByteArray line = output_.left(output_.indexOf('\n'));
        return line.startsWith("stall ") ? line.mid(6).toDouble() : -1;
    }

private:
    QProcess process_;
    QByteArray output_;
};

// The records of the index on disk; none when it cannot be read.
std::optional<std::vector<ClipboardRecord>> indexOnDisk()
{
    const auto plain = ClipboardSecureStorage::peek(indexPath());
    if (!plain)
        return std::nullopt;
    auto decoded = decodeHistoryIndex(plain->plaintext);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 5) & 0xFF);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 90);
    return png;
}

std::unique_ptr<Probe> probe;

void BM_CopyToSavedIndex(benchmark::State& state)
{
    static int copy = 0;
    std::vector<std::unique_ptr<QProcess>> owners;
    for (auto _ : state) {
        const IndexStamp before = indexStamp();
        QElapsedTimer elapsed;
        elapsed.start();
        owners.push_back(copyWithXclip("latency copy " + QByteArray::number(++copy)));
        if (!waitForSave(before, 10000)) {
            state.SkipWithError("the copy was not saved within 10 s");
            break;
        }
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
    }
    for (const auto& owner : owners) {
        owner->kill();
        owner->waitForFinished(5000);
    }
    // The next copy is a new change even for a slow owner hand-over.
    QThread::msleep(150);
}

void BM_BurstOfTenCopies(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> owners;
        QElapsedTimer pace;
        pace.start();
        for (int i = 0; i < 10; ++i) {
            while (pace.elapsed() < 100 * i)
                QThread::msleep(1);
            owners.push_back(copyWithXclip("burst copy " + QByteArray::number(i)));
        }
        QThread::msleep(1500);
        for (const auto& owner : owners) {
            owner->kill();
            owner->waitForFinished(5000);
        }

        const auto plain = ClipboardSecureStorage::peek(indexPath());
        std::optional<std::vector<ClipboardRecord>> records;
        if (plain)
            if (auto decoded = decodeHistoryIndex(plain->plaintext))
                records = std::move(*decoded);
        if (!records) {
            state.SkipWithError("the index could not be read");
            break;
        }
        // Below the pinned items, the ten newest should be the burst, newest first.
        std::vector<ClipboardRecord> unpinned;
        for (const ClipboardRecord& record : *records)
            if (!record.isPinned)
                unpinned.push_back(record);
        int inOrder = 0;
        for (int i = 0; i < 10 && i < int(unpinned.size()); ++i)
            if (unpinned[size_t(i)].preview == QStringLiteral("burst copy %1").arg(9 - i))
                ++inOrder;
        state.counters["captured_in_order"] = inOrder;
    }
}

// 50 distinct copies 20 ms apart, each started once the one before holds the clipboard.
void BM_BurstOfFiftyCopies(benchmark::State& state)
{
    static int burst = 0;
    for (auto _ : state) {
        ++burst;
        QStringList made;
        for (int i = 0; i < 50; ++i)
            made.append(QStringLiteral("burst %1 copy %2").arg(burst).arg(i));
        bench::copyBurstWithXclip(made, 2000);
        std::reverse(made.begin(), made.end());
        const auto records = indexOnDisk();
        if (!records) {
            state.SkipWithError("the index could not be read");
            break;
        }
        state.counters["kept_in_order"] = newestInOrder(*records, made);
    }
}

// The GUI thread's longest stall while one large copy is captured, and whether it was kept.
void BM_LargeCopyStall(benchmark::State& state)
{
    QByteArray data;
    QString type;
    QString expectedPreview;
    switch (state.range(0)) {
    case 0: {
        QByteArray text;
        text.reserve(10 * 1000 * 1000);
        for (int line = 0; text.size() < 10 * 1000 * 1000; ++line)
            text += "line " + QByteArray::number(line) + " of a large copied text, with some words in it\n";
        data = text;
        expectedPreview = QStringLiteral("line 0 of a large copied text");
        state.SetLabel("10 MB text");
        break;
    }
    case 1:
        data = pngOf(4000, 3000);
        type = QStringLiteral("image/png");
        expectedPreview = QStringLiteral("Copied image \u2022 4000 \u00D7 3000");
        state.SetLabel("4000 x 3000 PNG");
        break;
    default:
        data = pngOf(8000, 8000);
        type = QStringLiteral("image/png");
        expectedPreview = QStringLiteral("Copied image \u2022 8000 \u00D7 8000");
        state.SetLabel("8000 x 8000 PNG");
        break;
    }
    for (auto _ : state) {
        (void)probe->longestStall(); // from here on
        const IndexStamp before = indexStamp();
        auto owner = copyWithXclip(data, type);
        const bool saved = waitForSave(before, 60000);
        QThread::msleep(300); // the loop settles after the save
        state.counters["stall_ms"] = probe->longestStall();
        const auto records = indexOnDisk();
        bool kept = false;
        if (saved && records)
            for (const ClipboardRecord& record : *records)
                if (!record.isPinned) {
                    kept = record.preview.text().startsWith(expectedPreview);
                    break;
                }
        state.counters["kept"] = kept;
        owner->kill();
        owner->waitForFinished(5000);
        QThread::msleep(150);
    }
}

BENCHMARK(BM_CopyToSavedIndex)->UseManualTime()->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOfTenCopies)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOfFiftyCopies)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCopyStall)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        std::fprintf(stderr, "capture latency: skipped, needs an X server (DISPLAY) and xclip (run it under xvfb-run)\n");
        return 0;
    }
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    if (!bench::useThrowawayHome(home))
        return 1;
    QCoreApplication app(argc, argv);

    if (!bench::prepareProbeHistory(historySize, historySize))
        return 1;

    probe = std::make_unique<Probe>();
    if (!probe->ready()) {
        std::fprintf(stderr, "the capture probe did not start: %s\n", probe->output().constData());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    probe.reset();
    return 0;
}
