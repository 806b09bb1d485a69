// Opening the Settings sheet over a history of 5,000 items, offscreen: the sheet built,
// shown and laid out, once on the General section and once on the Clipboard section,
// whose storage figures need the size of every payload file. Target: within 150 ms.
// The sizes are read on a worker thread, so opening does not wait for them; the
// "figures_ms" counter says when they arrived.
//
// Runs in a throw-away home with an in-memory keychain.
#include "bench/support/generated_history.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_clipboard_section.h"
#include "settings/clipboard_settings_sheet.h"
#include "settings/clipboard_settings_view.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace kelmar;

constexpr int historySize = 5000;

std::unique_ptr<ClipboardModel> model;

using bench::settle;

void openSheet(benchmark::State& state, const QString& section)
{
    double figuresSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto sheet = std::make_unique<ClipboardSettingsSheet>(*model, section, [](const QString&) {}, [] {});
        sheet->show();
        if (!settle([&] { return sheet->isVisible() && sheet->content()->content()->height() > 0; }))
            state.SkipWithError("the sheet was not laid out");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (auto* clipboard = qobject_cast<ClipboardClipboardSection*>(sheet->content()->content())) {
            QEventLoop loop;
            while (!clipboard->storageMeasured())
                loop.processEvents(QEventLoop::WaitForMoreEvents);
            figuresSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        sheet.reset();
        settle([] { return true; });
    }
    state.counters["items"] = double(model->items().size());
    if (figuresSeconds > 0)
        state.counters["figures_ms"] = 1000 * figuresSeconds / double(std::max<int64_t>(1, state.iterations()));
}

void BM_OpenSettingsGeneral(benchmark::State& state)
{
    openSheet(state, QStringLiteral("General"));
}

void BM_OpenSettingsClipboard(benchmark::State& state)
{
    openSheet(state, QStringLiteral("Clipboard"));
}

BENCHMARK(BM_OpenSettingsGeneral)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_OpenSettingsClipboard)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    if (!bench::useThrowawayHome(home))
        return 1;
    QApplication app(argc, argv);
    bench::useQuietHistory(historySize);

    bench::GeneratedHistoryMix mix;
    mix.textTenths = 8;
    mix.richTextTenths = 1;
    mix.pinEvery = 250;
    bench::writeGeneratedHistory(historySize, mix);
    model = std::make_unique<ClipboardModel>();
    if (model->items().size() != size_t(historySize))
        qFatal("the history did not load");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    model.reset();
    return 0;
}
