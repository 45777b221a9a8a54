#pragma once

#include "CodeEditor.h"

#include <QWidget>

class QLineEdit;

namespace quillmar::ui {

// The placeholder list of plain text fields: a floating list at the pointer with a filter field,
// the names of every scope, insertion of "${…}" in place of the selection, and extract property.
class PlaceholderMenu : public QWidget {
    Q_OBJECT
public:
    // Gives the field the menu on right-click and on Mod+Shift+P (extract: Mod+Shift+V). The hooks
    // live as long as the field.
    static void attach(QLineEdit* field, PlaceholderHooks hooks);

private:
    explicit PlaceholderMenu(QWidget* parent = nullptr);
};

}  // namespace quillmar::ui
