// The history window's frames while its rows move, with 5,000 items, offscreen on a
// 1920 x 1080 screen: each measured frame is one tick of the running motion, a scroll
// step and the layouts and paints they cause, timed in this thread's processor time
// (which other work on the machine stretches far less; the wall-clock figures, "_ms"
// without "cpu", are stretched by it).
//  - filtering: a chip is chosen whenever the rows come to rest (All, Text, Code,
//    Pinned, ...), and the list scrolls by 30 pixels each frame meanwhile;
//  - searching: a search text is typed whenever the rows come to rest, scrolling too.
// The time is the mean of every frame; "frame_cpu_ms" and "slowest_frame_cpu_ms" are the
// frames while the rows move ("p95_frame_cpu_ms" and "p99_frame_cpu_ms" the time 95 % and
// 99 % of them kept within), "change_cpu_ms" and "slowest_change_cpu_ms" the frames in
// which the user asked for a change (the list brought up to date, the motion set up, the
// window laid out and painted), "median_change_cpu_ms" their median and
// "first_change_cpu_ms" the first of them in the window (the first search of the history
// among them; with filtering, "first_code_change_cpu_ms" the first pick of the Code chip,
// whose code detection the history does ahead on idle turns). Each runs again with reduced motion ("/reduced"), where nothing moves:
// its change frames are what the change costs without motion. "load" is the machine's
// one-minute load average. Target: every frame while the rows move within 16 ms.
// Under callgrind, the instructions of a frame are those of changeFrame (the first change
// in firstChangeFrame) and movingFrame, inclusive, divided by their counts:
//   valgrind --tool=callgrind --toggle-collect='*changeFrame*' --toggle-collect='*movingFrame*'
//       bench_history_motion_bench --benchmark_filter=Searching
// KELMAR_BENCH_FRAMES sets the frames per benchmark (600), fewer for a run under callgrind.
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_application_style.h"
#include "appearance/clipboard_transitions.h"
#include "bench/support/generated_history.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "history-views/clipboard_filter_chip_bar.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_history_row_motion.h"
#include "widgets/clipboard_list_motion.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>

namespace {

using namespace kelmar;
using bench::settle;

constexpr int historySize = 5000;

std::unique_ptr<ClipboardModel> historyModel;

// The time this thread has spent on the processor: the machine's other work does not
// count in it.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time below which the given share of the frames took.
double percentile(std::vector<double> times, double share)
{
    if (times.empty())
        return 0;
    const auto at = times.begin() + std::min(times.size() - 1, size_t(share * double(times.size())));
    std::nth_element(times.begin(), at, times.end());
    return *at;
}

double loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return 0;
    return loadavg.readAll().split(' ').value(0).toDouble();
}

ClipboardView* historyViewOf(ClipboardMainWindow& window)
{
    auto* root = qobject_cast<ClipboardMainContentView*>(window.centralWidget());
    return root ? root->historyView() : nullptr;
}

// The main window with the history, shown and laid out with its first rows.
std::unique_ptr<ClipboardMainWindow> openWindow()
{
    ClipboardModel& model = *historyModel;
    auto window = std::make_unique<ClipboardMainWindow>([&model] { return new ClipboardMainContentView(model, nullptr); });
    window->show();
    settle([&] {
        ClipboardView* view = historyViewOf(*window);
        return view && view->isVisible() && !view->rows().isEmpty();
    });
    return window;
}

// Runs what is waiting (posted events, layouts, paints) without waiting for more.
void drainEvents()
{
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        if (!QCoreApplication::instance()->eventDispatcher()->processEvents(QEventLoop::AllEvents))
            break;
    }
}

bool moving(ClipboardView& view)
{
    return view.listView()->listMotion()->isMoving() || view.chipBar()->isHighlightMoving();
}

void scrollOneStep(QScrollBar& scroll)
{
    scroll.setValue(scroll.value() + 30 > scroll.maximum() ? 0 : scroll.value() + 30);
}

// A frame in which the user asks for a change: the change, a scroll step, and the layouts
// and paints they cause. Not inlined, so that a profile tells the frames apart.
[[gnu::noinline]] void changeFrame(const std::function<void()>& change, QScrollBar& scroll)
{
    change();
    scrollOneStep(scroll);
    drainEvents();
}

