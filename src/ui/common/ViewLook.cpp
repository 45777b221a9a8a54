/*
 * Builds the scaffolding and the labels that views assemble into a page. A view calls
 * scrollingPage on a widget that has no layout yet, then adds labels and its own content to the
 * returned layout. What codeSpan returns is markup, so it belongs in a hintLabel with richText
 * set.
 */
#include "ui/common/ViewLook.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar::ui::view {

QVBoxLayout* scrollingPage(QWidget* owner) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width; otherwise it would keep its own size and the
    // column could not grow.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    Theme::setRole(page, "main");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kColumnMaxWidth);
    // In a page 1200 wide the column stops at 880 and 320 stay free; the side margins below leave
    // 816 for content.
    row->addWidget(column, 1);
    // What the column leaves free stays on the right.
    row->addStretch(0);
    scroll->setWidget(page);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 26, 32, 32);
    layout->setSpacing(0);
    return layout;
}

QLabel* pageTitle(QWidget* parent) {
    auto* title = new QLabel(parent);
    title->setObjectName(QStringLiteral("title"));
    // Markup in a name shows literally instead of being detected and rendered.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setFont(pageTitleFont(title->font()));
    return title;
}

QFont pageTitleFont(const QFont& base) { return scaledFont(base, 1.5, QFont::DemiBold); }

QLabel* sectionHeading(QWidget* parent, const QString& text) {
    auto* heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(scaledFont(heading->font(), 1.12, QFont::DemiBold));
    return heading;
}

QLabel* hintLabel(QWidget* parent, const QString& text, bool richText) {
    auto* hint = new QLabel(text, parent);
    hint->setTextFormat(richText ? Qt::RichText : Qt::PlainText);
    hint->setWordWrap(true);
    Theme::setRole(hint, "muted");
    return hint;
}

QString codeSpan(const QString& text) {
    // Only the text is escaped: a < in it becomes &lt; while the surrounding tags stay markup.
    return QStringLiteral("<code>%1</code>").arg(text.toHtmlEscaped());
}

}  // namespace quillmar::ui::view
