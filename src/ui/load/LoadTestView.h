#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <array>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace quillmar::testing {
class TestsStore;
struct LoadStats;
}  // namespace quillmar::testing

namespace quillmar::ui {

class LoadChart;

// The main view of a load test: its name, the start or cancel button, the settings, and the
// statistics of the last run in this session (progress, five tiles, a table per step and the
// charts of runs and average time per second). Settings go through the workspace; runs through
// the tests store, which keeps the statistics.
//
// Object names for tests: "loadName", "loadStart", "loadUsers", "loadLimit", "loadLimitType",
// "loadRampUp", "loadDelay", "loadNoRun", "loadStats" (everything below the settings),
// "loadProgress", "tile:runs", "tile:tps", "tile:avg", "tile:failed", "tile:elapsed" (the
// numbers; their captions "caption:…"), "loadSteps", "chart:runs", "chart:avg".
class LoadTestView : public QWidget {
    Q_OBJECT
public:
    LoadTestView(WindowServices services, testing::TestsStore& tests, QWidget* parent = nullptr);
    ~LoadTestView() override;

    void showNode(const std::string& loadTestId);
    const std::string& loadTestId() const { return m_loadTestId; }
    // The view's send action (Mod+Enter): starts the load test, or cancels it while it runs.
    void sendShortcut();

private:
    void refresh();
    void refreshStats();
    void showStats(const testing::LoadStats& stats);
    void retranslate();
    void restyle();
    bool runningHere() const;
    void start();
    template <typename Change>
    void editLoadTest(Change change);

    WindowServices m_services;
    testing::TestsStore& m_tests;
    std::string m_loadTestId;

    QLabel* m_icon;
    QLineEdit* m_name;
    QPushButton* m_start;
    QLabel* m_sub;
    std::array<QLabel*, 4> m_settingLabels{};
    QSpinBox* m_users;
    QSpinBox* m_limit;
    QComboBox* m_limitType;
    QSpinBox* m_rampUp;
    QLabel* m_rampUpUnit;
    QSpinBox* m_delay;
    QLabel* m_delayUnit;
    QLabel* m_noRun;
    QWidget* m_statsArea;
    QProgressBar* m_progress;
    struct Tile {
        QFrame* frame;
        QLabel* number;
        QLabel* caption;
    };
    std::array<Tile, 5> m_tiles{};
    QLabel* m_stepsHeading;
    QTableWidget* m_steps;
    QLabel* m_msHint;
    LoadChart* m_runsChart;
    LoadChart* m_avgChart;
};

}  // namespace quillmar::ui
