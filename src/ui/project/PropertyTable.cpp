/*
 * Keeps a list of properties and one row of widgets per entry in step, linked by nothing but their
 * position. Typing runs from a field's textEdited into m_properties and out through edited;
 * setProperties runs the other way and emits nothing, because setText does not fire textEdited. A
 * list of another length goes through rebuildRows, which replaces all rows. Previews live only in
 * the row labels, so after a rebuild they have to be set again.
 */
#include "ui/project/PropertyTable.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

// The header and each row are separate grids, so their columns line up only while they share these
// factors: 500 pixels split into about 200 for the name and 300 for the value.
constexpr int kNameStretch = 2;
constexpr int kValueStretch = 3;

QString rowName(const char* kind, std::size_t row) {
    return QStringLiteral("%1:%2").arg(QLatin1String(kind)).arg(row);
}

// Sets a field's text when it differs, keeping the cursor where it was as far as the text allows.
void syncText(QLineEdit& field, const std::string& value) {
    const QString text = qs(value);
    // setText moves the cursor to the end, so a field that already holds the text is left alone,
    // as when the owner hands back what was just typed.
    if (field.text() == text) return;
    const int cursor = field.cursorPosition();
    field.setText(text);
    // A shorter text caps the position: with the cursor at 5 and a new text of 3 characters it
    // lands at 3.
    if (field.hasFocus()) field.setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

}  // namespace

PropertyTable::PropertyTable(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_header = new QWidget(this);
    auto* header = new QGridLayout(m_header);
    header->setContentsMargins(2, 0, 0, 0);
    header->setHorizontalSpacing(8);
    m_nameHeader = new QLabel(m_header);
    m_valueHeader = new QLabel(m_header);
    for (QLabel* label : {m_nameHeader, m_valueHeader}) {
        label->setFont(scaledFont(label->font(), 0.92));
        Theme::setRole(label, "muted");
    }
    header->addWidget(m_nameHeader, 0, 0);
    header->addWidget(m_valueHeader, 0, 1);
    // As wide as the rows' remove buttons, so that the columns line up.
    header->addItem(new QSpacerItem(controlHeight(*this), 0), 0, 2);
    header->setColumnStretch(0, kNameStretch);
    header->setColumnStretch(1, kValueStretch);
    layout->addWidget(m_header);

    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(6);
    layout->addLayout(m_rowLayout);

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addProperty"));
    m_add->setIcon(icons::icon("add"));
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_add->setCursor(Qt::PointingHandCursor);
    Theme::setRole(m_add, "flat");
    // The lambda means the member function: the local addRow below is not yet declared here. Moved
    // under that declaration, the same call would name a layout pointer and not compile.
    connect(m_add, &QToolButton::clicked, this, [this] { addRow(); });
    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 0, 0, 0);
    addRow->addWidget(m_add);
    addRow->addStretch();
    layout->addLayout(addRow);

    retranslate();
    rebuildRows();
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
            [this] { retranslate(); });
}

// Equal counts keep the widgets and their previews, even when the properties themselves are
// different ones; the handlers look up m_properties by index and need no renewal.
void PropertyTable::setProperties(const std::vector<model::Property>& properties) {
    const bool sameCount = properties.size() == m_rows.size();
    m_properties = properties;
    if (sameCount) {
        updateTexts();
    } else {
        rebuildRows();
    }
}

void PropertyTable::setPlaceholderHooks(PlaceholderHooks hooks) {
    m_hooks = std::move(hooks);
    // The menu holds the hooks it was attached with: the fields are made anew.
    if (!m_rows.empty()) rebuildRows();
}

