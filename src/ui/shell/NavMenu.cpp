/*
 * Shows a node and its navigation children as a floating column of rows over the window, and opens
 * a further column to the right for a row that has children. Each column copies what it shows from
 * the workspace into item data when built; the delegate paints from that data and the menu reads
 * it back to decide what a row does. Mouse and keyboard both end in openChildColumn, or in
 * activate, which closes the menu and then selects the node in the workspace. m_columns is the
 * shared state: the open path from left to right, where an empty list means the menu is closed.
 * While it is open, an event filter on the application feeds in keys, outside presses and pointer
 * moves; closeAll takes it off again.
 */
#include "ui/shell/NavMenu.h"

#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "model/NodeDisplay.h"
#include "model/NodeStatus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

// An unset role reads back as an invalid QVariant, and toBool() turns that into false. So node
// rows need not set SeparatorRole, and separators need not set the others.
enum Role { NodeIdRole = Qt::UserRole + 1, KindRole, HasChildrenRole, HeaderRole, SeparatorRole, StatusRole, MethodRole };

// Both heights are used by the delegate's sizeHint and by NavColumn::contentHeight, so a column is
// as tall as the rows painted in it.
constexpr int rowHeight = 26;
constexpr int separatorHeight = 9;
constexpr int windowMargin = 4;
constexpr int overlap = 2;
// Equals the 1 px border plus the 4 px top margin of a column, so the header of a child column
// lines up with the row that opened it.
constexpr int raise = 5;

class NavRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(SeparatorRole).toBool()) return {0, separatorHeight};
        const QFontMetrics metrics(option.font);
        const int text = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) +
                         metrics.horizontalAdvance(index.data(MethodRole).toString()) + 8;
        // Matches the layout in paint(): text starts 34 px in (10 + 16 + 8) and stops about 30 px
        // before the right edge. A 100 px label without a method gives 100 + 8 + 64 = 172 px,
        // which leaves 107 px for the text, so it isn't elided.
        return {text + 8 + 16 + 8 + 12 + 8 + 12, rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const QRect rect = option.rect;
        const auto& colors = Theme::current();
        // Separators carry no icon, label or node. The early return has to restore the painter
        // itself, as the view uses the same painter for the next rows.
        if (index.data(SeparatorRole).toBool()) {
            painter->setPen(colors.divider);
            const int y = rect.center().y();
            painter->drawLine(rect.left() + 8, y, rect.right() - 8, y);
            painter->restore();
            return;
        }
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool current = option.state & QStyle::State_Selected;
        if (current || hovered) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            // The current row wins over the hovered one when a row is both.
            painter->setBrush(current ? colors.selectionBackground : colors.hoverBackground);
            painter->drawRoundedRect(rect.adjusted(4, 1, -4, -1), 4, 4);
        }
        int x = rect.left() + 10;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(painter, QRect(x, rect.top() + (rect.height() - 16) / 2, 16, 16));
        x += 16 + 8;

        QFont font = option.font;
        if (index.data(HeaderRole).toBool()) font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        const int right = rect.right() - 10 - 12 - 8;  // chevron and status dot
        const QString method = index.data(MethodRole).toString();
        if (!method.isEmpty()) {
            painter->setPen(icons::methodColor(utf8(method)));
            painter->drawText(QRect(x, rect.top(), right - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, method);
            // The label starts after the method and a 6 px gap, so a long method shortens the room
            // that the elided label gets.
            x += metrics.horizontalAdvance(method) + 6;
        }
        painter->setPen(colors.text);
        const QString label = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, right - x);
        painter->drawText(QRect(x, rect.top(), right - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, label);

        // Tests for validity and not for a value: rowFor leaves the role unset when there is no
        // status, while a status whose number is 0 must still get its dot.
        if (const QVariant status = index.data(StatusRole); status.isValid()) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(icons::statusColor(static_cast<model::NodeStatus>(status.toInt()), option.palette));
            painter->drawEllipse(QPointF(right + 6, rect.center().y() + 0.5), 3.5, 3.5);
        }
        // The header has the same children as the column below it, so a chevron would promise a
        // column that openChildColumn refuses to open.
        if (index.data(HasChildrenRole).toBool() && !index.data(HeaderRole).toBool()) {
            const QPixmap chevron = icons::render("chevronRight", 12, colors.mutedText, painter->device()->devicePixelRatioF());
            painter->drawPixmap(QRect(rect.right() - 10 - 12, rect.top() + (rect.height() - 12) / 2, 12, 12), chevron);
        }
        painter->restore();
    }
};

