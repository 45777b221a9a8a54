#pragma once

#include "model/ProjectRecords.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Small pieces the SOAP and the REST request views share.
namespace quillmar::ui::pieces {

// A tab page that scrolls: a frameless scroll area around a page with a column layout.
struct ScrollingTab {
    QScrollArea* scroll;
    QWidget* page;
    QVBoxLayout* column;
};
ScrollingTab scrollingTab(QWidget* owner, int topMargin);

// A frameless icon button of a tool row that takes no focus.
QToolButton* flatButton(QWidget* parent, std::string_view icon, const char* objectName);

// "text (keys)".
QString withKey(const QString& text, const std::string& keys);

// CR LF and lone CR become LF.
std::string normalizedLineEnds(std::string text);

// Headers that are sent: enabled, with a name that is not blank.
int enabledNamedHeaders(const std::vector<model::Header>& headers);

// A count or name beside a tab's title, hidden at first.
QLabel* addTabBadge(QTabWidget& tabs, int tab);
// Shows the text in the tab's badge; empty text hides it.
void setTabBadge(QTabWidget& tabs, QLabel& badge, const QString& text);

}  // namespace quillmar::ui::pieces
