/*
 * Keeps a list of headers and a grid of edit rows in step, with row i standing for header i. A
 * user's edit travels from the widget's signal, through the row's name field as the key that finds
 * its position, into the stored header, and the whole list is then emitted. A list set from
 * outside goes the other way with the row widgets' signals blocked, so it is not reported back.
 * Adding or removing a header rebuilds the row widgets from the list, while a list of unchanged
 * length is written into the existing ones.
 */
#include "ui/request/HeaderTable.h"

#include "ui/shell/ForwardedHooks.h"
#include "ui/common/Icons.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "model/HeaderSuggestions.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui {
namespace {

enum Column { kEnabled, kName, kValue, kRemove };

}  // namespace

HeaderTable::HeaderTable(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(6);
    m_grid->setColumnStretch(kName, 2);
    m_grid->setColumnStretch(kValue, 3);
    m_nameHeading = new QLabel(this);
    m_valueHeading = new QLabel(this);
    for (QLabel* heading : {m_nameHeading, m_valueHeading}) Theme::setRole(heading, "muted");
    m_grid->addWidget(m_nameHeading, 0, kName);
    m_grid->addWidget(m_valueHeading, 0, kValue);
    column->addLayout(m_grid);
    m_add = new QPushButton(icons::icon("add"), QString(), this);
    m_add->setObjectName(QStringLiteral("addHeader"));
    QObject::connect(m_add, &QPushButton::clicked, this, [this] { addHeader(); });
    column->addWidget(m_add, 0, Qt::AlignLeft);
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    retranslate();
    // With no headers yet this creates no rows, but it hides the two headings.
    rebuildRows();
}

HeaderTable::~HeaderTable() = default;

void HeaderTable::setHeaders(const std::vector<model::Header>& headers) {
    // A receiver of headersChanged may pass the same list straight back; it ends here without
    // touching a field.
    if (headers == m_headers) return;
    const bool sameRows = headers.size() == m_headers.size();
    m_headers = headers;
    if (!sameRows) {
        rebuildRows();
        return;
    }
    // rebuildRows() leaves one row per header, so equal list sizes mean that both vectors can be
    // indexed together here.
    for (std::size_t i = 0; i < m_rows.size(); ++i) showRow(m_rows[i], m_headers[i]);
}

// The fields are attached once, on the first call, and later calls just replace m_hooks. Rows
// created after that first call are attached in createRow(), so the order of setting hooks and
// headers does not matter.
void HeaderTable::setPlaceholderHooks(PlaceholderHooks hooks) {
    m_hooks = std::move(hooks);
    if (m_hooksAttached) return;
    m_hooksAttached = true;
    for (const Row& row : m_rows) PlaceholderMenu::attach(row.value, forwardedHooks(m_hooks));
}

// The rebuild replaces the row widgets, so focus can be set only after it, on the new last row.
// The signal comes last, when list and rows agree again.
void HeaderTable::addHeader() {
    m_headers.push_back(model::Header{});
    rebuildRows();
    m_rows.back().name->setFocus();
    Q_EMIT headersChanged(m_headers);
}

