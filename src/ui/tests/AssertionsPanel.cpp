/*
 * Shows an editable list of assertions, with at most one row unfolded to its settings. Row widgets
 * are throwaway: rebuild() makes them afresh from m_assertions, m_results and m_open, and their
 * handlers carry a position instead of a reference. Typing in a field changes m_assertions and
 * calls commit() without a rebuild, so the field survives; adding, removing and toggling rebuild
 * first and then commit. Results arrive separately through setResults() and belong to the
 * assertion at the same position, so a removal has to shift both lists.
 */
#include "ui/tests/AssertionsPanel.h"

#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/tests/TestLook.h"
#include "model/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace quillmar::ui {

namespace {

using model::AssertionType;

// Decides two things: fillAddChoice() leaves these kinds out for a REST step, and buildSettings()
// gives them no settings. A REST step that already holds one still gets its row, since
// setAssertions() does not filter.
bool isSoapKind(AssertionType type) {
    return type == AssertionType::SoapResponse || type == AssertionType::SoapFault ||
           type == AssertionType::NotSoapFault || type == AssertionType::SchemaCompliance;
}

// The value is filled in here, before a caller connects textChanged, so building a field does not
// count as an edit.
QPlainTextEdit* textArea(QWidget* parent, int lines, const QString& placeholder, const std::string& value) {
    auto* area = new QPlainTextEdit(parent);
    area->setPlaceholderText(placeholder);
    area->setPlainText(qs(value));
    // Tab moves on to the next field instead of typing a tab character into the text.
    area->setTabChangesFocus(true);
    // Room for the given number of lines plus 12 pixels: with a line spacing of 16, three lines
    // give 16 * 3 + 12 = 60.
    const int height = area->fontMetrics().lineSpacing() * lines + 12;
    area->setFixedHeight(height);
    return area;
}

// Escapes the translated text before the example is joined to it, so a "<" in a translation
// becomes "&lt;"; the example goes through codeSpan() instead.
QLabel* exampleHint(QWidget* parent, const char* key, const QString& example) {
    return view::hintLabel(parent, ui::tr(key).toHtmlEscaped() + QLatin1Char(' ') + view::codeSpan(example), true);
}

}  // namespace

AssertionsPanel::AssertionsPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_list = new QWidget(this);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(m_list);
    m_add = new QComboBox(this);
    m_add->setObjectName(QStringLiteral("addAssertion"));
    m_add->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes from the user's choice and not from setCurrentIndex(), so going back to
    // entry 0 below does not run this again. Entry 0 is the caption and adds nothing.
    QObject::connect(m_add, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) return;
        const auto type = static_cast<AssertionType>(m_add->itemData(index).toInt());
        m_assertions.push_back(testing::newAssertion(type));
        // Unfolds the new row at once. m_open is set directly because openRow() would rebuild a
        // second time.
        m_open = m_assertions.size() - 1;
        m_add->setCurrentIndex(0);
        rebuild();
        commit();
    });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch();
    column->addLayout(addRow);
    column->addStretch();
    // Both calls use the widgets made above, so they come last. With no assertions yet, rebuild()
    // puts up the hint that there are none.
    fillAddChoice();
    rebuild();
    // Texts are translated when the widgets are made, so a new language needs both the choice and
    // the rows made again.
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        fillAddChoice();
        rebuild();
    });
}

void AssertionsPanel::fillAddChoice() {
    // Clearing and refilling moves the current index; the blocker keeps those changes from going
    // out as signals.
    const QSignalBlocker block(m_add);
    m_add->clear();
    m_add->addItem(ui::tr("assertions.add") + QStringLiteral(" …"));
    for (const AssertionType type : testing::assertionKindsInListOrder()) {
        if (type == AssertionType::Unsupported || (m_rest && isSoapKind(type))) continue;
        // The kind travels as the entry's int data, which the activated handler casts back; the
        // position in the box cannot serve, as skipped kinds shift it.
        m_add->addItem(ui::tr(testing::assertionLabelKey(type)), static_cast<int>(type));
    }
    m_add->setCurrentIndex(0);
}

