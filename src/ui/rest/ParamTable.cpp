/*
 * Edits a list of parameters in a grid, with m_params as the data and m_rows as the widgets at the
 * same positions. A user's edit arrives as a widget signal, is applied to m_params in changed()
 * and is then reported through paramsChanged. Data from outside goes the other way: setParams
 * stores it and showRow writes it into the widgets with their signals blocked, so it is not
 * reported back. When the number of parameters changes, rebuildRows replaces the widgets, so both
 * lists have the same length again.
 */
#include "ui/rest/ParamTable.h"

#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/shell/ForwardedHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace quillmar::ui {
namespace {

// Grid columns. Row 0 holds the headings, and kEnabled stays empty when the table shows defaults,
// because those rows have no checkbox.
enum Column { kEnabled, kName, kValue, kStyle, kRemove };

// The order here is the order of the combo box items: createRow adds them in this order,
// styleIndex turns a style into its position, and the index handler turns a position back into a
// style.
constexpr std::array<model::ParamStyle, 4> kStyles = {model::ParamStyle::Query, model::ParamStyle::Template,
                                                      model::ParamStyle::Matrix, model::ParamStyle::Header};

QString styleLabel(model::ParamStyle style) {
    switch (style) {
        case model::ParamStyle::Query: return QStringLiteral("Query");
        case model::ParamStyle::Template: return ui::tr("rest.style.template");
        case model::ParamStyle::Matrix: return QStringLiteral("Matrix ;");
        case model::ParamStyle::Header: return QStringLiteral("Header");
    }
    return {};
}

// Matrix gives 2, for example. A style that is not in kStyles gives 4, one past the last item.
int styleIndex(model::ParamStyle style) {
    return static_cast<int>(std::find(kStyles.begin(), kStyles.end(), style) - kStyles.begin());
}

}  // namespace

ParamTable::ParamTable(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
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
    m_styleHeading = new QLabel(this);
    for (QLabel* heading : {m_nameHeading, m_valueHeading, m_styleHeading}) Theme::setRole(heading, "muted");
    m_grid->addWidget(m_nameHeading, 0, kName);
    m_grid->addWidget(m_valueHeading, 0, kValue);
    m_grid->addWidget(m_styleHeading, 0, kStyle);
    column->addLayout(m_grid);
    m_add = new QPushButton(icons::icon("add"), QString(), this);
    m_add->setObjectName(QStringLiteral("addParam"));
    QObject::connect(m_add, &QPushButton::clicked, this, [this] { addParam(); });
    column->addWidget(m_add, 0, Qt::AlignLeft);
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    // Fills the texts of the headings and the add button, which were created without any. There
    // are no rows yet, so the following rebuildRows just hides the headings.
    retranslate();
    rebuildRows();
}

ParamTable::~ParamTable() = default;

void ParamTable::setParams(const std::vector<model::Param>& params) {
    // Ends the round trip when a listener stores the reported list and passes it back: m_params
    // was updated before the signal, so the lists are equal and no widget is touched.
    if (params == m_params) return;
    const bool sameRows = params.size() == m_params.size();
    m_params = params;
    if (!sameRows) {
        rebuildRows();
        return;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) showRow(m_rows[i], m_params[i]);
}

void ParamTable::setPlaceholderHooks(PlaceholderHooks hooks) {
    m_hooks = std::move(hooks);
    // Existing value fields are attached on the first call. A later call just replaces m_hooks, so
    // no field gets a second menu; rows built afterwards are attached in createRow.
    if (m_hooksAttached) return;
    m_hooksAttached = true;
    for (const Row& row : m_rows) PlaceholderMenu::attach(row.value, forwardedHooks(m_hooks));
}

void ParamTable::addParam() {
    m_params.push_back(model::Param{});
    rebuildRows();
    // The name field exists only after the rebuild. The signal comes last, when data and rows
    // agree again, because a listener may call setParams from within it.
    m_rows.back().name->setFocus();
    Q_EMIT paramsChanged(m_params);
}

