/*
 * Turns the workspace's entries, expansion and filter text into a flat list of rows and answers a
 * view's role queries about them. rebuild() stores the rows as a snapshot in m_rows, while data()
 * looks the node up in the workspace on each call. Changes to the tree reset the whole model; a
 * new response or status only announces the rows to repaint. For status and badge, decorators are
 * asked first, then the status source, the response or the node itself. Edits go back through
 * Workspace::rename().
 */
#include "ui/shell/ProjectTreeModel.h"

#include "ui/common/UiText.h"
#include "model/NodeDisplay.h"
#include "model/NodeStatus.h"

namespace quillmar::ui {

ProjectTreeModel::ProjectTreeModel(model::Workspace& workspace, QObject* parent)
    : QAbstractListModel(parent), m_workspace(workspace) {
    const auto refresh = [this] { rebuild(); };
    QObject::connect(&m_workspace, &model::Workspace::entriesChanged, this, refresh);
    QObject::connect(&m_workspace, &model::Workspace::projectChanged, this, refresh);
    QObject::connect(&m_workspace, &model::Workspace::expandedChanged, this, refresh);
    QObject::connect(&m_workspace, &model::Workspace::dirtyChanged, this, refresh);
    // Repaints the status of one row instead of rebuilding, so a view keeps its selection while
    // requests run. A node without a visible row gives -1 and is skipped; its status is read once
    // its row appears.
    QObject::connect(&m_workspace, &model::Workspace::responseChanged, this, [this](const std::string& id) {
        const int row = rowOf(id);
        if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {StatusRole});
    });
    rebuild();
}

// A reset invalidates existing indexes and clears a view's selection, so code that needs a node
// afterwards must keep its id and ask rowOf() again. m_rows may only be replaced between the begin
// and end calls.
void ProjectTreeModel::rebuild() {
    beginResetModel();
    m_rows = model::treeRows(m_workspace.entries(), m_workspace.expanded(), utf8(m_filter));
    endResetModel();
}

// The order of registration is the priority, as data() takes the first value offered. Rows already
// painted stay as they are until refreshDecorations().
void ProjectTreeModel::addDecorator(Decorator decorator) { m_decorators.push_back(std::move(decorator)); }

void ProjectTreeModel::refreshDecorations() {
    // An empty list has no first or last index to announce.
    if (!m_rows.empty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {StatusRole, BadgeRole});
}

void ProjectTreeModel::setFilter(const QString& filter) {
    // Setting the same text again would cost a reset, and with it the view's selection.
    if (filter == m_filter) return;
    m_filter = filter;
    rebuild();
}

int ProjectTreeModel::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const {
    // A flat list has rows only under the invalid root index; a row itself has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_rows[static_cast<std::size_t>(index.row())].kind != model::NodeKind::Operation) flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    const model::TreeRow& row = m_rows[static_cast<std::size_t>(index.row())];
    // The snapshot can be older than the workspace, so a node that is already gone yields empty
    // values.
    const std::optional<model::Node> node = m_workspace.node(row.id);
    if (!node) return {};
    switch (role) {
        case IdRole: return qs(row.id);
        case KindRole: return static_cast<int>(row.kind);
        case DepthRole: return row.depth;
        case ExpandableRole: return row.expandable;
        case OpenRole: return row.open;
        default: break;
    }
    if (role == StatusRole || role == BadgeRole) {
        // The first decorator with a value for the asked role wins. One that gives only a badge
        // does not stop a later one from giving the status. Without any value, the badge falls
        // back to displayOf() and the status to the code further down.
        for (const Decorator& decorator : m_decorators) {
            const Decoration decoration = decorator(*node);
            if (role == StatusRole && decoration.status) return static_cast<int>(*decoration.status) + 1;
            if (role == BadgeRole && decoration.badge) return qs(*decoration.badge);
        }
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == IconRole || role == MethodRole ||
        role == DetailRole || role == BadgeRole || role == DisabledRole || role == Qt::ToolTipRole) {
        const model::NodeDisplay display = model::displayOf(*node);
        switch (role) {
            case Qt::DisplayRole: {
                // A resource shows its name and its path when they differ.
                if (row.kind == model::NodeKind::RestResource && node->restResource->name != display.label &&
                    !node->restResource->name.empty()) {
                    return qs(node->restResource->name) + QStringLiteral("  ") + qs(display.label);
                }
                return qs(display.label);
            }
            // Editing starts from the bare name, not from the display text, which can also hold a
            // resource's path.
            case Qt::EditRole: return qs(node->name());
            case IconRole: return qs(display.icon);
            case MethodRole: return display.method ? qs(*display.method) : QVariant();
            case DetailRole: return display.detail ? qs(*display.detail) : QVariant();
            case BadgeRole: return display.badge ? qs(*display.badge) : QVariant();
            case DisabledRole: return display.disabled;
            case Qt::ToolTipRole: return qs(display.label);
            default: break;
        }
    }
    if (role == StatusRole) {
        // Rows other than requests depend on the status source; without one they report 0, no
        // status. Requests derive theirs from the workspace's response.
        if (row.kind != model::NodeKind::Request && row.kind != model::NodeKind::RestRequest) {
            const auto status = m_statusSource ? m_statusSource(row) : std::nullopt;
            return status ? static_cast<int>(*status) + 1 : 0;
        }
        const auto status = model::requestStatus(m_workspace.response(row.id));
        return status ? static_cast<int>(*status) + 1 : 0;
    }
    if (role == OnBoardRole) return m_workspace.isOnBoard(row.id);
    if (role == DirtyRole) return row.kind == model::NodeKind::Project && node->entry && node->entry->dirty;
    return {};
}

void ProjectTreeModel::statusesChanged() {
    if (!m_rows.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {StatusRole});
}

bool ProjectTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    // The id is copied because a workspace signal sent during the rename can run rebuild(), which
    // replaces m_rows.
    const std::string id = m_rows[static_cast<std::size_t>(index.row())].id;
    return m_workspace.rename(id, utf8(value.toString()));
}

}  // namespace quillmar::ui