[[gnu::noinline]] void firstChangeFrame(const std::function<void()>& change, QScrollBar& scroll)
{
    changeFrame(change, scroll);
}

// A frame while the rows move: the motion's tick (waited for, which takes no processor
// time), a scroll step, and the layouts and paints they cause.
[[gnu::noinline]] void movingFrame(ClipboardView& view, int& steps, QScrollBar& scroll)
{
    const int before = steps;
    while (steps == before && moving(view))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    scrollOneStep(scroll);
    drainEvents();
}

int framesPerBenchmark()
{
    const int frames = qEnvironmentVariableIntValue("KELMAR_BENCH_FRAMES");
    return frames > 0 ? frames : 600;
}

// Measures frames while `change` (called whenever the rows are at rest) keeps them moving;
// the processor time of each change frame, in order.
std::vector<double> timeFramesWhileMoving(benchmark::State& state, const std::function<void(ClipboardView&, int)>& change)
{
    const bool reduced = state.range(0) != 0;
    auto window = openWindow();
    ClipboardView* view = historyViewOf(*window);
    if (!view) {
        state.SkipWithError("the window was not laid out");
        return {};
    }
    if (reduced) {
        // The view's own surface values, the window's with reduced motion.
        auto* environment = new ClipboardAppearanceEnvironment(view);
        ClipboardAppearanceEnvironment::Values values = ClipboardAppearanceEnvironment::valuesFor(window.get());
        values.reduceMotion = true;
        environment->setValues(values);
    }
    QScrollBar* scroll = view->listView()->verticalScrollBar();
    int changes = 0;
    int frames = 0;
    double changeSeconds = 0;
    double slowestChange = 0;
    double frameSeconds = 0;
    double slowestFrame = 0;
    double frameCpuSeconds = 0;
    double slowestFrameCpu = 0;
    double changeCpuSeconds = 0;
    double slowestChangeCpu = 0;
    int slowFrames = 0;
    std::vector<double> frameCpus;
    std::vector<double> changeCpus;
    int steps = 0;
    QObject::connect(view->listView()->listMotion(), &ClipboardListMotion::stepped, [&steps] { ++steps; });
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadSeconds();
        const bool changing = !moving(*view);
        if (changing) {
            const int number = changes++;
            const std::function<void()> work = [&change, view, number] { change(*view, number); };
            if (number == 0)
                firstChangeFrame(work, *scroll);
            else
                changeFrame(work, *scroll);
        } else {
            movingFrame(*view, steps, *scroll);
        }
        const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double frameCpu = threadSeconds() - startCpu;
        state.SetIterationTime(frameCpu);
        if (changing) {
            changeSeconds += frame;
            slowestChange = std::max(slowestChange, frame);
            changeCpuSeconds += frameCpu;
            slowestChangeCpu = std::max(slowestChangeCpu, frameCpu);
            changeCpus.push_back(frameCpu);
        } else {
            ++frames;
            frameSeconds += frame;
            slowestFrame = std::max(slowestFrame, frame);
            frameCpuSeconds += frameCpu;
            slowestFrameCpu = std::max(slowestFrameCpu, frameCpu);
            frameCpus.push_back(frameCpu);
            if (frameCpu > 0.016)
                ++slowFrames;
        }
    }
    state.counters["p95_frame_cpu_ms"] = 1000 * percentile(frameCpus, 0.95);
    state.counters["p99_frame_cpu_ms"] = 1000 * percentile(frameCpus, 0.99);
    state.counters["frame_ms"] = 1000 * frameSeconds / std::max(1, frames);
    state.counters["slowest_frame_ms"] = 1000 * slowestFrame;
    state.counters["change_ms"] = 1000 * changeSeconds / std::max(1, changes);
    state.counters["slowest_change_ms"] = 1000 * slowestChange;
    state.counters["frame_cpu_ms"] = 1000 * frameCpuSeconds / std::max(1, frames);
    state.counters["slowest_frame_cpu_ms"] = 1000 * slowestFrameCpu;
    state.counters["change_cpu_ms"] = 1000 * changeCpuSeconds / std::max(1, changes);
    state.counters["slowest_change_cpu_ms"] = 1000 * slowestChangeCpu;
    state.counters["median_change_cpu_ms"] = 1000 * percentile(changeCpus, 0.5);
    state.counters["first_change_cpu_ms"] = changeCpus.empty() ? 0 : 1000 * changeCpus.front();
    state.counters["changes"] = changes;
    state.counters["frames"] = frames;
    state.counters["frames_over_16ms_cpu"] = slowFrames;
    state.counters["items"] = double(historyModel->items().size());
    state.counters["load"] = loadAverage();
    window.reset();
    settle([] { return true; });
    return changeCpus;
}

