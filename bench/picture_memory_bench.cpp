// What a small picture costs: five pictures of a few hundred kilobytes or bytes each that
// state a large size (an interlaced 16384 x 8192 PNG, a 16-bit 8000 x 8000 PNG, a
// 16384 x 8192 TIFF in one deflated strip, a GIF of 126 bytes stating 65525 x 1533 and one
// of 54 bytes stating 1023 x 64002).
//
// BM_OfferedPicture: another program (xclip) offers the picture on the X server of DISPLAY
// to the clipboard history, which runs in its own process (the capture probe) with a
// small history; once the history has kept or refused it, the next copy (a text) is
// offered. A kept picture's row and tray thumbnails are shown first, as a history open on
// it shows them. Counters: "peak_mib", the history process's peak resident memory while
// the picture, its thumbnails and the next copy are taken; "rise_mib", how far that peak
// rose above what it held before; "next_copy_ms", from the picture's offer until the next
// copy is saved; "thumbnail_ms", from the picture kept until its thumbnails are shown;
// "kept", 1 when the picture was kept, 0 when it was refused (as too large, or damaged).
// Target: the rise within the decoding limit (512 MiB) and a small margin.
//
// BM_PictureThumbnail: the same pictures made into a row's thumbnail in this process, as
// the history's list, its detail pane and a backup's photos decode them ("rise_mib" and
// the time).
//
//   xvfb-run -a build-bench/bench/bench_picture_memory_bench
//
// Needs xclip and the capture probe; without an X server BM_OfferedPicture says so.
#include "bench/support/capture_probe.h"
#include "bench/support/process_status.h"
#include "bench/support/throwaway_home.h"
#include "bench/support/xclip_copies.h"
#include "history/clipboard_thumbnail_decoder.h"
#include "support/black_pictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>

namespace {

using namespace kelmar;

struct Picture {
    const char* label;
    const char* type;
    std::function<QByteArray()> bytes;
};

const std::array<Picture, 5> pictures{{
    {"interlaced PNG 16384 x 8192", "image/png", [] { return testing::blackPngOfPixels(16384, 8192, 32, 8, 6, true); }},
    {"16-bit PNG 8000 x 8000", "image/png", [] { return testing::blackPngOfPixels(8000, 8000, 64, 16, 6); }},
    {"deflate TIFF 16384 x 8192", "image/tiff", [] { return testing::blackDeflateTiff(16384, 8192); }},
    {"GIF of 126 bytes stating 65525 x 1533", "image/gif", [] { return testing::gifStatingOnly(65525, 1533, 126); }},
    {"GIF of 54 bytes stating 1023 x 64002", "image/gif", [] { return testing::gifStatingOnly(1023, 64002, 54); }},
}};

std::unique_ptr<bench::CaptureProbe> probe;

void BM_OfferedPicture(benchmark::State& state)
{
    if (!probe) {
        state.SkipWithError("needs an X server (DISPLAY) and xclip: run it under xvfb-run");
        return;
    }
    static int copy = 0;
    const Picture& picture = pictures[size_t(state.range(0))];
    const QByteArray bytes = picture.bytes();
    state.SetLabel(QStringLiteral("%1, %2 KB").arg(QLatin1String(picture.label)).arg(bytes.size() / 1000).toStdString());
    for (auto _ : state) {
        const qint64 pid = probe->pid();
        bench::resetPeakMemory(pid);
        const qint64 before = bench::statusKib("VmRSS:", pid);
        QElapsedTimer elapsed;
        elapsed.start();
        const auto owner = bench::copyWithXclip(bytes, QString::fromLatin1(picture.type));
        // Kept ("Saved Image • …") or refused ("The copied image was not saved because …").
        std::optional<QByteArray> outcome;
        while ((outcome = probe->waitForLine("message ", 300'000)))
            if (outcome->startsWith("Saved") || outcome->startsWith("The copied image"))
                break;
        if (!outcome) {
            state.SkipWithError("the picture was neither kept nor refused within 5 minutes");
            break;
        }
        if (outcome->startsWith("Saved")) {
            QElapsedTimer shown;
            shown.start();
            probe->send("thumbnail");
            const auto thumbnail = probe->waitForLine("thumbnail ", 300'000);
            if (thumbnail != "shown") {
                state.SkipWithError("the kept picture's thumbnails were not shown");
                break;
            }
            state.counters["thumbnail_ms"] = double(shown.elapsed());
        }
        const QByteArray text = "next copy " + QByteArray::number(++copy);
        const auto next = bench::copyWithXclip(text);
        std::optional<QByteArray> saved;
        while ((saved = probe->waitForLine("message ", 60'000)))
            if (saved->toLower().startsWith("saved text"))
                break;
        if (!saved) {
            state.SkipWithError("the next copy was not saved within a minute");
            break;
        }
        state.counters["next_copy_ms"] = double(elapsed.elapsed());
        const qint64 peak = bench::statusKib("VmHWM:", pid);
        state.counters["peak_mib"] = double(peak) / 1024;
        state.counters["rise_mib"] = double(peak - before) / 1024;
        state.counters["kept"] = outcome->startsWith("Saved") ? 1 : 0;
        for (QProcess* xclip : {owner.get(), next.get()}) {
            xclip->kill();
            xclip->waitForFinished(5000);
        }
    }
}

void BM_PictureThumbnail(benchmark::State& state)
{
    const Picture& picture = pictures[size_t(state.range(0))];
    const QByteArray bytes = picture.bytes();
    state.SetLabel(picture.label);
    for (auto _ : state) {
        bench::resetPeakMemory();
        const qint64 before = bench::statusKib("VmRSS:");
        const bool made = ClipboardThumbnailDecoder::decode(bytes, 128).has_value();
        state.counters["rise_mib"] = double(bench::statusKib("VmHWM:") - before) / 1024;
        state.counters["made"] = made ? 1 : 0;
    }
}

BENCHMARK(BM_OfferedPicture)->DenseRange(0, int(pictures.size()) - 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureThumbnail)->DenseRange(0, int(pictures.size()) - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    if (!bench::useThrowawayHome(home))
        return 1;
    const bool onX = !qEnvironmentVariableIsEmpty("DISPLAY") && !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
    QGuiApplication app(argc, argv);

    if (onX) {
        if (!bench::prepareProbeHistory(200, 500))
            return 1;
        probe = std::make_unique<bench::CaptureProbe>(QStringList{QStringLiteral("--report-messages")});
        if (!probe->ready()) {
            std::fprintf(stderr, "the capture probe did not start\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    probe.reset();
    return 0;
}
