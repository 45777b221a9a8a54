/*
 * Shows the pinned nodes as a list of row widgets and turns mouse events on them into workspace
 * calls. rebuild() throws the rows away and makes them anew from model::boardRows; it runs after a
 * project, entry or selection signal, a fold toggle or a language change, so rows are not updated
 * in place. Each row carries its node and project ids as dynamic properties, and eventFilter reads
 * them to tell a click from a drag and to check a drop. m_dragId links the press on a row to the
 * move or release that follows.
 */
#include "ui/shell/BoardPanel.h"

#include "ui/common/UiText.h"
#include "model/BoardRows.h"
#include "model/HostBridge.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

constexpr const char* kFoldedKey = "quillmar.boardCollapsed";
constexpr const char* kMime = "application/x-quillmar-board-id";

// Disabling the label makes Qt draw it in the palette's disabled text colour, so it needs no
// colour of its own.
QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setEnabled(false);
    return label;
}

}  // namespace

BoardPanel::BoardPanel(model::Workspace& workspace, model::SettingsStore& settings, IconProvider icons, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_settings(settings), m_icons(std::move(icons)) {
    const auto stored = settings.value(kFoldedKey);
    // Folded means exactly the string "1"; a missing value, another type or another text leaves
    // the panel open. The click handler below writes "1" or "0" as strings to match this check.
    m_folded = stored && stored->is_string() && stored->get<std::string>() == "1";
    m_header = new QToolButton(this);
    m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_header->setAutoRaise(true);
    m_header->setFocusPolicy(Qt::NoFocus);
    QFont bold = m_header->font();
    bold.setWeight(QFont::DemiBold);
    m_header->setFont(bold);
    QObject::connect(m_header, &QToolButton::clicked, this, [this] {
        m_folded = !m_folded;
        m_settings.setValue(kFoldedKey, m_folded ? "1" : "0");
        rebuild();
    });
    m_body = new QWidget(this);
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 0, 0, 4);
    m_rows->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 4);
    layout->setSpacing(0);
    layout->addWidget(m_header, 0, Qt::AlignLeft);
    layout->addWidget(m_body);
    const auto refresh = [this] { rebuild(); };
    QObject::connect(&m_workspace, &model::Workspace::projectChanged, this, refresh);
    QObject::connect(&m_workspace, &model::Workspace::entriesChanged, this, refresh);
    QObject::connect(&m_workspace, &model::Workspace::selectionChanged, this, refresh);
    rebuild();
}

void BoardPanel::retranslate() { rebuild(); }

// position is the row's index in the whole list, counted from 0, and decides the key hint. The
// caller has to add the returned widget to m_rows.
QWidget* BoardPanel::rowWidget(const model::BoardRow& row, std::size_t position) {
    auto* widget = new QWidget(m_body);
    widget->setObjectName(QStringLiteral("boardRow"));
    widget->setProperty("nodeId", qs(row.id));
    widget->setProperty("projectId", qs(row.projectId));
    widget->setAcceptDrops(true);
    widget->setCursor(Qt::PointingHandCursor);
    // Selecting, dragging and dropping all happen in eventFilter, so a row without the filter
    // would show but not react.
    widget->installEventFilter(this);
    if (m_workspace.selectedId() == row.id) widget->setBackgroundRole(QPalette::Highlight);
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(6, 3, 2, 3);
    line->setSpacing(6);
    auto* icon = new QLabel(widget);
    if (m_icons) icon->setPixmap(m_icons(qs(row.icon)).pixmap(16, 16));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString title = row.method ? qs(*row.method) + QLatin1Char(' ') + qs(row.label) : qs(row.label);
    texts->addWidget(new QLabel(title, widget));
    QString context = qs(row.context);
    if (row.projectName) context += QStringLiteral(" · ") + qs(*row.projectName);
    auto* contextLabel = mutedLabel(context, widget);
    QFont small = contextLabel->font();
    // Scaled from the inherited size: a 10 pt font gives 8.8 pt.
    small.setPointSizeF(small.pointSizeF() * 0.88);
    contextLabel->setFont(small);
    texts->addWidget(contextLabel);
    line->addLayout(texts, 1);
    if (const auto hint = model::boardKeyHint(position, model::currentPlatform() == model::Platform::Mac)) {
        line->addWidget(mutedLabel(qs(*hint), widget));
    }
    auto* remove = new QToolButton(widget);
    remove->setText(QStringLiteral("×"));
    remove->setAutoRaise(true);
    remove->setToolTip(ui::tr("board.remove"));
    // Copied because row refers to the list local to rebuild(), which is gone by the time the
    // button is clicked.
    const std::string id = row.id;
    QObject::connect(remove, &QToolButton::clicked, this, [this, id] { m_workspace.toggleBoard(id, false); });
    line->addWidget(remove);
    return widget;
}

