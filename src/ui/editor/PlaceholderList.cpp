/*
 * Shows rows of an expression and a muted detail, and tracks which one is current. setRows stores
 * the expression as the item's display text and the detail under a role of its own; RowDelegate
 * reads both back when painting. Clicks and currentExpression return the stored text, so
 * shortening on screen never changes what is inserted. The list takes no keyboard focus, so its
 * owner has to call moveCurrent for the arrow keys.
 */
#include "ui/editor/PlaceholderList.h"

#include "ui/common/Theme.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace quillmar::ui {
namespace {

constexpr int detailRole = Qt::UserRole + 1;
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height depends on the font alone, not on the row, which is what setUniformItemSizes
    // relies on. heightForRows repeats this formula, so the two must change together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), option.fontMetrics.height() + 2 * verticalPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Theme::Colors& colors = Theme::current();
        painter->save();
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(option.rect, colors.selectionBackground);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(option.rect, colors.hoverBackground);
        }
        const QRect area = option.rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
        const QString expression = index.data(Qt::DisplayRole).toString();
        const QString detail = index.data(detailRole).toString();
        const QFontMetrics& metrics = option.fontMetrics;
        // The expression keeps up to two thirds of the row; the detail takes what is left.
        const int expressionWidth = std::min(metrics.horizontalAdvance(expression), area.width() * 2 / 3);
        painter->setPen(colors.text);
        painter->drawText(QRect(area.left(), area.top(), expressionWidth, area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(expression, Qt::ElideRight, expressionWidth));
        // In a row 316 wide the area is 300, so the expression gets at most 200 and the detail 300
        // - 200 - 16 = 84. An expression only 60 wide leaves 224 for the detail.
        const int gap = 2 * horizontalPadding;
        const int detailWidth = area.width() - expressionWidth - gap;
        if (detailWidth > 0 && !detail.isEmpty()) {
            painter->setPen(colors.mutedText);
            // QRect::right() is left + width - 1, so the + 1 makes the detail end exactly at the
            // area's right edge.
            painter->drawText(QRect(area.right() - detailWidth + 1, area.top(), detailWidth, area.height()),
                              Qt::AlignRight | Qt::AlignVCenter,
                              metrics.elidedText(detail, Qt::ElideRight, detailWidth));
        }
        painter->restore();
    }
};

// A value on one line: line breaks and tabs become spaces.
QString oneLine(QString text) {
    // Characters are swapped one for one, so "\r\n" becomes two spaces.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    }
    return text;
}

}  // namespace

PlaceholderList::PlaceholderList(QWidget* parent) : QListWidget(parent) {
    // The view does not take ownership of a delegate; the parent passed here deletes it.
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::NoFocus);  // keys arrive through the field or editor that owns the list
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Q_EMIT chosen(item->data(Qt::DisplayRole).toString()); });
}

void PlaceholderList::setRows(const std::vector<PlaceholderRow>& rows) {
    clear();
    for (const PlaceholderRow& row : rows) {
        auto* item = new QListWidgetItem(row.expression, this);
        // The painted detail is flattened to one line, while the tooltip keeps the original line
        // breaks.
        item->setData(detailRole, oneLine(row.detail));
        item->setToolTip(row.detail.isEmpty() ? row.expression : row.expression + u'\n' + row.detail);
    }
    // With no rows there is no current item, and currentExpression returns nullopt.
    if (count() > 0) setCurrentRow(0);
}

void PlaceholderList::moveCurrent(int delta) {
    if (count() == 0) return;
    const int row = currentRow() < 0 ? 0 : currentRow();
    // In C++ the remainder of a negative number is negative, hence the added count. With 5 rows,
    // moving -1 from row 0 gives -1, then 4, the last row; moving 1 from row 4 gives 0.
    setCurrentRow(((row + delta) % count() + count()) % count());
    scrollToItem(currentItem());
}

std::optional<QString> PlaceholderList::currentExpression() const {
    if (const QListWidgetItem* item = currentItem()) return item->data(Qt::DisplayRole).toString();
    return std::nullopt;
}

int PlaceholderList::heightForRows(int maxRows) const {
    const int rowHeight = fontMetrics().height() + 2 * verticalPadding;
    // An empty list still gets the height of one row; 3 rows with maxRows 8 get three, and 20 rows
    // get eight.
    return rowHeight * std::max(1, std::min(count(), maxRows)) + 2 * frameWidth();
}

}  // namespace quillmar::ui
