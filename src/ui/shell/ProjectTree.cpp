/*
 * Shows the open projects as a flat list of indented rows under a filter field, and turns clicks,
 * keys and drags into changes of the workspace. The view only reports input through signals;
 * ProjectTree answers them by toggling, selecting, moving or deleting in the workspace. Selection
 * comes back the other way: the workspace's selectionChanged, a model reset or a new filter text
 * leads to syncSelection, which marks the row. A row's buttons are built anew by rowActions on
 * each use, and icons, tooltips, hit testing and runAction all identify a button by its position
 * in that list.
 */
#include "ui/shell/ProjectTree.h"

#include "ui/shell/ProjectTreeDelegate.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "model/Collections.h"
#include "model/HostBridge.h"
#include "model/NodeDisplay.h"
#include "model/StepOrder.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui {
namespace {

// The kinds whose remove button works on the first click; for the other deletable kinds deleteNode
// asks for a second one.
bool deletesAtOnce(model::NodeKind kind) {
    using K = model::NodeKind;
    return kind == K::Request || kind == K::RestRequest || kind == K::TestStep || kind == K::LoadTest ||
           kind == K::MockResponse;
}

// Decides both whether a row offers the remove button and whether deleteNode acts, so the keyboard
// cannot delete what has no button.
bool isDeletable(model::NodeKind kind) {
    return kind != model::NodeKind::Project && kind != model::NodeKind::Operation;
}

// An invalid index has no data and would read as kind 0, so check isValid() before relying on the
// result.
model::NodeKind kindOf(const QModelIndex& index) {
    return static_cast<model::NodeKind>(index.data(ProjectTreeModel::KindRole).toInt());
}

std::string idOf(const QModelIndex& index) { return utf8(index.data(ProjectTreeModel::IdRole).toString()); }

}  // namespace

ProjectTreeView::ProjectTreeView(QWidget* parent) : QListView(parent) {
    // Lets the view measure one row and use its height for the rest, so the delegate must give
    // every row the same height.
    setUniformItemSizes(true);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // With this trigger alone, clicks and double clicks do not open an editor; F2 and
    // ProjectTree::rename call edit() themselves.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// A left press on a row does not reach QListView, so the view does not select by itself; the row
// is marked once the workspace has changed its selection. Presses on blank space and with other
// buttons keep the standard handling.
void ProjectTreeView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const int depth = index.data(ProjectTreeModel::DepthRole).toInt();
    const bool onDisclosure = index.data(ProjectTreeModel::ExpandableRole).toBool() &&
                              ProjectTreeDelegate::disclosureRect(visualRect(index), depth)
                                  .contains(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    // A step row selects on release, so that a drag can start from it without a click.
    if (kindOf(index) == model::NodeKind::TestStep && !onDisclosure) {
        // A persistent index follows its row if the model changes before the release, and turns
        // invalid if the row goes away.
        m_pressedStep = index;
        m_pressPos = event->position().toPoint();
        m_dragging = false;
    }
    if (actionsOf) {
        // Rectangle i belongs to action i, so the count passed here must match the number of icons
        // drawn for the row.
        const auto rects = ProjectTreeDelegate::actionRects(visualRect(index), static_cast<int>(actionsOf(index).size()));
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].contains(event->position().toPoint())) {
                Q_EMIT actionClicked(index, static_cast<int>(i));
                event->accept();
                return;
            }
        }
    }
    // For a step row the click is reported by mouseReleaseEvent instead.
    if (!m_pressedStep.isValid()) Q_EMIT rowClicked(index, onDisclosure);
    event->accept();
}

void ProjectTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressedStep.isValid() && (event->buttons() & Qt::LeftButton)) {
        // More than 4 pixels, counted as horizontal plus vertical distance, start a drag: 3 across
        // and 2 down do, 2 and 2 do not. Once started, moving back does not turn it into a click
        // again.
        if (!m_dragging && (event->position().toPoint() - m_pressPos).manhattanLength() > 4) {
            m_dragging = true;
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        // QListView does not see these moves, so it cannot extend a selection while a step is
        // held.
        return;
    }
    QListView::mouseMoveEvent(event);
}

void ProjectTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressedStep.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // The state is copied and reset before a signal goes out, because the receivers change the
    // workspace and the next press must start fresh.
    const QModelIndex step = m_pressedStep;
    const bool dragged = m_dragging;
    m_pressedStep = QPersistentModelIndex();
    m_dragging = false;
    viewport()->unsetCursor();
    if (!dragged) {
        Q_EMIT rowClicked(step, false);
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    // A drop on blank space, on the step itself or on a row of another kind changes nothing.
    if (target.isValid() && target != step && kindOf(target) == model::NodeKind::TestStep) {
        // The half of the target row under the pointer decides the side: for a row from y 100 to
        // 123 the centre is 111, so a release at 105 drops before it and one at 115 after it.
        const bool after = event->position().y() > visualRect(target).center().y();
        Q_EMIT stepDropped(step, target, after);
    }
}

bool ProjectTreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && actionsOf && tooltipsOf) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const QStringList tips = tooltipsOf(index);
            // tooltipsOf has to return one text per button in the order of actionsOf, otherwise
            // the tips land on the wrong buttons.
            const auto rects = ProjectTreeDelegate::actionRects(visualRect(index), static_cast<int>(tips.size()));
            for (std::size_t i = 0; i < rects.size(); ++i) {
                if (rects[i].contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), tips[static_cast<qsizetype>(i)], this, rects[i]);
                    return true;
                }
            }
        }
    }
    return QListView::viewportEvent(event);
}

void ProjectTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // The index is invalid over blank space; ProjectTree passes that on as an empty id.
    Q_EMIT contextMenuAt(indexAt(event->pos()), event->globalPos());
}

// Navigation keys emit rowClicked instead of moving the current row, so keyboard and mouse take
// the same path through the workspace.
void ProjectTreeView::keyPressEvent(QKeyEvent* event) {
    // While a name is being edited, the keys must not navigate, delete or filter.
    if (state() == QAbstractItemView::EditingState) {
        QListView::keyPressEvent(event);
        return;
    }
    // Escape drops the pressed step, so the release that follows finds none and moves nothing.
    if (m_dragging && event->key() == Qt::Key_Escape) {
        m_pressedStep = QPersistentModelIndex();
        m_dragging = false;
        viewport()->unsetCursor();
        return;
    }
    const QModelIndex current = currentIndex();
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            // Without a current row both keys go to row 0. At either end the computed row falls
            // outside the model and the key does nothing.
            const int row = current.isValid() ? current.row() + (event->key() == Qt::Key_Down ? 1 : -1) : 0;
            if (row >= 0 && row < model()->rowCount()) Q_EMIT rowClicked(model()->index(row, 0), false);
            return;
        }
        case Qt::Key_Right:
            if (!current.isValid()) return;
            // A closed row is opened first. On an open row or a leaf the key goes to the next row,
            // which for an open row with children is its first child.
            if (current.data(ProjectTreeModel::ExpandableRole).toBool() && !current.data(ProjectTreeModel::OpenRole).toBool()) {
                Q_EMIT rowClicked(current, true);
            } else if (current.row() + 1 < model()->rowCount()) {
                Q_EMIT rowClicked(model()->index(current.row() + 1, 0), false);
            }
            return;
        case Qt::Key_Left: {
            if (!current.isValid()) return;
            if (current.data(ProjectTreeModel::OpenRole).toBool()) {
                Q_EMIT rowClicked(current, true);
                return;
            }
            const int depth = current.data(ProjectTreeModel::DepthRole).toInt();
            // The parent is the nearest row above with a smaller depth. From a row of depth 2
            // below rows of depths 0, 1, 2 and 2, the search passes the two siblings and stops at
            // depth 1.
            for (int row = current.row() - 1; row >= 0; --row) {
                if (model()->index(row, 0).data(ProjectTreeModel::DepthRole).toInt() < depth) {
                    Q_EMIT rowClicked(model()->index(row, 0), false);
                    break;
                }
            }
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current.isValid()) Q_EMIT rowClicked(current, false);
            return;
        case Qt::Key_F2:
            if (current.isValid() && (current.flags() & Qt::ItemIsEditable)) edit(current);
            return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            if (event->modifiers() & Qt::MetaModifier && current.isValid()) {
                Q_EMIT deleteRequested(current);
                return;
            }
            // Without the Meta modifier the key goes on to the check below, where its text is a
            // control character and so does not reach the filter.
            break;
        default: break;
    }
    const QString text = event->text();
    // Shift is not excluded, so capital letters start filtering as well.
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        Q_EMIT keyToFilter(text);
        return;
    }
    QListView::keyPressEvent(event);
}