void BM_FrameWhileFilteringAndScrolling(benchmark::State& state)
{
    const ClipboardProFilter order[] = {ClipboardProFilter::text, ClipboardProFilter::all, ClipboardProFilter::code,
                                        ClipboardProFilter::all, ClipboardProFilter::pinned, ClipboardProFilter::all,
                                        ClipboardProFilter::images, ClipboardProFilter::all};
    const std::vector<double> changeCpus = timeFramesWhileMoving(state, [&order](ClipboardView& view, int change) {
        view.setFilter(order[change % std::size(order)]);
    });
    const auto firstCode = size_t(std::find(std::begin(order), std::end(order), ClipboardProFilter::code) - std::begin(order));
    state.counters["first_code_change_cpu_ms"] = firstCode < changeCpus.size() ? 1000 * changeCpus[firstCode] : 0;
}

void BM_FrameWhileSearchingAndScrolling(benchmark::State& state)
{
    const QStringList texts = {QStringLiteral("q"),      QStringLiteral("qu"),     QStringLiteral("quarterly"),
                               QStringLiteral("report"), QStringLiteral("invoice"), QString()};
    timeFramesWhileMoving(state, [&texts](ClipboardView& view, int change) {
        view.searchField()->setText(texts[change % texts.size()]);
    });
}

// The floor of a moving frame: the rows at rest, the list scrolled and painted whole
// each frame, as it is while rows move.
void BM_FrameAtRestPaintingTheWholeList(benchmark::State& state)
{
    auto window = openWindow();
    ClipboardView* view = historyViewOf(*window);
    if (!view) {
        state.SkipWithError("the window was not laid out");
        return;
    }
    QScrollBar* scroll = view->listView()->verticalScrollBar();
    double slowest = 0;
    int slowFrames = 0;
    for (auto _ : state) {
        const double startCpu = threadSeconds();
        scrollOneStep(*scroll);
        view->listView()->viewport()->update();
        drainEvents();
        const double frameCpu = threadSeconds() - startCpu;
        state.SetIterationTime(frameCpu);
        slowest = std::max(slowest, frameCpu);
        if (frameCpu > 0.016)
            ++slowFrames;
    }
    state.counters["slowest_frame_cpu_ms"] = 1000 * slowest;
    state.counters["frames_over_16ms_cpu"] = slowFrames;
    state.counters["load"] = loadAverage();
}

BENCHMARK(BM_FrameAtRestPaintingTheWholeList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(600);
BENCHMARK(BM_FrameWhileFilteringAndScrolling)
    ->ArgName("reduced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(framesPerBenchmark());
BENCHMARK(BM_FrameWhileSearchingAndScrolling)
    ->ArgName("reduced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(framesPerBenchmark());

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    bench::useOffscreenDesktopScreen(home);
    if (!bench::useThrowawayHome(home))
        return 1;
    QApplication app(argc, argv);
    QApplication::setStyle(new ClipboardApplicationStyle);
    bench::useQuietHistory(historySize);
    bench::GeneratedHistoryMix mix;
    mix.textTenths = 8;
    mix.richTextTenths = 1;
    mix.pinEvery = 250;
    bench::writeGeneratedHistory(historySize, mix);
    historyModel = std::make_unique<ClipboardModel>();
    if (historyModel->items().size() != size_t(historySize))
        qFatal("the history did not load");
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    historyModel.reset();
    return 0;
}
