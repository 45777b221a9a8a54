/*
 * Edits the transfers of one test step, working on its own copy of the list. setStep loads the
 * copy, rebuild draws one row per transfer, and at most one row is open with its settings. The
 * input handlers find their transfer by index, change the copy and call commit, which emits the
 * whole list. When setStep then receives that same list, it leaves the widgets alone, so typing is
 * not interrupted. Results of single tries are kept by index and take precedence over those of the
 * last run.
 */
#include "ui/tests/TransferEditor.h"

#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/tests/TestLook.h"
#include "model/Messages.h"
#include "testing/TestsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {

namespace {

// These strings serve both as the text in the step list and as the value stored in a transfer end.
const char* const kScopes[] = {"#Project#", "#TestSuite#", "#TestCase#"};

bool isTransferStepKind(model::StepType type) {
    return type == model::StepType::Request || type == model::StepType::RestRequest ||
           type == model::StepType::Properties;
}

// Adds a bold row that cannot be chosen. This relies on the combo box's default model being a
// QStandardItemModel; with another model the row would stay an ordinary entry.
void addHeading(QComboBox& combo, const QString& text) {
    combo.addItem(text);
    if (auto* items = qobject_cast<QStandardItemModel*>(combo.model())) {
        QStandardItem* item = items->item(combo.count() - 1);
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
}

// What the settings show of the case: step names and kinds, the names of properties.
std::vector<std::string> caseShape(const model::TestCase& testCase) {
    // The prefixes keep properties of the case apart from those of a step: "id" on the case gives
    // "#id", on a step ">id". Property values are left out, so a changed value alone does not
    // count as a new shape.
    std::vector<std::string> shape;
    for (const auto& property : testCase.properties) shape.push_back("#" + property.name);
    for (const model::TestStep& step : testCase.steps) {
        shape.push_back(step.id + "\n" + step.name + "\n" + std::string(model::stepTypeName(step.type)));
        for (const auto& property : step.properties) shape.push_back(">" + property.name);
    }
    return shape;
}

}  // namespace

TransferEditor::TransferEditor(testing::TestsStore* tests, QWidget* parent) : QWidget(parent), m_tests(tests) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(view::hintLabel(this, ui::tr("transfer.hint")));
    m_list = new QWidget(this);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(m_list);
    auto* add = new QPushButton(icons::icon("add"), ui::tr("transfer.add"), this);
    add->setObjectName(QStringLiteral("addTransfer"));
    QObject::connect(add, &QPushButton::clicked, this, [this] { addTransfer(); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch();
    column->addLayout(addRow);
}

void TransferEditor::setStep(const model::TestCase& testCase, const model::TestStep& step,
                             const std::vector<testing::TransferResult>& lastRun) {
    const bool otherStep = step.id != m_stepId;
    // The tried results and the open row are indexes into the former step's list and mean nothing
    // for another step.
    if (otherStep) {
        m_tried.clear();
        m_open.reset();
        m_openedSingle = false;
    }
    // An edit made here is already in m_transfers when it comes back, so nothing differs and the
    // rows stay. A rebuild would replace the field the user is typing in. The case is still
    // stored, because its property values may have changed.
    if (!otherStep && caseShape(testCase) == caseShape(m_case) && step.transfers == m_transfers &&
        lastRun == m_lastRun) {
        m_case = testCase;
        return;
    }
    m_stepId = step.id;
    m_case = testCase;
    // Tried results are keyed by position, and in a list changed from elsewhere a position may
    // hold another transfer.
    if (step.transfers != m_transfers) m_tried.clear();
    m_transfers = step.transfers;
    m_lastRun = lastRun;
    if (m_open && *m_open >= m_transfers.size()) m_open.reset();
    // A lone transfer opens by itself once per step. The flag remembers this, so a row the user
    // has closed is not opened again by the next update.
    if (!m_openedSingle && m_transfers.size() == 1) {
        m_open = 0;
        m_openedSingle = true;
    }
    rebuild();
}

void TransferEditor::openRow(std::optional<std::size_t> index) {
    // An index past the end closes the open row instead of failing.
    if (index && *index >= m_transfers.size()) index.reset();
    if (index == m_open) return;
    m_open = index;
    rebuild();
}

void TransferEditor::commit() { Q_EMIT edited(m_transfers); }

void TransferEditor::addTransfer() {
    model::Transfer transfer;
    // The number is the length the list will have: with two transfers present, the new one is
    // "Transfer 3".
    transfer.name = "Transfer " + std::to_string(m_transfers.size() + 1);
    transfer.source.step = "#TestCase#";
    // The source falls back to the test case's properties; the loop replaces this with the
    // response of the first request step, if there is one.
    for (const model::TestStep& step : m_case.steps) {
        if (step.type == model::StepType::Request || step.type == model::StepType::RestRequest) {
            transfer.source.step = step.name;
            transfer.source.property = "Response";
            break;
        }
    }
    transfer.target.step = "#TestCase#";
    transfer.setNullOnMissingSource = true;
    m_transfers.push_back(std::move(transfer));
    m_open = m_transfers.size() - 1;
    // The copy, the open row and the widgets are all up to date before the signal goes out, so a
    // receiver that calls setStep at once finds a consistent state.
    rebuild();
    commit();
}

void TransferEditor::rebuild() {
    // The preview label belongs to a row that is about to go; buildEnd sets the pointer again if a
    // row is open.
    m_preview = nullptr;
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A rebuild often starts in a signal or event of a widget inside one of these rows, so
            // that widget must outlive the call. Hiding removes the row from view at once, and
            // deletion waits for the event loop.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    for (std::size_t i = 0; i < m_transfers.size(); ++i) {
        const model::Transfer& transfer = m_transfers[i];
        // A try of this transfer wins over the last run. If the last run has two results, a third
        // transfer without a try has none.
        const auto tried = m_tried.find(i);
        const testing::TransferResult* result =
            tried != m_tried.end() ? &tried->second : (i < m_lastRun.size() ? &m_lastRun[i] : nullptr);
        auto* frame = new QFrame(m_list);
        frame->setObjectName(QStringLiteral("transfer:%1").arg(i));
        frame->setFrameShape(QFrame::StyledPanel);
        // eventFilter reads this property to learn which row was pressed.
        frame->setProperty("transferIndex", static_cast<int>(i));
        frame->installEventFilter(this);
        frame->setCursor(Qt::PointingHandCursor);
        auto* box = new QVBoxLayout(frame);
        box->setContentsMargins(8, 6, 8, 6);
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(frame);
        std::optional<testing::RunStatus> status;
        // A disabled transfer shows as skipped even if an earlier result exists.
        if (transfer.disabled) {
            status = testing::RunStatus::Skipped;
        } else if (result) {
            status = tests::runStatusOf(result->status);
        }
        tests::setStatusIcon(*icon, status);
        row->addWidget(icon);
        auto* name = new QLineEdit(qs(transfer.name), frame);
        name->setObjectName(QStringLiteral("transferName"));
        name->setPlaceholderText(ui::tr("common.name"));
        name->setMaximumWidth(200);
        // Typing commits without a rebuild, so the field keeps its focus and cursor.
        QObject::connect(name, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (i >= m_transfers.size()) return;
            m_transfers[i].name = utf8(text);
            commit();
        });
        row->addWidget(name);
        auto* route = new QLabel(qs(testing::refLabel(transfer.source) + " → " + testing::refLabel(transfer.target)), frame);
        route->setObjectName(QStringLiteral("transferRoute"));
        row->addWidget(route, 1);
        auto* toggle = new QPushButton(ui::tr(transfer.disabled ? "common.enable" : "common.disable"), frame);
        toggle->setObjectName(QStringLiteral("transferToggle"));
        QObject::connect(toggle, &QPushButton::clicked, this, [this, i] {
            if (i >= m_transfers.size()) return;
            m_transfers[i].disabled = !m_transfers[i].disabled;
            rebuild();
            commit();
        });
        row->addWidget(toggle);
        auto* remove = new QToolButton(frame);
        remove->setObjectName(QStringLiteral("transferRemove"));
        remove->setIcon(icons::icon("remove"));
        remove->setToolTip(ui::tr("common.remove"));
        remove->setAutoRaise(true);
        QObject::connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i >= m_transfers.size()) return;
            m_transfers.erase(m_transfers.begin() + static_cast<std::ptrdiff_t>(i));
            // Removing a row shifts the later ones: after index 1 is removed, the old index 2 is
            // 1. Tried results and the open row would then point at the wrong transfer.
            m_tried.clear();
            m_open.reset();
            rebuild();
            commit();
        });
        row->addWidget(remove);
        box->addLayout(row);
        if (result && !result->message.empty() && !transfer.disabled) {
            auto* message = new QLabel(qs(result->message), frame);
            message->setObjectName(QStringLiteral("transferMessage"));
            message->setWordWrap(true);
            QPalette colours = message->palette();
            colours.setColor(QPalette::WindowText,
                             tests::statusTextColor(tests::runStatusOf(result->status), message->palette()));
            message->setPalette(colours);
            box->addWidget(message);
        }
        if (m_open == i) box->addWidget(buildSettings(i, frame));
        m_rows->addWidget(frame);
    }
    // This has to follow the loop, since the label it fills is created with the open row's source
    // side.
    refreshPreview();
}

