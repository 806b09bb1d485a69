// Capture latency as the user meets it: another program (xclip) copies a text on the
// X server of DISPLAY, and the clipboard history, running in its own process with
// 5,000 items, has sealed the new item and saved the index. Each repetition times one
// copy, from starting xclip to the index being replaced on disk; the "median" line is
// the figure (target: at most 60 ms). A burst check copies 10 texts 100 ms apart and
// counts how many the history caught, in order.
//
//   xvfb-run -a build-release/bench/bench_capture_latency_bench
//
// Needs xclip and the capture probe (tests/history/e2e, built with the tests or the
// benchmarks); without an X server it says so and does nothing.
#include "bench/support/generated_history.h"
#include "bench/support/throwaway_home.h"
#include "history/clipboard_model.h"
#include "history/clipboard_secure_storage.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/keychain.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

using namespace kelmar;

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
        process_.start(QStringLiteral(KELMAR_CAPTURE_PROBE), {});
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

private:
    QProcess process_;
    QByteArray output_;
};

// One xclip offering a text until the next owner takes over (or it is killed).
std::unique_ptr<QProcess> copyWithXclip(const QByteArray& text)
{
    auto xclip = std::make_unique<QProcess>();
    xclip->start(QStandardPaths::findExecutable(QStringLiteral("xclip")),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
    xclip->waitForStarted(5000);
    xclip->write(text);
    xclip->waitForBytesWritten(5000);
    xclip->closeWriteChannel();
    return xclip;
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

BENCHMARK(BM_CopyToSavedIndex)->UseManualTime()->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOfTenCopies)->Iterations(1)->Unit(benchmark::kMillisecond);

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

    // The probe reads the history with the key file this process writes it with.
    const QString keyFile = ClipboardSecureStorage::keyFilePath();
    if (!createPrivateFolder(QFileInfo(keyFile).path()) ||
        !writeFileAtomically(keyFile, crypto::randomBytes(crypto::aesGcmKeyLength)))
        return 1;
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    bench::writeGeneratedHistory(historySize, bench::GeneratedHistoryMix{});
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setInteger(ClipboardModel::maximumItemsKey, historySize);
    defaults.setBool(ClipboardModel::copySoundKey, false);
    defaults.setBool(ClipboardModel::onboardingCompletedKey, true);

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
