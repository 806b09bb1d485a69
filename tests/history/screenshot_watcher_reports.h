#pragma once

#include "history/clipboard_screenshot_watcher.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace kelmar::testing {

// What a screenshot watcher reported of its candidates, collected from its thread, for
// tests that wait on a file's outcome instead of on the watcher's time limits.
class ScreenshotWatcherReports final {
public:
    using Outcome = ClipboardScreenshotWatcher::FileOutcome;

    ClipboardScreenshotWatcher::Report receiver()
    {
        return [this](const QByteArray& name, Outcome outcome) {
            std::lock_guard lock(mutex_);
            reports_.emplace_back(name, outcome);
            changed_.notify_all();
        };
    }

    // Waits, without running the event loop, until each named file was reported so.
    bool waitFor(const std::vector<QString>& names, Outcome outcome,
                 std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const QString& name : names)
                if (countLocked(name, outcome) == 0)
                    return false;
            return true;
        });
    }
    bool waitFor(const QString& name, Outcome outcome, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return waitFor(std::vector<QString>{name}, outcome, limit);
    }

    std::size_t count(const QString& name, Outcome outcome)
    {
        std::lock_guard lock(mutex_);
        return countLocked(name, outcome);
    }

private:
    std::size_t countLocked(const QString& name, Outcome outcome) const
    {
        std::size_t found = 0;
        for (const auto& [reported, what] : reports_)
            if (what == outcome && reported == name.toUtf8())
                ++found;
        return found;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<QByteArray, Outcome>> reports_;
};

} // namespace kelmar::testing
