#pragma once

// The shared main of the history benchmarks: a throwaway home, a GUI application object
// and an in-memory keychain, so a run never touches the user's history or keyring.
#include "bench/support/throwaway_home.h"
#include "platform/keychain.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace kelmar::bench {

// Runs the registered benchmarks after `prepare` has set up what they share.
template <typename Prepare>
int runHistoryBenchmarks(int argc, char** argv, Prepare prepare)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelmar-bench-XXXXXX"));
    if (!useThrowawayHome(home))
        return 1;
    QGuiApplication app(argc, argv);
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    prepare();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kelmar::bench
