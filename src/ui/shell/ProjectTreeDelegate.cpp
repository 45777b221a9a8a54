/*
 * Draws one row of the project tree from the model's roles and holds the geometry that goes with
 * it. paint() works from both edges inwards: the triangle, icon and REST method push x to the
 * right, the hover buttons or status marks push right to the left, and the label and detail share
 * the gap between them. updateEditorGeometry() reuses contentLeft() so that the rename field lies
 * over the label. Both providers may be unset: then no named icons or no buttons are drawn.
 */
#include "ui/shell/ProjectTreeDelegate.h"

#include "ui/shell/ProjectTreeModel.h"
#include "ui/common/Icons.h"
#include "ui/tests/TestLook.h"
#include "model/NodeIndex.h"
#include "model/NodeStatus.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace quillmar::ui {
namespace {

// KindRole carries the kind as an int, so it is cast back here. These are the kinds whose status
// paint() shows as an icon instead of a dot.
bool isTestKind(int kind) {
    using K = model::NodeKind;
    const auto k = static_cast<K>(kind);
    return k == K::TestSuite || k == K::TestCase || k == K::TestStep || k == K::LoadTest;
}

// The text colour at 55 % opacity: secondary parts follow the palette and let the row's selection
// or hover fill show through.
QColor muted(const QPalette& palette) {
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(0.55f);
    return colour;
}

}  // namespace

ProjectTreeDelegate::ProjectTreeDelegate(IconProvider icons, QObject* parent)
    : QStyledItemDelegate(parent), m_icons(std::move(icons)) {}

// Left edge of the icon, relative to the row: at depth 2 it is 6 + 32 + 14 = 52. disclosureRect()
// ends at 4 + 32 + 14 = 50 there, which leaves 2 pixels between triangle and icon, so the two
// offsets have to change together.
int ProjectTreeDelegate::contentLeft(int depth) { return 6 + depth * kIndent + 14; }

// Spans the full row height, so the area is larger than the triangle painted in its centre.
QRect ProjectTreeDelegate::disclosureRect(const QRect& rowRect, int depth) {
    return QRect(rowRect.left() + 4 + depth * kIndent, rowRect.top(), 14, rowRect.height());
}

// Packs 20 pixel squares against the right edge with a small margin. For a row at left 0 with
// width 300, right() is 299, so three buttons start at 235, 255 and 275. A count of 0 gives an
// empty list.
std::vector<QRect> ProjectTreeDelegate::actionRects(const QRect& rowRect, int count) {
    std::vector<QRect> rects;
    const int size = 20;
    int x = rowRect.right() - 4 - count * size;
    for (int i = 0; i < count; ++i, x += size) rects.emplace_back(x, rowRect.center().y() - size / 2, size, size);
    return rects;
}

QSize ProjectTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void ProjectTreeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    // Starts just clear of the 16 pixel icon: at depth 1 that is 36 + 20 = 56 pixels from the
    // row's left edge.
    const int left = contentLeft(index.data(ProjectTreeModel::DepthRole).toInt()) + 20;
    editor->setGeometry(option.rect.adjusted(left, 2, -4, -2));
}

void ProjectTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The view uses the same painter for other rows, so save() and the restore() at the end keep
    // pen, brush, font and render hints from leaking into them.
    painter->save();
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected) {
        QColor back = palette.color(QPalette::Highlight);
        back.setAlphaF(0.22f);
        painter->fillRect(rect, back);
    } else if (hovered) {
        QColor back = palette.color(QPalette::Text);
        back.setAlphaF(0.06f);
        painter->fillRect(rect, back);
    }

    const int depth = index.data(ProjectTreeModel::DepthRole).toInt();
    painter->setRenderHint(QPainter::Antialiasing);
    // Points down for an open row and right for a closed one. Rows that cannot expand leave the
    // space empty, so icons of one depth line up.
    if (index.data(ProjectTreeModel::ExpandableRole).toBool()) {
        const QRect arrow = disclosureRect(rect, depth);
        const QPointF c = QRectF(arrow).center();
        QPainterPath path;
        if (index.data(ProjectTreeModel::OpenRole).toBool()) {
            path.moveTo(c.x() - 4, c.y() - 2);
            path.lineTo(c.x() + 4, c.y() - 2);
            path.lineTo(c.x(), c.y() + 3);
        } else {
            path.moveTo(c.x() - 2, c.y() - 4);
            path.lineTo(c.x() + 3, c.y());
            path.lineTo(c.x() - 2, c.y() + 4);
        }
        path.closeSubpath();
        painter->fillPath(path, muted(palette));
    }

    int x = rect.left() + contentLeft(depth);
    const int midY = rect.center().y();
    const QIcon icon = m_icons ? m_icons(index.data(ProjectTreeModel::IconRole).toString()) : QIcon();
    if (!icon.isNull()) icon.paint(painter, QRect(x, midY - 8, 16, 16));
    // Added even when there is no icon, so that labels of one depth stay aligned.
    x += 22;

    QFont font = option.font;
    const bool disabled = index.data(ProjectTreeModel::DisabledRole).toBool();
    QColor text = palette.color(QPalette::Text);
    if (disabled) text = muted(palette);
    painter->setFont(font);
    const QFontMetrics metrics(font);

    // Right side first: the hover buttons, or status dot, board mark, dirty dot and badge; the
    // label takes what is left.
    int right = rect.right() - 8;
    const QStringList actions = hovered && m_actions ? m_actions(index) : QStringList();
    if (!actions.isEmpty()) {
        const auto rects = actionRects(rect, static_cast<int>(actions.size()));
        for (std::size_t i = 0; i < rects.size(); ++i) {
            QString name = actions[static_cast<qsizetype>(i)];
            // A name such as "remove:off" is cut back to "remove" for the icon lookup and drawn in
            // the icon's disabled mode.
            const bool off = name.endsWith(disabledSuffix);
            if (off) name.chop(disabledSuffix.size());
            const QIcon action = m_icons ? m_icons(name) : QIcon();
            action.paint(painter, rects[i].adjusted(2, 2, -2, -2), Qt::AlignCenter, off ? QIcon::Disabled : QIcon::Normal);
        }
        right = rects.front().left() - 4;
    }
    // With buttons showing, the marks below are all skipped, as both use the right end of the row.
    const bool plain = actions.isEmpty();
    const int status = index.data(ProjectTreeModel::StatusRole).toInt();
    // The role holds the status plus one, so 0 (none) becomes -1 here and the later branches test
    // for more than 0. Each mark moves right by its width and a gap: in a row 300 wide from left 0
    // it starts at 291, a status dot leaves 277, a dirty dot 265 and a board mark 249.
    if (plain && status - 1 == static_cast<int>(model::NodeStatus::Running)) {
        icons::spinnerFrame(m_spinnerFrame).paint(painter, QRect(right - 12, midY - 6, 12, 12));
        right -= 16;
    } else if (plain && status > 0 && isTestKind(index.data(ProjectTreeModel::KindRole).toInt())) {
        // Test rows show the icon of their results' status rather than a dot.
        const QPixmap mark = tests::markPixmap(static_cast<model::NodeStatus>(status - 1), palette, 14);
        painter->drawPixmap(QRect(right - 14, midY - 7, 14, 14), mark);
        right -= 18;
    } else if (plain && status > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(icons::statusColor(static_cast<model::NodeStatus>(status - 1), palette));
        painter->drawEllipse(QPointF(right - 4, midY), 4, 4);
        right -= 14;
    }
    if (plain && index.data(ProjectTreeModel::DirtyRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Text));
        painter->drawEllipse(QPointF(right - 3, midY), 3, 3);
        right -= 12;
    }
    if (plain && index.data(ProjectTreeModel::OnBoardRole).toBool()) {
        if (m_icons) m_icons(QStringLiteral("boardOn")).paint(painter, QRect(right - 14, midY - 7, 14, 14));
        right -= 16;
    }
    const QString badge = index.data(ProjectTreeModel::BadgeRole).toString();
    // The pill is as wide as the text in the smaller font plus 5 pixels on each side. The normal
    // font is set again afterwards because the label is drawn with it.
    if (plain && !badge.isEmpty()) {
        QFont small = font;
        small.setPointSizeF(font.pointSizeF() * 0.82);
        const QFontMetrics smallMetrics(small);
        const int width = smallMetrics.horizontalAdvance(badge) + 10;
        const QRect pill(right - width, midY - 8, width, 16);
        QColor back = palette.color(QPalette::Text);
        back.setAlphaF(0.09f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(back);
        painter->drawRoundedRect(pill, 8, 8);
        painter->setFont(small);
        painter->setPen(muted(palette));
        painter->drawText(pill, Qt::AlignCenter, badge);
        painter->setFont(font);
        right -= width + 6;
    }

    const QString method = index.data(ProjectTreeModel::MethodRole).toString();
    if (!method.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        bold.setPointSizeF(font.pointSizeF() * 0.82);
        painter->setFont(bold);
        painter->setPen(icons::methodColor(method.toStdString()));
        const int width = QFontMetrics(bold).horizontalAdvance(method);
        painter->drawText(QRect(x, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, method);
        x += width + 6;
        painter->setFont(font);
    }
    QString label = index.data(Qt::DisplayRole).toString();
    const QString detail = index.data(ProjectTreeModel::DetailRole).toString();
    // The marks above may have left the painter without a pen, and text drawn that way would not
    // appear.
    painter->setPen(text);
    // Clamped to 0 for narrow or deeply nested rows, where x can pass right. The label is served
    // first: with 200 pixels and a label of 120, the detail starts 126 in and gets the remaining
    // 74.
    const int labelSpace = std::max(0, right - x);
    const QString shown = metrics.elidedText(label, Qt::ElideRight, labelSpace);
    painter->drawText(QRect(x, rect.top(), labelSpace, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!detail.isEmpty()) {
        const int used = metrics.horizontalAdvance(shown) + 6;
        painter->setPen(muted(palette));
        painter->drawText(QRect(x + used, rect.top(), std::max(0, labelSpace - used), rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(detail, Qt::ElideRight, std::max(0, labelSpace - used)));
    }
    painter->restore();
}

}  // namespace quillmar::ui
