// The tray panel as the program opens it, with 5,000 items: the application delegate
// launched (tray item and panel), then the panel opened from the tray icon until its first
// row is laid out.
//  - BM_LaunchThenFirstOpen: the first opening in this process, the one a user meets
//    after a start in the tray; the "launch_ms" counter is the delegate's launch itself.
//    Only the first iteration of a process is a first opening: run the program several
//    times to compare (for i in 1 2 3 4 5; do bench_tray_panel_open_bench; done).
//  - BM_LaterOpen: closing and opening the panel again; the list kept from the last
//    opening only maps.
//  - BM_LaterOpenAfterACopy: the same with a copy made while the panel was closed, which
//    the kept list takes in as it opens (its "copy_cpu_ms" counter is what that copy cost
//    the GUI thread, saved; "rows_measured" how many rows each opening had measured, the
//    new one alone where the kept heights hold).
//  - BM_CopyWhileClosed: a copy while the panel is closed, until the GUI thread has
//    nothing left to do for it: what the kept list adds to the capture path.
//  - BM_BurstWhileClosed: 50 copies one after another while the panel is closed, each
//    handed to the history as the capture hands over a copy it read (not waiting for its
//    save), the event loop served until nothing is left for it: "cpu_ms" is the GUI
//    thread's mean processor time per copy, "worst_cpu_ms" the slowest copy's (the first
//    copies of a burst are the ones another program's next copy may replace unread).
//  - BM_XclipBurstWhileClosed (QT_QPA_PLATFORM=xcb under xvfb-run, with xclip): another
//    program copies 50 distinct texts, each 20 ms after the one before holds the
//    clipboard, while the panel is closed and the history watches the X clipboard:
//    "kept" is how many of them it kept in the worst burst of the run, "kept_in_order"
//    how many of the newest it kept in the order made before the first one missed (the
//    target is all 50 for both).
//  - BM_OpenPanelAtRest: the panel left open while nothing moves, the pointer resting
//    on it, for two seconds per iteration: "cpu_ms_per_s" is the GUI thread's processor
//    time per second and "repaints_per_s" how often the panel's window was painted (the
//    monitoring dot's pulse). Run under callgrind, the instructions per second follow from
//    the time spent in restWithPanelOpen.
//  - BM_FirstSearch: the first search typed into the open panel in this process (the
//    list changed and its viewport painted), then the same search again after the
//    field was cleared: "first_cpu_ms" and "later_cpu_ms". The first one finds the
//    search index as the launch and the openings left it. Only the first iteration of a
//    process is a first search: run the program several times to compare.
//  - BM_FrameWhileRowsMove: the open panel while its rows move. A search is typed (the
//    list changes at once; its rows slide and fade to their places), then the list is
//    scrolled a little at every frame, a frame every 16 ms, until the rows rest. The time
//    is the mean frame (the list's viewport painted again); "worst_frame_ms" is the
//    slowest of all, "keystroke_ms" the slowest search change with its first frame.
// The "cpu" counters are the GUI thread's processor time for the same, which a busy
// machine does not stretch.
// With KELMAR_BENCH_LIST_AT_LAUNCH=1 a hidden list is built right after launch, as a
// program that prepares the panel's content at launch does: its first opening then finds
// the fonts loaded, and its launch pays for them instead.
// Target on a developer machine: the first opening within 150 ms, a later one within 4 ms,
// a frame while rows move within 16 ms.
//
// Runs in a throw-away home with an in-memory keychain, offscreen on a 1920 x 1080 screen
// unless QT_QPA_PLATFORM names a platform (xcb under xvfb-run is closest to a desktop).
#include "app/clipboard_app_delegate.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_launch_options.h"
#include "app/clipboard_status_item.h"
#include "appearance/clipboard_application_style.h"
#include "bench/support/generated_history.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "bench/support/xclip_copies.h"
#include "history/clipboard_capture.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/user_defaults.h"

#include "widgets/clipboard_list_motion.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_row_delegate.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace kelmar;

constexpr int panelHistorySize = 5000;

using bench::settle;

std::unique_ptr<ClipboardAppDelegate> delegate;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the GUI thread, in milliseconds: what holds up a frame or an
// opening, without the waits for a processor that a busy machine adds to the wall time
// (nor the work of other threads meanwhile, such as thumbnails decoded in the background).
double processorMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The processor time of the last opening.
double lastOpeningCpuMilliseconds = 0;

// The panel is open once its first row is on screen with its size.
bool panelIsLaidOut()
{
    ClipboardDetailPanel* panel = delegate->popover()->panel();
    auto* host = qobject_cast<ClipboardMenuHistoryHost*>(panel->content());
    auto* view = host ? qobject_cast<ClipboardMenuHistoryView*>(host->view()) : nullptr;
    if (!panel->isVisible() || !view || !view->isVisible() || view->entries().size() < 2)
        return false;
    return !view->partRect(view->entries()[1].record.id, ClipboardMenuHistoryView::Part::leading).isEmpty();
}

