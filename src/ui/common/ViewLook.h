#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The look shared by the main views of nodes: a scrolling page with a bounded column, the node's
// name as the page title, section headings and muted hints. Colours come from the theme's roles.
namespace quillmar::ui::view {

// The column of a page: content is laid out in it, left-aligned, never wider than this.
inline constexpr int kColumnMaxWidth = 880;

// Makes owner a page: a frameless scroll area filling it whose column gets the returned layout.
QVBoxLayout* scrollingPage(QWidget* owner);
// The node's name at the top of a page.
QLabel* pageTitle(QWidget* parent);
// The font of a page title, for an editable title.
QFont pageTitleFont(const QFont& base);
// A section's heading.
QLabel* sectionHeading(QWidget* parent, const QString& text = {});
// A muted, wrapped hint; rich text only when asked for (catalogue texts are plain).
QLabel* hintLabel(QWidget* parent, const QString& text = {}, bool richText = false);
// Inline code in a rich-text hint, escaped.
QString codeSpan(const QString& text);

}  // namespace quillmar::ui::view
