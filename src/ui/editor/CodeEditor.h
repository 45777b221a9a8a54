#pragma once

#include "model/PropertyExpansion.h"

#include <QCoroTask>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QElapsedTimer;
class QTimer;
class QsciScintilla;

namespace quillmar::ui {

class EditorView;
class PlaceholderSupport;

enum class EditorLanguage { Xml, Json, JavaScript, PlainText };

// What placeholder help needs from the view that shows the editor. Every member is optional.
struct PlaceholderHooks {
    // The expansion snapshot of the text's context (project, suite, case); called when marks,
    // hover or completion need it. Nothing: no placeholder help.
    std::function<std::optional<model::ExpansionSnapshot>()> snapshot;
    // Opens the edit-project-property prompt for that name (hover link).
    std::function<void(const std::string& name)> editProperty;
    // Runs extract property on the selected value; answers "#Scope#name" or nothing.
    std::function<QCoro::Task<std::optional<std::string>>(std::string value, std::string suggestedName)>
        extractProperty;
};

// The one editor of multi-line texts (bodies, responses, scripts) on QScintilla. Documents are kept
// per model key for the whole run, so reopening a request finds its text and undo history; each
// editor remembers the view state (cursor, selection, scroll, folds) per key it has shown.
class CodeEditor : public QWidget {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    // Shows the document of the key (created with the value on first use). Switching keys saves the
    // old key's view state and restores the new one's. When the document's text differs from value,
    // it is replaced: in an editable editor as one undoable edit.
    // XML fold levels computed beforehand (e.g. on a worker thread, for megabytes) may be given; the
    // editor then uses them instead of computing its own.
    void setDocument(const std::string& modelKey, const std::string& value,
                     EditorLanguage language = EditorLanguage::Xml, const std::vector<int>* foldLevels = nullptr);
    // Like setDocument for a big text of a read-only editor, without holding up the window: the
    // key's document shows empty while a new one is filled with the text on a worker thread; that
    // one then takes its place at once, and its fold levels go in across event-loop turns;
    // loaded() follows. Any later setDocument or loadDocument stops the load (the key's document
    // stays empty until it is loaded again). A document that holds the text already is kept.
    void loadDocument(const std::string& modelKey, std::shared_ptr<const std::string> value,
                      EditorLanguage language, std::shared_ptr<const std::vector<int>> foldLevels = nullptr);
    bool isLoading() const { return m_load != nullptr; }
    // Stops a load; the key's document stays as it is (empty, or without all its fold levels).
    void cancelLoad();
    // The bytes the editor holds for a text: the text itself when it is UTF-8, else with each bad
    // byte as U+FFFD, as a QString would have it.
    static std::string shownBytes(std::string value);
    // An external change of the shown document's text (regenerate, paste, format): one undo step.
    void setValue(const std::string& value);
    std::string value() const;
    const std::string& modelKey() const { return m_modelKey; }
    EditorLanguage language() const { return m_language; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    // Placeholder marks, hover, completion and the property actions; without hooks, none of them.
    void setPlaceholderHooks(PlaceholderHooks hooks);
    // The snapshot changed (environment, properties): marks are computed again.
    void refreshPlaceholders();

    // Replaces an XML text that parses by its pretty form (three-space indent); else nothing.
    void formatXml();
    void focusEditor();
    // Line numbers are shown unless turned off (texts with their own offsets, like a hex dump).
    void setLineNumbersShown(bool shown);

    QsciScintilla& scintilla();
    // The placeholder help while hooks with a snapshot are set, else null.
    PlaceholderSupport* placeholderSupport() const { return m_placeholders; }
    // Computes the fold levels of an XML text now (edits do it shortly after the last change).
    void refreshFolding();

    // The Scintilla document kept for a key, if one was created (tests, benchmarks).
    static void* documentFor(const std::string& modelKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The text of an editable editor changed (by typing or setValue).
    void changed(const QString& text);
    // Mod+Enter: the view sends the request or runs the step.
    void submitted();
    // A loadDocument is under way (sent in the next event-loop turn, while it still is).
    void loadStarted();
    // A loadDocument has put the whole text and its fold levels in.
    void loaded();
    // The context menu is about to pop up; listeners may add entries (copy XPath, …).
    void contextMenuAboutToShow(QMenu* menu);

private:
    struct ViewState {
        int line = 0, index = 0;
        int anchorLine = 0, anchorIndex = 0;
        int firstVisibleLine = 0;
        int horizontalOffset = 0;
        std::vector<int> foldedLines;
    };

    struct Load;

    // Shows the key's document; answers whether it was created.
    bool switchDocument(const std::string& modelKey, EditorLanguage language);
    // Removes the whole text of the shown document, without undo history.
    void clearShownDocument();
    // The document filled on the worker takes the key's place.
    void showLoadedDocument();
    // Puts fold levels into the document for about budgetNs, then leaves the rest to the next
    // event-loop turn.
    void continueLoad(qint64 budgetNs);
    // The work of continueLoad: true once all are in.
    bool applySomeFoldLevels(const QElapsedTimer& clock, qint64 budgetNs);
    void finishLoad();
    void applyLanguage();
    void leaveXmlFoldsToUs();
    void applyTheme();
    void applySettings();
    void applyDocumentSettings();
    void updateLineNumberWidth();
    void completeContextMenu(QMenu* menu);
    void replaceText(std::string_view text, bool undoable);
    void applyFoldLevels(const std::vector<int>& levels);
    void applyFoldLevels(const std::vector<int>& levels, int fromLine, int toLine);
    ViewState saveViewState() const;
    void restoreViewState(const ViewState& state);

    EditorView* m_editor = nullptr;
    PlaceholderSupport* m_placeholders = nullptr;  // a child of m_editor
    QTimer* m_foldTimer = nullptr;
    bool m_lineNumbersShown = true;
    int m_lineNumberDigits = 0;
    std::string m_modelKey;
    EditorLanguage m_language = EditorLanguage::Xml;
    bool m_settingText = false;
    bool m_readOnly = false;
    std::map<std::string, ViewState> m_viewStates;
    PlaceholderHooks m_hooks;
    std::unique_ptr<Load> m_load;  // the loadDocument in progress
    int m_loadGeneration = 0;      // counts loads: a late answer of an earlier one is ignored
    QTimer* m_loadTimer = nullptr;
    void* m_initialDocument = nullptr;  // QScintilla's own, shown again at the end
};

}  // namespace quillmar::ui