// Replaces the list without emitting edited. When the receiver of edited hands the same list back,
// it compares equal and nothing is rebuilt, so the field being typed in keeps its focus and
// cursor. A switch between REST and SOAP refills the add choice and rebuilds even for an equal
// list.
void AssertionsPanel::setAssertions(const std::vector<model::Assertion>& assertions, bool rest) {
    const bool restChanged = rest != m_rest;
    m_rest = rest;
    if (restChanged) fillAddChoice();
    if (assertions == m_assertions && !restChanged) return;
    m_assertions = assertions;
    // The unfolded row is remembered by position, not by assertion: with row 3 open, a new list of
    // three entries (0 to 2) folds it, while a list of four keeps row 3 open whatever it now
    // holds.
    if (m_open && *m_open >= m_assertions.size()) m_open.reset();
    rebuild();
}

// Rebuilds the rows for a differing list, since icons and messages are fixed when a row is made.
// The list may be shorter than the assertions; rows past its end show no result.
void AssertionsPanel::setResults(const std::vector<testing::AssertionResult>& results) {
    if (results == m_results) return;
    m_results = results;
    rebuild();
}

// With five assertions and two failed results this gives "2 ✕"; with no failed result it gives
// "5", and with no assertions an empty text.
QString AssertionsPanel::countText() const {
    const auto failed = std::count_if(m_results.begin(), m_results.end(), [](const testing::AssertionResult& result) {
        return result.status == testing::CheckStatus::Failed;
    });
    if (failed > 0) return QString::number(failed) + QStringLiteral(" ✕");
    return m_assertions.empty() ? QString() : QString::number(m_assertions.size());
}

// Unfolds one row and folds the one open before; nullopt folds it without opening another. A
// position past the end counts as nullopt, and asking for the present state does nothing. Folding
// is not an edit, so nothing is emitted.
void AssertionsPanel::openRow(std::optional<std::size_t> index) {
    if (index && *index >= m_assertions.size()) index.reset();
    if (index == m_open) return;
    m_open = index;
    rebuild();
}

// Passes m_assertions itself by reference, so a directly connected receiver that wants to keep the
// list must copy it.
void AssertionsPanel::commit() { Q_EMIT edited(m_assertions); }