void PropertyTable::rebuildRows() {
    // Later: the remove button that asked for this is still delivering its click.
    for (Row& row : m_rows) {
        m_rowLayout->removeWidget(row.container);
        // Deletion waits for the event loop; without hiding, the old row would stay visible until
        // then, no longer managed by the layout.
        row.container->hide();
        row.container->deleteLater();
    }
    m_rows.clear();
    for (std::size_t i = 0; i < m_properties.size(); ++i) {
        Row row{};
        row.container = new QWidget(this);
        auto* grid = new QGridLayout(row.container);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(3);
        grid->setColumnStretch(0, kNameStretch);
        grid->setColumnStretch(1, kValueStretch);

        row.name = new QLineEdit(row.container);
        row.name->setObjectName(rowName("name", i));
        row.name->setPlaceholderText(ui::tr("common.name"));
        row.name->setMinimumHeight(controlHeight(*this));
        row.value = new QLineEdit(row.container);
        row.value->setObjectName(rowName("value", i));
        row.value->setPlaceholderText(ui::tr("common.value"));
        row.value->setMinimumHeight(controlHeight(*this));
        PlaceholderMenu::attach(row.value, m_hooks);
        row.preview = new QLabel(row.container);
        row.preview->setObjectName(rowName("preview", i));
        row.preview->setTextFormat(Qt::PlainText);
        row.preview->setWordWrap(true);
        row.preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row.preview->setFont(scaledFont(row.preview->font(), 0.92));
        row.preview->setContentsMargins(3, 0, 0, 0);
        row.preview->hide();
        row.remove = new QToolButton(row.container);
        row.remove->setObjectName(rowName("remove", i));
        row.remove->setIcon(icons::icon("remove"));
        row.remove->setToolTip(ui::tr("common.remove"));
        row.remove->setCursor(Qt::PointingHandCursor);
        row.remove->setFixedSize(controlHeight(*this), controlHeight(*this));
        Theme::setRole(row.remove, "flat");

        grid->addWidget(row.name, 0, 0, Qt::AlignTop);
        grid->addWidget(row.value, 0, 1, Qt::AlignTop);
        grid->addWidget(row.remove, 0, 2, Qt::AlignTop);
        grid->addWidget(row.preview, 1, 1);

        // The handlers keep the row number and not a reference, since m_properties is reassigned
        // and may reallocate. The number stays right because a change of the count makes new rows.
        connect(row.name, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_properties[i].name = utf8(text);
            Q_EMIT edited(m_properties);
        });
        connect(row.value, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_properties[i].value = utf8(text);
            Q_EMIT edited(m_properties);
        });
        connect(row.remove, &QToolButton::clicked, this, [this, i] { removeRow(i); });
        m_rowLayout->addWidget(row.container);
        m_rows.push_back(row);
    }
    m_header->setVisible(!m_rows.empty());
    // The fields were created empty and get their texts here; the new preview labels start hidden
    // and in the muted colour.
    updateTexts();
    restylePreviews();
}

void PropertyTable::updateTexts() {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        syncText(*m_rows[i].name, m_properties[i].name);
        syncText(*m_rows[i].value, m_properties[i].value);
    }
}

// The row and its focus come before the signal: if the owner answers with a list of the same
// length, the new field survives and the user can type the name at once.
void PropertyTable::addRow() {
    m_properties.push_back({});
    rebuildRows();
    m_rows.back().name->setFocus(Qt::OtherFocusReason);
    Q_EMIT edited(m_properties);
}

// Removing row 1 of 3 moves the last property from 2 to 1, and the rebuild gives its handlers the
// new number. With the old one they would write past the end of the list.
void PropertyTable::removeRow(std::size_t row) {
    if (row >= m_properties.size()) return;
    m_properties.erase(m_properties.begin() + static_cast<std::ptrdiff_t>(row));
    rebuildRows();
    Q_EMIT edited(m_properties);
}

// A row that does not exist is ignored, so a result computed for a longer list is dropped.
void PropertyTable::setPreview(std::size_t row, const QString& text, bool error) {
    if (row >= m_rows.size()) return;
    Row& shown = m_rows[row];
    shown.preview->setText(text.isEmpty() ? QString() : QStringLiteral("→ ") + text);
    shown.preview->setVisible(!text.isEmpty());
    shown.previewIsError = error;
    restylePreviews();
}

void PropertyTable::clearPreviews() {
    for (std::size_t i = 0; i < m_rows.size(); ++i) setPreview(i, {});
}

// Null for a row outside 0 to rowCount() - 1. A returned field lasts only until the next rebuild.
QLineEdit* PropertyTable::nameField(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].name : nullptr;
}

QLineEdit* PropertyTable::valueField(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].value : nullptr;
}

QLabel* PropertyTable::previewLabel(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].preview : nullptr;
}

void PropertyTable::retranslate() {
    m_nameHeader->setText(ui::tr("common.name"));
    m_valueHeader->setText(ui::tr("common.value"));
    m_add->setText(ui::tr("property.add"));
    for (Row& row : m_rows) {
        row.name->setPlaceholderText(ui::tr("common.name"));
        row.value->setPlaceholderText(ui::tr("common.value"));
        row.remove->setToolTip(ui::tr("common.remove"));
    }
}

void PropertyTable::restylePreviews() {
    for (Row& row : m_rows) {
        const QColor color = row.previewIsError ? errorAccentColor(palette()) : mutedTextColor(palette());
        QPalette shown = row.preview->palette();
        shown.setColor(QPalette::WindowText, color);
        row.preview->setPalette(shown);
    }
}

// The preview colours are derived from the table's palette and stored in the labels' own palettes,
// so they have to be worked out again when it changes. Setting a label's palette notifies the
// label, not the table, so this does not trigger itself.
void PropertyTable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restylePreviews();
    QWidget::changeEvent(event);
}

}  // namespace quillmar::ui
