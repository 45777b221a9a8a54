/*
 * Builds a modal-style question from a request description (texts, input fields and buttons) and
 * records one answer: a button value together with the field values. Each edit updates a shared
 * map of values, from which the visibility and hints of the fields are worked out again, and the
 * dialog is resized when these change. A button, Enter in a text field, or a rejection ends the
 * dialog, and the first of them fixes the answer. The field records point into the stored request,
 * so its field list must stay unchanged while the dialog exists.
 */
#include "ui/request/RequestDialog.h"

#include "ui/common/DialogLook.h"
#include "ui/common/UiText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

constexpr int kMinimumWidth = 440;
constexpr int kMaximumWidth = 640;

}  // namespace

RequestDialog::RequestDialog(model::DialogRequest request, QWidget* parent)
    : QDialog(parent), m_request(std::move(request)) {
    setWindowTitle(qs(m_request.title));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    // All values are stored before any field is built, because the visibility and hint functions
    // receive the whole map and may look at fields further down.
    for (const model::DialogField& field : m_request.fields) m_values[field.key] = field.value;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 18);
    root->setSpacing(0);

    QLabel* title = wrappedLabel(this, QStringLiteral("title"), qs(m_request.title));
    title->setFont(scaledFont(font(), 1.2, QFont::DemiBold));
    root->addWidget(title);

    if (!m_request.message.empty()) {
        root->addSpacing(10);
        QLabel* message = wrappedLabel(this, QStringLiteral("message"), qs(m_request.message));
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        root->addWidget(message);
    }

    if (!m_request.details.empty()) {
        root->addSpacing(8);
        QStringList lines;
        for (const std::string& line : m_request.details) lines << qs(line);
        QLabel* details = wrappedLabel(this, QStringLiteral("details"), lines.join(QLatin1Char('\n')));
        details->setTextInteractionFlags(Qt::TextSelectableByMouse);
        details->setContentsMargins(12, 0, 0, 0);
        m_mutedLabels.push_back(details);
        root->addWidget(details);
    }

    if (!m_request.fields.empty()) {
        root->addSpacing(16);
        auto* fields = new QVBoxLayout;
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(12);
        root->addLayout(fields);
        for (const model::DialogField& field : m_request.fields) {
            buildField(field, this);
            fields->addWidget(m_fields.back().container);
        }
    }

    root->addSpacing(22);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (const model::DialogButton& spec : m_request.buttons) {
        auto* button = new QPushButton(qs(spec.label), this);
        button->setObjectName(qs("button:" + spec.value));
        button->setAutoDefault(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(controlHeight(*this));
        const std::string value = spec.value;
        connect(button, &QPushButton::clicked, this, [this, value] { answerWith(value); });
        m_buttons.emplace_back(spec.style, button);
        buttons->addWidget(button);
    }
    root->addLayout(buttons);

    // Runs once all fields exist, since a field's visibility may depend on any other. The initial
    // pass applies every visibility without moving focus or resizing.
    refresh(true);
    restyle();
}

// Creates a label, a hidden hint and either a text field or, when the spec has options, a choice
// list. It keeps the address of spec, which therefore has to be an element of m_request.fields and
// not a temporary.
void RequestDialog::buildField(const model::DialogField& spec, QWidget* parent) {
    Field field{&spec, new QWidget(parent), nullptr, nullptr, nullptr};
    auto* layout = new QVBoxLayout(field.container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    QLabel* label = wrappedLabel(field.container, qs("label:" + spec.key), qs(spec.label));
    label->setVisible(!spec.label.empty());
    layout->addWidget(label);

    const std::string key = spec.key;
    if (spec.options.empty()) {
        field.text = new QLineEdit(qs(spec.value), field.container);
        field.text->setObjectName(qs("field:" + key));
        field.text->setPlaceholderText(qs(spec.placeholder));
        field.text->setMinimumHeight(controlHeight(*this));
        // Connected after the initial text is set, so refresh() does not run while the fields are
        // still being built.
        connect(field.text, &QLineEdit::textChanged, this, [this, key](const QString& text) {
            m_values[key] = utf8(text);
            refresh(false);
        });
        label->setBuddy(field.text);
        layout->addWidget(field.text);
    } else {
        field.choice = new QComboBox(field.container);
        field.choice->setObjectName(qs("field:" + key));
        field.choice->setMinimumHeight(controlHeight(*this));
        int selected = 0;
        for (const model::DialogOption& option : spec.options) {
            // Before the item is added, count() is the index it will get: for options a, b, c and
            // the value c, count() is 2 when c is reached.
            if (option.value == spec.value) selected = field.choice->count();
            field.choice->addItem(qs(option.label), qs(option.value));
        }
        // A value that is none of the options shows, and answers, the first option.
        field.choice->setCurrentIndex(selected);
        // Replaces the value stored by the constructor, which may match none of the options, so
        // that the answer agrees with what is shown.
        m_values[key] = spec.options[static_cast<std::size_t>(selected)].value;
        connect(field.choice, &QComboBox::currentIndexChanged, this,
                [this, key, choice = field.choice](int index) {
                    m_values[key] = utf8(choice->itemData(index).toString());
                    refresh(false);
                });
        label->setBuddy(field.choice);
        layout->addWidget(field.choice);
    }

    field.hint = wrappedLabel(field.container, qs("hint:" + key));
    field.hint->setFont(scaledFont(font(), 0.92));
    field.hint->hide();
    m_mutedLabels.push_back(field.hint);
    layout->addWidget(field.hint);
    m_fields.push_back(field);
}

// Recomputes which fields and hints are shown from the current values. A hidden field keeps its
// value in m_values, and it returns with that value when it is shown again.
void RequestDialog::refresh(bool initial) {
    QWidget* appeared = nullptr;
    bool resized = false;
    for (Field& field : m_fields) {
        // A field without a visibility function is always shown.
        const bool visible = !field.spec->visible || field.spec->visible(m_values);
        if (initial || visible != field.shown) {
            field.container->setVisible(visible);
            // Remembers the first field that appears in this pass; it gets the focus below, so the
            // user can go on typing there.
            if (!initial && visible && appeared == nullptr) {
                appeared = field.text != nullptr ? static_cast<QWidget*>(field.text) : field.choice;
            }
            resized = resized || !initial;
            field.shown = visible;
        }
        if (field.spec->hint) {
            const std::optional<std::string> hint = field.spec->hint(m_values);
            const bool hasHint = hint && !hint->empty();
            field.hint->setText(hasHint ? qs(*hint) : QString());
            // Equal flags mean a change: the hint is hidden but now has text, or is shown but now
            // has none. isHidden() is used because isVisible() would also be false while the
            // container or the dialog is not shown.
            if (field.hint->isHidden() == hasHint) resized = resized || !initial;
            field.hint->setVisible(hasHint);
        }
    }
    if (appeared != nullptr) appeared->setFocus(Qt::OtherFocusReason);
    // Before the dialog is shown there is no size to correct; sizeHint() covers that case.
    if (resized && isVisible()) {
        // Grow or shrink with the fields and hints shown, keeping the width.
        layout()->activate();
        resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                      : layout()->totalSizeHint().height());
    }
}

