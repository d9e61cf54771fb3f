#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace vorlen {

// Runs the event loop until `task` is done and returns its value (QCoro::waitFor needs default-constructible
// values, which results are not).
template <class T> T waitForTask(QCoro::Task<T>& task)
{
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<void> { result.emplace(co_await task); }());
    return std::move(*result);
}

template <class T> T waitForTask(QCoro::Task<T>&& task)
{
    return waitForTask(task);
}

inline void waitForTask(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace vorlen
