#pragma once

#include "model/Workspace.h"

#include <QFrame>
#include <QObject>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QTimer;

namespace quillmar::ui {

// One column of the navigation menu: a header row (the listed node), then its children, with a
// separator between rows of different kinds.
class NavColumn : public QFrame {
    Q_OBJECT
public:
    NavColumn(model::Workspace& workspace, const std::string& listedId, QWidget* window);

    QListWidget& list() { return *m_list; }
    const std::string& listedId() const { return m_listedId; }
    // The node of a row; nothing for separators.
    std::optional<std::string> nodeOf(const QListWidgetItem* item) const;
    bool hasChildren(const QListWidgetItem* item) const;
    bool isHeader(const QListWidgetItem* item) const;
    // The row of a node, or null.
    QListWidgetItem* itemOf(const std::string& nodeId) const;
    // Moves the current row by delta, skipping separators and wrapping around.
    void moveCurrent(int delta);
    // The height the rows need.
    int contentHeight() const;

private:
    std::string m_listedId;
    QListWidget* m_list;
};

// The cascading menus of the breadcrumb and the rail (own widgets inside the window rather than
// QMenu cascades: the columns keep 4 px inside the window, open after 180 ms of pointing, and show
// each node's status).
class NavMenu : public QObject {
    Q_OBJECT
public:
    enum class Placement { Below, Beside };
    static constexpr int hoverDelayMs = 180;
    static constexpr int railCloseDelayMs = 300;

    NavMenu(model::Workspace& workspace, QWidget* window);
    ~NavMenu() override;

    // Opens the first column listing listedId's children below or beside the anchor widget;
    // closeOnLeave: closes 300 ms after the pointer left the columns and the anchor (the rail).
    void open(const std::string& listedId, QWidget* anchor, Placement placement, bool closeOnLeave = false);
    void closeAll();
    bool isOpen() const { return !m_columns.empty(); }
    QWidget* anchor() const { return m_anchor; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    NavColumn* column(int index) const { return m_columns.at(static_cast<std::size_t>(index)); }

Q_SIGNALS:
    // A context click on a row.
    void contextMenuRequested(const std::string& nodeId, const QPoint& globalPos);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NavColumn* addColumn(const std::string& listedId, QPoint topLeft);
    void openChildColumn(std::size_t columnIndex, QListWidgetItem* item);
    void closeColumnsAfter(std::size_t columnIndex);
    void activate(std::size_t columnIndex, QListWidgetItem* item);
    void pointAt(std::size_t columnIndex, QListWidgetItem* item);
    bool handleKey(int key);
    bool pointerInside() const;
    std::optional<std::size_t> columnIndexOf(const QObject* object) const;

    model::Workspace& m_workspace;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_anchor;
    std::vector<NavColumn*> m_columns;
    QTimer* m_hoverTimer;
    QTimer* m_leaveTimer;
    std::size_t m_hoverColumn = 0;
    QPointer<QObject> m_hoverTarget;  // the column the pending hover belongs to
    int m_hoverRow = -1;
    bool m_closeOnLeave = false;
};

}  // namespace quillmar::ui
