#pragma once

#include "ui/editor/CodeEditor.h"
#include "ui/editor/PlaceholderList.h"
#include "model/PlaceholderCompletion.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QsciScintilla;

namespace quillmar::ui {

struct EditorColors;

// What the hover of a placeholder offers besides its value.
enum class HoverLink { None, CreateProperty, EditProperty };

// The hover text of a placeholder (expression without "${" and "}") as rich text: the errors of its
// expansion, else that it cannot be resolved, else its value (cut at 500 characters); then the
// link to the property prompt, if any (href "edit").
QString placeholderHoverHtml(const std::string& expression, const model::ExpansionResult& expanded,
                             HoverLink link);

// The rows completion offers for the entries: each value cut to 80 characters, the inline script
// described as such.
std::vector<PlaceholderRow> completionRows(const std::vector<model::PlaceholderEntry>& entries);

// The placeholder help of one code editor: marks of every placeholder (missing ones apart),
// refreshed shortly after the last change; the hover with the value and the edit-property link;
// completion after "${"; the insert and extract property actions and the insert entry of the
// context menu. Removing it removes its marks.
class PlaceholderSupport : public QObject {
    Q_OBJECT
public:
    static constexpr int placeholderIndicator = 8;
    static constexpr int missingIndicator = 9;
    static constexpr int refreshDelayMs = 150;
    static constexpr int dwellTimeMs = 400;

    PlaceholderSupport(QsciScintilla& editor, PlaceholderHooks hooks);
    ~PlaceholderSupport() override;

    // Marks the placeholders of the shown text now.
    void refreshMarks();
    // Opens the completion list at the cursor: inside "${…" it completes the name, elsewhere it
    // inserts a whole placeholder in place of the selection.
    void openCompletion();
    // Runs extract property on the selection and puts the placeholder in its place.
    void extractSelection();
    // Adds the insert-property submenu to a context menu (editable editors only).
    void addMenuEntries(QMenu& menu);
    // Keys of the completion list and the property actions; true when the key was used.
    bool handleKey(const QKeyEvent& event);
    // The editor's text or document changed under the open popups.
    void closePopups();
    void applyColors(const EditorColors& colors);

    // What lingering with the mouse over the text at that position does.
    void hoverAt(int position);

    QFrame* completionPopup() const { return m_completion; }
    PlaceholderList* completionList() const { return m_completion ? m_completionList : nullptr; }
    QFrame* hoverCard() const { return m_hover; }
    QLabel* hoverLabel() const { return m_hover ? m_hoverLabel : nullptr; }

    // Called when the expansion for a hover arrives.
    void showHover(int serial, const std::string& expression, const model::ExpansionResult& expanded,
                   HoverLink link);

private:
    void onCharAdded(int character);
    void showCompletion(long start, bool wholePlaceholder);
    void updateCompletion();
    void acceptCompletion(const QString& expression);
    void insertPlaceholder(const std::string& expression);
    std::optional<long> openPlaceholderStart(long caret) const;
    void preparePopup(QFrame& frame) const;
    // Moves the popup under the line of the position; false when that line is out of sight.
    bool placeBelow(QWidget& popup, long position);
    void hideHover();
    void styleFrame(QFrame& frame) const;

    QsciScintilla& m_editor;
    PlaceholderHooks m_hooks;
    QTimer m_refreshTimer;
    QTimer m_hoverHideTimer;

    // Completion: the entries offered when it opened, where the typed name starts, and whether a
    // choice inserts a whole placeholder ("${" and "}") or completes an open one.
    std::vector<model::PlaceholderEntry> m_entries;
    long m_completionStart = -1;
    std::string m_completionTyped;
    bool m_completionStale = true;
    bool m_wholePlaceholder = false;
    bool m_inserting = false;
    // The popups are children of the editor's window, which may delete them first.
    QPointer<QFrame> m_completion;
    PlaceholderList* m_completionList = nullptr;  // inside m_completion

    QPointer<QFrame> m_hover;
    QLabel* m_hoverLabel = nullptr;  // inside m_hover
    std::string m_hoverName;  // the project property the hover's link edits
    long m_hoverPosition = -1;
    int m_hoverSerial = 0;
};

}  // namespace quillmar::ui
