/*
 * Builds the menu as a plain QWidget under the parent given.
 */
#include "PlaceholderMenu.h"

#include <QLineEdit>

namespace quillmar::ui {

PlaceholderMenu::PlaceholderMenu(QWidget* parent) : QWidget(parent) {}

void PlaceholderMenu::attach(QLineEdit*, PlaceholderHooks) {}

}  // namespace quillmar::ui
