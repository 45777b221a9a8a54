/*
 * Connects one Scintilla editor to the placeholder model: it marks placeholders, completes their
 * names, shows their values and replaces text with them. Marking, completion, hover and the menu
 * each ask the snapshot hook afresh, and offer nothing when it gives none. Completion runs from
 * showCompletion, which fixes the start and the entries, through updateCompletion, which follows
 * the typing, to acceptCompletion, which writes the choice. Hover and extract property are
 * coroutines that may finish after the text or the widgets have changed, so their results are
 * checked again before use. Positions are UTF-8 byte offsets throughout.
 */
#include "ui/editor/PlaceholderSupport.h"

#include "ui/editor/EditorColors.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "model/PropertyScopes.h"

#include "ui/editor/Scintilla.h"

#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace quillmar::ui {
namespace {

using Sci = QsciScintillaBase;

// Expressions carry no "${" or "}", so cutting this prefix leaves the bare property name:
// "#Project#host" gives "host".
constexpr std::string_view projectPrefix = "#Project#";
constexpr int completionWidth = 440;
constexpr int completionRowsShown = 10;
constexpr int hoverMinWidth = 200;
constexpr int hoverMaxWidth = 480;
constexpr std::size_t hoverValueLimit = 500;
constexpr std::size_t completionValueLimit = 80;

// The document's bytes (UTF-8); valid until the next change. Scintilla positions index these bytes.
std::string_view documentText(const QsciScintilla& editor) {
    // The view points into Scintilla's own buffer and copies nothing. Text that must outlast an
    // edit or a co_await has to be copied into a std::string first.
    const auto length = static_cast<std::size_t>(editor.SendScintilla(Sci::SCI_GETLENGTH));
    const auto* bytes = static_cast<const char*>(editor.SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    return bytes == nullptr ? std::string_view() : std::string_view(bytes, length);
}

long caretPosition(const QsciScintilla& editor) { return editor.SendScintilla(Sci::SCI_GETCURRENTPOS); }

// Replaces [start, end) by text as one undo step and puts the cursor at caret.
void replaceRange(QsciScintilla& editor, long start, long end, const std::string& text, long caret) {
    // Works on Scintilla's target range rather than the selection, so the selection need not match
    // the range. The change signals fire from inside this call, which is why acceptCompletion sets
    // m_inserting around it.
    editor.beginUndoAction();
    editor.SendScintilla(Sci::SCI_SETTARGETSTART, start);
    editor.SendScintilla(Sci::SCI_SETTARGETEND, end);
    editor.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.c_str());
    editor.endUndoAction();
    // The caret position counts in the text after the replacement. Going there also drops the
    // selection.
    editor.SendScintilla(Sci::SCI_GOTOPOS, caret);
}

QString escaped(const std::string& text) { return qs(text).toHtmlEscaped(); }

// A catalogue text with **bold** parts as rich text.
QString richText(const QString& text) {
    // The match is non-greedy, so two bold parts in one text stay apart: "**a** or **b**" becomes
    // "<b>a</b> or <b>b</b>".
    static const QRegularExpression bold(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    // Escaping comes first: it leaves the asterisks alone, whereas escaping afterwards would turn
    // the <b> tags into visible text.
    QString html = text.toHtmlEscaped();
    html.replace(bold, QStringLiteral("<b>\\1</b>"));
    return html;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        // The separator depends on the text so far, not on the index: {"a", "b"} gives "a; b",
        // while an empty first part adds no separator.
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// Lets the extract prompt run and puts the placeholder in place of the value, when the value is
// still where it was; an editor closed meanwhile is left alone.
QCoro::Task<> extractInto(QPointer<QsciScintilla> editor,
                          std::function<QCoro::Task<std::optional<std::string>>(std::string, std::string)> extract,
                          std::string value, std::string suggestedName, long start, long end) {
    // All parameters are taken by value because they live on in the coroutine while the prompt is
    // open; references to the caller's locals would dangle after the first suspension.
    QCoro::Task<std::optional<std::string>> asked = extract(value, suggestedName);
    const std::optional<std::string> expression = co_await std::move(asked);
    // No expression means there is nothing to insert. The QPointer is tested only after the wait,
    // since the editor can be destroyed during it.
    if (!expression || editor.isNull()) co_return;
    const std::string_view text = documentText(*editor);
    // The length is tested first because substr throws when start lies past the end. Only the old
    // position is compared: if "8080" was at 10 to 14 and a character was typed earlier in the
    // text, those bytes now read differently and nothing is replaced.
    if (static_cast<std::size_t>(end) > text.size() ||
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)) != value) {
        co_return;
    }
    const std::string placeholder = "${" + *expression + "}";
    replaceRange(*editor, start, end, placeholder, start + static_cast<long>(placeholder.size()));
}

// The hover's card: leaving it with the mouse closes it.
class HoverCard : public QFrame {
public:
    using QFrame::QFrame;
    // Optional; set by showHover to hide the card.
    std::function<void()> onLeave;

protected:
    void leaveEvent(QEvent* event) override {
        QFrame::leaveEvent(event);
        if (onLeave) onLeave();
    }
};

QCoro::Task<> expandForHover(QPointer<PlaceholderSupport> support, int serial, std::string expression,
                             model::ExpansionSnapshot snapshot, HoverLink link) {
    // The expansion works on a text, so the braces are put back around the expression; showHover
    // still gets the bare expression.
    std::string text = "${" + expression + "}";
    QCoro::Task<model::ExpansionResult> expanding = model::expandOne(std::move(text), std::move(snapshot));
    const model::ExpansionResult expanded = co_await std::move(expanding);
    // The support may be destroyed while the expansion runs. The serial is handed on unchanged so
    // that showHover can tell whether the mouse has moved on since.
    if (support.isNull()) co_return;
    support->showHover(serial, expression, expanded, link);
}

}  // namespace

