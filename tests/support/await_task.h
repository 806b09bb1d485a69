#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace kelmar::testing {

// Runs a task to its end on a local event loop and returns its result; unlike
// QCoro::waitFor it also takes results without a default constructor (Expected).
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> { result.emplace(co_await std::move(task)); };
    QCoro::waitFor(run());
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace kelmar::testing
