// Verifying a downloaded update archive of 64 MiB the way the update download does it
// (the SHA-256 computed on a pool thread while the GUI thread's event loop keeps running),
// beside `openssl dgst -sha256` on the same file. Compare the bytes per second of
// "VerifyOffGuiThread" with "OpensslDgst": the goal is at least 0.8 of it. The
// "gui_ticks_per_s" counter shows that the GUI thread's 10 ms timer kept firing meanwhile.
#include "platform/file_digest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 archiveBytes = qint64(64) << 20;

const QString& archivePath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("Kelmar-Update-bench.zip"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            std::abort();
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < archiveBytes; written += chunk.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            out.write(chunk);
        }
        out.close();
        return file;
    }();
    return path;
}

void BM_OpensslDgst(benchmark::State& state)
{
    const QString path = archivePath();
    for (auto _ : state) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), path});
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0) {
            state.SkipWithError("openssl dgst failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * archiveBytes);
}

void BM_VerifyOffGuiThread(benchmark::State& state)
{
    const QString path = archivePath();
    qint64 ticks = 0;
    double seconds = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer gui;
        gui.setInterval(10);
        QObject::connect(&gui, &QTimer::timeout, [&ticks] { ++ticks; });
        gui.start();
        QFutureWatcher<kelmar::Expected<QByteArray, kelmar::FileError>> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        watcher.setFuture(QtConcurrent::run([path] { return kelmar::sha256OfFile(path, false); }));
        loop.exec();
        seconds += timer.nsecsElapsed() / 1e9;
        if (!watcher.result())
            state.SkipWithError("the digest failed");
    }
    state.SetBytesProcessed(state.iterations() * archiveBytes);
    state.counters["gui_ticks_per_s"] = benchmark::Counter(seconds > 0 ? ticks / seconds : 0);
}

BENCHMARK(BM_OpensslDgst)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_VerifyOffGuiThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    archivePath(); // made once, before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
