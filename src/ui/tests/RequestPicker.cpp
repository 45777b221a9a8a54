/*
 * Lets the user find one request of a project by typing and reports its id. The constructor copies
 * the project's SOAP and REST requests into m_entries, so later changes to the project do not show
 * in an open dialog. filter() refills the list from these entries on a change of the search text,
 * and a click or Enter goes through pickCurrent(), which emits the id and closes. Focus can stay
 * in the search field, since eventFilter() passes its arrow and Enter keys on to the list.
 */
#include "ui/tests/RequestPicker.h"

#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui {

namespace {

// filter() lowers the typed words as well, which makes the search ignore case.
QString joinedLower(std::initializer_list<std::string> parts) {
    QStringList texts;
    for (const auto& part : parts) texts << qs(part);
    return texts.join(QLatin1Char(' ')).toLower();
}

}  // namespace

RequestPicker::RequestPicker(const model::Workspace& workspace, const std::string& projectId, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("requestPicker"));
    setWindowTitle(ui::tr("picker.title"));
    resize(560, 440);
    // An unknown project leaves m_entries empty, and the dialog then says that there are no
    // requests.
    if (const model::ProjectEntry* entry = workspace.entry(projectId)) {
        const model::Project& project = entry->project;
        for (const auto& iface : project.interfaces) {
            for (const auto& operation : iface.operations) {
                for (const auto& request : operation.requests) {
                    m_entries.push_back({request.id, qs(operation.name + " › " + request.name), qs(iface.name),
                                         joinedLower({iface.name, operation.name, request.name})});
                }
            }
        }
        for (const auto& service : project.restServices) {
            for (const auto& resource : service.resources) {
                for (const auto& method : resource.methods) {
                    const std::string verb(model::httpMethodName(method.method));
                    for (const auto& request : method.requests) {
                        // A resource without a path is labelled "/", so a GET request named List
                        // reads "GET / › List".
                        const std::string path = resource.path.empty() ? "/" : resource.path;
                        m_entries.push_back({request.id, qs(verb + " " + path + " › " + request.name), qs(service.name),
                                             joinedLower({service.name, verb, method.name, resource.name,
                                                          resource.path, request.name})});
                    }
                }
            }
        }
    }
    auto* column = new QVBoxLayout(this);
    auto* title = view::sectionHeading(this, ui::tr("picker.title"));
    column->addWidget(title);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(ui::tr("picker.search"));
    // Routes the search field's keys through eventFilter().
    m_search->installEventFilter(this);
    QObject::connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
    column->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("pickerList"));
    // Without tracking, itemEntered would come only with a mouse button held. Hovering makes a row
    // current, so Enter picks the row under the pointer.
    m_list->setMouseTracking(true);
    QObject::connect(m_list, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) { m_list->setCurrentItem(item); });
    QObject::connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // pickCurrent() reads the current item, so the clicked one is made current first.
        m_list->setCurrentItem(item);
        pickCurrent();
    });
    column->addWidget(m_list, 1);
    m_empty = view::hintLabel(this);
    m_empty->setObjectName(QStringLiteral("pickerEmpty"));
    column->addWidget(m_empty);
    // Fills the list for the empty search; it needs m_list and m_empty, so it comes after both.
    filter();
    m_search->setFocus();
}

// A changed text runs filter() at once through textChanged, so shownCount() is up to date on
// return.
void RequestPicker::setQuery(const QString& query) { m_search->setText(query); }

int RequestPicker::shownCount() const { return m_list->count(); }

// An entry matches when it contains all the words, in any order and also inside longer words:
// "list get" finds "store get pets list". An empty search has no words, so all_of is true and
// entries are listed up to the limit.
void RequestPicker::filter() {
    const QStringList words = m_search->text().toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    m_list->clear();
    for (const Entry& entry : m_entries) {
        // Stops at the limit in project order; matches further down appear once the search is
        // narrower.
        if (m_list->count() >= kMaxShown) break;
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&entry](const QString& word) { return entry.searchText.contains(word); });
        if (!all) continue;
        // The item adds itself to the list given as its parent, which owns it until clear()
        // deletes it.
        auto* item = new QListWidgetItem(entry.label + QStringLiteral("    ") + entry.detail, m_list);
        item->setData(Qt::UserRole, qs(entry.id));
    }
    // Preselects the first match, so that Enter works straight after typing.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    m_empty->setText(m_entries.empty() ? ui::tr("picker.noRequests") : ui::tr("common.noMatches"));
    m_empty->setVisible(m_list->count() == 0);
}

void RequestPicker::pickCurrent() {
    // There is no current item when nothing matches; Enter then leaves the dialog open.
    QListWidgetItem* item = m_list->currentItem();
    if (!item) return;
    // The id is copied out before the signal, because a receiver that changes the search would
    // delete the item.
    const std::string id = utf8(item->data(Qt::UserRole).toString());
    Q_EMIT picked(id);
    close();
}

// Moves through the list without taking focus from the search field. The selection stops at both
// ends: on row 2 of three, Down finds 3 < 3 false and stays. Returning true keeps these keys from
// the field, while others fall through and are typed as usual.
bool RequestPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = m_list->currentRow();
        switch (key->key()) {
            case Qt::Key_Down:
                if (row + 1 < m_list->count()) m_list->setCurrentRow(row + 1);
                m_list->scrollToItem(m_list->currentItem());
                return true;
            case Qt::Key_Up:
                if (row > 0) m_list->setCurrentRow(row - 1);
                m_list->scrollToItem(m_list->currentItem());
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter: pickCurrent(); return true;
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillmar::ui
