// The history store with a full 5,000-item history (texts, rich texts and small
// images, generated here): start-up load (the sealed index read and decoded; payload
// files are opened when first needed), the decoding of the index alone, one add
// (sealing the payload, sorting, trimming and saving the sealed index), and one search
// keystroke. Targets on a developer machine: load within
// 150 ms, add within 25 ms, search within 5 ms. The "index_bytes" counter is the
// size of the sealed history.json.
//
// Runs in a throw-away home with an in-memory keychain; needs no display.
#include "bench/support/generated_history.h"
#include "bench/support/history_bench_main.h"
#include "history/clipboard_model.h"
#include "history/clipboard_record.h"
#include "history/clipboard_secure_storage.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kelmar;

constexpr int historySize = 5000;

// Writes a history of 5,000 items: 70 % texts, 20 % rich texts, 10 % images.
void generateHistory()
{
    bench::writeGeneratedHistory(historySize, bench::GeneratedHistoryMix{});
    UserDefaults::standard().setInteger(Settings::maximumItems.name, historySize);
    UserDefaults::standard().setBool(Settings::copySound.name, false);
}

qint64 indexBytes()
{
    return QFileInfo(ClipboardModel::historyFolder() + QStringLiteral("/history.json")).size();
}

void BM_StartupLoad(benchmark::State& state)
{
    for (auto _ : state) {
        ClipboardModel model;
        if (model.items().size() != size_t(historySize) || !model.storageIsReady())
            state.SkipWithError("the history did not load");
        benchmark::DoNotOptimize(model.items().data());
    }
    state.counters["items"] = historySize;
    state.counters["index_bytes"] = double(indexBytes());
}

// The plain index of 5,000 records read into records, the part of the load that grows
// with the history besides the payload files.
void BM_DecodeIndex(benchmark::State& state)
{
    const auto index = ClipboardSecureStorage::read(ClipboardModel::historyFolder() + QStringLiteral("/history.json"));
    if (!index) {
        state.SkipWithError("the index could not be read");
        return;
    }
    for (auto _ : state) {
        const auto records = decodeHistoryIndex(*index);
        if (!records || records->size() != size_t(historySize))
            state.SkipWithError("the index did not decode");
        benchmark::DoNotOptimize(records->data());
    }
    state.counters["index_bytes"] = double(index->size());
}

// The records as read written back into an index, as every save after a start does.
void BM_EncodeIndex(benchmark::State& state)
{
    const auto index = ClipboardSecureStorage::read(ClipboardModel::historyFolder() + QStringLiteral("/history.json"));
    const auto records = index ? decodeHistoryIndex(*index) : unexpected(ClipboardRecordDecodingError{});
    if (!records) {
        state.SkipWithError("the index could not be read");
        return;
    }
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray encoded = encodeHistoryIndex(*records, size);
        size = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["index_bytes"] = double(size);
}

void BM_AddOneItem(benchmark::State& state)
{
    ClipboardModel model;
    QRandomGenerator random(7);
    int counter = 0;
    for (auto _ : state) {
        model.saveEditedText(QStringLiteral("%1 %2").arg(bench::sentence(random, 40)).arg(++counter));
        if (!model.message().startsWith(QLatin1String("Saved")))
            state.SkipWithError("the item was not saved");
    }
    state.counters["items"] = double(model.items().size());
    state.counters["index_bytes"] = double(indexBytes());
}

void BM_SearchKeystroke(benchmark::State& state)
{
    ClipboardModel model;
    const QString terms[] = {QStringLiteral("q"), QStringLiteral("qu"), QStringLiteral("qua"),
                             QStringLiteral("quar"), QStringLiteral("zür")};
    size_t matches = 0;
    int next = 0;
    for (auto _ : state) {
        model.setSearch(terms[next++ % std::size(terms)]);
        matches = model.filteredItems().size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["last_matches"] = double(matches);
}

BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DecodeIndex)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EncodeIndex)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AddOneItem)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runHistoryBenchmarks(argc, argv, [] { generateHistory(); });
}