QWidget* TransferEditor::buildEnd(std::size_t index, bool source, QWidget* parent) {
    // This reference serves only while the widgets are built. The handlers look the end up again
    // by index, because the vector may move its elements or be replaced later.
    const model::TransferEnd& end = source ? m_transfers[index].source : m_transfers[index].target;
    const QString prefix = source ? QStringLiteral("source") : QStringLiteral("target");
    auto* box = new QWidget(parent);
    auto* form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    // Every input of this end changes the transfer through this function, which also commits it.
    // The preview reads only the source, so a change to the target does not refresh it.
    const auto change = [this, index, source](auto apply) {
        if (index >= m_transfers.size()) return;
        model::TransferEnd& edited = source ? m_transfers[index].source : m_transfers[index].target;
        apply(edited);
        commit();
        if (source) refreshPreview();
    };

    auto* step = new QComboBox(box);
    step->setObjectName(prefix + QStringLiteral("Step"));
    addHeading(*step, QStringLiteral("Properties"));
    for (const char* scope : kScopes) step->addItem(QLatin1String(scope), QLatin1String(scope));
    addHeading(*step, QStringLiteral("Steps"));
    QStringList suggestions;
    bool known = false;
    for (const model::TestStep& other : m_case.steps) {
        // The step being edited is not offered as an end, nor are kinds other than requests and
        // properties.
        if (other.id == m_stepId || !isTransferStepKind(other.type)) continue;
        step->addItem(qs(other.name), qs(other.name));
    }
    // The search uses the stored value and not the visible text, so it also works with the entry
    // for a missing step.
    const int current = step->findData(qs(end.step));
    if (current >= 0) {
        step->setCurrentIndex(current);
        known = true;
    }
    if (!known) {
        // A step name that is not in the list gets an entry of its own with the old name as its
        // value. Showing the transfer thus does not change where it points.
        step->addItem(ui::tr("transfer.missing", {{"name", end.step}}), qs(end.step));
        step->setCurrentIndex(step->count() - 1);
    }
    // This signal comes only from a choice by the user, not from setting the index in code.
    QObject::connect(step, &QComboBox::activated, this, [change, step](int) {
        const std::string chosen = utf8(step->currentData().toString());
        change([&](model::TransferEnd& e) { e.step = chosen; });
    });
    form->addRow(QStringLiteral("Step"), step);

    // Suggestions by the chosen step.
    if (end.step == "#TestCase#") {
        for (const auto& property : m_case.properties) suggestions << qs(property.name);
    }
    // Suggestions are matched by step name, as the transfer stores it. The loop does not stop at
    // the first match, so steps sharing a name all contribute.
    for (const model::TestStep& other : m_case.steps) {
        if (other.name != end.step) continue;
        if (other.type == model::StepType::Request || other.type == model::StepType::RestRequest) {
            suggestions << QStringLiteral("Response") << QStringLiteral("Request") << QStringLiteral("RawRequest")
                        << QStringLiteral("Endpoint") << QStringLiteral("Duration");
        }
        if (const auto* rest = std::get_if<model::RestRequest>(&other.request)) {
            for (const auto& param : rest->params) suggestions << qs(param.name);
        }
        if (other.type == model::StepType::Properties) {
            for (const auto& property : other.properties) suggestions << qs(property.name);
        }
    }
    auto* property = new QLineEdit(qs(end.property), box);
    property->setObjectName(prefix + QStringLiteral("Property"));
    auto* completer = new QCompleter(suggestions, property);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The popup offers the whole list whatever has been typed, so the suggestions also serve as an
    // overview of the names.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    property->setCompleter(completer);
    QObject::connect(property, &QLineEdit::textEdited, this, [change](const QString& text) {
        change([&](model::TransferEnd& e) { e.property = utf8(text); });
    });
    // Picking a suggestion sets the field's text in code, which does not emit textEdited, so the
    // choice needs its own connection.
    QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), this, [change](const QString& text) {
        change([&](model::TransferEnd& e) { e.property = utf8(text); });
    });
    form->addRow(QStringLiteral("Property"), property);

    auto* path = new QPlainTextEdit(qs(end.path), box);
    path->setObjectName(prefix + QStringLiteral("Path"));
    path->setPlaceholderText(ui::tr(source ? "transfer.sourcePlaceholder" : "transfer.targetPlaceholder"));
    path->setTabChangesFocus(true);
    path->setFixedHeight(path->fontMetrics().lineSpacing() * (source ? 5 : 3) + 12);
    // This signal also fires for text set in code. The initial text is set before the connection,
    // so building the row does not commit.
    QObject::connect(path, &QPlainTextEdit::textChanged, this, [change, path] {
        const std::string text = utf8(path->toPlainText());
        change([&](model::TransferEnd& e) { e.path = text; });
    });
    form->addRow(ui::tr("transfer.path"), path);
    if (source) {
        // One pointer is enough for the preview, because only the open row has settings and only
        // its source side gets the label.
        m_preview = new QLabel(box);
        m_preview->setObjectName(QStringLiteral("sourcePreview"));
        m_preview->setWordWrap(true);
        m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The value may contain markup such as XML, which has to appear literally.
        m_preview->setTextFormat(Qt::PlainText);
        form->addRow(QStringLiteral("="), m_preview);
    }
    return box;
}

