#pragma once

#include "ui/editor/Scintilla.h"

#include <QMenu>


namespace quillmar::ui {

// The QScintilla widget inside CodeEditor: a padding above the first line, and QScintilla's own
// context menu, which listeners complete before it pops up.
class EditorView : public QsciScintilla {
    Q_OBJECT
public:
    static constexpr int topPadding = 8;

    explicit EditorView(QWidget* parent = nullptr);

    // The menu a right-click shows: QScintilla's standard entries plus what listeners add.
    QMenu* createContextMenu();

Q_SIGNALS:
    void contextMenuAboutToShow(QMenu* menu);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace quillmar::ui