QString placeholderHoverHtml(const std::string& expression, const model::ExpansionResult& expanded,
                             HoverLink link) {
    QString html;
    // Errors win over unresolved names, and both win over the value, so a partly expanded text is
    // not shown as if it were the result.
    if (!expanded.errors.empty()) {
        html = QStringLiteral("<p>%1 %2</p>")
                   .arg(richText(ui::tr("codeAssist.error")), escaped(joined(expanded.errors, "; ")));
    } else if (!expanded.unresolved.empty()) {
        html = QStringLiteral("<p>%1</p>").arg(richText(ui::tr("codeAssist.unresolved")));
    } else {
        const bool project = expression.starts_with(projectPrefix);
        const QString label =
            project ? ui::tr("codeAssist.currentValue", {{"name", expression.substr(projectPrefix.size())}})
                    : ui::tr("codeAssist.value");
        const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toHtmlEscaped();
        // An empty value gets a word in italics, as an empty paragraph would look like a missing
        // answer. The two-argument form of arg fills both markers in one pass, so a "%1" inside
        // the value stays as it is.
        const QString value =
            expanded.text.empty()
                ? QStringLiteral("<i>%1</i>").arg(ui::tr("ws.empty").toHtmlEscaped())
                : QStringLiteral("<span style=\"font-family:'%1'\">%2</span>")
                      .arg(family, escaped(model::cutText(expanded.text, hoverValueLimit)));
        // pre-wrap keeps the line breaks and runs of spaces of the value, which rich text would
        // otherwise collapse.
        html = QStringLiteral("<p>%1</p><p style=\"white-space:pre-wrap\">%2</p>").arg(richText(label), value);
    }
    // A link requires an expression that starts with the project prefix: substr throws on one
    // shorter than that. hoverAt asks for a link only when a name follows the prefix.
    if (link != HoverLink::None) {
        const std::string name = expression.substr(projectPrefix.size());
        const char* title = link == HoverLink::CreateProperty ? "ws.prop.createTitle" : "ws.prop.editTitle";
        html += QStringLiteral("<p><a href=\"edit\">%1 …</a></p>").arg(ui::tr(title, {{"name", name}}).toHtmlEscaped());
    }
    return html;
}