QWidget* TransferEditor::buildSettings(std::size_t index, QWidget* parent) {
    auto* settings = new QWidget(parent);
    settings->setCursor(Qt::ArrowCursor);
    // Presses on empty space or labels in the settings would otherwise travel up to the row's
    // frame, and eventFilter would close the row.
    settings->setAttribute(Qt::WA_NoMousePropagation);
    auto* column = new QVBoxLayout(settings);
    column->setContentsMargins(22, 4, 0, 2);
    auto* ends = new QHBoxLayout;
    for (const bool source : {true, false}) {
        auto* side = new QVBoxLayout;
        side->addWidget(view::sectionHeading(settings, ui::tr(source ? "transfer.source" : "transfer.target")));
        side->addWidget(buildEnd(index, source, settings));
        side->addStretch();
        ends->addLayout(side, 1);
    }
    column->addLayout(ends);
    const model::Transfer& transfer = m_transfers[index];
    // The pointer to member lets one handler serve all three flags. The box is set before the
    // connection, so building it commits nothing.
    const auto option = [&](const char* key, bool value, bool model::Transfer::*field) {
        auto* check = new QCheckBox(ui::tr(key), settings);
        check->setChecked(value);
        QObject::connect(check, &QCheckBox::toggled, this, [this, index, field](bool on) {
            if (index >= m_transfers.size()) return;
            m_transfers[index].*field = on;
            commit();
        });
        column->addWidget(check);
    };
    option("transfer.nullOnMissing", transfer.setNullOnMissingSource, &model::Transfer::setNullOnMissingSource);
    option("transfer.ignoreEmpty", transfer.ignoreEmpty, &model::Transfer::ignoreEmpty);
    option("transfer.toAll", transfer.transferToAll, &model::Transfer::transferToAll);
    auto* tryButton = new QPushButton(icons::icon("run"), ui::tr("transfer.try"), settings);
    tryButton->setObjectName(QStringLiteral("transferTry"));
    tryButton->setEnabled(m_tests != nullptr);
    QObject::connect(tryButton, &QPushButton::clicked, this, [this, index] {
        if (!m_tests || index >= m_transfers.size()) return;
        // The result is kept under the row's index and shown by the rebuild. The list of transfers
        // itself does not change, so there is no commit.
        m_tried[index] = m_tests->tryTransfer(m_stepId, m_transfers[index]);
        rebuild();
    });
    auto* tryRow = new QHBoxLayout;
    tryRow->addWidget(tryButton);
    tryRow->addStretch();
    column->addLayout(tryRow);
    return settings;
}

