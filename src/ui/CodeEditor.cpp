/*
 * Shows shared text documents in a QsciScintilla editor, one document for each model key, so that
 * text and undo history outlive a switch to another key. setDocument saves the view state of the
 * key it leaves, swaps the document, gives it the editor's lexer and then brings its text into
 * line with the model through setValue. Text replacement runs through replaceText, which keeps one
 * undo step in a writable editor and no history in a read-only one. Language and theme belong
 * together: applyLanguage makes a fresh lexer and ends in applyTheme, which colours it.
 */
#include "CodeEditor.h"

#include "Theme.h"
#include "UiText.h"
#include "soap/XmlUtilities.h"

#include "Scintilla.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

// The documents of the whole run, by model key. Never disposed while the program runs.
std::map<std::string, QsciDocument>& documents() {
    // Never destroyed: a QsciDocument releases its text through a live editor, and at exit none is
    // left (the release then crashes).
    static auto* all = new std::map<std::string, QsciDocument>;
    return *all;
}

constexpr int tabSize = 3;

// Shown while the lexer changes; never destroyed, like the documents.
QsciDocument& emptyDocument() {
    static auto* empty = new QsciDocument;
    return *empty;
}

// Scintilla keeps the lexer, its properties and keyword lists per document, QScintilla per
// editor: give the shown document the editor's. Styling then happens lazily for the visible lines.
void attachLexerToDocument(QsciScintilla& editor) {
    QsciLexer* lexer = editor.lexer();
    const char* name = lexer ? lexer->lexer() : nullptr;
    // A lexer known by name is compared by name below, so its number is set to -1 and not used;
    // otherwise the numeric id is compared, with 0 when the editor has no lexer.
    const long wanted =
        lexer ? (name ? -1L : static_cast<long>(lexer->lexerId())) : 0L;  // 0: SCLEX_CONTAINER
    const long current = editor.SendScintilla(QsciScintillaBase::SCI_GETLEXER);
    if (name) {
        // Asked without a buffer, Scintilla answers the length of the name; the second call fills
        // the string, whose own terminator takes the closing zero byte.
        std::string shown(
            static_cast<std::size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETLEXERLANGUAGE, 0UL,
                                                          static_cast<const char*>(nullptr))),
            '\0');
        editor.SendScintilla(QsciScintillaBase::SCI_GETLEXERLANGUAGE, 0UL, shown.data());
        // The document already has this lexer, so its styles stay valid and the costly restyling
        // is spared.
        if (shown == name) return;
        editor.SendScintilla(QsciScintillaBase::SCI_SETLEXERLANGUAGE, 0UL, name);
        // The lexer just set on the document starts with default properties, so the editor's lexer
        // has to send its own again.
        lexer->refreshProperties();
        constexpr int keywordSets = 9;  // Scintilla's KEYWORDSET_MAX + 1
        for (int set = 0; set < keywordSets; ++set) {
            // QsciLexer counts keyword sets from 1 and Scintilla from 0, so set 0 takes
            // keywords(1) and set 8 takes keywords(9). A missing set is sent as an empty list,
            // which clears it.
            const char* words = lexer->keywords(set + 1);
            editor.SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, static_cast<unsigned long>(set),
                                 words ? words : "");
        }
    } else {
        if (current == wanted) return;
        editor.SendScintilla(QsciScintillaBase::SCI_SETLEXER, static_cast<unsigned long>(wanted));
        if (lexer) lexer->refreshProperties();
    }
    // Styles of the document's former lexer must not stay.
    editor.SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
}