// Picks the first shown text field that is empty, else the first shown text field with its text to
// be selected, else the primary button, else the first button. With the fields "abc" and "", the
// second gets the focus. Returns null when there is neither a shown text field nor a button.
QWidget* RequestDialog::initialFocus(bool* selectText) const {
    *selectText = false;
    QLineEdit* firstText = nullptr;
    for (const Field& field : m_fields) {
        if (field.text == nullptr || !field.shown) continue;
        if (field.text->text().isEmpty()) return field.text;
        if (firstText == nullptr) firstText = field.text;
    }
    if (firstText != nullptr) {
        *selectText = true;
        return firstText;
    }
    for (const auto& [style, button] : m_buttons) {
        if (style == model::ButtonStyle::Primary) return button;
    }
    return m_buttons.empty() ? nullptr : m_buttons.front().second;
}

// The answer is stored before done(), because done() emits signals whose receivers may read it.
// The flag keeps a second click or a later reject() from replacing it.
void RequestDialog::answerWith(const std::string& value) {
    if (m_answered) return;
    m_answered = true;
    m_answer = {value, m_values};
    done(QDialog::Accepted);
}

// QDialog calls this for Escape and for closing the window, so both give the request's escape
// value. The field values entered so far are part of that answer too.
void RequestDialog::reject() {
    if (m_answered) return;
    m_answered = true;
    m_answer = {model::escapeValue(m_request), m_values};
    QDialog::reject();
}

bool RequestDialog::isFieldTextEdit(const QWidget* widget) const {
    for (const Field& field : m_fields) {
        if (field.text != nullptr && field.text == widget) return true;
    }
    return false;
}

// Handles Enter itself: in a text field it answers with the first button, whatever its style, or
// with the escape value if there are no buttons. On a focused button it clicks that button. Shift
// and the keypad flag still count as plain; with Ctrl, Alt or Meta the key goes on to QDialog.
void RequestDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (enter && plain) {
        QWidget* focus = focusWidget();
        if (isFieldTextEdit(focus)) {
            answerWith(m_request.buttons.empty() ? model::escapeValue(m_request)
                                                 : m_request.buttons.front().value);
        } else if (auto* button = qobject_cast<QPushButton*>(focus);
                   button != nullptr && button->parent() == this) {
            button->click();
        }
        // Elsewhere Enter does nothing: no button is the dialog's default.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RequestDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus is placed on the first show only, so showing the dialog again leaves it where the user
    // had it.
    if (m_focusPlaced) return;
    m_focusPlaced = true;
    bool selectText = false;
    if (QWidget* target = initialFocus(&selectText)) {
        target->setFocus(Qt::OtherFocusReason);
        // The cast holds because initialFocus() sets selectText only when it returns a text field.
        if (selectText) static_cast<QLineEdit*>(target)->selectAll();
    }
}

QSize RequestDialog::sizeHint() const {
    return wrappedDialogSize(*this, QDialog::sizeHint());
}

void RequestDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    QDialog::changeEvent(event);
}

// The style sheets and muted colours are computed from the palette, so they have to be set again
// when it changes.
void RequestDialog::restyle() {
    for (const auto& [style, button] : m_buttons) button->setStyleSheet(buttonStyleSheet(style, palette()));
    for (QLabel* label : m_mutedLabels) setMutedText(*label, palette());
}

}  // namespace quillmar::ui
