/*
 * Lets the user choose an authentication type and fill in the fields that type uses, on a record
 * that may be absent. The state is m_auth, m_offerInherit and m_inherited; shownType derives the
 * selected type from the first two, and refresh redraws the widgets from all three. User actions
 * enter through chooseType or editField, which change m_auth, call refresh and then emit
 * authChanged; setAuth and a language change end in refresh too, but emit nothing. refresh itself
 * causes no edits, because setChecked and setText do not fire idClicked and textEdited.
 */
#include "ui/request/AuthEditor.h"

#include "ui/shell/ForwardedHooks.h"
#include "ui/common/Icons.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

using model::AuthType;
using Field = AuthEditor::Field;

constexpr std::array<AuthType, 6> kTypes = {AuthType::Inherit, AuthType::None,   AuthType::Basic,
                                            AuthType::Bearer,  AuthType::Digest, AuthType::Ntlm};
constexpr std::array<Field, 5> kFields = {Field::Username, Field::Password, Field::Domain, Field::Workstation,
                                          Field::Token};

// The value of the field doubles as its place in m_rows and its line in the form, so the values
// have to stay within the size of m_rows.
std::size_t indexOf(Field field) {
    return static_cast<std::size_t>(field);
}

// Returns a reference into auth, so one function serves both reading in refresh and writing in
// editField; it is valid as long as the record is.
std::optional<std::string>& member(model::AuthSettings& auth, Field field) {
    switch (field) {
        case Field::Username:
            return auth.username;
        case Field::Password:
            return auth.password;
        case Field::Domain:
            return auth.domain;
        case Field::Workstation:
            return auth.workstation;
        case Field::Token:
            break;
    }
    return auth.token;
}

const char* fieldName(Field field) {
    switch (field) {
        case Field::Username:
            return "username";
        case Field::Password:
            return "password";
        case Field::Domain:
            return "domain";
        case Field::Workstation:
            return "workstation";
        case Field::Token:
            break;
    }
    return "token";
}

// Decides visibility only: a hidden field keeps its value in the record. Going from Basic to
// Bearer leaves username and password stored, and they show again when Basic is chosen again.
bool shows(AuthType type, Field field) {
    switch (type) {
        case AuthType::Inherit:
        case AuthType::None:
            return false;
        case AuthType::Bearer:
            return field == Field::Token;
        case AuthType::Basic:
        case AuthType::Digest:
            return field == Field::Username || field == Field::Password;
        case AuthType::Ntlm:
            return field != Field::Token;
    }
    return false;
}

QString typeLabel(AuthType type) {
    return ui::tr("auth.type." + std::string(model::authTypeName(type)));
}

// What "Same as project" stands for.
QString inheritedText(const std::optional<model::AuthSettings>& inherited) {
    // An inherited Inherit has nothing further to refer to here and reads as no authentication,
    // like a missing record.
    if (!inherited || inherited->type == AuthType::None || inherited->type == AuthType::Inherit) {
        return ui::tr("auth.inherit.none");
    }
    const QString label = typeLabel(inherited->type);
    const std::string user = inherited->username.value_or("");
    // A Bearer record can still hold a username from an earlier type, so the type is tested as
    // well as the name.
    if (inherited->type != AuthType::Bearer && !user.empty()) {
        return ui::tr("auth.inherit.asUser", {{"label", utf8(label)}, {"user", user}});
    }
    return ui::tr("auth.inherit", {{"label", utf8(label)}});
}

QString hintText(AuthType type) {
    switch (type) {
        // Inherit gets no hint here, since refresh shows inheritedText for it.
        case AuthType::Inherit:
            break;
        case AuthType::None:
            return ui::tr("auth.none");
        case AuthType::Basic:
            return ui::tr("auth.hint.basic");
        case AuthType::Bearer:
            return ui::tr("auth.hint.bearer");
        case AuthType::Digest:
            return ui::tr("auth.hint.digest");
        case AuthType::Ntlm:
            return ui::tr("auth.hint.ntlm");
    }
    return {};
}

}  // namespace