std::vector<PlaceholderRow> completionRows(const std::vector<model::PlaceholderEntry>& entries) {
    std::vector<PlaceholderRow> rows;
    rows.reserve(entries.size());
    for (const model::PlaceholderEntry& entry : entries) {
        // The inline script is recognised by both an empty scope and the expression "="; it has no
        // value to show, so it gets a description.
        const QString detail = entry.scopeKey.empty() && entry.expression == "="
                                   ? ui::tr("codeAssist.inline")
                                   : qs(model::cutText(entry.value, completionValueLimit));
        // The expression goes into the row uncut, because acceptCompletion finds the entry again
        // by comparing it in full.
        rows.push_back({qs(entry.expression), detail});
    }
    return rows;
}

PlaceholderSupport::PlaceholderSupport(QsciScintilla& editor, PlaceholderHooks hooks)
    : QObject(&editor), m_editor(editor), m_hooks(std::move(hooks)) {
    // Each change restarts this single-shot timer, so a burst of typing leads to one scan of the
    // text after it ends.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(refreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &PlaceholderSupport::refreshMarks);
    // Gives the mouse 300 ms to travel from the text to the card and reach its link. If it is on
    // the card by then, the card stays until the mouse leaves it.
    m_hoverHideTimer.setSingleShot(true);
    m_hoverHideTimer.setInterval(300);
    connect(&m_hoverHideTimer, &QTimer::timeout, this, [this] {
        if (m_hover && !m_hover->underMouse()) hideHover();
    });

    for (const int indicator : {placeholderIndicator, missingIndicator}) {
        m_editor.SendScintilla(Sci::SCI_INDICSETSTYLE, indicator, static_cast<long>(Sci::INDIC_ROUNDBOX));
        m_editor.SendScintilla(Sci::SCI_INDICSETUNDER, indicator, 1L);
    }
    m_editor.SendScintilla(Sci::SCI_SETMOUSEDWELLTIME, static_cast<unsigned long>(dwellTimeMs));

    connect(&m_editor, &QsciScintilla::textChanged, this, [this] {
        m_refreshTimer.start();
        hideHover();
        // Scintilla reports the change before it moves the cursor: the typed name is read after.
        if (!m_inserting && m_completion && m_completion->isVisible()) {
            // A zero timer runs once control is back in the event loop, when the cursor has moved.
            // By then the list may be gone or completion ended, which updateCompletion checks for
            // itself.
            QTimer::singleShot(0, this, &PlaceholderSupport::updateCompletion);
        }
    });
    connect(&m_editor, &QsciScintillaBase::SCN_CHARADDED, this, &PlaceholderSupport::onCharAdded);
    connect(&m_editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        // The card sits at a fixed place in the window, so scrolling would leave it beside the
        // wrong text. The completion list is placed anew instead.
        if (updated & (Sci::SC_UPDATE_V_SCROLL | Sci::SC_UPDATE_H_SCROLL)) hideHover();
        if (!m_inserting && m_completion && m_completion->isVisible()) updateCompletion();
    });
    connect(&m_editor, &QsciScintillaBase::SCN_FOCUSOUT, this, [this] {
        if (m_completion) m_completion->hide();
    });
    connect(&m_editor, &QsciScintillaBase::SCN_DWELLSTART, this,
            [this](int position, int, int) { hoverAt(position); });
    connect(&m_editor, &QsciScintillaBase::SCN_DWELLEND, this, [this](int, int, int) {
        // Leaving the spot invalidates an expansion still under way: its serial no longer matches,
        // so its late result cannot open a card. A card already shown gets the delay of the hide
        // timer.
        m_hoverPosition = -1;
        ++m_hoverSerial;
        if (m_hover && m_hover->isVisible()) m_hoverHideTimer.start();
    });
    applyColors(EditorColors::forLook(Theme::isDark()));
}

PlaceholderSupport::~PlaceholderSupport() {
    const long length = m_editor.SendScintilla(Sci::SCI_GETLENGTH);
    for (const int indicator : {placeholderIndicator, missingIndicator}) {
        m_editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, indicator);
        m_editor.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0L, length);
    }
    // The popups belong to the editor's window, not to this object, so they would outlive it. If
    // the window has deleted them already, the pointers are null and delete does nothing.
    delete m_completion.data();
    delete m_hover.data();
}

