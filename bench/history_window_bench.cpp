// The history's windows, offscreen, the way the user meets them, with 5,000 items:
//  - the resident memory the window and the tray panel add, open and laid out, over the
//    history loaded alone ("added_mib");
//  - opening the full history window (the main window with its root view built, shown
//    for the first time and laid out with its first rows);
//  - one search keystroke in that window (the search text set, the list model brought
//    up to date, laid out and painted), typing a word most items contain, and the worst
//    case where every row on screen changes; the "rebuild_ms" counter is the part spent
//    in the text change itself;
//  - a change of the selected row (the rows and the detail pane drawn again);
//  - opening the tray panel's content.
// Targets on a developer machine: the window within 50 ms, a keystroke within 16 ms, a
// selection change within 5 ms, the panel within 30 ms, both views open within 10 MiB.
// Thumbnails decode in the background and are not waited for.
//
// Runs in a throw-away home with an in-memory keychain, offscreen on a 1920 x 1080
// screen (so the window opens at the size it has on a desktop) with the program's
// application style. The baseline is the program as it stands after launch: history
// loaded, a label shown, the tray panel's content built and hidden; memory the set-up
// freed is given back first, so the views cannot hide what they allocate in it.
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "appearance/clipboard_application_style.h"
#include "bench/support/generated_history.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "history/clipboard_record.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <malloc.h>
#include <unistd.h>

namespace {

using namespace kelmar;

constexpr int windowHistorySize = 5000;
// The panel's list height on a 1280 x 800 screen, and the chrome around it.
constexpr int panelHistoryHeight = 630;
constexpr int panelChromeHeight = 135;

// Writes a sealed history of this many items (80 % texts, 10 % rich texts, 10 %
// images; every 250th pinned) into the current data folder, for a model to load.
void writeHistory(int size)
{
    bench::GeneratedHistoryMix mix;
    mix.textTenths = 8;
    mix.richTextTenths = 1;
    mix.pinEvery = 250;
    mix.imageExtraWidth = 200;
    mix.imageExtraHeight = 150;
    bench::writeGeneratedHistory(size, mix);
}

using bench::settle;

std::unique_ptr<ClipboardModel> windowModel;
// The tray panel's content as the program builds it at launch.
std::unique_ptr<ClipboardMenuHistoryHost> launchedPanel;
// Resident memory with the history loaded and nothing shown yet.
double residentMiBWithHistoryAlone = 0;

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(getpagesize()) / (1024.0 * 1024.0) : 0;
}

ClipboardView* historyViewOf(ClipboardMainWindow& window)
{
    auto* root = qobject_cast<ClipboardMainContentView*>(window.centralWidget());
    return root ? root->historyView() : nullptr;
}

// The window is open once its first row is on screen with its size.
bool windowIsLaidOut(ClipboardMainWindow& window)
{
    ClipboardView* view = historyViewOf(window);
    if (!view || !view->isVisible())
        return false;
    const QList<ClipboardView::Row> rows = view->rows();
    return !rows.isEmpty() && view->listView()->isVisible() && view->listView()->rowRect(rows.first().item.id).height() > 0;
}

std::unique_ptr<ClipboardMainWindow> openWindow()
{
    ClipboardModel& model = *windowModel;
    auto window = std::make_unique<ClipboardMainWindow>([&model] { return new ClipboardMainContentView(model, nullptr); });
    window->show();
    return window;
}

void BM_OpenHistoryWindow(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto window = openWindow();
        if (!settle([&] { return windowIsLaidOut(*window); }))
            state.SkipWithError("the window was not laid out");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        window.reset();
        settle([] { return true; });
    }
    state.counters["items"] = double(windowModel->items().size());
}

// Times each search text in turn in an open history window. "rebuild_ms" is the part
// spent synchronously in the text change (filtering and rebuilding the list).
void timeSearches(benchmark::State& state, const QStringList& steps)
{
    auto window = openWindow();
    settle([&] { return windowIsLaidOut(*window); });
    ClipboardView* view = historyViewOf(*window);
    if (!view) {
        state.SkipWithError("the window shows no history");
        return;
    }
    qsizetype next = 0;
    size_t matches = 0;
    double rebuildSeconds = 0;
    for (auto _ : state) {
        const QString text = steps[next++ % steps.size()];
        const auto start = std::chrono::steady_clock::now();
        view->searchField()->setText(text);
        const auto typed = std::chrono::steady_clock::now();
        if (!settle([&] { return windowModel->search() == text; }))
            state.SkipWithError("the list did not update");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        rebuildSeconds += std::chrono::duration<double>(typed - start).count();
        matches = view->visibleItems().size();
    }
    view->searchField()->clear();
    settle([] { return true; });
    state.counters["last_matches"] = double(matches);
    state.counters["rebuild_ms"] = 1000 * rebuildSeconds / double(std::max<int64_t>(1, state.iterations()));
}

// Typing "quarterly" one letter at a time, then erasing it again: a word most items
// contain, so the rows at the top mostly stay.
void BM_SearchKeystroke(benchmark::State& state)
{
    const QString word = QStringLiteral("quarterly");
    QStringList steps;
    for (qsizetype length = 1; length <= word.size(); ++length)
        steps << word.left(length);
    for (qsizetype length = word.size() - 1; length >= 0; --length)
        steps << word.left(length);
    timeSearches(state, steps);
}