AuthEditor::AuthEditor(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_typeLabel = new QLabel(this);
    Theme::setRole(m_typeLabel, "heading");
    column->addWidget(m_typeLabel);
    m_types = new QButtonGroup(this);
    m_typeGrid = new QGridLayout;
    m_typeGrid->setHorizontalSpacing(18);
    m_typeGrid->setVerticalSpacing(6);
    m_typeGrid->setColumnStretch(3, 1);  // the choices stay together on wide views
    for (const AuthType type : kTypes) {
        auto* button = new QRadioButton(this);
        button->setObjectName(QStringLiteral("authType.") + qs(model::authTypeName(type)));
        // The type itself is the button's id, so the click handler can cast the id straight back.
        m_types->addButton(button, static_cast<int>(type));
        m_typeButtons[type] = button;
    }
    column->addLayout(m_typeGrid);
    QObject::connect(m_types, &QButtonGroup::idClicked, this,
                     [this](int id) { chooseType(static_cast<AuthType>(id)); });

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("authText"));
    m_text->setWordWrap(true);
    Theme::setRole(m_text, "muted");
    column->addWidget(m_text);

    m_fields = new QWidget(this);
    auto* form = new QGridLayout(m_fields);
    form->setContentsMargins(0, 4, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    // The fields grow up to their maximum width; the space beyond stays empty on the right.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    for (const Field field : kFields) {
        FieldRow& row = m_rows[indexOf(field)];
        row.label = new QLabel(m_fields);
        row.edit = new QLineEdit(m_fields);
        row.edit->setObjectName(QStringLiteral("authField.") + QLatin1String(fieldName(field)));
        row.edit->setMinimumWidth(220);
        row.edit->setMaximumWidth(420);
        row.label->setBuddy(row.edit);
        const int line = static_cast<int>(indexOf(field));
        form->addWidget(row.label, line, 0);
        form->addWidget(row.edit, line, 1);
        // The two secrets start masked and get a button to reveal them; the other rows have none,
        // which is why refresh and retranslate test for it.
        if (field == Field::Password || field == Field::Token) {
            row.edit->setEchoMode(QLineEdit::Password);
            row.reveal = new QToolButton(m_fields);
            row.reveal->setObjectName(QStringLiteral("authReveal.") + QLatin1String(fieldName(field)));
            row.reveal->setCheckable(true);
            row.reveal->setAutoRaise(true);
            row.reveal->setFocusPolicy(Qt::NoFocus);
            Theme::setRole(row.reveal, "flat");
            form->addWidget(row.reveal, line, 2);
            QObject::connect(row.reveal, &QToolButton::toggled, this, [this, field](bool shown) {
                FieldRow& target = m_rows[indexOf(field)];
                target.edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
                target.reveal->setText(ui::tr(shown ? "auth.hide" : "auth.show"));
            });
        }
        QObject::connect(row.edit, &QLineEdit::textEdited, this,
                         [this, field](const QString& text) { editField(field, text); });
    }
    // The product name in capitals is what the handshake sends when the field is empty.
    m_rows[indexOf(Field::Workstation)].edit->setPlaceholderText(QStringLiteral("QUILLMAR"));
    column->addWidget(m_fields);

    m_note = new QWidget(this);
    m_note->setObjectName(QStringLiteral("authNote"));
    auto* noteRow = new QHBoxLayout(m_note);
    noteRow->setContentsMargins(0, 2, 0, 0);
    noteRow->setSpacing(6);
    m_noteIcon = new QLabel(m_note);
    m_noteIcon->setPixmap(icons::icon("warning", QColor(0xd9, 0x8e, 0x04)).pixmap(16, 16));
    m_noteIcon->setAlignment(Qt::AlignTop);
    noteRow->addWidget(m_noteIcon, 0, Qt::AlignTop);
    auto* noteColumn = new QVBoxLayout;
    noteColumn->setSpacing(3);
    m_noteText = new QLabel(m_note);
    m_noteText->setObjectName(QStringLiteral("authNoteText"));
    m_noteText->setWordWrap(true);
    Theme::setRole(m_noteText, "muted");
    m_noteExample = new QLabel(m_note);
    m_noteExample->setObjectName(QStringLiteral("authNoteExample"));
    m_noteExample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_noteExample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteColumn->addWidget(m_noteText);
    noteColumn->addWidget(m_noteExample);
    noteRow->addLayout(noteColumn, 1);
    column->addWidget(m_note);
    column->addStretch();

    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    // Comes last, because it needs the widgets created above and ends in the first refresh.
    retranslate();
}

AuthEditor::~AuthEditor() = default;

// All three values are stored before refresh, since the shown type depends on the record and the
// offer together.
void AuthEditor::setAuth(const std::optional<model::AuthSettings>& auth, bool offerInherit,
                         const std::optional<model::AuthSettings>& inherited) {
    m_auth = auth;
    m_offerInherit = offerInherit;
    m_inherited = inherited;
    refresh();
}

// An absent record means Inherit where that is offered and None elsewhere. A stored Inherit that
// is not on offer shows as None, since its button is hidden; the record itself is not changed.
AuthType AuthEditor::shownType() const {
    if (!m_auth) return m_offerInherit ? AuthType::Inherit : AuthType::None;
    if (m_auth->type == AuthType::Inherit && !m_offerInherit) return AuthType::None;
    return m_auth->type;
}

void AuthEditor::setPlaceholderHooks(PlaceholderHooks hooks) {
    m_hooks = std::move(hooks);
    // The fields are never replaced, so their menus are attached on the first call only; a later
    // call just exchanges m_hooks.
    if (m_hooksAttached) return;
    m_hooksAttached = true;
    for (const FieldRow& row : m_rows) PlaceholderMenu::attach(row.edit, forwardedHooks(m_hooks));
}

