/*
 * Turns a load test's per-second results into stacked bars of passed and failed runs or a line of
 * average times, with a scale, a legend and a caption for the second under the pointer. The
 * loadchart functions do the arithmetic without a widget: Layout maps values and seconds to
 * coordinates and back. Canvas holds no data of its own; it reads the points, mode and hovered
 * slot of its LoadChart and builds a new Layout for a paint or a mouse move. Pointer moves go
 * through setHovered, new data through setPoints, and both refresh the caption and repaint.
 */
#include "ui/load/LoadChart.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmar::ui {
namespace loadchart {

// Keeps the top of the scale round, so that half of it is readable too: 37 has the power 10 and
// passes 10, 20 and 25 before 50 fits; 230 gives 250. Zero or less counts as 1, which keeps the
// logarithm defined and the result usable as a divisor.
double niceMax(double v) {
    v = std::max(v, 1.0);
    const double power = std::pow(10.0, std::floor(std::log10(v)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // A little tolerance: 10^floor(log10 v) can come out a hair above v for exact powers.
        if (factor * power >= v * (1 - 1e-12)) return factor * power;
    }
    // The factor 10 covers values up to the next power of ten, so the loop normally returns first.
    return 10 * power;
}

// Half of a round maximum need not be whole: in runs mode a maximum of 25 gives "12.5" at the
// middle line, while avg mode rounds to whole milliseconds.
QString axisLabel(double value, Mode mode) {
    if (mode == Mode::Avg) return QString::number(std::llround(value)) + QStringLiteral(" ms");
    if (value == std::floor(value)) return QString::number(static_cast<long long>(value));
    return QString::number(value, 'f', 1);
}

// Limits the labels to eight: 8 seconds give step 1, 20 seconds give step 3 and so seven labels.
// No points still give 1, as the step must not be zero.
int labelStep(std::size_t points) {
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(points) / 8.0)));
}

// Runs include the failed ones, so the scale fits the whole stacked bar.
double valueOf(const testing::LoadSecond& point, Mode mode) {
    return static_cast<double>(mode == Mode::Runs ? point.runs : point.avgMs);
}

// A box narrower than kMinWidth is laid out at that width. An unknown width gives 600, hence a
// plot 534 wide and 120 high. Without points there is still one slot, which avoids dividing by
// zero.
Layout::Layout(std::optional<double> width, const std::vector<testing::LoadSecond>& points, Mode mode)
    : m_width(width ? std::max(kMinWidth, *width) : kUnknownWidth) {
    m_plot = QRectF(kLeft, kTop, m_width - kLeft - kRight, kHeight - kTop - kBottom);
    double largest = 0;
    for (const testing::LoadSecond& point : points) largest = std::max(largest, valueOf(point, mode));
    m_max = niceMax(largest);
    m_slot = m_plot.width() / static_cast<double>(std::max<std::size_t>(1, points.size()));
}

// Screen y grows downwards, so larger values are subtracted from the bottom: with a maximum of 50,
// the value 25 lies at 130 - 60 = 70. niceMax keeps the divisor at 1 or more.
double Layout::yOf(double value) const { return m_plot.bottom() - value / m_max * m_plot.height(); }

// Failed runs stand at the bottom with the passed ones on top. With a maximum of 10, a second of
// 10 runs and 4 errors has its failed part from 82 to 130 and its passed part from 10 to 80. Bars
// leave 2 units between slots until the slots get too narrow for that.
Bar Layout::bar(const testing::LoadSecond& point, std::size_t index) const {
    const double width = std::max(1.0, m_slot - 2);
    const double left = slotCentre(index) - width / 2;
    const double failedTop = yOf(static_cast<double>(point.errors));
    const double top = yOf(static_cast<double>(point.runs));
    Bar bar;
    if (point.errors > 0) bar.failed = QRectF(left, failedTop, width, m_plot.bottom() - failedTop);
    if (point.runs > point.errors) {
        // The gap comes out of the passed part, so that the bar's top stays on the scale.
        const double bottom = point.errors > 0 ? failedTop - kPartGap : m_plot.bottom();
        // A passed part stays at least 1 unit high, even if the gap takes all its room: 100 runs
        // with 99 errors at a maximum of 100 would run from 10 to 9.2, so it is drawn from 8.2
        // instead.
        bar.passed = QRectF(left, std::min(top, bottom - 1), width, std::max(1.0, bottom - top));
    }
    return bar;
}

