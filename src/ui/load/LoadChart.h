#pragma once

#include "testing/LoadRun.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace quillmar::ui {

// The geometry of a load chart, apart from any widget: the drawing area is 150 units high with
// fixed margins and as wide as the chart's box; every second of the timeline gets a slot of
// equal width.
namespace loadchart {

enum class Mode { Runs, Avg };

inline constexpr double kHeight = 150;
inline constexpr double kTop = 10;
inline constexpr double kRight = 8;
inline constexpr double kBottom = 20;
inline constexpr double kLeft = 58;
inline constexpr double kMinWidth = 200;
inline constexpr double kUnknownWidth = 600;
inline constexpr double kPartGap = 2;

// The largest value at least v (and at least 1) among 1, 2, 2.5, 5 and 10 times the power of ten
// of v.
double niceMax(double v);
// A grid label: "NN ms" in avg mode; in runs mode integers as they are, others with one decimal.
QString axisLabel(double value, Mode mode);
// Every how many slots a second is labelled.
int labelStep(std::size_t points);
// The value a second is drawn by in the mode.
double valueOf(const testing::LoadSecond& point, Mode mode);

struct Bar {
    QRectF failed;  // empty when the second had no failed runs
    QRectF passed;  // empty when it had no passed runs
};

class Layout {
public:
    // width: the chart box's width, or nothing while it is not known.
    Layout(std::optional<double> width, const std::vector<testing::LoadSecond>& points, Mode mode);

    double width() const { return m_width; }
    QRectF plot() const { return m_plot; }
    double maximum() const { return m_max; }
    double slotWidth() const { return m_slot; }
    double slotCentre(std::size_t index) const { return m_plot.left() + m_slot * (static_cast<double>(index) + 0.5); }
    // The y of a value on the scale.
    double yOf(double value) const;
    // The bar of a second in runs mode.
    Bar bar(const testing::LoadSecond& point, std::size_t index) const;
    // The slot under x, or nothing outside the plot.
    std::optional<std::size_t> slotAt(double x, std::size_t points) const;

private:
    double m_width;
    QRectF m_plot;
    double m_max;
    double m_slot;
};

// The hover caption of a second: "Second N:" and the runs or the average time.
QString caption(const testing::LoadSecond& point, Mode mode);

}  // namespace loadchart

// A bar (runs) or line (avg) chart of a load test's timeline with its title, legend and a caption
// that follows the pointer. Drawn with QPainter in the colours of the current look.
class LoadChart : public QWidget {
    Q_OBJECT
public:
    LoadChart(loadchart::Mode mode, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setPoints(std::vector<testing::LoadSecond> points);
    const std::vector<testing::LoadSecond>& points() const { return m_points; }
    loadchart::Mode mode() const { return m_mode; }
    // The slot the pointer is over, if any.
    std::optional<std::size_t> hovered() const { return m_hovered; }
    QString captionText() const;
    void retranslate();

private:
    class Canvas;
    void setHovered(std::optional<std::size_t> slot);
    void updateCaption();

    loadchart::Mode m_mode;
    std::vector<testing::LoadSecond> m_points;
    std::optional<std::size_t> m_hovered;
    QLabel* m_title;
    QLabel* m_legend;
    QLabel* m_caption;
    Canvas* m_canvas;
};

}  // namespace quillmar::ui