void PlaceholderSupport::applyColors(const EditorColors& colors) {
    const std::pair<int, QColor> marks[] = {{placeholderIndicator, colors.placeholder},
                                            {missingIndicator, colors.missing}};
    for (const auto& [indicator, color] : marks) {
        m_editor.SendScintilla(Sci::SCI_INDICSETFORE, static_cast<unsigned long>(indicator), color);
        // The dark look uses stronger fill and outline than the light one: 48 against 30, and 150
        // against 120.
        m_editor.SendScintilla(Sci::SCI_INDICSETALPHA, indicator, Theme::isDark() ? 48L : 30L);
        m_editor.SendScintilla(Sci::SCI_INDICSETOUTLINEALPHA, indicator, Theme::isDark() ? 150L : 120L);
    }
    // Popups are built on first use, so either may still be null; preparePopup styles a new one
    // when it is made.
    for (QFrame* frame : {m_completion.data(), m_hover.data()}) {
        if (frame != nullptr) styleFrame(*frame);
    }
}

void PlaceholderSupport::refreshMarks() {
    // A direct call makes a pending refresh needless, so that one is dropped.
    m_refreshTimer.stop();
    const long length = m_editor.SendScintilla(Sci::SCI_GETLENGTH);
    // The old marks go before the snapshot is asked for, so an editor that loses its snapshot
    // shows no marks instead of outdated ones.
    for (const int indicator : {placeholderIndicator, missingIndicator}) {
        m_editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, indicator);
        m_editor.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0L, length);
    }
    const std::optional<model::ExpansionSnapshot> snapshot = m_hooks.snapshot ? m_hooks.snapshot() : std::nullopt;
    if (!snapshot) return;
    for (const model::Placeholder& placeholder : model::findPlaceholders(documentText(m_editor))) {
        const bool missing = model::isMissingPlaceholder(placeholder.expression, *snapshot);
        // Clearing and filling act on Scintilla's current indicator, so it has to be chosen before
        // each fill.
        m_editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, missing ? missingIndicator : placeholderIndicator);
        m_editor.SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<long>(placeholder.start),
                               static_cast<long>(placeholder.end - placeholder.start));
    }
}

// --- completion -------------------------------------------------------------------------------

std::optional<long> PlaceholderSupport::openPlaceholderStart(long caret) const {
    // Looks no further back than the start of the caret's line, so a placeholder opened on an
    // earlier line does not count.
    const long line = m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long lineStart = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const std::string_view before =
        documentText(m_editor).substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(caret - lineStart));
    const std::size_t open = before.rfind("${");
    // The last "${" decides, and a "}" after it means it is closed. With a line starting at 100
    // that reads "a ${#Pro" up to the caret, open is 2 and the result is 104, the position of the
    // "#".
    if (open == std::string_view::npos || before.find('}', open) != std::string_view::npos) return std::nullopt;
    return lineStart + static_cast<long>(open) + 2;
}

void PlaceholderSupport::onCharAdded(int character) {
    if (m_completion && m_completion->isVisible()) updateCompletion();
    // A "{" opens the list only when it completes "${", since openPlaceholderStart finds nothing
    // otherwise. A "#" brings back a list that was closed while the name was still being typed.
    if (m_editor.isReadOnly() || (character != '{' && character != '#')) return;
    if (const std::optional<long> start = openPlaceholderStart(caretPosition(m_editor))) showCompletion(*start, false);
}

void PlaceholderSupport::openCompletion() {
    if (m_editor.isReadOnly()) return;
    hideHover();
    // The start of the selection is used rather than the caret, which may be at either end,
    // because the choice will replace the selection.
    const long selectionStart = m_editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    if (const std::optional<long> start = openPlaceholderStart(selectionStart)) {
        showCompletion(*start, false);
    } else {
        showCompletion(selectionStart, true);
    }
}

