// "Show the whole text" of a 10 MB item in the history window's detail pane, then
// scrolling through it and resizing the pane with it shown: the GUI thread's longest
// stall in each phase (target: within a frame, 16 ms).
//
// - first_stall_ms: while the item's first part is shown on selection;
// - stall_ms: from the click until the view holds all of the text and has laid it out
//   (its scroll range steady for two seconds); whole_shown_ms: until it holds all of it;
// - scroll_stall_ms: while the view is scrolled through the text (the thumb dragged to
//   places all over it, pages down, wheel notches up);
// - resize_stall_ms: while the pane is resized, each new size followed by the view
//   settling (its scroll range steady for a moment);
// - rss_growth_mib: how much the resident memory grew from before the selection to the
//   end (the whole text shown, scrolled and resized), and peak_growth_mib at its peak.
//
// Each stall is also given as the GUI thread's own CPU time between two turns of its
// event loop ("…_cpu_ms"), which other programs on a loaded machine do not lengthen.
// Three shapes of text: many short lines (a log), one line of words without a line break
// (minified data), and a mix (lines of prose, code, Arabic and emoji with a long line now
// and then).
//
// Runs offscreen in a throw-away home with an in-memory keychain.
#include "bench/support/process_status.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "history-views/clipboard_detail_preview.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "widgets/clipboard_large_text_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>

#include <malloc.h>