// Builds the row of a node as a snapshot; later changes of the node don't reach it. The item has
// no parent here, and the list it is added to takes ownership.
QListWidgetItem* rowFor(model::Workspace& workspace, const model::Node& node, bool header) {
    const model::NodeDisplay shown = model::displayOf(node);
    auto* item = new QListWidgetItem(icons::icon(shown.icon), qs(shown.label));
    item->setData(NodeIdRole, qs(node.id()));
    item->setData(KindRole, static_cast<int>(node.kind));
    item->setData(HasChildrenRole, !model::navigationChildren(node).empty());
    item->setData(HeaderRole, header);
    if (shown.method) item->setData(MethodRole, qs(*shown.method));
    if (const auto status = model::requestStatus(workspace.response(node.id()))) {
        item->setData(StatusRole, static_cast<int>(*status));
    }
    return item;
}

QListWidgetItem* separatorRow() {
    auto* item = new QListWidgetItem;
    item->setData(SeparatorRole, true);
    // Without flags the row can't be selected or enabled, so it never gets the highlight of a
    // current row.
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(QSize(0, separatorHeight));
    return item;
}

}  // namespace

// Fills the column once: the listed node as header, a separator, then its children. An unknown id
// leaves the list empty.
NavColumn::NavColumn(model::Workspace& workspace, const std::string& listedId, QWidget* window)
    : QFrame(window), m_listedId(listedId), m_list(new QListWidget(this)) {
    setObjectName(QStringLiteral("navColumn"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 4, 1, 4);
    layout->addWidget(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    // itemEntered, which drives opening on hover, is only emitted without a pressed button when
    // tracking is on.
    m_list->setMouseTracking(true);
    m_list->setItemDelegate(new NavRowDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The keyboard focus stays where it was before the menu opened; keys reach the menu through
    // the application event filter instead.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(false);

    const auto listed = workspace.node(listedId);
    if (!listed) return;
    m_list->addItem(rowFor(workspace, *listed, true));
    m_list->addItem(separatorRow());
    std::optional<model::NodeKind> previousKind;
    for (const std::string& childId : model::navigationChildren(*listed)) {
        const auto child = workspace.node(childId);
        if (!child) continue;
        // Compares with the previous child only, so the separators follow the order given: kinds
        // A, A, B, A get one before B and one before the last A. A child that was skipped leaves
        // previousKind alone and so adds no separator.
        if (previousKind && *previousKind != child->kind) m_list->addItem(separatorRow());
        previousKind = child->kind;
        m_list->addItem(rowFor(workspace, *child, false));
    }
}

// Gives nothing for a null item or a separator, so callers can pass the result of itemAt or
// currentItem unchecked. The header gives the listed node's id.
std::optional<std::string> NavColumn::nodeOf(const QListWidgetItem* item) const {
    if (!item || item->data(SeparatorRole).toBool()) return std::nullopt;
    return utf8(item->data(NodeIdRole).toString());
}

bool NavColumn::hasChildren(const QListWidgetItem* item) const {
    return item && item->data(HasChildrenRole).toBool();
}

bool NavColumn::isHeader(const QListWidgetItem* item) const { return item && item->data(HeaderRole).toBool(); }

// Finds a child row only: the id of the listed node itself yields null, since the header is passed
// over.
QListWidgetItem* NavColumn::itemOf(const std::string& nodeId) const {
    for (int row = 0; row < m_list->count(); ++row) {
        if (nodeOf(m_list->item(row)) == nodeId && !isHeader(m_list->item(row))) return m_list->item(row);
    }
    return nullptr;
}

// Moves by delta with wrap-around and steps over separators. The loop ends after one full round,
// so a list without a usable row keeps its current row. Adding count keeps the remainder from
// going negative for steps of -1.
void NavColumn::moveCurrent(int delta) {
    const int count = m_list->count();
    if (count == 0) return;
    int row = m_list->currentRow();
    // With no current row, start just outside the list: going down, -1 + 1 gives row 0; going up,
    // count - 1 gives the last row.
    if (row < 0) row = delta > 0 ? -1 : count;
    for (int step = 0; step < count; ++step) {
        row = (row + delta + count) % count;
        if (!m_list->item(row)->data(SeparatorRole).toBool()) {
            m_list->setCurrentRow(row);
            return;
        }
    }
}

// Adds the layout's top and bottom margins (4 + 4) and the border (1 + 1) to the rows. A header, a
// separator and three children of one kind need 26 + 9 + 78 + 10 = 123 px.
int NavColumn::contentHeight() const {
    int height = 0;
    for (int row = 0; row < m_list->count(); ++row) {
        height += m_list->item(row)->data(SeparatorRole).toBool() ? separatorHeight : rowHeight;
    }
    return height + 8 + 2;
}

NavMenu::NavMenu(model::Workspace& workspace, QWidget* window)
    : QObject(window), m_workspace(workspace), m_window(window), m_hoverTimer(new QTimer(this)),
      m_leaveTimer(new QTimer(this)) {
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(hoverDelayMs);
    // The columns may have changed during the delay. Only if the remembered column still stands at
    // the remembered index is the row looked up, by number; a row that is gone gives null, which
    // pointAt ignores.
    QObject::connect(m_hoverTimer, &QTimer::timeout, this, [this] {
        if (!m_hoverTarget || m_hoverColumn >= m_columns.size()) return;
        NavColumn* column = m_columns[m_hoverColumn];
        if (column != m_hoverTarget) return;
        pointAt(m_hoverColumn, column->list().item(m_hoverRow));
    });
    m_leaveTimer->setSingleShot(true);
    m_leaveTimer->setInterval(railCloseDelayMs);
    QObject::connect(m_leaveTimer, &QTimer::timeout, this, [this] {
        // A context menu opened from the menu keeps it open.
        if (!pointerInside() && !QApplication::activePopupWidget()) closeAll();
    });
    // Selecting elsewhere (keyboard, tree) makes the menu stale.
    QObject::connect(&m_workspace, &model::Workspace::projectChanged, this, [this] { closeAll(); });
    QObject::connect(&m_workspace, &model::Workspace::entriesChanged, this, [this] { closeAll(); });
}

NavMenu::~NavMenu() { closeAll(); }

// An open menu is closed first, even if the new one then can't open for lack of an anchor or node.
// The anchor must lie inside the window, as its position is mapped to window coordinates.
void NavMenu::open(const std::string& listedId, QWidget* anchor, Placement placement, bool closeOnLeave) {
    closeAll();
    if (!m_window || !anchor || !m_workspace.node(listedId)) return;
    m_anchor = anchor;
    m_closeOnLeave = closeOnLeave;
    const QRect rect(anchor->mapTo(m_window, QPoint(0, 0)), anchor->size());
    const QPoint topLeft = placement == Placement::Below ? QPoint(rect.left(), rect.bottom() + 3)
                                                         : QPoint(rect.right() + 3, rect.top());
    addColumn(listedId, topLeft);
    // Needed because the lists take no focus and presses elsewhere in the application must close
    // the menu. It comes after addColumn, since closeAll returns early without columns and would
    // then not remove it.
    qApp->installEventFilter(this);
}

// Columns are hidden at once but deleted later, because this also runs inside signals of their own
// lists. closed() comes last, when the state is already empty, so a handler may open the menu
// again.
void NavMenu::closeAll() {
    if (m_columns.empty()) return;
    m_hoverTimer->stop();
    m_leaveTimer->stop();
    closeColumnsAfter(0);
    m_columns.front()->deleteLater();
    m_columns.front()->hide();
    m_columns.clear();
    qApp->removeEventFilter(this);
    m_anchor = nullptr;
    Q_EMIT closed();
}

NavColumn* NavMenu::addColumn(const std::string& listedId, QPoint topLeft) {
    auto* column = new NavColumn(m_workspace, listedId, m_window);
    const auto& colors = Theme::current();
    // A floating surface: the main background, lifted by a border a step stronger than dividers.
    const QColor border = Theme::isDark() ? colors.divider.lighter(150) : colors.divider.darker(115);
    column->setStyleSheet(QStringLiteral("QFrame#navColumn { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                         "QListWidget { background: transparent; }")
                              .arg(colors.mainBackground.name(), border.name()));
    QListWidget& list = column->list();
    int width = 200;
    for (int row = 0; row < list.count(); ++row) {
        width = std::max(width, list.itemDelegate()->sizeHint(QStyleOptionViewItem(), list.model()->index(row, 0)).width());
    }
    // Widths stay between 204 and 380 px; longer labels are elided by the delegate.
    width = std::min(width + 4, 380);
    const int available = m_window->height() - 2 * windowMargin;
    const int height = std::min(column->contentHeight(), available);
    // Keep the column 4 px inside the window.
    const int x = std::clamp(topLeft.x(), windowMargin, std::max(windowMargin, m_window->width() - windowMargin - width));
    // std::clamp needs a lower bound no greater than the upper one; std::max ensures that even in
    // a window narrower than the column. In a 600 px high window, a 300 px column can start at 296
    // at the lowest.
    const int y = std::clamp(topLeft.y(), windowMargin, std::max(windowMargin, m_window->height() - windowMargin - height));
    column->setGeometry(x, y, width, height);
    column->show();
    column->raise();

    const std::size_t index = m_columns.size();
    m_columns.push_back(column);
    list.viewport()->installEventFilter(this);
    column->installEventFilter(this);
    QObject::connect(&list, &QListWidget::itemEntered, this, [this, column](QListWidgetItem* item) {
        // A closed column lives on until its deferred deletion and may still emit signals; it is
        // then no longer in m_columns and is ignored.
        const auto at = columnIndexOf(column);
        if (!at || column->list().item(column->list().row(item))->data(SeparatorRole).toBool()) return;
        // Hovering and the arrow keys share the current row, so the keyboard goes on from where
        // the pointer was.
        column->list().setCurrentItem(item);
        m_hoverColumn = *at;
        m_hoverTarget = column;
        m_hoverRow = column->list().row(item);
        // Each row entered restarts the delay, so crossing other rows on the way to a child column
        // doesn't replace that column unless the pointer rests.
        m_hoverTimer->start();
    });
    QObject::connect(&list, &QListWidget::itemClicked, this, [this, column](QListWidgetItem* item) {
        if (const auto at = columnIndexOf(column)) activate(*at, item);
    });
    QObject::connect(&list, &QListWidget::customContextMenuRequested, this, [this, column](const QPoint& pos) {
        if (const auto nodeId = column->nodeOf(column->list().itemAt(pos))) {
            Q_EMIT contextMenuRequested(*nodeId, column->list().viewport()->mapToGlobal(pos));
        }
    });
    (void)index;
    return column;
}

// The index must be valid; callers check it. Separators, leaves and the header open nothing.
void NavMenu::openChildColumn(std::size_t columnIndex, QListWidgetItem* item) {
    NavColumn* column = m_columns[columnIndex];
    const auto nodeId = column->nodeOf(item);
    if (!nodeId || !column->hasChildren(item) || column->isHeader(item)) return;
    // Already open for this node: rebuilding would lose its current row and any deeper columns.
    if (columnIndex + 1 < m_columns.size() && m_columns[columnIndex + 1]->listedId() == *nodeId) return;
    closeColumnsAfter(columnIndex);
    const QRect row = column->list().visualItemRect(item);
    const QPoint rowTop = column->list().viewport()->mapTo(m_window, row.topLeft());
    // right() is the last pixel inside the column, hence the + 1. A column at x 4 with width 204
    // has right() 207, so the next one starts at 206 and covers 2 px of it.
    const QPoint topLeft(column->geometry().right() + 1 - overlap, rowTop.y() - raise);
    NavColumn* next = addColumn(*nodeId, topLeft);
    next->moveCurrent(1);
    next->moveCurrent(1);  // past the header onto the first child
}

// Keeps the columns up to and including columnIndex: with four open and index 1, the fourth and
// then the third go. Each leaves m_columns before it is hidden, so columnIndexOf no longer finds
// it.
void NavMenu::closeColumnsAfter(std::size_t columnIndex) {
    while (m_columns.size() > columnIndex + 1) {
        NavColumn* last = m_columns.back();
        m_columns.pop_back();
        last->hide();
        last->deleteLater();
    }
}

// The hover action: a row with children opens them, while a leaf or the header closes the deeper
// columns, which belong to another row.
void NavMenu::pointAt(std::size_t columnIndex, QListWidgetItem* item) {
    if (columnIndex >= m_columns.size() || !item) return;
    NavColumn* column = m_columns[columnIndex];
    if (column->hasChildren(item) && !column->isHeader(item)) {
        openChildColumn(columnIndex, item);
    } else {
        closeColumnsAfter(columnIndex);
    }
}

void NavMenu::activate(std::size_t columnIndex, QListWidgetItem* item) {
    NavColumn* column = m_columns[columnIndex];
    const auto nodeId = column->nodeOf(item);
    if (!nodeId) return;
    // The header has children too but selects its node, so a node with children can be chosen from
    // the column that lists it.
    if (column->hasChildren(item) && !column->isHeader(item)) {
        openChildColumn(columnIndex, item);
        return;
    }
    const std::string id = *nodeId;
    closeAll();
    m_workspace.select(id);
}

// Keys act on the last column only. True means the key is used up and doesn't reach the focused
// widget, even where it has no effect, as with Left in the first column.
bool NavMenu::handleKey(int key) {
    if (m_columns.empty()) return false;
    const std::size_t last = m_columns.size() - 1;
    NavColumn* column = m_columns[last];
    QListWidgetItem* current = column->list().currentItem();
    switch (key) {
        case Qt::Key_Escape: closeAll(); return true;
        case Qt::Key_Up: column->moveCurrent(-1); return true;
        case Qt::Key_Down: column->moveCurrent(1); return true;
        case Qt::Key_Left:
            // The parent column becomes the last one and still has its current row, so Up and Down
            // carry on there.
            if (last > 0) closeColumnsAfter(last - 1);
            return true;
        case Qt::Key_Right:
            if (current) openChildColumn(last, current);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current) activate(last, current);
            return true;
        default: return false;
    }
}

// The anchor counts as inside, so resting on the button keeps the menu open.
bool NavMenu::pointerInside() const {
    const QPoint cursor = QCursor::pos();
    for (const NavColumn* column : m_columns) {
        if (column->rect().contains(column->mapFromGlobal(cursor))) return true;
    }
    return m_anchor && m_anchor->rect().contains(m_anchor->mapFromGlobal(cursor));
}

// Accepts the viewport besides the column, because mouse events of a list arrive at its viewport.
std::optional<std::size_t> NavMenu::columnIndexOf(const QObject* object) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (object == m_columns[i] || object == m_columns[i]->list().viewport()) return i;
    }
    return std::nullopt;
}

bool NavMenu::eventFilter(QObject* watched, QEvent* event) {
    if (m_columns.empty()) return false;
    switch (event->type()) {
        case QEvent::KeyPress: return handleKey(static_cast<QKeyEvent*>(event)->key());
        case QEvent::MouseButtonPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // The application filter also sees presses on objects that aren't widgets, such as the
            // native window; these are left to arrive again at the widget. With a popup open, the
            // press belongs to that popup.
            if (!widget || QApplication::activePopupWidget()) return false;
            for (const NavColumn* column : m_columns) {
                if (column == widget || column->isAncestorOf(widget)) return false;
            }
            // A press on the anchor closes the menu and goes no further (it would open it again).
            const bool onAnchor = m_anchor && (m_anchor == widget || m_anchor->isAncestorOf(widget));
            // Clears m_anchor, so onAnchor has to be worked out before. A press elsewhere still
            // goes through to the widget under it.
            closeAll();
            return onAnchor;
        }
        case QEvent::Leave:
            // Going from one column to the next also sends a Leave; the Enter that follows stops
            // the timer before it closes the menu.
            if (m_closeOnLeave && (watched == m_anchor || columnIndexOf(watched))) m_leaveTimer->start();
            return false;
        case QEvent::Enter:
            if (watched == m_anchor || columnIndexOf(watched)) m_leaveTimer->stop();
            return false;
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
            // The columns were placed for the old window size and aren't laid out again.
            if (watched == m_window) closeAll();
            return false;
        default: return false;
    }
}

}  // namespace quillmar::ui
