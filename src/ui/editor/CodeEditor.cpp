#include "ui/editor/CodeEditor.h"

#include "ui/editor/EditorColors.h"
#include "ui/editor/EditorFolding.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/PlaceholderSupport.h"
#include "ui/editor/ScintillaDocuments.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "soap/XmlFolding.h"
#include "soap/XmlUtilities.h"
#include "host/TextDecoding.h"

#include "ui/editor/Scintilla.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

using Sci = QsciScintillaBase;

// The documents of the whole run, by model key, each with one reference of this map. Never
// disposed: releasing a document needs a live editor, and at exit none is left.
std::map<std::string, void*>& documents() {
    static auto* all = new std::map<std::string, void*>;
    return *all;
}

// Shown while the lexer changes; never released, like the documents.
void* emptyDocument(const QsciScintillaBase& editor) {
    static void* empty = createDocument(editor);
    return empty;
}

// Scintilla keeps the lexer, its properties and keyword lists per document, QScintilla per
// editor: give the shown document the editor's. Styling then happens lazily for the visible lines.
// A fresh document has no styles to clear.
void attachLexerToDocument(QsciScintilla& editor, bool fresh = false) {
    QsciLexer* lexer = editor.lexer();
    const char* name = lexer ? lexer->lexer() : nullptr;
    const long wanted = lexer ? (name ? -1L : static_cast<long>(lexer->lexerId())) : 0L;  // 0: SCLEX_CONTAINER
    const long current = editor.SendScintilla(Sci::SCI_GETLEXER);
    if (name) {
        std::string shown(static_cast<std::size_t>(editor.SendScintilla(Sci::SCI_GETLEXERLANGUAGE, 0UL,
                                                                        static_cast<const char*>(nullptr))),
                          '\0');
        editor.SendScintilla(Sci::SCI_GETLEXERLANGUAGE, 0UL, shown.data());
        if (shown == name) return;
        editor.SendScintilla(Sci::SCI_SETLEXERLANGUAGE, 0UL, name);
        lexer->refreshProperties();
        constexpr int keywordSets = 9;  // Scintilla's KEYWORDSET_MAX + 1
        for (int set = 0; set < keywordSets; ++set) {
            const char* words = lexer->keywords(set + 1);
            editor.SendScintilla(Sci::SCI_SETKEYWORDS, static_cast<unsigned long>(set), words ? words : "");
        }
    } else {
        if (current == wanted) return;
        editor.SendScintilla(Sci::SCI_SETLEXER, static_cast<unsigned long>(wanted));
        if (lexer) lexer->refreshProperties();
    }
    // Styles of the document's former lexer must not stay.
    if (!fresh) editor.SendScintilla(Sci::SCI_CLEARDOCUMENTSTYLE);
}

constexpr int tabSize = 3;
constexpr qreal fontPoints = 12.5;
constexpr int minLineNumberDigits = 3;
constexpr int foldDelayMs = 150;
constexpr int foldMargin = 2;

QFont editorFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(fontPoints);
    return font;
}

// The document's bytes in place. Asked as a range rather than as the terminated text: for the
// terminator Scintilla may have to move its whole buffer into a larger one.
std::string_view documentText(const QsciScintilla& editor) {
    const auto length = static_cast<std::size_t>(editor.SendScintilla(Sci::SCI_GETLENGTH));
    if (length == 0) return {};
    const auto* bytes = reinterpret_cast<const char*>(
        editor.SendScintilla(Sci::SCI_GETRANGEPOINTER, 0UL, static_cast<long>(length)));
    return bytes == nullptr ? std::string_view() : std::string_view(bytes, length);
}

// The fold levels of a loaded text go in for about loadTurnNs at a time before the event loop gets
// its turn, this many lines between looks at the clock.
constexpr qint64 loadTurnNs = 8'000'000;
constexpr int foldLevelBatch = 2048;

}  // namespace

struct CodeEditor::Load {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const std::vector<int>> foldLevels;
    std::shared_ptr<BackgroundDocument> document;  // until it shows
    int foldLine = 0;                              // the next line whose fold level is set
};

std::string CodeEditor::shownBytes(std::string value) {
    if (host::isValidUtf8(value)) return value;
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toStdString();
}