std::optional<std::size_t> Layout::slotAt(double x, std::size_t points) const {
    // The right edge is excluded, as it would already belong to a slot after the last.
    if (points == 0 || x < m_plot.left() || x >= m_plot.right()) return std::nullopt;
    const auto slot = static_cast<std::size_t>((x - m_plot.left()) / m_slot);
    // Rounding in the division just before the right edge must not give an index past the end.
    return std::min(slot, points - 1);
}

QString caption(const testing::LoadSecond& point, Mode mode) {
    QString text = ui::tr("chart.second", {{"n", std::to_string(point.second + 1)}}) + QLatin1Char(' ');
    if (mode == Mode::Runs) {
        return text + ui::tr("chart.runs", {{"runs", std::to_string(point.runs)}, {"errors", std::to_string(point.errors)}});
    }
    // An average of 0 ms would look like a very fast second, so a second without runs says so in
    // words.
    if (point.runs == 0) return text + ui::tr("chart.noRun");
    return text + QString::number(point.avgMs) + QStringLiteral(" ms");
}

}  // namespace loadchart

namespace {

QColor passedColor(const QPalette& palette) { return icons::statusColor(model::NodeStatus::Ok, palette); }
QColor failedColor(const QPalette& palette) { return icons::statusColor(model::NodeStatus::Bad, palette); }

}  // namespace

// The drawing area itself: 150 pixels high, as wide as the chart.
class LoadChart::Canvas : public QWidget {
public:
    explicit Canvas(LoadChart& chart) : QWidget(&chart), m_chart(chart) {
        setFixedHeight(static_cast<int>(loadchart::kHeight));
        setMinimumWidth(static_cast<int>(loadchart::kMinWidth));
        // Without tracking, Qt reports moves only while a button is held down.
        setMouseTracking(true);
        setObjectName(QStringLiteral("chartCanvas"));
    }

    // Used for both painting and hit testing, so the slot under the pointer matches what is drawn
    // at the current width.
    loadchart::Layout geometryNow() const {
        return loadchart::Layout(static_cast<double>(width()), m_chart.m_points, m_chart.m_mode);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        m_chart.setHovered(geometryNow().slotAt(event->position().x(), m_chart.m_points.size()));
    }
    void leaveEvent(QEvent*) override { m_chart.setHovered(std::nullopt); }

    void paintEvent(QPaintEvent*) override {
        using loadchart::axisLabel;
        using loadchart::Bar;
        using loadchart::kBottom;
        using loadchart::labelStep;
        using loadchart::Mode;
        const Theme::Colors& colors = Theme::current();
        const loadchart::Layout geometry = geometryNow();
        const QRectF plot = geometry.plot();
        const auto& points = m_chart.m_points;
        const Mode mode = m_chart.m_mode;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter.setFont(small);

        // Grid lines with their labels at 0, half and the maximum.
        for (const double value : {0.0, geometry.maximum() / 2, geometry.maximum()}) {
            // A line one pixel wide is sharp under antialiasing only when centred on a pixel,
            // hence the half.
            const double y = std::round(geometry.yOf(value)) + 0.5;
            painter.setPen(QPen(colors.divider, 1));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(colors.mutedText);
            painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                             axisLabel(value, mode));
        }
        // Seconds below every k-th slot.
        const int step = labelStep(points.size());
        painter.setPen(colors.mutedText);
        for (std::size_t i = 0; i < points.size(); i += static_cast<std::size_t>(step)) {
            const double x = geometry.slotCentre(i);
            painter.drawText(QRectF(x - 30, plot.bottom() + 3, 60, kBottom - 3), Qt::AlignHCenter | Qt::AlignTop,
                             QString::number(points[i].second + 1) + QLatin1Char('s'));
        }