void PlaceholderSupport::showCompletion(long start, bool wholePlaceholder) {
    const std::optional<model::ExpansionSnapshot> snapshot = m_hooks.snapshot ? m_hooks.snapshot() : std::nullopt;
    if (!snapshot) return;
    // The entries are taken once per opening; typing then filters this list without asking for a
    // new snapshot.
    m_entries = model::completionEntries(*snapshot);
    m_completionStart = start;
    m_wholePlaceholder = wholePlaceholder;
    // Forces the rows to be set again even if the typed name equals the last one, since the
    // entries may differ now.
    m_completionStale = true;
    // Also true when the window has deleted an earlier popup. The list is a child of the frame and
    // goes with it, so both are made together.
    if (!m_completion) {
        auto* frame = new QFrame(m_editor.window());
        preparePopup(*frame);
        m_completion = frame;
        auto* layout = new QVBoxLayout(frame);
        // The margin of one pixel keeps the list off the frame's border.
        layout->setContentsMargins(1, 1, 1, 1);
        m_completionList = new PlaceholderList(frame);
        layout->addWidget(m_completionList);
        connect(m_completionList, &PlaceholderList::chosen, this, &PlaceholderSupport::acceptCompletion);
    }
    updateCompletion();
}

void PlaceholderSupport::updateCompletion() {
    // A queued call can arrive after the window has deleted the popup, and the list with it.
    if (!m_completion) return;
    // The typed name: from where completion started up to the selection (a selection is replaced).
    const long typedEnd = m_editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const std::string_view text = documentText(m_editor);
    // Ends completion when the cursor has moved before the start or the text has become shorter;
    // the tests also keep the substr below in range. With "${#Pro" at the start of the text, the
    // start is 2, the selection 6 and the typed name "#Pro".
    if (m_completionStart < 0 || typedEnd < m_completionStart || static_cast<std::size_t>(typedEnd) > text.size()) {
        m_completion->hide();
        return;
    }
    const std::string_view typed = text.substr(static_cast<std::size_t>(m_completionStart),
                                               static_cast<std::size_t>(typedEnd - m_completionStart));
    // A "}" closes the placeholder and a line break leaves it, so there is no name left to
    // complete.
    if (typed.find_first_of("}\n\r") != std::string_view::npos) {
        m_completion->hide();
        return;
    }
    // The rows are set again only when the typed name changed, so moving in the list stays.
    if (m_completionStale || !m_completion->isVisible() || typed != m_completionTyped) {
        m_completionStale = false;
        const std::vector<model::PlaceholderEntry> shown =
            model::filterPlaceholderEntries(m_entries, std::string(typed));
        // The handlers that follow typing skip a hidden list, so once nothing matches it stays
        // closed until showCompletion runs again.
        if (shown.empty()) {
            m_completion->hide();
            return;
        }
        m_completionTyped = std::string(typed);
        m_completionList->setRows(completionRows(shown));
        m_completionList->setFixedSize(completionWidth, m_completionList->heightForRows(completionRowsShown));
        // The frame must have its final size here, because placeBelow reads its height and width.
        m_completion->adjustSize();
    }
    // Placed at the start of the name, not at the cursor, so the list does not slide along while
    // the name is typed.
    if (!placeBelow(*m_completion, m_completionStart)) {
        m_completion->hide();  // scrolled out of sight
        return;
    }
    m_completion->show();
    m_completion->raise();
}