CodeEditor::CodeEditor(QWidget* parent)
    : QWidget(parent), m_editor(new EditorView(this)), m_foldTimer(new QTimer(this)), m_loadTimer(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    m_foldTimer->setSingleShot(true);
    m_foldTimer->setInterval(foldDelayMs);
    connect(m_foldTimer, &QTimer::timeout, this, &CodeEditor::refreshFolding);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(0);
    connect(m_loadTimer, &QTimer::timeout, this, [this] { continueLoad(loadTurnNs); });
    applySettings();
    applyLanguage();
    connect(m_editor, &QsciScintilla::textChanged, this, [this] {
        // A load brings its fold levels along.
        if (m_language == EditorLanguage::Xml && !m_load) m_foldTimer->start();
        // Not m_editor->isReadOnly(): replacing the text of a read-only editor lifts it for a moment.
        if (!m_readOnly) Q_EMIT changed(m_editor->text());
    });
    connect(m_editor, &QsciScintilla::linesChanged, this, &CodeEditor::updateLineNumberWidth);
    connect(m_editor, &EditorView::contextMenuAboutToShow, this, &CodeEditor::completeContextMenu);
    connect(Theme::instance(), &Theme::changed, this, [this] { applyTheme(); });
    m_editor->installEventFilter(this);
    // Kept, to be shown again when the editor goes: QScintilla's own wrapper of it then finds it
    // alive and gives it back as it would have without the documents shown meanwhile.
    m_initialDocument = shownDocument(*m_editor);
    addDocumentReference(*m_editor, m_initialDocument);
}

CodeEditor::~CodeEditor() {
    cancelLoad();
    // Before the editor goes: the placeholder support clears its marks in it.
    delete m_placeholders;
    showDocument(*m_editor, m_initialDocument);
    releaseDocument(*m_editor, m_initialDocument);
}

QsciScintilla& CodeEditor::scintilla() { return *m_editor; }

void* CodeEditor::documentFor(const std::string& modelKey) {
    auto found = documents().find(modelKey);
    return found == documents().end() ? nullptr : found->second;
}

bool CodeEditor::switchDocument(const std::string& modelKey, EditorLanguage language) {
    const bool languageChanged = language != m_language || !m_editor->lexer();
    if (m_placeholders != nullptr) m_placeholders->closePopups();
    auto [slot, created] = documents().try_emplace(modelKey, nullptr);
    if (created) slot->second = createDocument(*m_editor);
    m_modelKey = modelKey;
    if (languageChanged) {
        // QScintilla restyles the whole shown text when a lexer is set, which takes long for
        // megabytes: set it while an empty document shows.
        showDocument(*m_editor, emptyDocument(*m_editor));
        m_language = language;
        applyLanguage();
    }
    showDocument(*m_editor, slot->second);
    applyDocumentSettings();
    // The lexer and its properties belong to the document in Scintilla.
    attachLexerToDocument(*m_editor);
    leaveXmlFoldsToUs();
    return created;
}

void CodeEditor::setDocument(const std::string& modelKey, const std::string& value, EditorLanguage language,
                             const std::vector<int>* foldLevels) {
    const bool switching = modelKey != m_modelKey;
    // The view state of a document only partly loaded is not worth keeping.
    const bool loading = isLoading();
    cancelLoad();
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    if (switching) {
        if (!m_modelKey.empty() && !loading) m_viewStates[m_modelKey] = saveViewState();
        if (switchDocument(modelKey, language)) {
            // A new document starts without undo history. The bytes go in as they are: a QString
            // round trip of megabytes would hold up the window.
            m_settingText = true;
            const bool readOnly = m_editor->isReadOnly();
            if (readOnly) m_editor->setReadOnly(false);
            const std::string shown = shownBytes(value);
            m_editor->SendScintilla(Sci::SCI_CLEARALL);
            m_editor->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(shown.size()), shown.data());
            m_editor->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
            if (readOnly) m_editor->setReadOnly(true);
            m_settingText = false;
        }
    } else if (language != m_language || !m_editor->lexer()) {
        m_language = language;
        applyLanguage();
    }
    setValue(value);
    if (foldLevels != nullptr && m_language == EditorLanguage::Xml) {
        m_foldTimer->stop();
        applyFoldLevels(*foldLevels);
    } else {
        refreshFolding();
    }
    if (auto state = m_viewStates.find(modelKey); state != m_viewStates.end()) restoreViewState(state->second);
    updateLineNumberWidth();
    if (m_placeholders != nullptr) m_placeholders->refreshMarks();
}