namespace {

using namespace kelmar;

constexpr qsizetype itemCharacters = qsizetype(10) * 1000 * 1000;

enum class Shape { lines, oneLine, mix };
constexpr std::array shapes{Shape::lines, Shape::oneLine, Shape::mix};

std::unique_ptr<ClipboardModel> model;
std::optional<ClipboardRecord> items[shapes.size()];

QString textOf(Shape shape)
{
    QString text;
    text.reserve(itemCharacters + 400'000);
    for (int index = 0; text.size() < itemCharacters; ++index) {
        switch (shape) {
        case Shape::lines:
            text += QStringLiteral("line %1 of a very large text, with words to count and nothing to colour\n").arg(index);
            break;
        case Shape::oneLine:
            text += QStringLiteral("word%1 ").arg(index);
            break;
        case Shape::mix:
            if (index % 400 == 399) {
                // Now and then a line of 20,000 to 300,000 characters.
                for (int word = 0; word < 2000 + (index * 7919) % 28000; ++word)
                    text += QStringLiteral("{\"k%1\":%1},").arg(word);
                text += QLatin1Char('\n');
            }
            switch (index % 5) {
            case 0:
                text += QStringLiteral("A paragraph of prose that runs on for a while, so that it wraps in a narrow "
                                       "pane: line %1 of the mixed text, with a few more words after it.\n")
                            .arg(index);
                break;
            case 1:
                text += QStringLiteral("    if (value_%1 > 42) { return compute(\"text\", %1); }\r\n").arg(index);
                break;
            case 2:
                text += QString::fromUtf8("مرحبا بالعالم، هذا سطر عربي رقم %1 مع بعض الكلمات\n").arg(index);
                break;
            case 3:
                text += QString::fromUtf8("emoji 👍🏽 and 🇩🇪 and e\u0301 in line %1\n").arg(index);
                break;
            default:
                text += QLatin1Char('\n');
                break;
            }
            break;
        }
    }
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
        QObject::connect(&probe_, &QTimer::timeout, [this] { turned(); });
    }
    void start()
    {
        longestNs_ = 0;
        longestCpuNs_ = 0;
        sinceLastTurn_.start();
        lastCpuNs_ = threadCpuNs();
        probe_.start(int(intervalNs / 1'000'000));
    }
    // What a step run outside the event loop (a scroll, a resize) cost counts from here.
    void turned()
    {
        longestNs_ = std::max(longestNs_, sinceLastTurn_.nsecsElapsed() - intervalNs);
        sinceLastTurn_.restart();
        const qint64 cpu = threadCpuNs();
        longestCpuNs_ = std::max(longestCpuNs_, cpu - lastCpuNs_);
        lastCpuNs_ = cpu;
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

// Turns the event loop until the condition holds (or ten minutes pass), then a moment
// more so that the probe sees the last step's stall.
bool turnUntil(const std::function<bool()>& done, int moment = 50)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < moment)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Turns until the view's scroll range has not changed for `steadyMs`.
void turnUntilSteady(QAbstractScrollArea* view, int steadyMs)
{
    QElapsedTimer steady;
    steady.start();
    int range = -1;
    turnUntil([&] {
        const int now = view->verticalScrollBar()->maximum();
        if (now != range) {
            range = now;
            steady.restart();
        }
        return steady.elapsed() >= steadyMs;
    });
}

void BM_ShowTheWholeText(benchmark::State& state)
{
    const ClipboardRecord item = *items[state.range(0)];
    for (auto _ : state) {
        ClipboardDetailPreview pane(*model);
        pane.resize(700, 800);
        pane.show();
        bench::settle([] { return true; });
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // the peak is measured from here
        clear.close();
        const qint64 residentBefore = bench::statusKib("VmRSS:");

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

        QAbstractScrollArea* view = pane.textView();
        QElapsedTimer whole;
        whole.start();
        probe.start();
        pane.wholeTextButton()->click();
        const bool shown = turnUntil([&] { return pane.showsWholeText(); });
        const double wholeShownMs = double(whole.nsecsElapsed()) / 1e6;
        // A view may go on laying the text out after it holds it: until its scroll range
        // has stopped changing for two seconds, the stalls count too.
        turnUntilSteady(view, 2000);
        state.SetIterationTime(wholeShownMs / 1000.0);
        state.counters["stall_ms"] = probe.longestMs();
        state.counters["stall_cpu_ms"] = probe.longestCpuMs();
        state.counters["whole_shown_ms"] = wholeShownMs;
        if (!shown || pane.shownPlainText().size() < itemCharacters)
            state.SkipWithError("the whole text was not shown");

        // Scrolling: the thumb dragged to places all over the text, then pages down and
        // wheel notches up from some of them.
        QScrollBar* bar = view->verticalScrollBar();
        probe.start();
        const auto step = [&](const std::function<void()>& act) {
            probe.turned();
            act();
            turnUntil([] { return true; }, 6);
        };
        constexpr int places = 40;
        for (int place = 0; place < places; ++place) {
            const int at = (place * 17) % places;
            step([&] { bar->setValue(int(qint64(bar->maximum()) * at / (places - 1))); });
            if (place % 8 == 0) {
                for (int page = 0; page < 10; ++page)
                    step([&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
                for (int notch = 0; notch < 10; ++notch)
                    step([&] {
                        for (int line = 0; line < 3; ++line)
                            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                    });
            }
        }
        state.counters["scroll_stall_ms"] = probe.longestMs();
        state.counters["scroll_stall_cpu_ms"] = probe.longestCpuMs();

        // Resizing, from the middle of the text.
        bar->setValue(bar->maximum() / 2);
        turnUntil([] { return true; });
        probe.start();
        for (const QSize size : {QSize(560, 800), QSize(900, 760), QSize(480, 700), QSize(760, 820), QSize(640, 800),
                                 QSize(700, 800)}) {
            step([&] { pane.resize(size); });
            turnUntilSteady(view, 300);
        }
        state.counters["resize_stall_ms"] = probe.longestMs();
        state.counters["resize_stall_cpu_ms"] = probe.longestCpuMs();
        state.counters["rss_growth_mib"] = double(bench::statusKib("VmRSS:") - residentBefore) / 1024.0;
        state.counters["peak_growth_mib"] = double(bench::statusKib("VmHWM:") - residentBefore) / 1024.0;
    }
}

BENCHMARK(BM_ShowTheWholeText)
    ->ArgName("shape")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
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
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        const QString text = textOf(shapes[shape]);
        model->add(ClipboardKind::text, ClipboardCapture::clean(text), text.toUtf8(), QStringLiteral("txt"));
        model->waitForSaves();
        items[shape] = model->items().front();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    model.reset();
    return 0;
}