// The worst case: each text matches other items than the one before, so every row on
// screen is built anew.
void BM_SearchKeystrokeNewRows(benchmark::State& state)
{
    timeSearches(state, {QStringLiteral("report meeting"), QStringLiteral("invoice total"),
                         QStringLiteral("draft summary"), QStringLiteral("return value"),
                         QStringLiteral("address notes"), QStringLiteral("lorem ipsum")});
}

// Opens the tray panel's content in its host and waits until its first row is laid out.
std::unique_ptr<ClipboardMenuHistoryHost> makePanel()
{
    ClipboardMenuHistoryViewContract contract;
    contract.model = windowModel.get();
    contract.historyHeight = panelHistoryHeight;
    contract.popoverHeight = panelHistoryHeight + panelChromeHeight;
    contract.openHistory = [] {};
    contract.showDetail = [](const ClipboardRecord&) {};
    contract.pointerChanged = [](bool) {};
    auto host = std::make_unique<ClipboardMenuHistoryHost>(
        ClipboardMenuHistoryView::make(contract),
        QSize(ClipboardMenuHistoryView::viewWidth, panelHistoryHeight + panelChromeHeight));
    host->resize(host->sizeHint());
    return host;
}

std::unique_ptr<ClipboardMenuHistoryHost> openPanel(benchmark::State& state)
{
    auto host = makePanel();
    launchedPanel.reset();
    host->show();
    auto* view = static_cast<ClipboardMenuHistoryView*>(host->view());
    const QUuid first = view->entries().size() > 1 ? view->entries()[1].record.id : QUuid();
    if (!settle([&] {
            return view->isVisible() && view->listView()->isVisible() &&
                   !view->partRect(first, ClipboardMenuHistoryView::Part::leading).isEmpty();
        }))
        state.SkipWithError("the panel was not laid out");
    return host;
}

void BM_OpenTrayPanel(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto host = openPanel(state);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        host.reset();
        settle([] { return true; });
    }
    state.counters["items"] = double(windowModel->items().size());
}

// Selecting another row: the two rows and the detail pane are drawn again.
void BM_SelectionChange(benchmark::State& state)
{
    auto window = openWindow();
    settle([&] { return windowIsLaidOut(*window); });
    ClipboardView* view = historyViewOf(*window);
    const QList<ClipboardView::Row> rows = view ? view->rows() : QList<ClipboardView::Row>();
    if (rows.size() < 6) {
        state.SkipWithError("the window shows too few rows");
        return;
    }
    int next = 0;
    double selectSeconds = 0;
    for (auto _ : state) {
        const QUuid id = rows[next++ % 6].item.id;
        const auto start = std::chrono::steady_clock::now();
        view->listModel()->setSelectedID(id);
        const auto selected = std::chrono::steady_clock::now();
        if (!settle([&] { return view->selectedItem() && view->selectedItem()->id == id; }))
            state.SkipWithError("the selection did not change");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        selectSeconds += std::chrono::duration<double>(selected - start).count();
    }
    state.counters["select_ms"] = 1000 * selectSeconds / double(std::max<int64_t>(1, state.iterations()));
}

// The memory both views add once open and laid out, over the history loaded alone. Runs
// first, before the other measurements have warmed any cache.
void BM_ResidentMemoryOfBothViews(benchmark::State& state)
{
    double added = 0;
    double windowAdded = 0;
    for (auto _ : state) {
        auto window = openWindow();
        settle([&] { return windowIsLaidOut(*window); });
        windowAdded = residentMiB() - residentMiBWithHistoryAlone;
        auto panel = openPanel(state);
        settle([] { return true; });
        added = residentMiB() - residentMiBWithHistoryAlone;
        panel.reset();
        window.reset();
        settle([] { return true; });
    }
    state.counters["history_mib"] = residentMiBWithHistoryAlone;
    state.counters["added_mib"] = added;
    state.counters["window_added_mib"] = windowAdded;
}

BENCHMARK(BM_ResidentMemoryOfBothViews)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenHistoryWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(54);
BENCHMARK(BM_SearchKeystrokeNewRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(36);
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_OpenTrayPanel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void useDataFolder(const QString& path)
{
    QDir().mkpath(path);
    qputenv("XDG_DATA_HOME", path.toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    bench::useOffscreenDesktopScreen(home);
    if (!bench::useThrowawayHome(home))
        return 1;
    QApplication app(argc, argv);
    QApplication::setStyle(new ClipboardApplicationStyle);
    bench::useQuietHistory(windowHistorySize);

    useDataFolder(home.path() + QStringLiteral("/window-history"));
    writeHistory(windowHistorySize);
    windowModel = std::make_unique<ClipboardModel>();
    if (windowModel->items().size() != size_t(windowHistorySize))
        qFatal("the history did not load");
    // Set up after loading, so the models do not watch the clipboard meanwhile.
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
    // The program shows its tray icon before any list: the font and style machinery is
    // loaded by then, and counts as part of the program without its lists.
    {
        QLabel label(QStringLiteral("Kelmar Clipboard"));
        label.show();
        settle([] { return true; });
    }
    // The program builds the tray panel's content at launch, hidden, and builds it again
    // each time the panel opens (the new content replaces it).
    launchedPanel = makePanel();
    settle([] { return true; });
    malloc_trim(0);
    residentMiBWithHistoryAlone = residentMiB();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    launchedPanel.reset();
    windowModel.reset();
    return 0;
}
