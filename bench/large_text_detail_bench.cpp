// A very large text selected in the history window's detail pane, with 5,000 items:
// the time from the selection until the text's first part is shown ("shown_ms"; target
// at most 200 ms), the GUI thread's longest stall meanwhile and until the pane has
// finished (counted, coloured: "stall_ms"), and how much the resident memory grew at
// its peak ("peak_growth_mib"; target at most twice the text's size); then, once "Show
// the whole text" is clicked, the time until the view holds all of it ("whole_shown_ms")
// and the GUI thread's longest stall meanwhile ("whole_stall_ms"). The item is a
// 50 MB text written straight into the history (a capture keeps at most 16 MiB of one
// text; an item brought in any other way may be larger).
//
// Runs offscreen in a throw-away home with an in-memory keychain.
#include "bench/support/generated_history.h"
#include "bench/support/process_status.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/widget_bench.h"
#include "history-views/clipboard_detail_preview.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "widgets/clipboard_large_text_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <malloc.h>

namespace {

using namespace kelmar;

constexpr int detailHistorySize = 5000;
constexpr qsizetype largeTextBytes = qsizetype(50) * 1000 * 1000;

// Lets the event loop turn for a moment.
void turnOnAWhile()
{
    QElapsedTimer moment;
    moment.start();
    while (moment.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

std::unique_ptr<ClipboardModel> model;
std::optional<ClipboardRecord> largeItem;

void BM_LargeTextShownInTheDetailPane(benchmark::State& state)
{
    for (auto _ : state) {
        ClipboardDetailPreview pane(*model);
        pane.resize(700, 800);
        pane.show();
        bench::settle([] { return true; });
        malloc_trim(0);
        // The peak is measured from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const qint64 residentBefore = bench::statusKib("VmRSS:");

        QElapsedTimer sinceLastTurn;
        qint64 longestStallNs = 0;
        QTimer stallProbe;
        stallProbe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stallProbe, &QTimer::timeout, [&] {
            longestStallNs = std::max(longestStallNs, sinceLastTurn.nsecsElapsed() - 2'000'000);
            sinceLastTurn.restart();
        });
        bool loaded = false;
        QObject::connect(&pane, &ClipboardDetailPreview::loaded, [&] { loaded = true; });

        QElapsedTimer elapsed;
        elapsed.start();
        sinceLastTurn.start();
        stallProbe.start(2);
        pane.setItem(*largeItem);
        // Shown: the text view holds the text's first part.
        const QString firstPart = QStringLiteral("line 0 of a very large text");
        while (pane.textView()->toPlainText().size() <= 1000 && elapsed.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double shownMs = double(elapsed.nsecsElapsed()) / 1e6;
        while (!loaded && elapsed.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double finishedMs = double(elapsed.nsecsElapsed()) / 1e6;
        turnOnAWhile(); // so that the probe sees the last step's stall

        state.SetIterationTime(shownMs / 1000.0);
        state.counters["shown_ms"] = shownMs;
        state.counters["finished_ms"] = finishedMs;
        state.counters["stall_ms"] = double(longestStallNs) / 1e6;
        state.counters["peak_growth_mib"] = double(bench::statusKib("VmHWM:") - residentBefore) / 1024.0;
        if (pane.showsWholeText() || !pane.textView()->toPlainText().startsWith(firstPart))
            state.SkipWithError("the text shown is not the item's first part");

        // Then the whole text, asked for by its button: until the view holds all of it.
        QElapsedTimer whole;
        whole.start();
        longestStallNs = 0;
        sinceLastTurn.restart();
        pane.wholeTextButton()->click();
        while (!pane.showsWholeText() && whole.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double wholeShownMs = double(whole.nsecsElapsed()) / 1e6;
        turnOnAWhile();
        stallProbe.stop();
        state.counters["whole_shown_ms"] = wholeShownMs;
        state.counters["whole_stall_ms"] = double(longestStallNs) / 1e6;
        if (!pane.showsWholeText())
            state.SkipWithError("the whole text was not shown");
    }
}

BENCHMARK(BM_LargeTextShownInTheDetailPane)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    if (!bench::useThrowawayHome(home))
        return 1;
    QApplication app(argc, argv);
    bench::useQuietHistory(detailHistorySize);
    bench::writeGeneratedHistory(detailHistorySize, bench::GeneratedHistoryMix{});
    model = std::make_unique<ClipboardModel>();

    QString text;
    text.reserve(largeTextBytes);
    for (int line = 0; text.size() < largeTextBytes; ++line)
        text += QStringLiteral("line %1 of a very large text, with words to count and nothing to colour\n").arg(line);
    model->add(ClipboardKind::text, ClipboardCapture::clean(text), text.toUtf8(), QStringLiteral("txt"));
    text.clear();
    text.squeeze();
    for (const ClipboardRecord& record : model->items())
        if (!record.isPinned) {
            largeItem = record;
            break;
        }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    model.reset();
    return 0;
}