void CodeEditor::loadDocument(const std::string& modelKey, std::shared_ptr<const std::string> value,
                              EditorLanguage language, std::shared_ptr<const std::vector<int>> foldLevels) {
    const bool loading = isLoading();
    cancelLoad();
    if (modelKey != m_modelKey) {
        if (!m_modelKey.empty() && !loading) m_viewStates[m_modelKey] = saveViewState();
        switchDocument(modelKey, language);
    } else if (language != m_language || !m_editor->lexer()) {
        switchDocument(modelKey, language);
    }
    m_foldTimer->stop();
    // Brace matching looks for the partner of a brace at the caret through the whole text.
    m_editor->setBraceMatching(QsciScintilla::NoBraceMatch);
    m_load = std::make_unique<Load>();
    m_load->text = value;
    m_load->foldLevels = std::move(foldLevels);
    const int generation = ++m_loadGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_loadGeneration && isLoading()) Q_EMIT loadStarted();
        },
        Qt::QueuedConnection);
    // The key's document holds the text already (shown before): only the fold levels may be missing.
    if (documentText(*m_editor) == *value) {
        continueLoad(0);
        return;
    }
    clearShownDocument();
    m_load->document = BackgroundDocument::start(*m_editor, std::move(value), this, [this, generation] {
        if (generation == m_loadGeneration && isLoading()) showLoadedDocument();
    });
}

void CodeEditor::showLoadedDocument() {
    void* document = m_load->document->take();
    m_load->document.reset();
    if (document != nullptr) {
        void*& kept = documents()[m_modelKey];
        void* replaced = kept;
        kept = document;
        // The map's reference moves to the new document; this editor takes one of its own.
        showDocument(*m_editor, document);
        releaseDocument(*m_editor, replaced);
        m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1L);  // filled without any
        applyDocumentSettings();
        attachLexerToDocument(*m_editor, true);
        leaveXmlFoldsToUs();
    } else {
        // The loader failed (no memory for a second document): the text goes in here after all.
        replaceText(shownBytes(*m_load->text), false);
    }
    continueLoad(loadTurnNs);
}

// Emptied in place rather than replaced by a new document, so that another editor showing the key
// sees the same. Deleting the whole text is cheap in Scintilla (its line index starts afresh).
void CodeEditor::clearShownDocument() {
    m_settingText = true;
    const bool readOnly = m_editor->isReadOnly();
    if (readOnly) m_editor->setReadOnly(false);
    m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0L);
    m_editor->SendScintilla(Sci::SCI_CLEARALL);
    m_editor->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1L);
    if (readOnly) m_editor->setReadOnly(true);
    m_settingText = false;
}

void CodeEditor::cancelLoad() {
    if (!m_load) return;
    m_loadTimer->stop();
    if (m_load->document) m_load->document->cancel();
    m_load.reset();
}

void CodeEditor::continueLoad(qint64 budgetNs) {
    if (!m_load) return;
    QElapsedTimer clock;
    clock.start();
    // Scintilla reports every fold level to QScintilla: the levels of a load go in unreported.
    const long eventMask = m_editor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    const bool done = applySomeFoldLevels(clock, budgetNs);
    m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(eventMask));
    if (done) {
        finishLoad();
        return;
    }
    m_loadTimer->start();
}

bool CodeEditor::applySomeFoldLevels(const QElapsedTimer& clock, qint64 budgetNs) {
    Load& load = *m_load;
    if (!load.foldLevels || m_language != EditorLanguage::Xml) return true;
    const int lineCount = std::min(static_cast<int>(m_editor->SendScintilla(Sci::SCI_GETLINECOUNT)),
                                   static_cast<int>(load.foldLevels->size()));
    while (load.foldLine < lineCount && clock.nsecsElapsed() <= budgetNs) {
        const int end = std::min(lineCount, load.foldLine + foldLevelBatch);
        applyFoldLevels(*load.foldLevels, load.foldLine, end);
        load.foldLine = end;
    }
    return load.foldLine >= lineCount;
}

