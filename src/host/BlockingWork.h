#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillmar::host {

// Threads for file access and other blocking work, so that it never holds up the caller's thread
// or the small global pool used for computation.
QThreadPool& blockingPool();

// Runs work on the blocking pool and resumes the awaiting coroutine on its own thread.
// Build the work (a lambda with captures) in a plain function and pass it in, never inside a
// coroutine body: GCC 12 miscompiles capturing lambdas that are temporaries of a coroutine frame.
namespace detail {
// Runs work on the blocking pool and puts its result into `into`: awaiting a QFuture<T> would hand
// out a copy of the result, which for a large answer body is one body more in memory.
template <typename T, typename Work>
QFuture<void> runInto(std::shared_ptr<std::optional<T>> into, Work work) {
    return QtConcurrent::run(&blockingPool(), [into = std::move(into), work = std::move(work)]() mutable {
        into->emplace(work());
    });
}
}  // namespace detail

template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runBlocking(Work work) {
    using T = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<T>) {
        co_await QtConcurrent::run(&blockingPool(), std::move(work));
    } else {
        auto result = std::make_shared<std::optional<T>>();
        QFuture<void> done = detail::runInto<T>(result, std::move(work));
        co_await done;
        co_return std::move(**result);
    }
}

}  // namespace quillmar::host
