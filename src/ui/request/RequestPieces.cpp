/*
 * Builds the small widgets and text conversions that request views assemble their tabs and tool
 * rows from. The widgets are created under a parent the caller passes in, so Qt deletes them with
 * it. A tab badge takes two steps: addTabBadge makes a hidden label that remembers its tab index
 * in a property, and setTabBadge reads that property to put the label into the tab bar or take it
 * out.
 */
#include "ui/request/RequestPieces.h"

#include "model/TextHelpers.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui::pieces {

ScrollingTab scrollingTab(QWidget* owner, int topMargin) {
    auto* scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    Theme::setRole(page, "main");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, topMargin, 16, 12);
    // The page is not yet the scroll area's widget: the caller fills the column first and then
    // calls setWidget(page).
    return {scroll, page, column};
}

QToolButton* flatButton(QWidget* parent, std::string_view icon, const char* objectName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(icons::icon(icon));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    Theme::setRole(button, "flat");
    return button;
}

QString withKey(const QString& text, const std::string& keys) {
    return text + QStringLiteral(" (") + QString::fromStdString(keys) + QLatin1Char(')');
}

std::string normalizedLineEnds(std::string text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // Each CR gives one LF and a directly following LF is skipped, so "a\r\n\rb" becomes
            // "a\n\nb".
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

int enabledNamedHeaders(const std::vector<model::Header>& headers) {
    return static_cast<int>(std::count_if(headers.begin(), headers.end(), [](const model::Header& header) {
        return header.enabled && !model::trimmed(header.name).empty();
    }));
}

QLabel* addTabBadge(QTabWidget& tabs, int tab) {
    auto* badge = new QLabel(tabs.tabBar());
    // The index is fixed here; inserting a tab before this one later would put the badge on the
    // wrong tab.
    badge->setProperty("tab", tab);
    Theme::setRole(badge, "badge");
    badge->hide();
    return badge;
}

void setTabBadge(QTabWidget& tabs, QLabel& badge, const QString& text) {
    const bool shown = !text.isEmpty();
    // isVisibleTo() ignores whether the window itself is on screen, so an unchanged badge is
    // recognised before the first show as well.
    if (badge.text() == text && badge.isVisibleTo(tabs.tabBar()) == shown) return;
    badge.setText(text);
    badge.adjustSize();
    // The tab bar measures its buttons when they are set: set again for the new size, or taken
    // away so that a hidden badge leaves no gap.
    tabs.tabBar()->setTabButton(badge.property("tab").toInt(), QTabBar::RightSide, shown ? &badge : nullptr);
    badge.setVisible(shown);
}

}  // namespace quillmar::ui::pieces
