/*
 * Edits an optional TLS record through four text fields described by one table, kFields, whose
 * index ties together label, field, grid row and record member. setTls fills the fields from the
 * record; edit goes the other way, updating m_tls and emitting tlsChanged. The two do not feed
 * each other, because setText does not fire textEdited.
 */
#include "ui/project/TlsEditor.h"

#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace quillmar::ui {
namespace {

// Field order: object name, catalogue key of the label, the record's member.
struct FieldInfo {
    const char* objectName;
    const char* labelKey;
    std::string model::TlsSettings::*member;
};

// The order is the row order, and the constructor takes index 3 as the password, so the two have
// to change together. The length must match the label and field arrays of the class.
constexpr std::array<FieldInfo, 4> kFields = {{
    {"tlsCaFile", "project.tls.caFile", &model::TlsSettings::caFile},
    {"tlsCertFile", "project.tls.certFile", &model::TlsSettings::certFile},
    {"tlsKeyFile", "project.tls.keyFile", &model::TlsSettings::keyFile},
    {"tlsKeyPassword", "project.tls.keyPassword", &model::TlsSettings::keyPassword},
}};

}  // namespace

TlsEditor::TlsEditor(QWidget* parent) : QWidget(parent) {
    auto* form = new QGridLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        m_labels[i] = new QLabel(this);
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setObjectName(QLatin1String(kFields[i].objectName));
        m_labels[i]->setBuddy(m_edits[i]);
        form->addWidget(m_labels[i], static_cast<int>(i), 0);
        form->addWidget(m_edits[i], static_cast<int>(i), 1);
        connect(m_edits[i], &QLineEdit::textEdited, this, [this, i](const QString& text) { edit(i, text); });
    }
    // The password shows in the clear only when asked for.
    m_edits[3]->setEchoMode(QLineEdit::Password);
    m_reveal = new QToolButton(this);
    m_reveal->setObjectName(QStringLiteral("tlsRevealPassword"));
    m_reveal->setCheckable(true);
    m_reveal->setAutoRaise(true);
    m_reveal->setFocusPolicy(Qt::NoFocus);
    Theme::setRole(m_reveal, "flat");
    form->addWidget(m_reveal, 3, 2);
    // retranslate picks the caption from the checked state, so calling it here makes the button
    // offer the opposite action.
    connect(m_reveal, &QToolButton::toggled, this, [this](bool shown) {
        m_edits[3]->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        retranslate();
    });
    form->setColumnStretch(1, 1);
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
            [this] { retranslate(); });
    retranslate();
}

void TlsEditor::setTls(const std::optional<model::TlsSettings>& tls) {
    m_tls = tls;
    // No record shows as four empty fields.
    const model::TlsSettings shown = tls.value_or(model::TlsSettings{});
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const QString text = qs(shown.*kFields[i].member);
        if (m_edits[i]->text() != text) m_edits[i]->setText(text);
    }
}

void TlsEditor::edit(std::size_t field, const QString& text) {
    // Starting from the stored record keeps the other members. With no record, typing "a" stores a
    // record with just that member; deleting it leaves one equal to the default, so m_tls becomes
    // empty and the owner receives nullopt rather than a blank record.
    model::TlsSettings changed = m_tls.value_or(model::TlsSettings{});
    changed.*kFields[field].member = utf8(text);
    if (changed == model::TlsSettings{}) {
        m_tls.reset();
    } else {
        m_tls = changed;
    }
    Q_EMIT tlsChanged(m_tls);
}

void TlsEditor::retranslate() {
    for (std::size_t i = 0; i < kFields.size(); ++i) m_labels[i]->setText(ui::tr(kFields[i].labelKey));
    m_reveal->setText(ui::tr(m_reveal->isChecked() ? "auth.hide" : "auth.show"));
}

}  // namespace quillmar::ui