void BoardPanel::rebuild() {
    // takeAt hands over the layout item, but a layout does not own the widgets in it, so both have
    // to be deleted.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto rows = model::boardRows(m_workspace);
    // Three rows in a folded panel read "▸ Board  3"; with no rows the count is left out.
    m_header->setText((m_folded ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + QStringLiteral("Board") +
                      (rows.empty() ? QString() : QStringLiteral("  ") + QString::number(rows.size())));
    m_body->setVisible(!m_folded);
    // A folded panel holds no rows at all. Unfolding runs rebuild() again, which creates them.
    if (m_folded) return;
    if (rows.empty()) {
        const QString key = qs(model::joinKeys("Mod+B", model::currentPlatform(), model::MessageCatalogue::instance().language()));
        auto* empty = mutedLabel(ui::tr("board.empty1") + QLatin1Char(' ') + ui::tr("board.empty2", {{"key", utf8(key)}}), m_body);
        empty->setWordWrap(true);
        empty->setContentsMargins(6, 2, 6, 6);
        m_rows->addWidget(empty);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) m_rows->addWidget(rowWidget(rows[i], i));
}

bool BoardPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<QWidget*>(watched);
    if (!row || row->objectName() != QLatin1String("boardRow")) return QWidget::eventFilter(watched, event);
    const std::string id = utf8(row->property("nodeId").toString());
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) m_dragId = id;
            return false;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A move counts as a drag when the left button is held and the press began on this
            // same row.
            if (!(mouse->buttons() & Qt::LeftButton) || m_dragId != id) return false;
            auto* drag = new QDrag(row);
            auto* mime = new QMimeData;
            mime->setData(QString::fromLatin1(kMime), QByteArray::fromStdString(id));
            // The project id travels as a property of the mime object, next to the node id in the
            // data; DragEnter compares it with the target row's own.
            mime->setProperty("projectId", row->property("projectId"));
            drag->setMimeData(mime);
            // Cleared before exec, which runs its own event loop until the drop, so that a release
            // is no longer taken as a click.
            m_dragId.clear();
            drag->exec(Qt::MoveAction);
            return true;
        }
        case QEvent::MouseButtonRelease:
            // The id is still set when the press was on this row and no drag began, which makes
            // the release a click.
            if (m_dragId == id) m_workspace.select(id);
            m_dragId.clear();
            return false;
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            const bool sameProject = drag->mimeData()->property("projectId") == row->property("projectId");
            if (drag->mimeData()->hasFormat(QString::fromLatin1(kMime)) && sameProject) drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::string moved = drop->mimeData()->data(QString::fromLatin1(kMime)).toStdString();
            // A row dropped on itself stays where it is, and so does a drop without a node id.
            if (!moved.empty() && moved != id) m_workspace.moveOnBoard(moved, id);
            drop->acceptProposedAction();
            return true;
        }
        default: return false;
    }
}

}  // namespace quillmar::ui