ProjectTree::ProjectTree(model::Workspace& workspace, model::DialogService& dialogs, IconProvider icons,
                         QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_dialogs(dialogs) {
    m_model = new ProjectTreeModel(workspace, this);
    m_delegate = new ProjectTreeDelegate(std::move(icons), this);
    m_view = new ProjectTreeView(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    Theme::setRole(m_view, "tree");
    m_filter = new QLineEdit(this);
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 0);
    layout->setSpacing(6);
    layout->addWidget(m_filter);
    layout->addWidget(m_empty);
    layout->addWidget(m_view, 1);
    retranslate();

    // A new filter changes which rows exist, so the selected node has to be found again.
    QObject::connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setFilter(text);
        syncSelection();
    });
    QObject::connect(m_view, &ProjectTreeView::rowClicked, this, &ProjectTree::onRowClicked);
    QObject::connect(m_view, &ProjectTreeView::actionClicked, this, &ProjectTree::runAction);
    QObject::connect(m_view, &ProjectTreeView::stepDropped, this,
                     [this](const QModelIndex& step, const QModelIndex& target, bool after) {
                         model::moveStepTo(m_workspace, idOf(step), idOf(target), after);
                     });
    // The view's hit testing and the delegate share this one provider, which keeps the clickable
    // areas in step with the icons. A disabled action keeps its place and only gets a suffix on
    // its icon name.
    const auto actionIcons = [this](const QModelIndex& index) {
        QStringList list;
        for (const auto& action : rowActions(idOf(index))) {
            list << (action.enabled ? action.icon : action.icon + ProjectTreeDelegate::disabledSuffix);
        }
        return list;
    };
    m_view->actionsOf = actionIcons;
    m_view->tooltipsOf = [this](const QModelIndex& index) {
        QStringList list;
        for (const auto& action : rowActions(idOf(index))) list << action.tooltip;
        return list;
    };
    m_delegate->setActionProvider(actionIcons);
    // The typed character is added to the filter text already there. Focus moves to the field, so
    // the following keys go to it directly.
    QObject::connect(m_view, &ProjectTreeView::keyToFilter, this, [this](const QString& text) { focusFilter(m_filter->text() + text); });
    // The keyboard command counts as confirmed and skips the second click that the button may
    // need.
    QObject::connect(m_view, &ProjectTreeView::deleteRequested, this, [this](const QModelIndex& index) { deleteNode(index, true); });
    QObject::connect(m_view, &ProjectTreeView::contextMenuAt, this, [this](const QModelIndex& index, const QPoint& pos) {
        Q_EMIT contextMenuRequested(index.isValid() ? idOf(index) : std::string(), pos);
    });
    // A reset also clears the view's selection, so it is set again from the workspace after the
    // visibility is updated.
    QObject::connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const bool none = m_workspace.entries().empty();
        m_empty->setVisible(none);
        m_view->setVisible(!none);
        m_filter->setVisible(!none);
        syncSelection();
    });
    QObject::connect(&m_workspace, &model::Workspace::selectionChanged, this, [this] { syncSelection(); });
    // While a request is sending its row shows a turning spinner.
    m_spinner = new QTimer(this);
    m_spinner->setInterval(80);
    QObject::connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerFrame = (m_spinnerFrame + 1) % icons::spinnerFrames;
        m_delegate->setSpinnerFrame(m_spinnerFrame);
        m_view->viewport()->update();
    });
    // Only rows now in the model are checked, so a running request without a row does not keep the
    // timer going.
    QObject::connect(&m_workspace, &model::Workspace::responseChanged, this, [this] {
        bool running = false;
        for (const auto& row : m_model->rows()) {
            if (const model::Exchange* exchange = m_workspace.response(row.id); exchange && exchange->running) running = true;
        }
        // Starting an active timer again would restart its interval, and frequent responseChanged
        // signals could then hold up the next frame.
        if (running && !m_spinner->isActive()) m_spinner->start();
        if (!running) m_spinner->stop();
    });
    // The model was filled before its modelReset was connected, so the first state is set here.
    m_empty->setVisible(m_workspace.entries().empty());
    m_view->setVisible(!m_workspace.entries().empty());
    m_filter->setVisible(!m_workspace.entries().empty());
}

// Covers the two texts that are kept in widgets. Button tooltips are translated whenever
// rowActions runs and need nothing here.
void ProjectTree::retranslate() {
    const std::string keys =
        model::joinKeys("Alt+Mod+F", model::currentPlatform(), model::MessageCatalogue::instance().language());
    m_filter->setPlaceholderText(ui::tr("tree.filter", {{"key", keys}}));
    m_empty->setText(ui::tr("tree.noProject"));
}