// The shown document's text as bytes, without copying.
std::string_view documentBytes(QsciScintilla& editor) {
    // The view points into Scintilla's own buffer: use it at once, since the next edit or document
    // switch can leave it dangling. The length counts UTF-8 bytes, not characters.
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* bytes =
        reinterpret_cast<const char*>(editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(length)) : std::string_view();
}

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QWidget(parent), m_editor(new QsciScintilla(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    // Focus given to this widget goes on to the inner editor, where the typing happens.
    setFocusProxy(m_editor);
    applySettings();
    applyLanguage();
    connect(m_editor, &QsciScintilla::textChanged, this, [this] {
        // m_settingText: a read-only editor's text is being replaced (and is writable meanwhile).
        if (!m_settingText && !m_editor->isReadOnly()) Q_EMIT changed(m_editor->text());
    });
    connect(Theme::instance(), &Theme::changed, this, [this] { applyTheme(); });
    // The filter sees key presses before QsciScintilla does, which lets eventFilter take its
    // shortcuts away from the editor's own key handling.
    m_editor->installEventFilter(this);
}

CodeEditor::~CodeEditor() = default;

// Null means that no editor has shown the key yet. The pointer stays good when further keys are
// added, because std::map does not move its entries.
QsciDocument* CodeEditor::documentFor(const std::string& modelKey) {
    auto found = documents().find(modelKey);
    return found == documents().end() ? nullptr : &found->second;
}

void CodeEditor::setDocument(const std::string& modelKey, const std::string& value, EditorLanguage language) {
    // An editor without a lexer counts as changed too, so plain text passes through applyLanguage
    // even when the language is the same.
    const bool languageChanged = language != m_language || !m_editor->lexer();
    if (modelKey != m_modelKey) {
        // This must come before the switch, because cursor, folds and scroll position are read
        // from the document still shown. An empty key means that no model document has been shown
        // so far.
        if (!m_modelKey.empty()) m_viewStates[m_modelKey] = saveViewState();
        // An existing document is kept with its text and undo history; created is true only the
        // first time a key is seen in the run.
        auto [slot, created] = documents().try_emplace(modelKey);
        m_modelKey = modelKey;
        // Scintilla stores the read-only flag in the document, so it is read before the swap and
        // set again on the new document.
        const bool readOnly = m_editor->isReadOnly();
        if (languageChanged) {
            // QScintilla restyles the whole shown text when a lexer is set, which takes long for
            // megabytes: set it while an empty document shows.
            m_editor->setDocument(emptyDocument());
            m_language = language;
            applyLanguage();
        }
        m_editor->setDocument(slot->second);
        m_editor->setReadOnly(readOnly);
        attachLexerToDocument(*m_editor);
        if (created) {
            // setText lifts write protection for a moment, and the flag keeps the changed signal
            // quiet while it does.
            m_settingText = readOnly;
            m_editor->setText(qs(value));  // a new document starts without undo history
            m_settingText = false;
        }
    } else if (languageChanged) {
        m_language = language;
        applyLanguage();
    }
    // A document kept from an earlier visit may hold older text than the model. For one just
    // filled, the byte comparison in setValue normally ends the call at once.
    setValue(value);
    if (auto state = m_viewStates.find(modelKey); state != m_viewStates.end()) restoreViewState(state->second);
}

void CodeEditor::setValue(const std::string& value) {
    // Compare the bytes in place first: converting megabytes to QString twice is slow.
    if (documentBytes(*m_editor) == value) return;
    const QString text = qs(value);
    // Different bytes can still decode to the same text, for example when invalid UTF-8 was
    // replaced on the way in; replacing would then only disturb the undo history.
    if (m_editor->text() == text) return;
    replaceText(text, !m_editor->isReadOnly());
}

std::string CodeEditor::value() const { return utf8(m_editor->text()); }

void CodeEditor::setReadOnly(bool readOnly) {
    // The highlight of the caret line goes with the ability to type: a read-only view shows none.
    m_editor->setReadOnly(readOnly);
    m_editor->setCaretLineVisible(!readOnly);
}

bool CodeEditor::isReadOnly() const { return m_editor->isReadOnly(); }

void CodeEditor::setPlaceholderHooks(PlaceholderHooks hooks) {
    m_hooks = std::move(hooks);
    refreshPlaceholders();
}

void CodeEditor::refreshPlaceholders() {}

void CodeEditor::formatXml() {
    // Read-only text and text that does not parse are left as they are, so half-typed XML is never
    // rewritten.
    if (m_editor->isReadOnly()) return;
    const std::string text = value();
    if (!soap::tryParseXml(text)) return;
    const std::string unit = m_editor->indentationsUseTabs() ? std::string("\t") : std::string(tabSize, ' ');
    // Going through setValue makes the formatting a single undo step, and no step at all when the
    // text is already in that form.
    setValue(soap::prettyPrintXml(text, unit));
}

void CodeEditor::focusEditor() { m_editor->setFocus(); }

// Replaces the whole text through Scintilla's target range, from 0 to the document length, which
// leaves the selection out of it. An undoable call groups removal and insertion, so one undo
// brings the old text back. In a writable editor m_settingText stays false, so the replacement is
// reported through changed just like typing.
void CodeEditor::replaceText(const QString& text, bool undoable) {
    const QByteArray bytes = text.toUtf8();
    const bool readOnly = m_editor->isReadOnly();
    m_settingText = readOnly;
    // Scintilla ignores edits to a read-only document, so the protection is lifted here and put
    // back before m_settingText is cleared.
    if (readOnly) m_editor->setReadOnly(false);
    if (undoable) m_editor->beginUndoAction();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, 0L);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND,
                            m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // The length is that of the UTF-8 array, not of the QString: "é" is one QChar but two bytes,
    // and a count taken from text would cut the end off.
    m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                            bytes.constData());
    if (undoable) m_editor->endUndoAction();
    // Without undo, the old text must not be reachable either, so the history is dropped.
    if (!undoable) m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    if (readOnly) m_editor->setReadOnly(true);
    m_settingText = false;
}