// Opens the panel from the tray icon and waits for its first row; the time it took.
// Not inlined, so that a profile tells its cost apart per benchmark.
[[gnu::noinline]] double openPanel(benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processorMilliseconds();
    delegate->toggleClipboardPopover(delegate->statusItem());
    if (!settle(panelIsLaidOut))
        state.SkipWithError("the panel was not laid out");
    lastOpeningCpuMilliseconds = processorMilliseconds() - cpuStart;
    return millisecondsSince(start) / 1000.0;
}

void closePanel()
{
    delegate->closeLinkedPanels();
    settle([] { return true; });
}

void buildHiddenList()
{
    ClipboardMenuHistoryViewContract contract;
    contract.model = &ClipboardSharedModel::shared();
    contract.historyHeight = delegate->menuHistoryHeight();
    contract.popoverHeight = delegate->menuHistoryHeight() + ClipboardAppDelegate::menuPopoverChromeHeight;
    contract.openHistory = [] {};
    contract.showDetail = [](const ClipboardRecord&) {};
    contract.pointerChanged = [](bool) {};
    contract.quit = [] {};
    delegate->popover()->panel()->setContent(
        new ClipboardMenuHistoryHost(ClipboardMenuHistoryView::make(contract), delegate->popover()->contentSize));
}

void BM_LaunchThenFirstOpen(benchmark::State& state)
{
    double launchMilliseconds = 0;
    for (auto _ : state) {
        const auto launchStart = std::chrono::steady_clock::now();
        delegate = std::make_unique<ClipboardAppDelegate>(ClipboardAppServices{}, ClipboardLaunchOptions::parse({}));
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        if (qEnvironmentVariableIntValue("KELMAR_BENCH_LIST_AT_LAUNCH") == 1)
            buildHiddenList();
        settle([] { return true; });
        launchMilliseconds = millisecondsSince(launchStart);
        state.SetIterationTime(openPanel(state));
        closePanel();
    }
    state.counters["launch_ms"] = launchMilliseconds;
}

void BM_LaterOpen(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        state.SetIterationTime(openPanel(state));
        cpu += lastOpeningCpuMilliseconds;
        closePanel();
    }
    state.counters["cpu_ms"] = cpu / double(std::max<int64_t>(1, state.iterations()));
}

// Copies a new text while the panel is closed and serves the event loop until nothing is
// left to do for it; the GUI thread's processor time that took.
[[gnu::noinline]] double copyWhileClosed()
{
    static int copy = 0;
    const double cpuStart = processorMilliseconds();
    const QString text = QStringLiteral("copied while the panel was closed %1").arg(++copy);
    ClipboardSharedModel::shared().add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
    settle([] { return true; });
    return processorMilliseconds() - cpuStart;
}

// How many rows the panel's list has measured so far.
qsizetype rowsMeasured()
{
    auto* host = qobject_cast<ClipboardMenuHistoryHost*>(delegate->popover()->panel()->content());
    auto* view = host ? qobject_cast<ClipboardMenuHistoryView*>(host->view()) : nullptr;
    auto* rows = view ? qobject_cast<ClipboardMenuHistoryRowDelegate*>(view->listView()->itemDelegate()) : nullptr;
    return rows ? rows->rowHeights().measured() : 0;
}

void BM_LaterOpenAfterACopy(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    double cpu = 0;
    double copyCpu = 0;
    const qsizetype measuredBefore = rowsMeasured();
    for (auto _ : state) {
        copyCpu += copyWhileClosed();
        state.SetIterationTime(openPanel(state));
        cpu += lastOpeningCpuMilliseconds;
        closePanel();
    }
    const double iterations = double(std::max<int64_t>(1, state.iterations()));
    state.counters["cpu_ms"] = cpu / iterations;
    state.counters["copy_cpu_ms"] = copyCpu / iterations;
    // The copy's own row; the history is full, so each copy lets the oldest item go.
    state.counters["rows_measured"] = double(rowsMeasured() - measuredBefore) / iterations;
}

void BM_CopyWhileClosed(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    // The panel was opened once, so its list is kept while closed.
    openPanel(state);
    closePanel();
    double cpu = 0;
    for (auto _ : state) {
        const double took = copyWhileClosed();
        state.SetIterationTime(took / 1000.0);
        cpu += took;
    }
    state.counters["cpu_ms"] = cpu / double(std::max<int64_t>(1, state.iterations()));
}