// The order matters: an action's position here is the number that runAction receives. Actions of
// extensions come after the ones for the kind and before collect and remove, so remove stays last.
// An unknown node gets an empty list.
std::vector<ProjectTree::RowAction> ProjectTree::rowActions(const std::string& nodeId) const {
    std::vector<RowAction> actions;
    const auto node = m_workspace.node(nodeId);
    if (!node) return actions;
    using K = model::NodeKind;
    const K kind = node->kind;
    if (kind == K::Project) actions.push_back({"closeProject", QStringLiteral("close"), ui::tr("tree.closeProject")});
    if (kind == K::Operation) actions.push_back({"newRequest", QStringLiteral("add"), ui::tr("rest.newRequest")});
    if (kind == K::Request || kind == K::RestRequest) {
        actions.push_back({"duplicate", QStringLiteral("duplicate"), ui::tr("common.duplicate")});
        const bool onBoard = m_workspace.isOnBoard(nodeId);
        actions.push_back({"board", onBoard ? QStringLiteral("boardOn") : QStringLiteral("board"),
                           ui::tr(onBoard ? "board.remove" : "board.add")});
    }
    for (const RowExtension& extension : m_extensions) {
        for (RowAction& action : extension.actions(*node)) actions.push_back(std::move(action));
    }
    if (model::Collections::canCollect(kind)) {
        actions.push_back({"collect", QStringLiteral("addToCollection"), ui::tr("tree.addToCollection")});
    }
    if (isDeletable(kind)) {
        // After a first click that needs confirming, the same button stays in place but shows a
        // warning icon and asks for the second click.
        const bool armed = m_pendingRemoval == nodeId;
        actions.push_back({"remove", armed ? QStringLiteral("warning") : QStringLiteral("remove"),
                           ui::tr(armed ? "tree.clickAgainToRemove" : "common.remove")});
    }
    return actions;
}

void ProjectTree::runAction(const QModelIndex& index, int action) {
    const std::string id = idOf(index);
    const auto actions = rowActions(id);
    // The list is built again after the click, so the number may no longer fit it.
    if (action < 0 || action >= static_cast<int>(actions.size())) return;
    if (!actions[static_cast<std::size_t>(action)].enabled) return;
    const std::string& name = actions[static_cast<std::size_t>(action)].name;
    if (name == "duplicate") {
        if (kindOf(index) == model::NodeKind::Request) {
            m_workspace.duplicateRequest(id);
        } else {
            m_workspace.duplicateRestRequest(id);
        }
    } else if (name == "board") {
        m_workspace.toggleBoard(id);
    } else if (name == "remove") {
        deleteNode(index, false);
        // A first click may only arm the removal, which changes no model data, so the repaint that
        // shows the warning icon is requested here.
        m_view->viewport()->update();
    } else {
        const auto node = m_workspace.node(id);
        // Extensions come before the signal: the first one that offers this name runs it, and a
        // name that none offers, such as closeProject, goes out as actionRequested. Without a node
        // the loop runs over an empty list, so *node is not read.
        for (const RowExtension& extension : node ? m_extensions : std::vector<RowExtension>()) {
            const auto offered = extension.actions(*node);
            if (std::any_of(offered.begin(), offered.end(), [&name](const RowAction& a) { return a.name == name; })) {
                extension.run(id, name);
                return;
            }
        }
        Q_EMIT actionRequested(id, name);
    }
}

void ProjectTree::addRowExtension(RowExtension extension) { m_extensions.push_back(std::move(extension)); }

void ProjectTree::onRowClicked(const QModelIndex& index, bool onDisclosure) {
    if (!index.isValid()) return;
    const std::string id = idOf(index);
    if (onDisclosure) {
        m_workspace.toggle(id);
        return;
    }
    selectOpeningOnlyRequest(id);
}

// Shared by clicks, navigation keys and the filter's Enter, so they all land on the same node.
void ProjectTree::selectOpeningOnlyRequest(const std::string& id) {
    // An operation or method with exactly one request opens onto that request.
    if (const auto node = m_workspace.node(id)) {
        const model::SoapRequest* only = node->kind == model::NodeKind::Operation && node->operation->requests.size() == 1
                                             ? &node->operation->requests.front()
                                             : nullptr;
        const model::RestRequest* onlyRest =
            node->kind == model::NodeKind::RestMethod && node->restMethod->requests.size() == 1
                ? &node->restMethod->requests.front()
                : nullptr;
        if (only || onlyRest) {
            // The id is copied before toggle changes the workspace, so select does not depend on
            // the pointers into the project.
            const std::string target = only ? only->id : onlyRest->id;
            m_workspace.toggle(id, true);
            m_workspace.select(target);
            return;
        }
    }
    m_workspace.select(id);
}