void AssertionsPanel::rebuild() {
    // The focused field is rebuilt too: keep its place when it is the open row's.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Rebuilds are started from handlers of these very widgets (a button's click, a press
            // on the frame), so deleting them at once would destroy the sender during its own
            // signal. deleteLater() waits for the event loop, and hide() takes the old row off the
            // screen until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, apart from the widget it holds.
        delete item;
    }
    if (m_assertions.empty()) {
        auto* none = view::hintLabel(m_list, ui::tr("assertions.none"));
        none->setObjectName(QStringLiteral("assertionsNone"));
        m_rows->addWidget(none);
        return;
    }
    for (std::size_t i = 0; i < m_assertions.size(); ++i) {
        const model::Assertion& assertion = m_assertions[i];
        // Null when the last run gave no result for this position, for example for a row added
        // since.
        const testing::AssertionResult* result = i < m_results.size() ? &m_results[i] : nullptr;
        auto* frame = new QFrame(m_list);
        frame->setObjectName(QStringLiteral("assertion:%1").arg(i));
        frame->setFrameShape(QFrame::StyledPanel);
        // eventFilter() reads this property to learn which row was pressed.
        frame->setProperty("assertionIndex", static_cast<int>(i));
        frame->installEventFilter(this);
        frame->setCursor(Qt::PointingHandCursor);
        auto* box = new QVBoxLayout(frame);
        box->setContentsMargins(8, 6, 8, 6);
        box->setSpacing(4);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new QLabel(frame);
        std::optional<testing::RunStatus> status;
        // Disabled wins over a result still held from an earlier run; with neither, the status
        // stays empty.
        if (assertion.disabled) {
            status = testing::RunStatus::Skipped;
        } else if (result) {
            status = tests::runStatusOf(result->status);
        }
        tests::setStatusIcon(*icon, status);
        row->addWidget(icon);
        auto* kind = new QLabel(ui::tr(testing::assertionLabelKey(assertion.type)), frame);
        QFont bold = kind->font();
        bold.setBold(true);
        kind->setFont(bold);
        row->addWidget(kind);
        auto* name = new QLineEdit(qs(assertion.name), frame);
        name->setObjectName(QStringLiteral("assertionName"));
        name->setPlaceholderText(ui::tr("common.name"));
        // textEdited reports typing but not text set by code. The bounds check is there because
        // the handler keeps the position it was built with while the list can shrink before the
        // old widget is deleted.
        QObject::connect(name, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (i >= m_assertions.size()) return;
            m_assertions[i].name = utf8(text);
            commit();
        });
        row->addWidget(name, 1);
        auto* toggle = new QPushButton(ui::tr(assertion.disabled ? "common.enable" : "common.disable"), frame);
        toggle->setObjectName(QStringLiteral("assertionToggle"));
        QObject::connect(toggle, &QPushButton::clicked, this, [this, i] {
            if (i >= m_assertions.size()) return;
            m_assertions[i].disabled = !m_assertions[i].disabled;
            // The icon, the button's text and the message all depend on the disabled flag, so the
            // row is made again before the change goes out.
            rebuild();
            commit();
        });
        row->addWidget(toggle);
        auto* remove = new QToolButton(frame);
        remove->setObjectName(QStringLiteral("assertionRemove"));
        remove->setIcon(icons::icon("remove"));
        remove->setToolTip(ui::tr("common.remove"));
        remove->setAutoRaise(true);
        QObject::connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i >= m_assertions.size()) return;
            m_assertions.erase(m_assertions.begin() + static_cast<std::ptrdiff_t>(i));
            // Keeps results beside their assertions: after removing row 1 of three, the result of
            // row 2 moves to position 1 along with its assertion.
            if (i < m_results.size()) m_results.erase(m_results.begin() + static_cast<std::ptrdiff_t>(i));
            // The open row follows its assertion: with row 3 open, removing row 1 makes it row 2,
            // and removing row 3 itself folds it.
            if (m_open == i) {
                m_open.reset();
            } else if (m_open && *m_open > i) {
                m_open = *m_open - 1;
            }
            rebuild();
            commit();
        });
        row->addWidget(remove);
        box->addLayout(row);
        if (result && !result->message.empty() && !assertion.disabled) {
            auto* message = new QLabel(qs(result->message), frame);
            message->setObjectName(QStringLiteral("assertionMessage"));
            message->setWordWrap(true);
            message->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QPalette colours = message->palette();
            colours.setColor(QPalette::WindowText,
                             tests::statusTextColor(tests::runStatusOf(result->status), message->palette()));
            message->setPalette(colours);
            box->addWidget(message);
        }
        // An empty m_open equals no index, so with nothing unfolded no settings are made.
        if (m_open == i) {
            if (QWidget* settings = buildSettings(i, frame)) box->addWidget(settings);
        }
        m_rows->addWidget(frame);
    }
}