void TransferEditor::refreshPreview() {
    if (!m_preview || !m_open || *m_open >= m_transfers.size()) return;
    if (!m_tests) {
        m_preview->clear();
        return;
    }
    // There are three outcomes: an error with its message, a successful lookup that found nothing,
    // and a value, which is shown shortened.
    const auto value = m_tests->previewTransferEnd(m_stepId, m_transfers[*m_open].source);
    QPalette colours = m_preview->palette();
    if (!value) {
        m_preview->setText(qs(value.error()));
        colours.setColor(QPalette::WindowText, tests::statusTextColor(testing::RunStatus::Failed, palette()));
    } else {
        // The message is reused with an empty name, so the space left around the gap is trimmed.
        m_preview->setText(*value ? qs(testing::shortText(**value)) : ui::tr("transfer.missing", {{"name", ""}}).trimmed());
        // The label is reused between refreshes, so the normal colour has to be set again after an
        // error.
        colours.setColor(QPalette::WindowText, palette().color(QPalette::Text));
    }
    m_preview->setPalette(colours);
}

bool TransferEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant index = watched->property("transferIndex");
        if (index.isValid()) {
            const auto row = static_cast<std::size_t>(index.toInt());
            // Pressing the open row closes it, and pressing another opens that one instead: with
            // row 1 open, a press on row 2 leaves only row 2 open.
            openRow(m_open == row ? std::nullopt : std::optional<std::size_t>(row));
            // The press ends here, because openRow has just rebuilt the list and the pressed frame
            // is waiting to be deleted.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillmar::ui