void PlaceholderSupport::acceptCompletion(const QString& expression) {
    const std::string chosen = utf8(expression);
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const model::PlaceholderEntry& e) { return e.expression == chosen; });
    // An unknown expression, or a choice made after completion has ended, changes nothing.
    if (entry == m_entries.end() || m_completionStart < 0) return;
    // The replaced range runs to the end of the selection, so it covers the typed name and any
    // selected text behind it.
    const long end = m_editor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    const std::string_view text = documentText(m_editor);
    // The byte after the replaced range, or '\0' at the end of the text, lets completionText take
    // account of what follows.
    const char next = static_cast<std::size_t>(end) < text.size() ? text[static_cast<std::size_t>(end)] : '\0';
    // A new placeholder is built as if nothing followed it. For an inline script the caret goes
    // behind "${=", 3 bytes, or behind "=", 1 byte: with a start of 20 that is 23 or 21. Other
    // choices put it behind all the inserted text.
    std::string insert = m_wholePlaceholder ? "${" + model::completionText(*entry, '\0')
                                            : model::completionText(*entry, next);
    // An inline script is written between "=" and "}".
    const long caret = entry->expression == "="
                           ? m_completionStart + static_cast<long>(m_wholePlaceholder ? 3 : 1)
                           : m_completionStart + static_cast<long>(insert.size());
    // While this is set, the change handlers leave the list alone; otherwise the inserted text
    // would be read as a newly typed name.
    m_inserting = true;
    replaceRange(m_editor, m_completionStart, end, insert, caret);
    m_inserting = false;
    m_completion->hide();
    // An update queued by earlier typing may still arrive; the negative start makes it hide the
    // list instead of opening it again.
    m_completionStart = -1;
}

void PlaceholderSupport::insertPlaceholder(const std::string& expression) {
    if (m_editor.isReadOnly()) return;
    // With nothing selected, start and end are equal and the placeholder is simply inserted at the
    // cursor.
    const long start = m_editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = m_editor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    const std::string placeholder = "${" + expression + "}";
    replaceRange(m_editor, start, end, placeholder, start + static_cast<long>(placeholder.size()));
}

bool PlaceholderSupport::handleKey(const QKeyEvent& event) {
    hideHover();
    // Other modifier bits are masked out. The keypad's Enter carries one of its own and would
    // otherwise not pass as a plain Enter.
    const auto modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (m_completion && m_completion->isVisible()) {
        switch (event.key()) {
            case Qt::Key_Up: m_completionList->moveCurrent(-1); return true;
            case Qt::Key_Down: m_completionList->moveCurrent(1); return true;
            case Qt::Key_Escape: m_completion->hide(); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
                // With a modifier the key is not a choice: the list closes and false leaves the
                // key to the caller.
                if (modifiers != Qt::NoModifier) {
                    m_completion->hide();
                    return false;
                }
                if (const std::optional<QString> current = m_completionList->currentExpression()) {
                    acceptCompletion(*current);
                }
                // The key counts as used even if no row is current, so it does not also add a line
                // break or a tab to the text.
                return true;
            // Other keys leave the list open and go on to the shortcuts below; the list then
            // follows the text through the change signals.
            default: break;
        }
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (event.key() == Qt::Key_P) {
            openCompletion();
            return true;
        }
        if (event.key() == Qt::Key_V) {
            extractSelection();
            return true;
        }
    }
    return false;
}

void PlaceholderSupport::closePopups() {
    if (m_completion) m_completion->hide();
    // The start belonged to the former text. Resetting it also keeps a queued update from showing
    // the list again.
    m_completionStart = -1;
    hideHover();
}

// --- extract and the context menu ---------------------------------------------------------------

void PlaceholderSupport::extractSelection() {
    if (m_editor.isReadOnly() || !m_hooks.extractProperty) return;
    const long start = m_editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = m_editor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    // An empty selection has no value to extract.
    if (end <= start) return;
    const std::string_view text = documentText(m_editor);
    const long line = m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lineStart = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // Copied, since the view would not survive edits made while the prompt is open.
    std::string value(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // The name is suggested from what precedes the selection on the line where it starts, such as
    // a key in front of its value.
    std::string suggested = model::suggestedPropertyName(
        text.substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(start - lineStart)));
    // The returned task is not kept: a QCoro task starts at once and runs on without its handle.
    // The positions are those of now, which extractInto checks against the text later.
    extractInto(QPointer<QsciScintilla>(&m_editor), m_hooks.extractProperty, std::move(value),
                std::move(suggested), start, end);
}

