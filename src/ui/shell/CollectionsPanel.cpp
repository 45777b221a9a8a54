/*
 * Lists the collections with their items and keeps two kinds of fold state in the settings: one
 * flag for the panel and a set of ids for closed collections. rebuild() recreates the rows from
 * the Collections store whenever that store or the selection changes, and addCollection() makes
 * the head and item rows of one collection. User actions go to the store, whose changed signal
 * brings the new state back here; folding changes only the panel's own state and calls rebuild()
 * itself. Names are asked for in coroutines that wait for the dialog service.
 */
#include "ui/shell/CollectionsPanel.h"

#include "ui/common/UiText.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

constexpr const char* kFoldedKey = "quillmar.collectionsCollapsed";
constexpr const char* kClosedKey = "quillmar.collectionsClosed";
// Measured from the first click: a second click 2400 ms later deletes, while one 2600 ms later
// counts as a new first click.
constexpr qint64 kDeleteWindowMs = 2500;

QToolButton* flatButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

CollectionsPanel::CollectionsPanel(model::Collections& collections, model::Workspace& workspace,
                                   model::DialogService& dialogs, model::SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_collections(collections), m_workspace(workspace), m_dialogs(dialogs), m_settings(settings) {
    if (const auto folded = settings.value(kFoldedKey); folded && folded->is_boolean()) m_folded = folded->get<bool>();
    if (const auto closed = settings.value(kClosedKey); closed && closed->is_array()) {
        // Entries that are not strings are skipped one by one, so the remaining ids are still
        // restored.
        for (const auto& id : *closed) {
            if (id.is_string()) m_closed.insert(id.get<std::string>());
        }
    }
    m_header = flatButton({}, this);
    QFont bold = m_header->font();
    bold.setWeight(QFont::DemiBold);
    m_header->setFont(bold);
    QObject::connect(m_header, &QToolButton::clicked, this, [this] {
        m_folded = !m_folded;
        m_settings.setValue(kFoldedKey, m_folded);
        rebuild();
    });
    m_new = flatButton(QStringLiteral("+"), this);
    // The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
    // to its end without being awaited.
    QObject::connect(m_new, &QToolButton::clicked, this, [this] { promptNewCollection(m_dialogs, m_collections); });
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_header);
    head->addStretch();
    head->addWidget(m_new);
    m_body = new QWidget(this);
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 0, 0, 4);
    m_rows->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 4);
    layout->setSpacing(0);
    layout->addLayout(head);
    layout->addWidget(m_body);
    QObject::connect(&m_collections, &model::Collections::changed, this, [this] { rebuild(); });
    // The selected node's item is shown in a bolder font, so a new selection needs new rows.
    QObject::connect(&m_workspace, &model::Workspace::selectionChanged, this, [this] { rebuild(); });
    rebuild();
}

// Writes the complete set as a JSON array of strings, the shape the constructor reads back. It has
// to run after each change of m_closed, or the fold state is lost at the next start.
void CollectionsPanel::storeClosed() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& id : m_closed) list.push_back(id);
    m_settings.setValue(kClosedKey, list);
}

void CollectionsPanel::rebuild() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto rows = m_collections.collections();
    m_header->setText((m_folded ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + QStringLiteral("Collections") +
                      (rows.empty() ? QString() : QStringLiteral("  ") + QString::number(rows.size())));
    m_new->setToolTip(ui::tr("collections.new"));
    m_body->setVisible(!m_folded);
    // The header above still gets its count and arrow; rows are made once the panel is unfolded.
    if (m_folded) return;
    if (rows.empty()) {
        auto* empty = new QLabel(ui::tr("collections.empty1") + QLatin1Char(' ') + ui::tr("collections.empty2"), m_body);
        empty->setWordWrap(true);
        empty->setEnabled(false);
        empty->setContentsMargins(6, 2, 6, 6);
        m_rows->addWidget(empty);
        return;
    }
    for (const auto& row : rows) addCollection(row);
}