// Makes the fields for one kind of assertion, filled from the current values, or returns null for
// a kind without settings. The reference to the assertion is used while building; the handlers go
// through edit, which looks the assertion up again by index.
QWidget* AssertionsPanel::buildSettings(std::size_t index, QWidget* parent) {
    const model::Assertion& assertion = m_assertions[index];
    if (isSoapKind(assertion.type)) return nullptr;
    auto* settings = new QWidget(parent);
    settings->setCursor(Qt::ArrowCursor);
    // Keeps presses inside the settings from travelling up to the frame, where eventFilter() would
    // take them for a press on the row and fold it.
    settings->setAttribute(Qt::WA_NoMousePropagation);
    auto* form = new QFormLayout(settings);
    form->setContentsMargins(22, 4, 0, 2);
    // The common path of the field handlers: check the index, change one member, send the whole
    // list. There is no rebuild, as that would replace the field in use.
    const auto edit = [this, index](auto change) {
        if (index >= m_assertions.size()) return;
        change(m_assertions[index]);
        commit();
    };
    const auto checkBox = [&](const char* objectName, const QString& text, bool value, auto change) {
        auto* check = new QCheckBox(text, settings);
        check->setObjectName(QLatin1String(objectName));
        // Set before the connection below, so showing the stored value does not send out an edit.
        check->setChecked(value);
        QObject::connect(check, &QCheckBox::toggled, this, [edit, change](bool on) {
            edit([&](model::Assertion& a) { change(a, on); });
        });
        return check;
    };
    const auto pathField = [&](const QString& placeholder) {
        auto* field = new QLineEdit(qs(assertion.path), settings);
        field->setObjectName(QStringLiteral("assertionPath"));
        field->setPlaceholderText(placeholder);
        QObject::connect(field, &QLineEdit::textEdited, this, [edit](const QString& text) {
            edit([&](model::Assertion& a) { a.path = utf8(text); });
        });
        return field;
    };
    const auto expectedArea = [&] {
        auto* area = textArea(settings, 2, {}, assertion.expected);
        area->setObjectName(QStringLiteral("assertionExpected"));
        // QPlainTextEdit has no signal for typing alone, so textChanged is used; textArea() has
        // already put in the initial text by now.
        QObject::connect(area, &QPlainTextEdit::textChanged, this, [edit, area] {
            edit([&](model::Assertion& a) { a.expected = utf8(area->toPlainText()); });
        });
        return area;
    };
    const QString wildcards = ui::tr("assertions.wildcards", {{"star", "*"}});
    switch (assertion.type) {
        case AssertionType::Contains:
        case AssertionType::NotContains: {
            auto* token = new QLineEdit(qs(assertion.token), settings);
            token->setObjectName(QStringLiteral("assertionToken"));
            QObject::connect(token, &QLineEdit::textEdited, this, [edit](const QString& text) {
                edit([&](model::Assertion& a) { a.token = utf8(text); });
            });
            form->addRow(ui::tr("assertions.text"), token);
            form->addRow(QString(), checkBox("assertionIgnoreCase", ui::tr("assertions.ignoreCase"), assertion.ignoreCase,
                                             [](model::Assertion& a, bool on) { a.ignoreCase = on; }));
            auto* regexHint = exampleHint(settings, "assertions.regex.hint", QStringLiteral("(?s).*OK.*"));
            regexHint->setVisible(assertion.useRegex);
            auto* regex = checkBox("assertionRegex", ui::tr("assertions.regex"), assertion.useRegex,
                                   [](model::Assertion& a, bool on) { a.useRegex = on; });
            // A second connection on the same check box, which shows the example while the pattern
            // option is on; its first state is set from useRegex above.
            QObject::connect(regex, &QCheckBox::toggled, regexHint, &QWidget::setVisible);
            form->addRow(QString(), regex);
            form->addRow(QString(), regexHint);
            break;
        }
        case AssertionType::Xpath: {
            // XPath gets an area of several lines because namespace declarations can stand above
            // the expression, as in the placeholder.
            auto* path = textArea(settings, 3, QStringLiteral("declare namespace ns='…';\n//ns:element"), assertion.path);
            path->setObjectName(QStringLiteral("assertionPath"));
            QObject::connect(path, &QPlainTextEdit::textChanged, this, [edit, path] {
                edit([&](model::Assertion& a) { a.path = utf8(path->toPlainText()); });
            });
            form->addRow(QStringLiteral("XPath"), path);
            form->addRow(ui::tr("assertions.expected"), expectedArea());
            form->addRow(QString(), checkBox("assertionWildcards", wildcards, assertion.allowWildcards,
                                             [](model::Assertion& a, bool on) { a.allowWildcards = on; }));
            break;
        }
        case AssertionType::JsonPath:
            form->addRow(QStringLiteral("JSONPath"), pathField(QStringLiteral("$.items[0].id")));
            form->addRow(ui::tr("assertions.expected"), expectedArea());
            form->addRow(QString(), checkBox("assertionWildcards", wildcards, assertion.allowWildcards,
                                             [](model::Assertion& a, bool on) { a.allowWildcards = on; }));
            break;
        case AssertionType::JsonPathExists: {
            form->addRow(QStringLiteral("JSONPath"), pathField({}));
            auto* choice = new QComboBox(settings);
            choice->setObjectName(QStringLiteral("assertionExpected"));
            choice->addItem(ui::tr("assertions.exists"), QStringLiteral("true"));
            choice->addItem(ui::tr("assertions.notExists"), QStringLiteral("false"));
            // Expected is stored as text: " False " trims and lowers to "false" and selects the
            // second entry, while other text, empty included, selects the first. The stored text
            // stays as it was until the user picks an entry.
            const bool absent = QString::fromStdString(assertion.expected).trimmed().toLower() == QLatin1String("false");
            choice->setCurrentIndex(absent ? 1 : 0);
            QObject::connect(choice, &QComboBox::activated, this, [edit, choice](int) {
                edit([&](model::Assertion& a) { a.expected = utf8(choice->currentData().toString()); });
            });
            form->addRow(ui::tr("assertions.expected"), choice);
            break;
        }
        case AssertionType::JsonPathCount: {
            form->addRow(QStringLiteral("JSONPath"), pathField({}));
            auto* count = new QLineEdit(qs(assertion.expected), settings);
            count->setObjectName(QStringLiteral("assertionExpected"));
            // The count is kept as typed, without a number check, so a placeholder such as the one
            // in the hint below can stand here.
            QObject::connect(count, &QLineEdit::textEdited, this, [edit](const QString& text) {
                edit([&](model::Assertion& a) { a.expected = utf8(text); });
            });
            form->addRow(ui::tr("assertions.count"), count);
            form->addRow(QString(), exampleHint(settings, "assertions.count.hint", QStringLiteral("$.items")));
            break;
        }
        case AssertionType::HttpStatus:
        case AssertionType::InvalidHttpStatus: {
            auto* codes = new QLineEdit(qs(assertion.codes), settings);
            codes->setObjectName(QStringLiteral("assertionCodes"));
            codes->setPlaceholderText(QStringLiteral("200, 201"));
            QObject::connect(codes, &QLineEdit::textEdited, this, [edit](const QString& text) {
                edit([&](model::Assertion& a) { a.codes = utf8(text); });
            });
            form->addRow(ui::tr("assertions.codes"), codes);
            break;
        }
        case AssertionType::Sla: {
            auto* max = new QSpinBox(settings);
            max->setObjectName(QStringLiteral("assertionMax"));
            // The range has to come before the value: a spin box starts with 0 to 99 and would cut
            // a stored 2000 down to 99.
            max->setRange(0, INT_MAX);
            max->setSingleStep(100);
            max->setSuffix(QStringLiteral(" ms"));
            // maxMs is clamped in 64 bits before the cast to int: -5 shows as 0, and a value above
            // INT_MAX shows as INT_MAX. The assertion keeps its own number until the box is
            // changed.
            max->setValue(static_cast<int>(std::clamp<std::int64_t>(assertion.maxMs, 0, INT_MAX)));
            QObject::connect(max, &QSpinBox::valueChanged, this, [edit](int value) {
                edit([&](model::Assertion& a) { a.maxMs = value; });
            });
            form->addRow(ui::tr("assertions.max"), max);
            break;
        }
        case AssertionType::Unsupported: {
            form->addRow(view::hintLabel(settings, ui::tr("assertions.unsupported", {{"type", assertion.soapUiType}})));
            auto* config = new QLabel(qs(assertion.config), settings);
            config->setTextFormat(Qt::PlainText);
            config->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            config->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(config);
            // Returns early because the configuration is shown read-only, so the placeholder hint
            // below has no field to apply to.
            return settings;
        }
        default: break;
    }
    form->addRow(QString(), exampleHint(settings, "assertions.placeholders", QStringLiteral("${#TestCase#id}")));
    return settings;
}

// Sees the presses on the row frames, which rebuild() registers here. Pressing the open row folds
// it, pressing another unfolds that one.
bool AssertionsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant index = watched->property("assertionIndex");
        if (index.isValid()) {
            const auto row = static_cast<std::size_t>(index.toInt());
            // Only a press on the row's own area (not its settings) toggles.
            openRow(m_open == row ? std::nullopt : std::optional<std::size_t>(row));
            // openRow() has just replaced the rows, this frame included, so the press ends here
            // instead of going on to the old frame.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Message colours are worked out from the palette while a row is built, so a change of palette
// needs new rows.
void AssertionsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        fillAddChoice();
        rebuild();
    }
    QWidget::changeEvent(event);
}

}  // namespace quillmar::ui