void BM_BurstWhileClosed(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    openPanel(state);
    closePanel();
    ClipboardModel& model = ClipboardSharedModel::shared();
    static int burst = 0;
    double cpu = 0;
    double worst = 0;
    int copies = 0;
    for (auto _ : state) {
        ++burst;
        double spent = 0;
        for (int i = 0; i < 50; ++i) {
            const double start = processorMilliseconds();
            const QString text = QStringLiteral("burst %1 copy %2 while the panel was closed").arg(burst).arg(i);
            model.addItem(ClipboardKind::text, ClipboardCapture::clean(text), std::nullopt, text, QStringLiteral("txt"));
            settle([] { return true; });
            const double took = processorMilliseconds() - start;
            spent += took;
            worst = std::max(worst, took);
            ++copies;
        }
        cpu += spent;
        state.SetIterationTime(spent / 1000.0);
        model.waitForSaves();
    }
    state.counters["cpu_ms"] = cpu / double(std::max(1, copies));
    state.counters["worst_cpu_ms"] = worst;
}

void BM_XclipBurstWhileClosed(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb") || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        state.SkipWithError("needs QT_QPA_PLATFORM=xcb under xvfb-run, and xclip");
        return;
    }
    ClipboardModel& model = ClipboardSharedModel::shared();
    model.startMonitoring();
    openPanel(state);
    closePanel();
    static int burst = 0;
    int fewestKept = 50;
    int fewestInOrder = 50;
    for (auto _ : state) {
        ++burst;
        QStringList made;
        for (int i = 0; i < 50; ++i)
            made.append(QStringLiteral("xclip burst %1 copy %2").arg(burst).arg(i));
        // Another program copies from its own thread while this one serves the history's
        // event loop, as the program does.
        std::atomic<bool> copied{false};
        QElapsedTimer took;
        took.start();
        std::thread otherProgram([&made, &copied] {
            bench::copyBurstWithXclip(made, 1500);
            copied = true;
        });
        while (!copied)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        otherProgram.join();
        state.SetIterationTime(double(took.elapsed()) / 1000.0);
        settle([] { return true; });
        model.waitForSaves();
        int kept = 0;
        for (const ClipboardRecord& record : model.items())
            kept += made.contains(record.preview.text()) ? 1 : 0;
        fewestKept = std::min(fewestKept, kept);
        std::reverse(made.begin(), made.end());
        fewestInOrder = std::min(fewestInOrder, bench::newestInOrder(model.items(), made));
    }
    // The worst burst of the run.
    state.counters["kept"] = fewestKept;
    state.counters["kept_in_order"] = fewestInOrder;
    model.stopMonitoring();
}

// Counts the paints of a window.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Serves the event loop for that long, as an open panel at rest does.
[[gnu::noinline]] void restWithPanelOpen(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_OpenPanelAtRest(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    openPanel(state);
    ClipboardDetailPanel* panel = delegate->popover()->panel();
    // On the panel's header, which keeps it open without a row's hover.
    QCursor::setPos(panel->mapToGlobal(QPoint(panel->width() / 2, 18)));
    // Past the opening's frames.
    restWithPanelOpen(1000);
    PaintCounter counter;
    panel->installEventFilter(&counter);
    constexpr int restMilliseconds = 2000;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = processorMilliseconds();
        restWithPanelOpen(restMilliseconds);
        const double took = processorMilliseconds() - cpuStart;
        state.SetIterationTime(took / 1000.0);
        cpu += took;
    }
    panel->removeEventFilter(&counter);
    const double seconds = double(std::max<int64_t>(1, state.iterations())) * restMilliseconds / 1000.0;
    state.counters["cpu_ms_per_s"] = cpu / seconds;
    state.counters["repaints_per_s"] = counter.paints / seconds;
    if (!panel->isVisible())
        state.SkipWithError("the panel closed while at rest");
    closePanel();
}

ClipboardMenuHistoryView* shownView()
{
    auto* host = qobject_cast<ClipboardMenuHistoryHost*>(delegate->popover()->panel()->content());
    return host ? qobject_cast<ClipboardMenuHistoryView*>(host->view()) : nullptr;
}

struct Took {
    double wall = 0;
    double cpu = 0;
};

Took timeOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processorMilliseconds();
    work();
    return {millisecondsSince(start), processorMilliseconds() - cpuStart};
}

// A search typed into the open panel: the list changed and painted. Not inlined, so that
// a profile tells the first search from a later one.
[[gnu::noinline]] void typeFirstSearch(ClipboardModel& model, ClipboardMenuHistoryListView& list, const QString& text)
{
    model.setSearch(text);
    list.viewport()->repaint();
}

[[gnu::noinline]] void typeLaterSearch(ClipboardModel& model, ClipboardMenuHistoryListView& list, const QString& text)
{
    model.setSearch(text);
    list.viewport()->repaint();
}

