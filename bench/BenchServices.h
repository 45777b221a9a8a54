#pragma once

#include "model/DialogService.h"
#include "model/HostBridge.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

// What the benchmarks that drive stores or windows share: dialogs that never ask, and a meter of
// the event loop's longest pause.
namespace quillmar::bench {

// Answers every question with Escape and drops notices (errors go to stderr): nothing may ask
// during a measurement.
class SilentDialogs final : public model::DialogService {
public:
    void notify(std::string text, model::NoticeKind kind) override {
        if (kind == model::NoticeKind::Error) std::cerr << text << '\n';
    }
    QCoro::Task<model::DialogAnswer> show(model::DialogRequest request) override {
        co_return model::DialogAnswer{model::escapeValue(request), {}};
    }
};

class NoFileDialogs final : public model::FileDialogs {
public:
    QCoro::Task<std::optional<std::string>> openFile(std::vector<model::FileFilter>) override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> saveFile(std::string, std::vector<model::FileFilter>) override {
        co_return std::nullopt;
    }
};

// The longest pause between the ticks of a timer (10 ms unless given) while it runs: how long a
// window on this thread could not have reacted.
class TickGaps : public QObject {
public:
    explicit TickGaps(int intervalMs = 10) {
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            longest = std::max(longest, static_cast<double>(m_sinceTick.nsecsElapsed()) / 1e6);
            m_sinceTick.restart();
        });
    }
    void start() {
        longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    void stop() {
        longest = std::max(longest, static_cast<double>(m_sinceTick.nsecsElapsed()) / 1e6);
        m_timer.stop();
    }
    double longest = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
};

}  // namespace quillmar::bench
