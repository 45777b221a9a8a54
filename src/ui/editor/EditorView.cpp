#include "ui/editor/EditorView.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace quillmar::ui {

EditorView::EditorView(QWidget* parent) : QsciScintilla(parent) {
    // Scintilla has no padding above the first line; the viewport is moved down instead and the
    // strip above it shows the scroll area's own background (the editor's paper, see CodeEditor).
    setViewportMargins(0, topPadding, 0, 0);
    setAutoFillBackground(true);
}

QMenu* EditorView::createContextMenu() {
    QMenu* menu = createStandardContextMenu();
    if (menu == nullptr) return nullptr;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Q_EMIT contextMenuAboutToShow(menu);
    return menu;
}

void EditorView::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = createContextMenu()) menu->popup(event->globalPos());
    event->accept();
}

}  // namespace quillmar::ui