void CodeEditor::finishLoad() {
    const bool foldLevelsGiven = m_load->foldLevels != nullptr;
    cancelLoad();
    if (!foldLevelsGiven) refreshFolding();
    if (auto state = m_viewStates.find(m_modelKey); state != m_viewStates.end()) restoreViewState(state->second);
    updateLineNumberWidth();
    if (m_placeholders != nullptr) m_placeholders->refreshMarks();
    Q_EMIT loaded();
}

void CodeEditor::setValue(const std::string& value) {
    // Compared and replaced as bytes: converting megabytes to QString and back is slow.
    if (documentText(*m_editor) == value) return;
    const std::string shown = shownBytes(value);
    if (documentText(*m_editor) == shown) return;
    replaceText(shown, !m_editor->isReadOnly());
}

std::string CodeEditor::value() const { return utf8(m_editor->text()); }

void CodeEditor::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_editor->setReadOnly(readOnly);
    m_editor->setCaretLineVisible(!readOnly);
    if (readOnly && m_placeholders != nullptr) m_placeholders->closePopups();
}

bool CodeEditor::isReadOnly() const { return m_editor->isReadOnly(); }

void CodeEditor::setPlaceholderHooks(PlaceholderHooks hooks) {
    delete m_placeholders;
    m_placeholders = nullptr;
    m_hooks = std::move(hooks);
    if (m_hooks.snapshot) m_placeholders = new PlaceholderSupport(*m_editor, m_hooks);
    refreshPlaceholders();
}

void CodeEditor::refreshPlaceholders() {
    if (m_placeholders != nullptr) m_placeholders->refreshMarks();
}

void CodeEditor::formatXml() {
    if (m_editor->isReadOnly() || m_language != EditorLanguage::Xml) return;
    const std::string text = value();
    if (!soap::tryParseXml(text)) return;
    const std::string unit = m_editor->indentationsUseTabs() ? std::string("\t") : std::string(tabSize, ' ');
    setValue(soap::prettyPrintXml(text, unit));
}

void CodeEditor::focusEditor() { m_editor->setFocus(); }

void CodeEditor::refreshFolding() {
    m_foldTimer->stop();
    if (m_language != EditorLanguage::Xml) return;
    const int lineCount = static_cast<int>(m_editor->SendScintilla(Sci::SCI_GETLINECOUNT));
    applyFoldLevels(foldLevels(soap::xmlFoldingRanges(documentText(*m_editor)), lineCount));
}

void CodeEditor::applyFoldLevels(const std::vector<int>& levels) {
    const int lineCount = std::min(static_cast<int>(m_editor->SendScintilla(Sci::SCI_GETLINECOUNT)),
                                   static_cast<int>(levels.size()));
    applyFoldLevels(levels, 0, lineCount);
}

void CodeEditor::applyFoldLevels(const std::vector<int>& levels, int fromLine, int toLine) {
    for (int line = fromLine; line < toLine; ++line) {
        const long level = levels[static_cast<std::size_t>(line)];
        // Setting a level notifies fold changes; only the lines whose level differs are set.
        if (m_editor->SendScintilla(Sci::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line)) != level) {
            m_editor->SendScintilla(Sci::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line), level);
        }
    }
}

void CodeEditor::replaceText(std::string_view bytes, bool undoable) {
    m_settingText = true;
    const bool readOnly = m_editor->isReadOnly();
    if (readOnly) m_editor->setReadOnly(false);
    if (undoable) m_editor->beginUndoAction();
    m_editor->SendScintilla(Sci::SCI_SETTARGETSTART, 0L);
    m_editor->SendScintilla(Sci::SCI_SETTARGETEND, m_editor->SendScintilla(Sci::SCI_GETLENGTH));
    m_editor->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.data());
    if (undoable) m_editor->endUndoAction();
    if (!undoable) m_editor->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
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
        state.anchorLine = state.line;
        state.anchorIndex = state.index;
    }
    state.firstVisibleLine = m_editor->firstVisibleLine();
    state.horizontalOffset = static_cast<int>(m_editor->SendScintilla(Sci::SCI_GETXOFFSET));
    const QList<int> folds = m_editor->contractedFolds();
    state.foldedLines.assign(folds.begin(), folds.end());
    return state;
}

