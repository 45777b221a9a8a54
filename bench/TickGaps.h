#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace quillmar::bench {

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
