#pragma once

#include "ui/shell/ProjectTreeModel.h"
#include "model/DialogService.h"
#include "model/Workspace.h"

#include <QListView>
#include <QWidget>

#include <functional>

class QLineEdit;
class QLabel;
class QTimer;

namespace quillmar::ui {

class ProjectTreeDelegate;

// The list view under the filter: clicks, keys and renaming on the rows of the tree model.
class ProjectTreeView : public QListView {
    Q_OBJECT
public:
    explicit ProjectTreeView(QWidget* parent = nullptr);

    // The hover buttons of a row (their icon names), for painting and for hit testing.
    std::function<QStringList(const QModelIndex&)> actionsOf;
    std::function<QStringList(const QModelIndex&)> tooltipsOf;

Q_SIGNALS:
    void rowClicked(const QModelIndex& index, bool onDisclosure);
    void actionClicked(const QModelIndex& index, int action);
    // A test step was dragged onto another step row: before it, or after it when dropped on its
    // lower half.
    void stepDropped(const QModelIndex& step, const QModelIndex& target, bool after);
    void keyToFilter(const QString& text);
    void deleteRequested(const QModelIndex& index);
    void contextMenuAt(const QModelIndex& index, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPersistentModelIndex m_pressedStep;  // a step row pressed with the primary button
    QPoint m_pressPos;
    bool m_dragging = false;
};

// The project tree of the sidebar: the filter field and the rows. Selecting, expanding, renaming
// and deleting go through the workspace.
class ProjectTree : public QWidget {
    Q_OBJECT
public:
    using IconProvider = std::function<QIcon(const QString& name)>;
    ProjectTree(model::Workspace& workspace, model::DialogService& dialogs, IconProvider icons,
                QWidget* parent = nullptr);

    ProjectTreeModel& treeModel() { return *m_model; }
    ProjectTreeView& view() { return *m_view; }
    QLineEdit& filterField() { return *m_filter; }

    // Clears the filter, expands the ancestors, centres the row.
    void reveal(const std::string& id);
    // Starts renaming the node in place (default: the selection); not for operations.
    void rename(const std::optional<std::string>& id = std::nullopt);
    bool canRename(const std::string& id) const;
    void focusFilter(const QString& text = {});
    void focusTree();
    void retranslate();

    // A row's hover buttons: the action names, icons and tooltips.
    struct RowAction {
        std::string name;  // "closeProject", "newRequest", "duplicate", "board", "collect", "remove"
        QString icon;  // a name of the icon set
        QString tooltip;
        bool enabled = true;  // a disabled button is drawn greyed and does nothing
    };
    std::vector<RowAction> rowActions(const std::string& nodeId) const;
    // Hover buttons of a feature of the window for the node kinds it owns (mock services): shown
    // before collect and remove, carried out by run.
    struct RowExtension {
        std::function<std::vector<RowAction>(const model::Node& node)> actions;
        std::function<void(const std::string& nodeId, const std::string& action)> run;
    };
    void addRowExtension(RowExtension extension);

Q_SIGNALS:
    void contextMenuRequested(const std::string& nodeId, const QPoint& globalPos);
    // A hover button that the window carries out (it needs more than the tree has).
    void actionRequested(const std::string& nodeId, const std::string& action);

private:
    void onRowClicked(const QModelIndex& index, bool onDisclosure);
    void selectRow(const std::string& id);
    void syncSelection();
    void deleteNode(const QModelIndex& index, bool confirmed);
    // Selects the node, or the only request of an operation or REST method, opening it.
    void selectOpeningOnlyRequest(const std::string& id);
    void firstMatchToTree();
    void runAction(const QModelIndex& index, int action);
    bool eventFilter(QObject* watched, QEvent* event) override;

    model::Workspace& m_workspace;
    model::DialogService& m_dialogs;
    ProjectTreeModel* m_model;
    ProjectTreeDelegate* m_delegate;
    ProjectTreeView* m_view;
    QLineEdit* m_filter;
    QLabel* m_empty;
    QTimer* m_spinner;
    int m_spinnerFrame = 0;
    std::vector<RowExtension> m_extensions;
    std::string m_pendingRemoval;  // a node whose remove button was pressed once
    qint64 m_pendingRemovalAt = 0;
};

}  // namespace quillmar::ui