void ParamTable::rebuildRows() {
    // Discards the old rows completely and builds new ones from m_params, so m_params must already
    // hold the new list. Widgets are replaced even for unchanged parameters, which loses focus and
    // cursor.
    for (Row& row : m_rows) {
        for (QWidget* widget : {static_cast<QWidget*>(row.enabled), static_cast<QWidget*>(row.name),
                                static_cast<QWidget*>(row.value), static_cast<QWidget*>(row.style),
                                static_cast<QWidget*>(row.remove)}) {
            // Rows of the defaults table have no checkbox.
            if (!widget) continue;
            m_grid->removeWidget(widget);
            // Later: a remove button is deleted from inside its own click. Out of the tree at once.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    m_rows.clear();
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        Row row = createRow(i);
        const int line = static_cast<int>(i) + 1;
        if (row.enabled) m_grid->addWidget(row.enabled, line, kEnabled);
        m_grid->addWidget(row.name, line, kName);
        m_grid->addWidget(row.value, line, kValue);
        m_grid->addWidget(row.style, line, kStyle);
        m_grid->addWidget(row.remove, line, kRemove);
        showRow(row, m_params[i]);
        m_rows.push_back(row);
    }
    for (QLabel* heading : {m_nameHeading, m_valueHeading, m_styleHeading}) heading->setVisible(!m_params.empty());
}

// Builds and connects the widgets of one row but neither places nor fills them; rebuildRows does
// both. The position is used just for the object names, since the handlers find their row through
// the name field.
ParamTable::Row ParamTable::createRow(std::size_t position) {
    const QString suffix = QString::number(position);
    Row row;
    if (m_kind == Kind::Request) {
        row.enabled = new QCheckBox(this);
        row.enabled->setObjectName(QStringLiteral("paramEnabled") + suffix);
        row.enabled->setToolTip(ui::tr("common.enabled"));
    }
    row.name = new QLineEdit(this);
    row.name->setObjectName(QStringLiteral("paramName") + suffix);
    row.name->setPlaceholderText(ui::tr("common.name"));
    row.value = new QLineEdit(this);
    row.value->setObjectName(QStringLiteral("paramValue") + suffix);
    row.value->setPlaceholderText(ui::tr(m_kind == Kind::Request ? "common.value" : "rest.defaultValue"));
    row.style = new QComboBox(this);
    row.style->setObjectName(QStringLiteral("paramStyle") + suffix);
    row.style->setToolTip(ui::tr("rest.style"));
    for (const model::ParamStyle style : kStyles) row.style->addItem(styleLabel(style));
    row.remove = new QToolButton(this);
    row.remove->setObjectName(QStringLiteral("paramRemove") + suffix);
    row.remove->setIcon(icons::icon("remove"));
    row.remove->setAutoRaise(true);
    row.remove->setFocusPolicy(Qt::NoFocus);
    row.remove->setToolTip(ui::tr("common.remove"));
    Theme::setRole(row.remove, "flat");
    if (m_hooksAttached) PlaceholderMenu::attach(row.value, forwardedHooks(m_hooks));

    // The name field's pointer identifies the row in the handlers. Once a rebuild has dropped the
    // row, the pointer is no longer in m_rows, so a late signal from an old widget changes
    // nothing. The connections come after the combo box is filled, because adding its first item
    // already changes the current index.
    QLineEdit* key = row.name;
    if (row.enabled) {
        QObject::connect(row.enabled, &QCheckBox::toggled, this,
                         [this, key](bool on) { changed(key, [on](model::Param& p) { p.disabled = !on; }); });
    }
    QObject::connect(row.name, &QLineEdit::textChanged, this, [this, key](const QString& text) {
        changed(key, [name = utf8(text)](model::Param& p) { p.name = name; });
    });
    QObject::connect(row.value, &QLineEdit::textChanged, this, [this, key](const QString& text) {
        changed(key, [value = utf8(text)](model::Param& p) { p.value = value; });
    });
    QObject::connect(row.style, &QComboBox::currentIndexChanged, this, [this, key](int index) {
        // A combo box reports -1 when nothing is selected, which must not be used as an array
        // index.
        if (index < 0 || index >= static_cast<int>(kStyles.size())) return;
        changed(key, [style = kStyles[static_cast<std::size_t>(index)]](model::Param& p) { p.style = style; });
    });
    QObject::connect(row.remove, &QToolButton::clicked, this, [this, key] { removeRow(key); });
    return row;
}

// Writes one parameter into its widgets. The blockers keep these writes from reaching changed() as
// if the user had made them, and text is set only where it differs, because setText would move the
// cursor.
void ParamTable::showRow(const Row& row, const model::Param& param) {
    if (row.enabled) {
        const QSignalBlocker block(row.enabled);
        row.enabled->setChecked(!param.disabled);
    }
    if (utf8(row.name->text()) != param.name) {
        const QSignalBlocker block(row.name);
        row.name->setText(qs(param.name));
    }
    if (utf8(row.value->text()) != param.value) {
        const QSignalBlocker block(row.value);
        row.value->setText(qs(param.value));
    }
    const QSignalBlocker block(row.style);
    row.style->setCurrentIndex(styleIndex(param.style));
}

// Gives m_rows.size() for an unknown field. As m_rows and m_params have equal length between
// updates, callers catch this by comparing with m_params.size().
std::size_t ParamTable::positionOf(const QLineEdit* name) const {
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [name](const Row& row) { return row.name == name; });
    return static_cast<std::size_t>(found - m_rows.begin());
}

void ParamTable::changed(const QLineEdit* name, const std::function<void(model::Param&)>& change) {
    const std::size_t position = positionOf(name);
    if (position >= m_params.size()) return;
    // The change is made on a copy so that it can be compared with the stored parameter; an edit
    // that alters nothing sends no signal.
    model::Param updated = m_params[position];
    change(updated);
    if (updated == m_params[position]) return;
    m_params[position] = std::move(updated);
    Q_EMIT paramsChanged(m_params);
}

void ParamTable::removeRow(const QLineEdit* name) {
    // The position must be looked up before rebuildRows, which drops the row this name field
    // belongs to.
    const std::size_t position = positionOf(name);
    if (position >= m_params.size()) return;
    m_params.erase(m_params.begin() + static_cast<std::ptrdiff_t>(position));
    rebuildRows();
    Q_EMIT paramsChanged(m_params);
}

void ParamTable::retranslate() {
    m_nameHeading->setText(ui::tr("common.name"));
    m_valueHeading->setText(ui::tr(m_kind == Kind::Request ? "common.value" : "rest.defaultValue"));
    m_styleHeading->setText(ui::tr("rest.style"));
    m_add->setText(ui::tr("rest.addParam"));
    for (const Row& row : m_rows) {
        if (row.enabled) row.enabled->setToolTip(ui::tr("common.enabled"));
        row.name->setPlaceholderText(ui::tr("common.name"));
        row.value->setPlaceholderText(ui::tr(m_kind == Kind::Request ? "common.value" : "rest.defaultValue"));
        row.style->setToolTip(ui::tr("rest.style"));
        // The other style labels are fixed literals, so just this item depends on the language.
        // Changing the item's text in place leaves the selection alone and sends no index change.
        row.style->setItemText(styleIndex(model::ParamStyle::Template), styleLabel(model::ParamStyle::Template));
    }
}

}  // namespace quillmar::ui
