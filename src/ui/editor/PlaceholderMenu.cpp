/*
 * Opens a popup on a QLineEdit that inserts a chosen placeholder as ${…} or turns the selected
 * text into one through a hook. attach puts an event filter on the field, which calls open on a
 * context menu request or shortcut. The constructor records the field's selection and collects the
 * entries once; applyFilter then refills the list on each change of the filter text. insert and
 * extract copy what they need, close the menu and only then edit the field, since closing also
 * deletes the menu. Extraction is a coroutine, so the field may have changed or gone by the time
 * the answer arrives.
 */
#include "ui/editor/PlaceholderMenu.h"

#include "ui/common/Icons.h"
#include "ui/editor/PlaceholderList.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "model/PropertyScopes.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

constexpr int menuWidth = 330;
constexpr int rowsShown = 8;
constexpr std::size_t detailValueLimit = 40;

// The four modifiers must match exactly, so Ctrl+Shift+Alt+P is not a match. Other flags, such as
// the keypad one, are masked out and ignored.
bool isShortcut(const QKeyEvent& event, Qt::Key key) {
    const auto modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return event.key() == key && modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
}

// Lives as a child of the field and carries its hooks: opens the menu and runs extract.
class FieldWatcher : public QObject {
public:
    // The field is the parent, so the watcher is deleted with it and needs no other owner.
    FieldWatcher(QLineEdit* field, PlaceholderHooks hooks) : QObject(field), m_field(field), m_hooks(std::move(hooks)) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A read-only field keeps its own menu: nothing can be put in.
        if (watched != m_field || m_field->isReadOnly()) return false;
        if (event->type() == QEvent::ContextMenu) {
            PlaceholderMenu::open(m_field, m_hooks, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            const auto& key = *static_cast<QKeyEvent*>(event);
            const bool insert = isShortcut(key, Qt::Key_P);
            const bool extract = isShortcut(key, Qt::Key_V);
            if (!insert && !extract) return false;
            // Claim the keys before any window shortcut sees them.
            event->accept();
            // Accepting ShortcutOverride makes Qt deliver the key as a normal KeyPress instead of
            // firing a shortcut. The action runs on that KeyPress alone, otherwise one stroke
            // would trigger it twice.
            if (event->type() == QEvent::KeyPress) {
                if (insert) PlaceholderMenu::open(m_field, m_hooks, QCursor::pos());
                if (extract) PlaceholderMenu::extractSelection(m_field, m_hooks);
            }
            return true;
        }
        return false;
    }

private:
    QLineEdit* m_field;
    PlaceholderHooks m_hooks;
};

// The parameters are taken by value because they must outlive the caller: after the first
// suspension, references to its variables would dangle. Holding extract in the coroutine also
// keeps the function object alive while its task runs. The QPointer turns null if the field is
// destroyed in the meantime.
QCoro::Task<> extractIntoField(QPointer<QLineEdit> field,
                               std::function<QCoro::Task<std::optional<std::string>>(std::string, std::string)> extract,
                               QString value, int start) {
    std::string selected = utf8(value);
    std::string noSuggestion;
    QCoro::Task<std::optional<std::string>> asked = extract(std::move(selected), std::move(noSuggestion));
    const std::optional<std::string> expression = co_await std::move(asked);
    // The value is replaced only where it still is; a field closed meanwhile is left alone.
    if (!expression || field.isNull() || field->text().mid(start, value.size()) != value) co_return;
    // insert replaces the current selection, so the old value is selected first. If the hook
    // answers "host" for the value "abc" at position 4, those three characters become ${host}.
    field->setSelection(start, static_cast<int>(value.size()));
    field->insert(QStringLiteral("${%1}").arg(qs(*expression)));
}

}  // namespace

void PlaceholderMenu::attach(QLineEdit* field, PlaceholderHooks hooks) {
    if (field == nullptr) return;
    new FieldWatcher(field, std::move(hooks));
}

PlaceholderMenu* PlaceholderMenu::open(QLineEdit* field, const PlaceholderHooks& hooks, QPoint globalPos) {
    // The menus are direct children of the field, so this finds an earlier one and closes it
    // before the new one opens.
    for (PlaceholderMenu* earlier : field->findChildren<PlaceholderMenu*>(Qt::FindDirectChildrenOnly)) {
        earlier->close();
    }
    auto* menu = new PlaceholderMenu(field, hooks);
    QWidget* window = field->window();
    menu->move(placement(globalPos, QRect(window->mapToGlobal(QPoint(0, 0)), window->size())));
    menu->show();
    // Typing goes to the filter from the start; its event filter passes the arrow keys on to the
    // list.
    menu->m_filter->setFocus(Qt::PopupFocusReason);
    return menu;
}

// Does nothing unless the field is editable, has a selection and comes with an extract hook. It
// returns once the coroutine first suspends, so the text may be replaced only later.
void PlaceholderMenu::extractSelection(QLineEdit* field, const PlaceholderHooks& hooks) {
    if (field == nullptr || field->isReadOnly() || !hooks.extractProperty || !field->hasSelectedText()) return;
    extractIntoField(QPointer<QLineEdit>(field), hooks.extractProperty, field->selectedText(), field->selectionStart());
}

// Keeps the corner at least the clearances away from the window's right and bottom edges. For a
// window from x 100 with width 1000 and a clearance of, say, 350, a pointer at 900 gives 750. In a
// window smaller than the clearance the outer max wins and the corner sits at the window's left or
// top edge.
QPoint PlaceholderMenu::placement(QPoint pointer, const QRect& window) {
    const int x = std::max(window.left(), std::min(pointer.x(), window.left() + window.width() - rightClearance));
    const int y = std::max(window.top(), std::min(pointer.y(), window.top() + window.height() - bottomClearance));
    return {x, y};
}

