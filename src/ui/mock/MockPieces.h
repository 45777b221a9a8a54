#pragma once

#include "model/Workspace.h"

#include <QString>

#include <functional>
#include <string>

class QColor;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Small pieces the three mock views share.
namespace quillmar::ui::mockview {

// The node's name as the page title, editable in place; a finished edit renames the node through
// the workspace (blank names are refused there).
QLineEdit* editableTitle(QWidget* parent, model::Workspace& workspace, std::function<std::string()> nodeId);
// Shows the name unless the field is being edited.
void showTitle(QLineEdit& title, const std::string& name);
// Takes the widgets of a layout out at once and deletes them later: one of them may be the button
// whose click got us here.
void clearRows(QLayout* rows);
// A secondary push button with an icon.
QPushButton* button(QWidget* parent, const char* icon, const char* objectName);
// A small coloured badge ("SOAP", "GET", "ALL").
QLabel* badge(QWidget* parent, const QString& text, const QColor& color);

}  // namespace quillmar::ui::mockview
