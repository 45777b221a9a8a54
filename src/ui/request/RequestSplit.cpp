/*
 * Arranges two widgets in a splitter, side by side or stacked, and remembers the arrangement in
 * the settings. The user's choice (m_layout) and the arrangement on screen (m_stacked) are kept
 * apart, because a narrow view is stacked whatever the choice. read() loads the choice once,
 * apply() turns choice and width into an orientation with its stored sizes, and store() writes
 * both back after a drag or a toggle.
 */
#include "ui/request/RequestSplit.h"

#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/request/RequestPieces.h"

#include <QApplication>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace quillmar::ui {
namespace {

// Two panes side by side or one above the other, in the palette's text colour when drawn.
QIcon layoutIcon(bool stacked) {
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QColor color = QApplication::palette().color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
        for (const int scale : {1, 2}) {
            QPixmap pixmap(16 * scale, 16 * scale);
            // With the pixel ratio set, both scales are drawn in the same 16 by 16 logical
            // coordinates, the second with twice the pixels.
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(1.75, 2.75, 12.5, 10.5), 1.5, 1.5);
            if (stacked) {
                painter.drawLine(QPointF(1.75, 8.0), QPointF(14.25, 8.0));
            } else {
                painter.drawLine(QPointF(8.0, 2.75), QPointF(8.0, 13.25));
            }
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

std::vector<int> sizesFrom(const nlohmann::json& value) {
    std::vector<int> sizes;
    // An empty result means there are no usable sizes; a single bad entry discards the pair.
    if (!value.is_array() || value.size() != 2) return sizes;
    for (const auto& size : value) {
        // The type is tested first because get() throws on a value that is not a number. The upper
        // bound also keeps the sum of two sizes well inside int.
        if (!size.is_number_integer() || size.get<long long>() < 0 || size.get<long long>() > 100000)
            return {};
        sizes.push_back(size.get<int>());
    }
    return sizes;
}

const char* layoutName(bool stacked) {
    return stacked ? "stacked" : "side";
}

}  // namespace

RequestSplit::RequestSplit(QWidget& view, model::SettingsStore& settings, QWidget* first, QWidget* second)
    : QObject(&view), m_view(view), m_settings(settings) {
    m_splitter = new QSplitter(Qt::Horizontal, &view);
    m_splitter->setObjectName(QStringLiteral("requestSplit"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    Theme::setRole(m_splitter, "splitter");
    m_splitter->addWidget(first);
    m_splitter->addWidget(second);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    QObject::connect(m_splitter, &QSplitter::splitterMoved, this, [this] { store(); });
    m_toggle = pieces::flatButton(&view, "more", "layoutToggle");
    QObject::connect(m_toggle, &QToolButton::clicked, this, [this] { toggle(); });
    read();
}

void RequestSplit::read() {
    const auto stored = m_settings.value(layoutKey);
    const bool stacked = stored && stored->is_object() && stored->value("layout", std::string()) == "stacked";
    m_layout = stacked ? Layout::Stacked : Layout::Side;
}

void RequestSplit::store() {
    if (m_applying) return;
    nlohmann::json value = nlohmann::json::object();
    // Starting from the stored object keeps the sizes of the orientation that is not shown.
    if (const auto stored = m_settings.value(layoutKey); stored && stored->is_object()) value = *stored;
    value["layout"] = layoutName(m_layout == Layout::Stacked);
    const QList<int> sizes = m_splitter->sizes();
    // Sizes go under the arrangement on screen, not the choice: with "side" chosen in a narrow
    // view, a drag updates the "stacked" sizes. A splitter without any extent yet leaves the
    // stored sizes alone.
    if (sizes.size() == 2 && sizes[0] + sizes[1] > 0) value[layoutName(m_stacked)] = {sizes[0], sizes[1]};
    m_settings.setValue(layoutKey, value);
}

void RequestSplit::apply() {
    const bool narrow = m_view.width() < stackBelowWidth;
    const bool stacked = m_layout == Layout::Stacked || narrow;
    const Qt::Orientation orientation = stacked ? Qt::Vertical : Qt::Horizontal;
    // Only a change of arrangement sets sizes; an ordinary resize keeps what the user dragged.
    if (orientation != m_splitter->orientation() || stacked != m_stacked) {
        // Keeps store() from saving sizes that are still being set up.
        m_applying = true;
        m_stacked = stacked;
        m_splitter->setOrientation(orientation);
        std::vector<int> sizes;
        if (const auto stored = m_settings.value(layoutKey); stored && stored->is_object()) {
            sizes = sizesFrom(stored->value(layoutName(stacked), nlohmann::json()));
        }
        if (sizes.empty() || sizes[0] + sizes[1] == 0) sizes = {1, 1};
        // In pixels of the coming extent: the splitter itself is resized only after the view.
        const int total = std::max(2, stacked ? m_view.height() - m_splitter->y() : m_view.width());
        // Stored sizes count as a ratio: 300 and 500 in a total of 1000 give 375 and 625. The
        // product is formed in 64 bits since it can exceed int.
        const int first = static_cast<int>(static_cast<long long>(total) * sizes[0] / (sizes[0] + sizes[1]));
        m_splitter->setSizes({first, total - first});
        m_applying = false;
    }
    // Below the width for two columns the toggle cannot bring the response beside the request.
    m_toggle->setEnabled(!narrow);
    // Icon and tooltip show the arrangement a click leads to, not the current one.
    m_toggle->setIcon(layoutIcon(!m_stacked));
    m_toggle->setToolTip(ui::tr(m_stacked ? "request.layout.side" : "request.layout.stacked"));
}

void RequestSplit::toggle() {
    // Starts from what is shown. apply() has to run before store(), so that the sizes saved belong
    // to the new orientation.
    m_layout = m_stacked ? Layout::Side : Layout::Stacked;
    apply();
    store();
}

}  // namespace quillmar::ui