void PlaceholderSupport::addMenuEntries(QMenu& menu) {
    if (m_editor.isReadOnly()) return;
    const std::optional<model::ExpansionSnapshot> snapshot = m_hooks.snapshot ? m_hooks.snapshot() : std::nullopt;
    if (!snapshot) return;
    menu.addSeparator();
    QMenu* insert = menu.addMenu(ui::tr("placeholder.insert"));
    const auto addNames = [&](const model::ValueMap& values, const char* scope, const char* labelKey) {
        for (const auto& [name, value] : values) {
            if (name.empty()) continue;
            QString label = qs(name);
            // Project names stand alone; names of the other scopes get the scope in brackets, so
            // equal names can be told apart.
            if (labelKey != nullptr) label += QStringLiteral(" (%1)").arg(ui::tr(labelKey));
            const std::string expression = std::string("#") + scope + "#" + name;
            // A single "&" in a menu text marks a shortcut letter, so it is doubled to appear as
            // itself. The expression is captured by value because the action is triggered after
            // this function has returned.
            insert->addAction(label.replace(u'&', QStringLiteral("&&")), this,
                              [this, expression] { insertPlaceholder(expression); });
        }
    };
    addNames(snapshot->scopes.Project, "Project", nullptr);
    addNames(snapshot->scopes.TestSuite, "TestSuite", "scope.testSuite");
    addNames(snapshot->scopes.TestCase, "TestCase", "scope.testCase");
    // Without names the submenu holds just the entry that opens the full list, and needs no
    // separator.
    if (!insert->isEmpty()) insert->addSeparator();
    insert->addAction(ui::tr("codeAssist.allSuggestions"), this, [this] { openCompletion(); });
}

// --- hover --------------------------------------------------------------------------------------

void PlaceholderSupport::hoverAt(int position) {
    if (position < 0) return;
    const std::optional<model::ExpansionSnapshot> snapshot = m_hooks.snapshot ? m_hooks.snapshot() : std::nullopt;
    if (!snapshot) return;
    const auto at = static_cast<std::size_t>(position);
    for (const model::Placeholder& placeholder : model::findPlaceholders(documentText(m_editor))) {
        // The end is exclusive: a placeholder of 16 bytes at 10 covers positions 10 to 25, and 26
        // is outside.
        if (at < placeholder.start || at >= placeholder.end) continue;
        HoverLink link = HoverLink::None;
        // A link needs a project property with a name after the prefix, an editable text and a
        // hook to call. Whether the snapshot knows the property then decides between edit and
        // create.
        if (placeholder.expression.starts_with(projectPrefix) && placeholder.expression.size() > projectPrefix.size() &&
            !m_editor.isReadOnly() && m_hooks.editProperty) {
            link = model::lookUp(placeholder.expression, *snapshot) ? HoverLink::EditProperty
                                                                    : HoverLink::CreateProperty;
        }
        // Set before the expansion starts, since that may finish at once and showHover refuses a
        // negative position. Using the start puts the card in the same place wherever the mouse is
        // in the placeholder.
        m_hoverPosition = static_cast<long>(placeholder.start);
        // The new serial also makes an earlier expansion outdated, so just the latest hover can
        // show its result.
        expandForHover(QPointer<PlaceholderSupport>(this), ++m_hoverSerial, placeholder.expression, *snapshot, link);
        return;
    }
}