CodeEditor::ViewState CodeEditor::saveViewState() const {
    ViewState state;
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    m_editor->getCursorPosition(&state.line, &state.index);
    m_editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    if (lineFrom >= 0 && (lineFrom != lineTo || indexFrom != indexTo)) {
        // The anchor is the end of the selection the cursor is not at.
        const bool cursorAtEnd = state.line == lineTo && state.index == indexTo;
        state.anchorLine = cursorAtEnd ? lineFrom : lineTo;
        state.anchorIndex = cursorAtEnd ? indexFrom : indexTo;
    } else {
        // Anchor and cursor at one place make setSelection restore a bare caret.
        state.anchorLine = state.line;
        state.anchorIndex = state.index;
    }
    state.firstVisibleLine = m_editor->firstVisibleLine();
    state.horizontalOffset =
        static_cast<int>(m_editor->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET));
    const QList<int> folds = m_editor->contractedFolds();
    state.foldedLines.assign(folds.begin(), folds.end());
    return state;
}

void CodeEditor::restoreViewState(const ViewState& state) {
    // The order matters: folds change which display lines exist, and setSelection may scroll to
    // the caret, so the two scroll offsets are set last to win.
    m_editor->setContractedFolds(QList<int>(state.foldedLines.begin(), state.foldedLines.end()));
    m_editor->setSelection(state.anchorLine, state.anchorIndex, state.line, state.index);
    m_editor->setFirstVisibleLine(state.firstVisibleLine);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, static_cast<long>(state.horizontalOffset));
}

void CodeEditor::applySettings() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12.5);
    m_editor->setFont(font);
    m_editor->setUtf8(true);
    m_editor->setTabWidth(tabSize);
    // formatXml reads this setting too, so typed indentation and formatted XML both use three
    // spaces per level.
    m_editor->setIndentationsUseTabs(false);
    m_editor->setAutoIndent(true);
    m_editor->setWrapMode(QsciScintilla::WrapNone);
    m_editor->setMarginLineNumbers(0, true);
    m_editor->setMarginWidth(0, QStringLiteral("0000"));
    m_editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    m_editor->setCaretLineVisible(true);
    m_editor->setEolMode(QsciScintilla::EolUnix);
    // Scrolling ends when the last line reaches the bottom of the view, with no empty page after
    // it.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETENDATLASTLINE, 1L);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETEXTRAASCENT, 0L);
    m_editor->setFrameStyle(QFrame::NoFrame);
}

void CodeEditor::applyLanguage() {
    QsciLexer* lexer = nullptr;
    switch (m_language) {
        case EditorLanguage::Xml: lexer = new QsciLexerXML(m_editor); break;
        case EditorLanguage::Json: lexer = new QsciLexerJSON(m_editor); break;
        case EditorLanguage::JavaScript: lexer = new QsciLexerJavaScript(m_editor); break;
        case EditorLanguage::PlainText: break;
    }
    QsciLexer* old = m_editor->lexer();
    // The new lexer is installed before the old one is deleted, so the editor never refers to a
    // deleted lexer. For plain text both may be null, which setLexer and delete accept.
    m_editor->setLexer(lexer);
    delete old;
    applyTheme();
}

void CodeEditor::applyTheme() {
    const auto& colors = Theme::current();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12.5);
    if (QsciLexer* lexer = m_editor->lexer()) {
        lexer->setDefaultFont(font);
        // Style -1 means all styles of the lexer; the default font alone would leave the single
        // styles with their own.
        lexer->setFont(font, -1);
        lexer->setDefaultPaper(colors.mainBackground);
        lexer->setPaper(colors.mainBackground, -1);
        lexer->setDefaultColor(colors.text);
    } else {
        m_editor->setFont(font);  // removing a lexer resets the default style's font
        m_editor->setPaper(colors.mainBackground);
        m_editor->setColor(colors.text);
    }
    m_editor->setMarginsBackgroundColor(colors.mainBackground);
    m_editor->setMarginsForegroundColor(colors.mutedText);
    m_editor->setFoldMarginColors(colors.mainBackground, colors.mainBackground);
    m_editor->setCaretForegroundColor(colors.text);
    m_editor->setCaretLineBackgroundColor(colors.hoverBackground);
    m_editor->setSelectionBackgroundColor(colors.selectionBackground);
}

bool CodeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Ctrl with Enter submits whatever other modifiers are held, and returning true keeps the
        // line break out of the text.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            Q_EMIT submitted();
            return true;
        }
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        if ((key->key() == Qt::Key_F && mods == (Qt::ShiftModifier | Qt::AltModifier)) ||
            (key->key() == Qt::Key_I && mods == (Qt::ShiftModifier | Qt::ControlModifier))) {
            formatXml();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillmar::ui