void BM_FirstSearch(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    openPanel(state);
    QCursor::setPos(delegate->popover()->panel()->geometry().center());
    ClipboardMenuHistoryView* view = shownView();
    if (!view) {
        state.SkipWithError("the panel shows no list");
        return;
    }
    ClipboardMenuHistoryListView* list = view->listView();
    ClipboardModel& model = ClipboardSharedModel::shared();
    const QString text = QStringLiteral("report");
    const auto rest = [list] { return !list->listMotion()->isMoving(); };
    Took first;
    Took later;
    for (auto _ : state) {
        first = timeOf([&] { typeFirstSearch(model, *list, text); });
        settle(rest);
        model.setSearch(QString());
        settle(rest);
        later = timeOf([&] { typeLaterSearch(model, *list, text); });
        settle(rest);
        model.setSearch(QString());
        settle(rest);
        state.SetIterationTime(first.wall / 1000.0);
    }
    state.counters["first_cpu_ms"] = first.cpu;
    state.counters["later_cpu_ms"] = later.cpu;
    state.counters["later_ms"] = later.wall;
    closePanel();
}

void BM_FrameWhileRowsMove(benchmark::State& state)
{
    if (!delegate) {
        state.SkipWithError("the delegate was not launched");
        return;
    }
    openPanel(state);
    // The pointer stays on the panel, which would close as it leaves.
    QCursor::setPos(delegate->popover()->panel()->geometry().center());
    ClipboardMenuHistoryView* view = shownView();
    if (!view) {
        state.SkipWithError("the panel shows no list");
        return;
    }
    ClipboardMenuHistoryListView* list = view->listView();
    ClipboardModel& model = ClipboardSharedModel::shared();
    const QStringList searches = {QStringLiteral("report"), QStringLiteral("invoice total"), QString(),
                                  QStringLiteral("draft"), QStringLiteral("meeting notes"), QString()};
    int search = 0;
    double worstFrame = 0;
    double worstFrameCpu = 0;
    double frameCpu = 0;
    double worstKeystroke = 0;
    double worstKeystrokeCpu = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        const Took keystroke = timeOf([&] {
            model.setSearch(searches[search++ % searches.size()]);
            list->viewport()->repaint();
        });
        worstKeystroke = std::max(worstKeystroke, keystroke.wall);
        worstKeystrokeCpu = std::max(worstKeystrokeCpu, keystroke.cpu);
        double spent = 0;
        int moving = 0;
        QElapsedTimer clock;
        clock.start();
        while (list->listMotion()->isMoving() && moving < 120) {
            // A frame every 16 ms: the animation's timer moves the rows in between.
            while (clock.elapsed() < 16)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            clock.restart();
            QScrollBar* scroll = list->verticalScrollBar();
            scroll->setValue(scroll->value() + (moving % 8 < 4 ? 24 : -24));
            const Took frame = timeOf([&] { list->viewport()->repaint(); });
            worstFrame = std::max(worstFrame, frame.wall);
            worstFrameCpu = std::max(worstFrameCpu, frame.cpu);
            frameCpu += frame.cpu;
            spent += frame.wall;
            ++moving;
        }
        frames += moving;
        state.SetIterationTime(moving > 0 ? spent / moving / 1000.0 : 0);
    }
    state.counters["worst_frame_ms"] = worstFrame;
    state.counters["frame_cpu_ms"] = frameCpu / double(std::max<qint64>(1, frames));
    state.counters["worst_frame_cpu_ms"] = worstFrameCpu;
    state.counters["keystroke_ms"] = worstKeystroke;
    state.counters["keystroke_cpu_ms"] = worstKeystrokeCpu;
    state.counters["frames"] = double(frames);
    if (frames == 0 || !delegate->popover()->panel()->isVisible())
        state.SkipWithError("the rows never moved on an open panel");
    model.setSearch(QString());
    closePanel();
}

BENCHMARK(BM_LaunchThenFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LaterOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_LaterOpenAfterACopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_CopyWhileClosed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_BurstWhileClosed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_XclipBurstWhileClosed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenPanelAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FrameWhileRowsMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    bench::useOffscreenDesktopScreen(home);
    if (!bench::useThrowawayHome(home))
        return 1;
    QApplication app(argc, argv);
    QApplication::setStyle(new ClipboardApplicationStyle);
    bench::useQuietHistory(panelHistorySize);

    bench::GeneratedHistoryMix mix;
    mix.textTenths = 8;
    mix.richTextTenths = 1;
    mix.pinEvery = 250;
    bench::writeGeneratedHistory(panelHistorySize, mix);
    if (ClipboardSharedModel::shared().items().size() != size_t(panelHistorySize))
        qFatal("the history did not load");
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delegate.reset();
    return 0;
}