void CodeEditor::restoreViewState(const ViewState& state) {
    m_editor->setContractedFolds(QList<int>(state.foldedLines.begin(), state.foldedLines.end()));
    m_editor->setSelection(state.anchorLine, state.anchorIndex, state.line, state.index);
    m_editor->setFirstVisibleLine(state.firstVisibleLine);
    m_editor->SendScintilla(Sci::SCI_SETXOFFSET, static_cast<long>(state.horizontalOffset));
}

// Scintilla keeps these with the document, not the view: they are set again on every switch.
void CodeEditor::applyDocumentSettings() {
    m_editor->setUtf8(true);
    m_editor->setReadOnly(m_readOnly);
    m_editor->setTabWidth(tabSize);
    m_editor->setIndentationWidth(0);  // indent by the tab size
    m_editor->setIndentationsUseTabs(false);
    m_editor->setEolMode(QsciScintilla::EolUnix);
}

void CodeEditor::applySettings() {
    m_editor->setFont(editorFont());
    applyDocumentSettings();
    m_editor->setAutoIndent(true);
    m_editor->setWrapMode(QsciScintilla::WrapNone);
    m_editor->setMarginLineNumbers(0, true);
    m_editor->setMarginWidth(1, 0);  // no symbol margin: line numbers, then the fold margin
    m_editor->setFolding(QsciScintilla::PlainFoldStyle, foldMargin);
    // Triangles instead of the plain style's plus and minus signs.
    m_editor->markerDefine(QsciScintilla::DownTriangle, Sci::SC_MARKNUM_FOLDEROPEN);
    m_editor->markerDefine(QsciScintilla::RightTriangle, Sci::SC_MARKNUM_FOLDER);
    m_editor->SendScintilla(Sci::SCI_SETFOLDFLAGS, static_cast<unsigned long>(Sci::SC_FOLDFLAG_LINEAFTER_CONTRACTED));
    m_editor->setCaretLineVisible(true);
    m_editor->setCaretWidth(2);
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    m_editor->SendScintilla(Sci::SCI_SETENDATLASTLINE, 1L);
    m_editor->SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1L);
    m_editor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1L);
    // Layouts of the visible lines are kept between paints (a text that loads in slices is painted
    // after each), and styling stops after a short while, going on when the window is idle.
    m_editor->SendScintilla(Sci::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(Sci::SC_CACHE_PAGE));
    m_editor->SendScintilla(Sci::SCI_SETPOSITIONCACHE, 16384UL);
    m_editor->SendScintilla(Sci::SCI_SETIDLESTYLING, static_cast<unsigned long>(Sci::SC_IDLESTYLING_TOVISIBLE));
    m_editor->SendScintilla(Sci::SCI_SETMARGINLEFT, 0UL, 4L);
    m_editor->setFrameStyle(QFrame::NoFrame);
    updateLineNumberWidth();
}

void CodeEditor::setLineNumbersShown(bool shown) {
    if (shown == m_lineNumbersShown) return;
    m_lineNumbersShown = shown;
    m_lineNumberDigits = 0;
    updateLineNumberWidth();
}

void CodeEditor::updateLineNumberWidth() {
    if (!m_lineNumbersShown) {
        m_editor->setMarginWidth(0, 0);
        return;
    }
    int digits = 1;
    for (int lines = m_editor->lines(); lines >= 10; lines /= 10) ++digits;
    digits = std::max(digits, minLineNumberDigits);
    if (digits == m_lineNumberDigits) return;
    m_lineNumberDigits = digits;
    const QByteArray sample(digits, '9');
    const long width = m_editor->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_LINENUMBER),
                                               sample.constData());
    m_editor->setMarginWidth(0, static_cast<int>(width) + 12);
}