void AuthEditor::chooseType(AuthType type) {
    if (type == shownType()) return;
    // Inherit is stored as no record, and so is None where Inherit is not offered. Where it is
    // offered, None needs a record of its own, or it would read back as Inherit. Dropping the
    // record loses its fields, while a stored None keeps them: Basic, None, Basic brings the
    // username back; Basic, Inherit, Basic does not.
    if (type == AuthType::Inherit || (type == AuthType::None && !m_offerInherit)) {
        m_auth.reset();
    } else {
        if (!m_auth) m_auth.emplace();
        m_auth->type = type;
    }
    refresh();
    Q_EMIT authChanged(m_auth);
}

void AuthEditor::editField(Field field, const QString& text) {
    if (!m_auth) {
        if (text.isEmpty()) return;
        m_auth.emplace();
        // A record made by typing takes the type on show, so that typing does not change the
        // choice.
        m_auth->type = shownType();
    }
    std::optional<std::string>& value = member(*m_auth, field);
    // An emptied field becomes absent, not an empty string. The record stays even when no field is
    // left, because its type is still a choice.
    if (text.isEmpty()) {
        value.reset();
    } else {
        value = utf8(text);
    }
    // The note depends on the secret and is brought up to date at each keystroke; the edited field
    // already holds its text and keeps its cursor.
    refresh();
    Q_EMIT authChanged(m_auth);
}

void AuthEditor::refresh() {
    const AuthType type = shownType();
    arrangeTypes();
    m_typeButtons[type]->setChecked(true);

    m_text->setText(type == AuthType::Inherit ? inheritedText(m_inherited) : hintText(type));

    bool anyField = false;
    for (const Field field : kFields) {
        FieldRow& row = m_rows[indexOf(field)];
        const bool shown = shows(type, field);
        anyField = anyField || shown;
        row.label->setVisible(shown);
        row.edit->setVisible(shown);
        if (row.reveal) row.reveal->setVisible(shown);
        // Hidden fields are filled too, so a change of type finds them current.
        const QString text = m_auth ? qs(member(*m_auth, field).value_or("")) : QString();
        if (row.edit->text() != text) row.edit->setText(text);
    }
    m_fields->setVisible(anyField);

    m_note->setVisible(anyField);
    if (anyField) {
        const Field secretField = type == AuthType::Bearer ? Field::Token : Field::Password;
        const std::string secret = m_auth ? member(*m_auth, secretField).value_or("") : std::string();
        // Plain means a secret with no placeholder at all: "abc" brings the warning icon, while an
        // empty secret or one with a single placeholder in it does not.
        const bool plain = !secret.empty() && model::findPlaceholders(secret).empty();
        m_noteIcon->setVisible(plain);
        m_note->setProperty("plain", plain);
        if (plain) {
            m_noteText->setText(ui::tr("auth.plain"));
            m_noteExample->setText(type == AuthType::Bearer ? QStringLiteral("${#Env#API_TOKEN}")
                                                            : QStringLiteral("${#Env#API_PASSWORD}"));
        } else {
            m_noteText->setText(ui::tr("auth.placeholders"));
            m_noteExample->setText(QStringLiteral("${#Env#API_USER}   ${#Project#password}"));
        }
    }
}

// Three choices a line, so the group fits beside a response.
void AuthEditor::arrangeTypes() {
    // refresh runs at each keystroke; the grid is laid out again only when the offer has changed.
    if (m_gridOffersInherit == m_offerInherit) return;
    m_gridOffersInherit = m_offerInherit;
    int position = 0;
    for (const AuthType type : kTypes) {
        QRadioButton* button = m_typeButtons[type];
        const bool offered = type != AuthType::Inherit || m_offerInherit;
        // Taken out first, because the cells shift: with Inherit, Ntlm has position 5 and goes to
        // row 1, column 2; without it, position 4 and row 1, column 1. A button that is not
        // offered stays a hidden child of the editor, ready to be placed again.
        m_typeGrid->removeWidget(button);
        button->setVisible(offered);
        if (offered) {
            m_typeGrid->addWidget(button, position / 3, position % 3);
            ++position;
        }
    }
}

void AuthEditor::retranslate() {
    m_typeLabel->setText(ui::tr("auth.type"));
    for (const AuthType type : kTypes) m_typeButtons[type]->setText(typeLabel(type));
    m_rows[indexOf(Field::Username)].label->setText(ui::tr("auth.user"));
    m_rows[indexOf(Field::Password)].label->setText(ui::tr("auth.password"));
    m_rows[indexOf(Field::Domain)].label->setText(ui::tr("auth.domain"));
    m_rows[indexOf(Field::Workstation)].label->setText(ui::tr("auth.workstation"));
    m_rows[indexOf(Field::Token)].label->setText(QStringLiteral("Token"));
    for (const FieldRow& row : m_rows) {
        if (row.reveal) row.reveal->setText(ui::tr(row.reveal->isChecked() ? "auth.hide" : "auth.show"));
    }
    // The hint, the inherited text and the note are translated where refresh sets them, so this
    // call makes them follow the new language.
    refresh();
}

}  // namespace quillmar::ui