PlaceholderMenu::PlaceholderMenu(QLineEdit* field, PlaceholderHooks hooks)
    : QWidget(field, Qt::Popup), m_field(field), m_hooks(std::move(hooks)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A QWidget subclass paints the background from its style sheet only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("placeholderMenu"));
    // Remembered now so that insert and extract can restore it after the popup had the focus. With
    // "cd" selected in "abcdef" this gives start 2 and length 2; with just the cursor at 4 it
    // gives 4 and 0, a plain insertion point.
    m_selectionStart = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    m_selectionLength = field->hasSelectedText() ? static_cast<int>(field->selectedText().size()) : 0;
    // Without the hook, or when it returns nothing, m_entries stays empty and the menu shows the
    // "none" label. The entries are not fetched again while the menu is open.
    if (m_hooks.snapshot) {
        if (const std::optional<model::ExpansionSnapshot> snapshot = m_hooks.snapshot()) {
            m_entries = model::placeholderEntries(*snapshot);
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(ui::tr("placeholder.filter"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);
    m_list = new PlaceholderList(this);
    layout->addWidget(m_list);
    m_none = new QLabel(ui::tr("placeholder.none"), this);
    Theme::setRole(m_none, "muted");
    m_none->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_none);
    layout->addWidget(Theme::createDivider(Qt::Horizontal, this));
    m_extract = new QPushButton(icons::icon("properties"), ui::tr("placeholder.extract"), this);
    m_extract->setFlat(true);
    // Keeps the focus in the filter when the button is clicked.
    m_extract->setFocusPolicy(Qt::NoFocus);
    m_extract->setEnabled(m_selectionLength > 0 && m_hooks.extractProperty && !field->isReadOnly());
    layout->addWidget(m_extract, 0, Qt::AlignLeft);

    connect(m_filter, &QLineEdit::textChanged, this, &PlaceholderMenu::applyFilter);
    connect(m_list, &PlaceholderList::chosen, this, &PlaceholderMenu::insert);
    connect(m_extract, &QPushButton::clicked, this, &PlaceholderMenu::extract);
    connect(Theme::instance(), &Theme::changed, this, &PlaceholderMenu::applyLook);
    applyLook();
    setFixedWidth(menuWidth);
    // Comes last because it uses the filter, the list and the label, and its adjustSize call needs
    // the fixed width.
    applyFilter();
}

void PlaceholderMenu::applyLook() {
    const Theme::Colors& colors = Theme::current();
    // The selector matches this widget's object name, so the border does not spread to the child
    // widgets.
    setStyleSheet(QStringLiteral("#placeholderMenu { background-color: %1; border: 1px solid %2; }")
                      .arg(colors.mainBackground.name(), colors.divider.name()));
}

void PlaceholderMenu::applyFilter() {
    const std::vector<model::PlaceholderEntry> shown = model::filterPlaceholderEntries(m_entries, utf8(m_filter->text()));
    std::vector<PlaceholderRow> rows;
    rows.reserve(shown.size());
    for (const model::PlaceholderEntry& entry : shown) {
        const QString detail = QStringLiteral("%1 · %2").arg(ui::tr(entry.scopeKey),
                                                            qs(model::cutText(entry.value, detailValueLimit)));
        rows.push_back({qs(entry.expression), detail});
    }
    m_list->setRows(rows);
    // Either the list or the "none" label is visible, never both.
    m_list->setVisible(!rows.empty());
    m_none->setVisible(rows.empty());
    // The list is as tall as its rows up to rowsShown; beyond that it scrolls.
    m_list->setFixedHeight(m_list->heightForRows(rowsShown));
    adjustSize();
}

void PlaceholderMenu::insert(const QString& expression) {
    // These are copies because close() schedules the menu's deletion, and the QPointer covers a
    // field that vanishes while closing.
    QPointer<QLineEdit> field = m_field;
    const int start = m_selectionStart;
    const int length = m_selectionLength;
    close();
    if (field.isNull() || field->isReadOnly()) return;
    field->setFocus(Qt::PopupFocusReason);
    // Restores the selection from when the menu opened, so the placeholder replaces it; with
    // length 0 this only places the cursor.
    field->setSelection(start, length);
    field->insert(QStringLiteral("${%1}").arg(expression));
}

void PlaceholderMenu::extract() {
    QPointer<QLineEdit> field = m_field;
    const PlaceholderHooks hooks = m_hooks;
    const int start = m_selectionStart;
    const int length = m_selectionLength;
    close();
    if (field.isNull()) return;
    field->setFocus(Qt::PopupFocusReason);
    field->setSelection(start, length);
    // Reads the value afresh from the restored selection and repeats the checks on the field and
    // the hook.
    extractSelection(field, hooks);
}

// Returning true keeps a key from the filter field. Enter is consumed even when no row matches, so
// it then does nothing.
bool PlaceholderMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        switch (key.key()) {
            case Qt::Key_Up: m_list->moveCurrent(-1); return true;
            case Qt::Key_Down: m_list->moveCurrent(1); return true;
            case Qt::Key_Escape: close(); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (const std::optional<QString> current = m_list->currentExpression()) insert(*current);
                return true;
            default: break;
        }
        // With the button disabled the keys fall through to the filter field, so extract runs only
        // when a selection was recorded.
        if (isShortcut(key, Qt::Key_V) && m_extract->isEnabled()) {
            extract();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillmar::ui
