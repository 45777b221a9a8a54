#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace quillmar::host {

// Threads for file access and other blocking work, so that it never holds up the caller's thread
// or the small global pool used for computation.
QThreadPool& blockingPool();

// Runs work on the blocking pool and resumes the awaiting coroutine on its own thread.
// Build the work (a lambda with captures) in a plain function and pass it in, never inside a
// coroutine body: GCC 12 miscompiles capturing lambdas that are temporaries of a coroutine frame.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runBlocking(Work work) {
    co_return co_await QtConcurrent::run(&blockingPool(), std::move(work));
}

}  // namespace quillmar::host