void CodeEditor::applyLanguage() {
    QsciLexer* lexer = nullptr;
    switch (m_language) {
        case EditorLanguage::Xml: {
            auto* xml = new QsciLexerXML(m_editor);
            xml->setScriptsStyled(false);
            lexer = xml;
            break;
        }
        case EditorLanguage::Json: lexer = new QsciLexerJSON(m_editor); break;
        case EditorLanguage::JavaScript: {
            auto* javaScript = new QsciLexerJavaScript(m_editor);
            javaScript->setHighlightBackQuotedStrings(true);
            javaScript->setFoldComments(true);
            lexer = javaScript;
            break;
        }
        case EditorLanguage::PlainText: break;
    }
    QsciLexer* old = m_editor->lexer();
    m_editor->setLexer(lexer);
    delete old;
    leaveXmlFoldsToUs();
    applyTheme();
    m_lineNumberDigits = 0;  // setLexer reset the margin's style
    updateLineNumberWidth();
}

void CodeEditor::leaveXmlFoldsToUs() {
    // XML folds follow xmlFoldingRanges: the lexer must leave the fold levels alone.
    if (m_language == EditorLanguage::Xml) m_editor->SendScintilla(Sci::SCI_SETPROPERTY, "fold", "0");
}

void CodeEditor::applyTheme() {
    const EditorColors& colors = EditorColors::forLook(Theme::isDark());
    const QFont font = editorFont();
    if (QsciLexer* lexer = m_editor->lexer()) {
        lexer->setDefaultFont(font);
        lexer->setFont(font, -1);
        applySyntaxColors(*lexer, m_language, colors);
    } else {
        m_editor->setFont(font);
        m_editor->setPaper(colors.background);
        m_editor->setColor(colors.text);
    }
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Window, colors.background);  // the padding above the first line
    m_editor->setPalette(palette);
    QFont marginFont = font;
    marginFont.setPointSizeF(fontPoints - 1.5);
    m_editor->setMarginsFont(marginFont);
    m_editor->setMarginsBackgroundColor(colors.background);
    m_editor->setMarginsForegroundColor(colors.lineNumber);
    m_editor->setFoldMarginColors(colors.background, colors.background);
    for (int marker = static_cast<int>(Sci::SC_MARKNUM_FOLDEREND); marker <= static_cast<int>(Sci::SC_MARKNUM_FOLDEROPEN); ++marker) {
        m_editor->setMarkerForegroundColor(colors.foldMarker, marker);
        m_editor->setMarkerBackgroundColor(colors.foldMarker, marker);
    }
    m_editor->setCaretForegroundColor(colors.text);
    m_editor->setCaretLineBackgroundColor(colors.caretLine);
    m_editor->setSelectionBackgroundColor(colors.selection);
    m_editor->resetSelectionForegroundColor();
    m_editor->setMatchedBraceBackgroundColor(colors.matchedBrace);
    m_editor->setMatchedBraceForegroundColor(colors.text);
    m_editor->setUnmatchedBraceForegroundColor(colors.error);
    m_editor->setUnmatchedBraceBackgroundColor(colors.background);
    m_editor->SendScintilla(Sci::SCI_STYLESETFORE, static_cast<unsigned long>(Sci::STYLE_LINENUMBER), colors.lineNumber);
    // Scintilla draws the line under a folded line in the default style's colour, which no text
    // shows in: a quiet divider instead of the text colour.
    m_editor->SendScintilla(Sci::SCI_STYLESETFORE, static_cast<unsigned long>(Sci::STYLE_DEFAULT), colors.foldLine);
    if (m_placeholders != nullptr) m_placeholders->applyColors(colors);
}

void CodeEditor::completeContextMenu(QMenu* menu) {
    if (m_placeholders != nullptr) m_placeholders->addMenuEntries(*menu);
    Q_EMIT contextMenuAboutToShow(menu);
}

bool CodeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_placeholders != nullptr && m_placeholders->handleKey(*key)) return true;
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (mods & Qt::ControlModifier)) {
            Q_EMIT submitted();
            return true;
        }
        if ((key->key() == Qt::Key_F && mods == (Qt::ShiftModifier | Qt::AltModifier)) ||
            (key->key() == Qt::Key_I && mods == (Qt::ShiftModifier | Qt::ControlModifier))) {
            formatXml();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillmar::ui
