#pragma once

#include "ui/editor/CodeEditor.h"
#include "model/PlaceholderCompletion.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmar::ui {

class PlaceholderList;

// The placeholder list of plain text fields: a floating list at the pointer with a filter field,
// the names of every scope, insertion of "${…}" in place of the selection, and extract property.
class PlaceholderMenu : public QWidget {
    Q_OBJECT
public:
    // The menu keeps this far from the right and bottom edges of the window.
    static constexpr int rightClearance = 340;
    static constexpr int bottomClearance = 320;

    // Gives the field the menu on right-click and on Mod+Shift+P (extract: Mod+Shift+V). The hooks
    // live as long as the field.
    static void attach(QLineEdit* field, PlaceholderHooks hooks);

    // Opens the menu for the field at a point on the screen (what right-click does).
    static PlaceholderMenu* open(QLineEdit* field, const PlaceholderHooks& hooks, QPoint globalPos);
    // Runs extract property on the field's selection and puts the placeholder in its place.
    static void extractSelection(QLineEdit* field, const PlaceholderHooks& hooks);

    // Where the menu's top left corner goes for a pointer position, inside the window's rectangle
    // (screen coordinates) and clear of its right and bottom edges.
    static QPoint placement(QPoint pointer, const QRect& window);

    QLineEdit* filterField() const { return m_filter; }
    PlaceholderList* list() const { return m_list; }
    QLabel* noneLabel() const { return m_none; }
    QPushButton* extractButton() const { return m_extract; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlaceholderMenu(QLineEdit* field, PlaceholderHooks hooks);
    void applyFilter();
    void insert(const QString& expression);
    void extract();
    void applyLook();

    QPointer<QLineEdit> m_field;
    PlaceholderHooks m_hooks;
    std::vector<model::PlaceholderEntry> m_entries;
    // The field's selection when the menu opened; the filter field has the focus meanwhile.
    int m_selectionStart = 0;
    int m_selectionLength = 0;
    QLineEdit* m_filter = nullptr;
    PlaceholderList* m_list = nullptr;
    QLabel* m_none = nullptr;
    QPushButton* m_extract = nullptr;
};

}  // namespace quillmar::ui