// Appends the head row and, unless the collection is closed, one row per item to m_rows. The ids
// go into the head as properties because eventFilter has no other link from the widget to its
// collection.
void CollectionsPanel::addCollection(const model::CollectionRow& row) {
    const bool closed = m_closed.contains(row.id);
    auto* head = new QWidget(m_body);
    head->setObjectName(QStringLiteral("collectionHead"));
    head->setProperty("collectionId", qs(row.id));
    head->setProperty("collectionName", qs(row.name));
    head->setToolTip(ui::tr("common.dblClickRename"));
    head->installEventFilter(this);
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(4, 2, 0, 2);
    line->addWidget(new QLabel((closed ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + qs(row.name), head), 1);
    auto* remove = flatButton(QStringLiteral("×"), head);
    remove->setToolTip(ui::tr("collections.delete"));
    const std::string id = row.id;
    const bool hasItems = !row.items.empty();
    QObject::connect(remove, &QToolButton::clicked, this, [this, id, hasItems] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // An empty collection goes at the first click. Otherwise the click must hit the collection
        // armed before, within the time window; a click on another collection moves the arming
        // there. The armed id is kept in the panel, not in the button, so it survives a rebuild
        // between the two clicks.
        if (hasItems && (m_armedDelete != id || now - m_armedAt > kDeleteWindowMs)) {
            m_armedDelete = id;
            m_armedAt = now;
            m_dialogs.notify(model::text("common.clickAgainToDelete"));
            return;
        }
        m_armedDelete.clear();
        m_collections.remove(id);
    });
    line->addWidget(remove);
    m_rows->addWidget(head);
    if (closed) return;
    if (row.items.empty()) {
        auto* empty = new QLabel(ui::tr("flyout.stillEmpty"), m_body);
        empty->setEnabled(false);
        empty->setContentsMargins(22, 0, 0, 2);
        m_rows->addWidget(empty);
        return;
    }
    for (const auto& item : row.items) {
        auto* itemRow = new QWidget(m_body);
        auto* itemLine = new QHBoxLayout(itemRow);
        itemLine->setContentsMargins(22, 0, 0, 0);
        auto* open = flatButton(qs(item.label), itemRow);
        // A missing item cannot be opened, but its remove button below stays enabled, so the entry
        // can still be taken out.
        open->setEnabled(!item.missing);
        if (item.missing) open->setToolTip(ui::tr("collections.missing", {{"project", row.projectName}}));
        if (m_workspace.selectedId() == item.nodeId) {
            QFont bold = open->font();
            bold.setWeight(QFont::DemiBold);
            open->setFont(bold);
        }
        // The click comes after the caller's list is gone, so the handler keeps its own copy of
        // the item.
        const model::CollectionItemRow copy = item;
        QObject::connect(open, &QToolButton::clicked, this, [this, copy] { m_collections.open(copy); });
        itemLine->addWidget(open, 1, Qt::AlignLeft);
        auto* drop = flatButton(QStringLiteral("×"), itemRow);
        drop->setToolTip(ui::tr("collections.removeItem"));
        const std::string nodeId = item.nodeId;
        QObject::connect(drop, &QToolButton::clicked, this, [this, id, nodeId] { m_collections.removeItem(id, nodeId); });
        itemLine->addWidget(drop);
        m_rows->addWidget(itemRow);
    }
}

bool CollectionsPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* head = qobject_cast<QWidget*>(watched);
    // Events of other watched objects go to the base class; the object name marks the heads built
    // in addCollection().
    if (!head || head->objectName() != QLatin1String("collectionHead")) return QWidget::eventFilter(watched, event);
    const std::string id = utf8(head->property("collectionId").toString());
    if (event->type() == QEvent::MouseButtonRelease) {
        if (m_closed.contains(id)) {
            m_closed.erase(id);
        } else {
            m_closed.insert(id);
        }
        storeClosed();
        // Queued because rebuild() deletes the head whose event is being handled; it runs once
        // this event is done.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        promptRename(id, utf8(head->property("collectionName").toString()));
        return true;
    }
    return false;
}

// Both references are used again after the wait for the answer, so the services must outlive the
// dialog.
QCoro::Task<> promptNewCollection(model::DialogService& dialogs, model::Collections& collections) {
    model::PromptRequest request;
    request.title = model::text("collections.new");
    request.message = model::text("collections.newMessage");
    request.label = model::text("common.name");
    request.confirm = model::text("restNew.create");
    std::optional<std::string> name = co_await dialogs.prompt(std::move(request));
    // No value means the prompt was cancelled; the store is then left alone.
    if (name) collections.create(*name);
}

// Takes its strings by value: the coroutine outlives the call from eventFilter, and references to
// the caller's locals would dangle after co_await.
QCoro::Task<> CollectionsPanel::promptRename(std::string collectionId, std::string name) {
    model::PromptRequest request;
    request.title = model::text("collections.rename");
    request.label = model::text("common.name");
    request.value = name;
    request.confirm = model::text("common.rename");
    std::optional<std::string> renamed = co_await m_dialogs.prompt(std::move(request));
    if (renamed) m_collections.rename(collectionId, *renamed);
}

}  // namespace quillmar::ui
