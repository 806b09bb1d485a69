// "Show the whole text" of a 10 MB item in the history window's detail pane: the GUI
// thread's longest stall from the click until the view holds all of it and has laid it
// out (its height steady for two seconds) ("stall_ms"; target:
// within a frame, 16 ms), how long the whole text takes to arrive ("whole_shown_ms"), and
// the longest stall while the item's first part is shown on selection ("first_stall_ms").
// Each stall is also given as the GUI thread's own CPU time between two turns of its
// event loop ("…_cpu_ms"), which other programs on a loaded machine do not lengthen.
// Two shapes of text: many short lines (a log), and one line of words without a line
// break (minified data), whose single paragraph is what a text view lays out at once.
//
// Runs offscreen in a throw-away home with an in-memory keychain.
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "history-views/clipboard_detail_preview.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

using namespace kelmar;

constexpr qsizetype itemCharacters = qsizetype(10) * 1000 * 1000;

enum class Shape { lines, oneLine };

std::unique_ptr<ClipboardModel> model;
std::optional<ClipboardRecord> items[2];

QString textOf(Shape shape)
{
    QString text;
    text.reserve(itemCharacters + 100);
    for (int index = 0; text.size() < itemCharacters; ++index)
        text += shape == Shape::lines
                    ? QStringLiteral("line %1 of a very large text, with words to count and nothing to colour\n").arg(index)
                    : QStringLiteral("word%1 ").arg(index);
    return text;
}

// The GUI thread's CPU time so far, in nanoseconds.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest time the event loop did not turn, less the probe's own interval; and the
// most CPU time the GUI thread spent between two turns, which a loaded machine (other
// programs taking the processor meanwhile) does not inflate.
class StallProbe final {
public:
    StallProbe()
    {
        probe_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe_, &QTimer::timeout, [this] {
            longestNs_ = std::max(longestNs_, sinceLastTurn_.nsecsElapsed() - intervalNs);
            sinceLastTurn_.restart();
            const qint64 cpu = threadCpuNs();
            longestCpuNs_ = std::max(longestCpuNs_, cpu - lastCpuNs_);
            lastCpuNs_ = cpu;
        });
    }
    void start()
    {
        longestNs_ = 0;
        longestCpuNs_ = 0;
        sinceLastTurn_.start();
        lastCpuNs_ = threadCpuNs();
        probe_.start(int(intervalNs / 1'000'000));
    }
    double longestMs() const { return double(longestNs_) / 1e6; }
    double longestCpuMs() const { return double(longestCpuNs_) / 1e6; }

private:
    static constexpr qint64 intervalNs = 2'000'000;
    QTimer probe_;
    QElapsedTimer sinceLastTurn_;
    qint64 longestNs_ = 0;
    qint64 lastCpuNs_ = 0;
    qint64 longestCpuNs_ = 0;
};

// Turns the event loop until the condition holds (or a minute passes), then a moment
// more so that the probe sees the last step's stall.
bool turnUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QElapsedTimer moment;
    moment.start();
    while (moment.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

void BM_ShowTheWholeText(benchmark::State& state)
{
    const ClipboardRecord item = *items[state.range(0)];
    for (auto _ : state) {
        ClipboardDetailPreview pane(*model);
        pane.resize(700, 800);
        pane.show();
        bench::settle([] { return true; });
        StallProbe probe;
        bool loaded = false;
        QObject::connect(&pane, &ClipboardDetailPreview::loaded, [&] { loaded = true; });
        probe.start();
        pane.setItem(item);
        if (!turnUntil([&] { return loaded; })) {
            state.SkipWithError("the first part was not shown");
            return;
        }
        state.counters["first_stall_ms"] = probe.longestMs();
        state.counters["first_stall_cpu_ms"] = probe.longestCpuMs();

        QElapsedTimer whole;
        whole.start();
        probe.start();
        pane.wholeTextButton()->click();
        const bool shown = turnUntil([&] { return pane.showsWholeText(); });
        const double wholeShownMs = double(whole.nsecsElapsed()) / 1e6;
        // A text view may go on laying the text out after it holds it: until its height has
        // stopped growing for two seconds, the stalls count too.
        QElapsedTimer steady;
        steady.start();
        int height = -1;
        turnUntil([&] {
            const int now = pane.textView()->verticalScrollBar()->maximum();
            if (now != height) {
                height = now;
                steady.restart();
            }
            return steady.elapsed() >= 2000;
        });
        state.SetIterationTime(wholeShownMs / 1000.0);
        state.counters["stall_ms"] = probe.longestMs();
        state.counters["stall_cpu_ms"] = probe.longestCpuMs();
        state.counters["whole_shown_ms"] = wholeShownMs;
        if (!shown || pane.textView()->document()->characterCount() < itemCharacters)
            state.SkipWithError("the whole text was not shown");
    }
}

BENCHMARK(BM_ShowTheWholeText)
    ->ArgName("one_line")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    if (!bench::useThrowawayHome(home))
        return 1;
    QApplication app(argc, argv);
    bench::useQuietHistory(100);
    model = std::make_unique<ClipboardModel>();
    for (const Shape shape : {Shape::lines, Shape::oneLine}) {
        const QString text = textOf(shape);
        model->add(ClipboardKind::text, ClipboardCapture::clean(text), text.toUtf8(), QStringLiteral("txt"));
        model->waitForSaves();
        items[shape == Shape::lines ? 0 : 1] = model->items().front();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    model.reset();
    return 0;
}
