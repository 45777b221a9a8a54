#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

#include <optional>
#include <utility>

namespace quillmar::test {

// Runs the event loop until the task is done and returns its value. Tests only: the program
// itself never waits in a nested event loop.
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    QCoro::Task<> running = body();
    if (!result) loop.exec();
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task) {
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = body();
    if (!done) loop.exec();
}

// Lets the event loop run for a while, so that timers and sockets are served meanwhile.
inline void runEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace quillmar::test
