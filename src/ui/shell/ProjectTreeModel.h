#pragma once

#include "model/NodeStatus.h"
#include "model/TreeRows.h"
#include "model/Workspace.h"

#include "model/NodeStatus.h"

#include <QAbstractListModel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::ui {

// The visible rows of the project tree as a flat list model; indentation and disclosure are
// painted by the delegate. Rebuilt from the workspace whenever the tree, the expansion, the filter
// or a request's state changes.
class ProjectTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
        DepthRole,
        ExpandableRole,
        OpenRole,
        IconRole,     // icon name (QString)
        MethodRole,   // REST requests: the HTTP method
        DetailRole,   // REST requests: the method's name
        BadgeRole,
        StatusRole,   // int: model::NodeStatus + 1, 0 for none
        OnBoardRole,
        DirtyRole,    // projects with unsaved changes
        DisabledRole,
    };

    explicit ProjectTreeModel(model::Workspace& workspace, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void setFilter(const QString& filter);
    QString filter() const { return m_filter; }
    const std::vector<model::TreeRow>& rows() const { return m_rows; }
    // The row of a node id, or -1 when it is not visible.
    int rowOf(const std::string& id) const;

    // Recomputes the rows (the workspace changed).
    void rebuild();
    // Where the status of rows other than requests comes from (test nodes); repaint with
    // statusesChanged().
    using StatusSource = std::function<std::optional<model::NodeStatus>(const model::TreeRow& row)>;
    void setStatusSource(StatusSource source) { m_statusSource = std::move(source); }
    void statusesChanged();

    // What a feature of the window shows on rows of the kinds it owns (a running mock service).
    struct Decoration {
        std::optional<model::NodeStatus> status;
        std::optional<std::string> badge;  // replaces the node's own badge
    };
    using Decorator = std::function<Decoration(const model::Node& node)>;
    void addDecorator(Decorator decorator);
    // The decorations changed: every row is painted again.
    void refreshDecorations();

private:
    model::Workspace& m_workspace;
    QString m_filter;
    StatusSource m_statusSource;
    std::vector<model::TreeRow> m_rows;
    std::vector<Decorator> m_decorators;
};

}  // namespace quillmar::ui