void PlaceholderSupport::showHover(int serial, const std::string& expression, const model::ExpansionResult& expanded,
                                   HoverLink link) {
    // If hover 4 is still expanding when the mouse leaves, the serial becomes 5 and the result for
    // 4 is dropped here.
    if (serial != m_hoverSerial || m_hoverPosition < 0) return;
    if (!m_hover) {
        auto* frame = new HoverCard(m_editor.window());
        frame->onLeave = [this] { hideHover(); };
        preparePopup(*frame);
        m_hover = frame;
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(10, 6, 10, 6);
        m_hoverLabel = new QLabel(frame);
        m_hoverLabel->setTextFormat(Qt::RichText);
        m_hoverLabel->setWordWrap(true);
        m_hoverLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        m_hoverLabel->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(m_hoverLabel);
        connect(m_hoverLabel, &QLabel::linkActivated, this, [this] {
            // Copied because a later hover may set m_hoverName while the hook is still using the
            // name. The card is hidden first so that it does not stay open over what the hook
            // shows.
            const std::string name = m_hoverName;
            hideHover();
            if (m_hooks.editProperty && !name.empty()) m_hooks.editProperty(name);
        });
    }
    // Empty without a link; the link handler does nothing for an empty name.
    m_hoverName = link == HoverLink::None ? std::string() : expression.substr(projectPrefix.size());
    const QString html = placeholderHoverHtml(expression, expanded, link);
    m_hoverLabel->setText(html);
    // A wrapping label would take its narrowest width: give it the width the text wants.
    QTextDocument layout;
    // The measuring document needs the label's font and the same HTML, or its ideal width would
    // not fit the label.
    layout.setDefaultFont(m_hoverLabel->font());
    layout.setHtml(html);
    // Rounded up so that a fraction of a pixel does not force a line break: 312.4 gives 313, while
    // 150 is raised to 200 and 700 is cut to 480 and wraps.
    m_hoverLabel->setFixedWidth(std::clamp(static_cast<int>(std::ceil(layout.idealWidth())), hoverMinWidth, hoverMaxWidth));
    m_hover->adjustSize();
    placeBelow(*m_hover, m_hoverPosition);
    m_hover->show();
    m_hover->raise();
}

void PlaceholderSupport::hideHover() {
    // A timer left running from the last card could close the next one too early. The card itself
    // is kept and used again.
    m_hoverHideTimer.stop();
    if (m_hover) m_hover->hide();
}

// --- popups -------------------------------------------------------------------------------------

// The popups are children of the editor's window, so they may reach beyond the editor and never
// take the focus from it.
void PlaceholderSupport::preparePopup(QFrame& frame) const {
    frame.setFocusPolicy(Qt::NoFocus);
    frame.setAttribute(Qt::WA_ShowWithoutActivating);
    // Hidden explicitly, so that showing the window later does not bring up the popup along with
    // its other children.
    frame.hide();
    styleFrame(frame);
}

void PlaceholderSupport::styleFrame(QFrame& frame) const {
    const Theme::Colors& colors = Theme::current();
    // The style rule selects by this name. QLabel is itself a QFrame, so a rule for every QFrame
    // would draw the border around the label in the card as well.
    frame.setObjectName(QStringLiteral("placeholderPopup"));
    frame.setStyleSheet(QStringLiteral("QFrame#placeholderPopup { background-color: %1; border: 1px solid %2; "
                                       "border-radius: 6px; } QLabel { color: %3; background: transparent; }")
                            .arg(colors.window.name(), colors.divider.name(), colors.text.name()));
}

bool PlaceholderSupport::placeBelow(QWidget& popup, long position) {
    QWidget* window = m_editor.window();
    // The editor may have moved to another window since the popup was made. Changing the parent
    // hides a widget, so callers show it after placing it.
    if (popup.parentWidget() != window) popup.setParent(window);
    const int x = static_cast<int>(m_editor.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, position));
    const int y = static_cast<int>(m_editor.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, position));
    const long line = m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const int lineHeight = static_cast<int>(m_editor.SendScintilla(Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
    // A position scrolled out to the left still counts as visible, its x taken as 0; one beyond
    // the right edge or above or below the view does not.
    if (!m_editor.viewport()->rect().contains(QPoint(std::max(x, 0), y))) return false;
    const QPoint lineTop = m_editor.viewport()->mapTo(window, QPoint(x, y));
    QPoint at(lineTop.x() - 4, lineTop.y() + lineHeight + 2);
    // Moves above only if the popup fits there. With a window 600 high, a line at 500 of height 16
    // and a popup of 180, below would reach from 518 to 698, so it goes to 318. If neither side
    // has room it stays below.
    if (at.y() + popup.height() > window->height() && lineTop.y() - popup.height() - 2 >= 0) {
        at.setY(lineTop.y() - popup.height() - 2);  // no room below the line: above it
    }
    // Keeps the popup inside the window sideways: at a width of 800 a popup of 440 starts at 360
    // at most. The inner max keeps the upper bound from falling below 0 when the popup is wider
    // than the window.
    at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - popup.width())));
    popup.move(at);
    return true;
}

}  // namespace quillmar::ui