        const std::optional<std::size_t> hovered = m_chart.m_hovered;
        if (hovered) {
            // The index is within the points, since setPoints drops a hovered slot that no longer
            // exists.
            const double x = std::round(geometry.slotCentre(*hovered)) + 0.5;
            painter.setPen(QPen(colors.mutedText, 1, Qt::DashLine));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        const QPalette& pal = palette();
        if (mode == Mode::Runs) {
            painter.setPen(Qt::NoPen);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const Bar bar = geometry.bar(points[i], i);
                // While a second is hovered, the other bars fade so that its own stands out.
                const qreal opacity = hovered && *hovered != i ? 0.35 : 1.0;
                painter.setOpacity(opacity);
                if (!bar.failed.isEmpty()) painter.fillRect(bar.failed, failedColor(pal));
                if (!bar.passed.isEmpty()) painter.fillRect(bar.passed, passedColor(pal));
            }
            painter.setOpacity(1);
            return;
        }
        QPainterPath line;
        std::vector<QPointF> dots;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Seconds without a run have no average; the line joins their neighbours directly
            // instead of dropping to zero.
            if (points[i].runs == 0) continue;
            const QPointF at(geometry.slotCentre(i), geometry.yOf(static_cast<double>(points[i].avgMs)));
            if (dots.empty()) {
                line.moveTo(at);
            } else {
                line.lineTo(at);
            }
            dots.push_back(at);
        }
        painter.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        // A path with a single point draws no line, so that point becomes a dot.
        if (dots.size() == 1) {
            painter.setBrush(colors.accent);
            painter.drawEllipse(dots.front(), 2.5, 2.5);
        }
        if (hovered && points[*hovered].runs > 0) {
            const QPointF at(geometry.slotCentre(*hovered), geometry.yOf(static_cast<double>(points[*hovered].avgMs)));
            painter.setPen(QPen(colors.mainBackground, 2));
            painter.setBrush(colors.accent);
            painter.drawEllipse(at, 4.5, 4.5);
        }
    }

private:
    LoadChart& m_chart;
};

LoadChart::LoadChart(loadchart::Mode mode, QWidget* parent) : QWidget(parent), m_mode(mode) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("chartTitle"));
    m_title->setFont(scaledFont(m_title->font(), 1.0, QFont::DemiBold));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("chartCaption"));
    Theme::setRole(m_caption, "muted");
    m_legend = new QLabel(this);
    m_legend->setObjectName(QStringLiteral("chartLegend"));
    m_legend->setTextFormat(Qt::RichText);
    Theme::setRole(m_legend, "muted");
    header->addWidget(m_title);
    header->addWidget(m_caption, 1);
    header->addWidget(m_legend);
    column->addLayout(header);
    m_canvas = new Canvas(*this);
    column->addWidget(m_canvas);
    m_legend->setVisible(mode == loadchart::Mode::Runs);
    // The legend's colours are written into its HTML, so a repaint alone would leave the old ones.
    connect(Theme::instance(), &Theme::changed, this, [this] {
        retranslate();
        m_canvas->update();
    });
    retranslate();
}

void LoadChart::setTitle(const QString& title) { m_title->setText(title); }

void LoadChart::setPoints(std::vector<testing::LoadSecond> points) {
    if (points == m_points) return;
    m_points = std::move(points);
    // Must come before updateCaption, which uses the hovered slot as an index into the new points.
    if (m_hovered && *m_hovered >= m_points.size()) m_hovered.reset();
    updateCaption();
    m_canvas->update();
}

QString LoadChart::captionText() const { return m_caption->text(); }

void LoadChart::retranslate() {
    const QPalette pal = QGuiApplication::palette();
    const auto swatch = [](const QColor& color, const QString& text) {
        // The label is rich text, so a translation containing markup characters has to be escaped.
        return QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2").arg(color.name(), text.toHtmlEscaped());
    };
    m_legend->setText(swatch(passedColor(pal), ui::tr("chart.ok")) + QStringLiteral("&nbsp;&nbsp;&nbsp;") +
                      swatch(failedColor(pal), ui::tr("chart.failed")));
    updateCaption();
}

void LoadChart::setHovered(std::optional<std::size_t> slot) {
    // Moves within one slot cost neither a new caption nor a repaint.
    if (slot == m_hovered) return;
    m_hovered = slot;
    updateCaption();
    m_canvas->update();
}

void LoadChart::updateCaption() {
    m_caption->setText(m_hovered ? loadchart::caption(m_points[*m_hovered], m_mode) : QString());
}

}  // namespace quillmar::ui
