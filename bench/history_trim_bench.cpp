// Lowering the item limit of a 5,000-item history to 50: the GUI thread must stay
// responsive while 4,950 payload files go. A 1 ms heartbeat timer runs on the GUI
// thread throughout; "longest_stall_ms" is the longest gap between two of its beats
// (target: under 50 ms), "limit_call_ms" the time the assignment itself took, and
// "deleted_after_ms" how long the worker took until only the kept payload files (50
// plus the pinned ones) were left, and "files_left" their number.
//
// Runs in a throw-away home with an in-memory keychain; needs no display.
#include "bench/support/generated_history.h"
#include "bench/support/history_bench_main.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace kelmar;

constexpr int historySize = 5000;

void BM_LowerTheLimitFrom5000To50(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QDir(ClipboardModel::historyFolder()).removeRecursively();
        bench::writeGeneratedHistory(historySize, bench::GeneratedHistoryMix{});
        UserDefaults::standard().setInteger(Settings::maximumItems.name, historySize);
        auto model = std::make_unique<ClipboardModel>();
        if (model->items().size() != size_t(historySize))
            state.SkipWithError("the history did not load");
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        qint64 lastBeat = 0;
        qint64 longestStall = 0;
        qint64 stallEnd = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (now - lastBeat > longestStall) {
                longestStall = now - lastBeat;
                stallEnd = now;
            }
            lastBeat = now;
        });
        qint64 limitCall = 0;
        std::atomic<qint64> limitCallEnded = 0;
        QTimer::singleShot(50, [&] {
            const qint64 before = clock.nsecsElapsed();
            Settings::write(UserDefaults::standard(), Settings::maximumItems, 50);
            limitCall = clock.nsecsElapsed() - before;
            limitCallEnded = clock.nsecsElapsed();
        });
        // The folder is watched from another thread, so that listing it costs the GUI
        // thread nothing.
        const auto kept = size_t(std::count_if(model->items().begin(), model->items().end(),
                                               [](const ClipboardRecord& record) { return record.isPinned; })) +
                          50;
        std::atomic<qint64> deletedAfter = -1;
        std::atomic<bool> stop = false;
        std::thread watcher([&] {
            while (!stop) {
                QThread::msleep(20);
                const auto left = QDir(ClipboardModel::historyFolder())
                                      .entryList({QStringLiteral("*.txt"), QStringLiteral("*.rtf"),
                                                  QStringLiteral("*.png")},
                                                 QDir::Files)
                                      .size();
                if (limitCallEnded && size_t(left) <= kept) {
                    deletedAfter = clock.nsecsElapsed() - limitCallEnded;
                    return;
                }
            }
        });
        QEventLoop loop;
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, &loop, [&] {
            if (deletedAfter >= 0 || clock.elapsed() > 30000)
                loop.quit();
        });
        done.start(100);
        lastBeat = clock.nsecsElapsed();
        heartbeat.start();
        loop.exec();
        heartbeat.stop();
        stop = true;
        watcher.join();

        state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
        state.counters["limit_call_ms"] = double(limitCall) / 1e6;
        state.counters["stall_ended_at_ms"] = double(stallEnd - limitCallEnded) / 1e6;
        state.counters["deleted_after_ms"] = double(deletedAfter) / 1e6;
        state.counters["items"] = double(model->items().size());
        state.counters["files_left"] =
            double(QDir(ClipboardModel::historyFolder()).entryList({QStringLiteral("*.txt"), QStringLiteral("*.rtf"),
                                                                      QStringLiteral("*.png")},
                                                                     QDir::Files)
                       .size());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LowerTheLimitFrom5000To50)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    return bench::runHistoryBenchmarks(argc, argv, [] { UserDefaults::standard().setBool(Settings::copySound.name, false); });
}