// Copies the workspace's selection to the view. It emits no rowClicked, so it does not feed back
// into the workspace. A selected node without a row, for example one that is filtered out, is just
// not marked; the workspace keeps it selected.
void ProjectTree::syncSelection() {
    const auto& selected = m_workspace.selectedId();
    const int row = selected ? m_model->rowOf(*selected) : -1;
    if (row < 0) {
        m_view->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(index);
}

// Scrolls to a node without selecting it. The filter is cleared first, as it could hide the row,
// and then the ancestors are opened from the top down. The last id of the path is the node itself
// and is left as it is: of 4 ids the first 3 are opened.
void ProjectTree::reveal(const std::string& id) {
    const auto node = m_workspace.node(id);
    if (!node) return;
    m_filter->clear();
    const auto path = model::nodePath(*node);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) m_workspace.toggle(path[i], true);
    const int row = m_model->rowOf(id);
    if (row >= 0) m_view->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
}

bool ProjectTree::canRename(const std::string& id) const {
    const auto node = m_workspace.node(id);
    return node && node->kind != model::NodeKind::Operation;
}

// Without an id the selected node is renamed. If the node has no row yet, reveal makes one, and
// the row is looked up again because the numbers have changed.
void ProjectTree::rename(const std::optional<std::string>& id) {
    const std::optional<std::string> target = id ? id : m_workspace.selectedId();
    if (!target || !canRename(*target)) return;
    int row = m_model->rowOf(*target);
    if (row < 0) {
        reveal(*target);
        row = m_model->rowOf(*target);
    }
    if (row >= 0) m_view->edit(m_model->index(row));
}

void ProjectTree::focusFilter(const QString& text) {
    // A null string keeps the present filter and only moves the focus, while an empty but non-null
    // one clears it.
    if (!text.isNull()) m_filter->setText(text);
    m_filter->setFocus(Qt::ShortcutFocusReason);
    // Focus by shortcut selects the whole text in a QLineEdit. Moving the cursor to the end
    // without a selection makes the next key append instead of replacing the filter.
    m_filter->end(false);
}

void ProjectTree::focusTree() { m_view->setFocus(Qt::ShortcutFocusReason); }

void ProjectTree::deleteNode(const QModelIndex& index, bool confirmed) {
    const model::NodeKind kind = kindOf(index);
    if (!isDeletable(kind)) return;
    const std::string id = idOf(index);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Unless confirmed, kinds outside deletesAtOnce need two clicks on the same node within 3000
    // ms. A click at 0 arms the removal and one at 2500 deletes; one at 3500 arms it anew from
    // that time. A click on another such node arms that one instead.
    if (!confirmed && !deletesAtOnce(kind) && (m_pendingRemoval != id || now - m_pendingRemovalAt > 3000)) {
        m_pendingRemoval = id;
        m_pendingRemovalAt = now;
        return;
    }
    // Also disarms a removal pending for another node when this one is deleted at once.
    m_pendingRemoval.clear();
    m_workspace.deleteNode(id);
}

// Skips rows such as projects and interfaces and selects the first operation, method, request,
// test case or step. If there is none, the selection stays and only the focus moves.
void ProjectTree::firstMatchToTree() {
    using K = model::NodeKind;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const K kind = m_model->rows()[static_cast<std::size_t>(row)].kind;
        if (kind == K::Operation || kind == K::Request || kind == K::RestMethod || kind == K::RestRequest ||
            kind == K::TestCase || kind == K::TestStep) {
            // As a click would: Enter and then Mod+Enter send an operation's only request.
            const std::string id = m_model->rows()[static_cast<std::size_t>(row)].id;
            // Takes a copy of the id, since selecting can open nodes and change the model's rows.
            selectOpeningOnlyRequest(id);
            break;
        }
    }
    focusTree();
}

// Returning true keeps these keys from the line edit: Escape drops the filter and goes back to the
// tree, while Down and Enter keep the filter and go to the first match.
bool ProjectTree::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            m_filter->clear();
            focusTree();
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            firstMatchToTree();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillmar::ui