// Discards the row widgets and creates new ones from m_headers, which the caller must have changed
// already. Focus and cursor in the old fields are lost. Old name fields are no longer in m_rows
// afterwards, so positionOf() does not find them.
void HeaderTable::rebuildRows() {
    for (Row& row : m_rows) {
        for (QWidget* widget : {static_cast<QWidget*>(row.enabled), static_cast<QWidget*>(row.name),
                                static_cast<QWidget*>(row.value), static_cast<QWidget*>(row.remove)}) {
            m_grid->removeWidget(widget);
            // Later: a remove button is deleted from inside its own click. Out of the tree at once.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    m_rows.clear();
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        Row row = createRow();
        const int line = static_cast<int>(i) + 1;
        m_grid->addWidget(row.enabled, line, kEnabled);
        m_grid->addWidget(row.name, line, kName);
        m_grid->addWidget(row.value, line, kValue);
        m_grid->addWidget(row.remove, line, kRemove);
        showRow(row, m_headers[i]);
        m_rows.push_back(row);
    }
    m_nameHeading->setVisible(!m_headers.empty());
    m_valueHeading->setVisible(!m_headers.empty());
}

HeaderTable::Row HeaderTable::createRow() {
    Row row;
    row.enabled = new QCheckBox(this);
    row.enabled->setToolTip(ui::tr("common.enabled"));
    row.name = new QLineEdit(this);
    row.name->setPlaceholderText(ui::tr("common.name"));
    row.value = new QLineEdit(this);
    row.value->setPlaceholderText(ui::tr("common.value"));
    row.remove = new QToolButton(this);
    row.remove->setIcon(icons::icon("remove"));
    row.remove->setAutoRaise(true);
    row.remove->setFocusPolicy(Qt::NoFocus);
    row.remove->setToolTip(ui::tr("common.remove"));
    Theme::setRole(row.remove, "flat");

    // The name field is the parent of the completer and its model, so both are deleted with it
    // when the rows are rebuilt.
    row.suggestions = new QStringListModel(row.name);
    row.completer = new QCompleter(row.suggestions, row.name);
    // The list is already ordered (starting before containing); the completer must not filter it.
    row.completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    row.completer->setCaseSensitivity(Qt::CaseInsensitive);
    row.name->setCompleter(row.completer);
    if (m_hooksAttached) PlaceholderMenu::attach(row.value, forwardedHooks(m_hooks));

    // The handlers capture the name field instead of an index, because an index would go stale
    // once rows move. They look up the current position when they run.
    QLineEdit* key = row.name;
    QObject::connect(row.enabled, &QCheckBox::toggled, this,
                     [this, key](bool on) { changed(key, [on](model::Header& h) { h.enabled = on; }); });
    // textEdited is not emitted for setText(), so the suggestions open while the user types and
    // not when showRow() fills the field.
    QObject::connect(row.name, &QLineEdit::textEdited, this, [this, key](const QString& text) {
        const std::size_t position = positionOf(key);
        if (position < m_rows.size()) suggest(m_rows[position], text);
    });
    // textChanged also follows a picked suggestion, which the completer sets without textEdited.
    QObject::connect(row.name, &QLineEdit::textChanged, this, [this, key](const QString& text) {
        changed(key, [name = utf8(text)](model::Header& h) { h.name = name; });
    });
    QObject::connect(row.value, &QLineEdit::textChanged, this, [this, key](const QString& text) {
        changed(key, [value = utf8(text)](model::Header& h) { h.value = value; });
    });
    QObject::connect(row.remove, &QToolButton::clicked, this, [this, key] { removeRow(key); });
    return row;
}

// Writes a header into the widgets with their signals blocked, so changed() does not run. Text is
// set only when it differs, because setText() would move the cursor to the end even for the same
// text.
void HeaderTable::showRow(const Row& row, const model::Header& header) {
    const QSignalBlocker blockEnabled(row.enabled);
    row.enabled->setChecked(header.enabled);
    if (utf8(row.name->text()) != header.name) {
        const QSignalBlocker block(row.name);
        row.name->setText(qs(header.name));
    }
    if (utf8(row.value->text()) != header.value) {
        const QSignalBlocker block(row.value);
        row.value->setText(qs(header.value));
    }
}

// Returns m_rows.size() when no row has this name field; callers must check the result before
// using it as an index.
std::size_t HeaderTable::positionOf(const QLineEdit* name) const {
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [name](const Row& row) { return row.name == name; });
    return static_cast<std::size_t>(found - m_rows.begin());
}

// Applies the change to a copy and compares, so an edit that leaves the header equal emits
// nothing. A field that belongs to no current row is ignored.
void HeaderTable::changed(const QLineEdit* name, const std::function<void(model::Header&)>& change) {
    const std::size_t position = positionOf(name);
    if (position >= m_headers.size()) return;
    model::Header updated = m_headers[position];
    change(updated);
    if (updated == m_headers[position]) return;
    m_headers[position] = std::move(updated);
    Q_EMIT headersChanged(m_headers);
}

// With headers A, B and C, removing B leaves A and C, and the rebuild gives C position 1. The
// clicked button belongs to a discarded row by then, which is why rebuildRows() defers the
// deletion.
void HeaderTable::removeRow(const QLineEdit* name) {
    const std::size_t position = positionOf(name);
    if (position >= m_headers.size()) return;
    m_headers.erase(m_headers.begin() + static_cast<std::ptrdiff_t>(position));
    rebuildRows();
    Q_EMIT headersChanged(m_headers);
}

// The model is filled before complete() opens the popup, since the completer shows the list
// unfiltered. With no suggestions, a popup left from the previous keystroke is closed.
void HeaderTable::suggest(Row& row, const QString& typed) {
    QStringList names;
    for (const std::string& name : model::headerSuggestions(utf8(typed))) names << qs(name);
    row.suggestions->setStringList(names);
    if (names.isEmpty()) {
        row.completer->popup()->hide();
    } else {
        row.completer->complete();
    }
}

// Runs in the constructor before any row exists, and again on a language change for the rows
// present then. Rows added later get their texts in createRow().
void HeaderTable::retranslate() {
    m_nameHeading->setText(ui::tr("common.name"));
    m_valueHeading->setText(ui::tr("common.value"));
    m_add->setText(ui::tr("request.addHeader"));
    for (const Row& row : m_rows) {
        row.enabled->setToolTip(ui::tr("common.enabled"));
        row.name->setPlaceholderText(ui::tr("common.name"));
        row.value->setPlaceholderText(ui::tr("common.value"));
        row.remove->setToolTip(ui::tr("common.remove"));
    }
}

}  // namespace quillmar::ui
