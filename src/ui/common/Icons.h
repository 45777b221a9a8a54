#pragma once

#include "model/NodeStatus.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

#include <array>
#include <string_view>

// The program's own icon set: one small SVG per name under :/icons/ (src/ui/icons), drawn on a
// 16 x 16 grid with 1.5 px round strokes in `currentColor`, which the loader replaces by the tint.
// For the GUI thread only (the caches are not locked).
namespace quillmar::ui::icons {

// Every icon name the program uses. The node kinds' names are the `icon` of model::NodeDisplay.
inline constexpr std::array<std::string_view, 55> names = {
    // node kinds
    "project", "interface", "operation", "request", "globe", "link", "suite", "testCase", "transfer",
    "properties", "clock", "branch", "code", "gauge", "server", "reply",
    // shell and navigation actions
    "newProject", "open", "save", "import", "newRest", "settings", "close", "pin", "unpin", "back", "forward",
    "reveal", "search", "filter", "sidebarCollapse", "sidebarExpand", "board", "boardOn", "collections",
    "addToCollection", "run", "stop", "duplicate", "remove", "rename", "add", "mockStart", "mockStop",
    "chevronRight", "chevronDown", "more", "spinner",
    // editors and notices
    "copy", "paste", "format", "send", "warning", "error", "info"};

// Whether the set has an icon of that name.
bool exists(std::string_view name);

// The icon tinted with the application palette's text colour, read when it is drawn, so one icon
// follows a change between light and dark. Disabled mode draws in the disabled text colour;
// Selected mode like Normal, as the shell's lists select with a light tint (Theme). An unknown name
// gives a visible fallback (a dashed square with a question mark) and a warning, never a crash.
// Icons are cached per name and tint, their pixmaps per size and colour.
QIcon icon(std::string_view name);
// The icon in a fixed colour (status, HTTP method, accent); Disabled mode draws it faded.
QIcon icon(std::string_view name, const QColor& color);

// The spinner, turned by frame × 30 degrees (12 frames make one turn), in the palette's text
// colour or the given one.
inline constexpr int spinnerFrames = 12;
QIcon spinnerFrame(int frame);
QIcon spinnerFrame(int frame, const QColor& color);

// One icon rendered in a colour, `size` device-independent pixels square at the device pixel
// ratio `dpr` (the fallback for unknown names).
QPixmap render(std::string_view name, int size, const QColor& color, qreal dpr = 1.0);

// The colour of a node status, readable on the backgrounds of the palette's theme (light or dark):
// running blue, ok green, warn amber, bad red, live teal.
QColor statusColor(model::NodeStatus status, const QPalette& palette);
// A dot in the status colour of the application palette at the time it is drawn (running: a ring).
QIcon statusDot(model::NodeStatus status);

// The colour of an HTTP method label (upper or lower case): GET green, POST amber, PUT blue, PATCH
// purple, DELETE red, HEAD, OPTIONS and others grey. One set, readable in both themes.
QColor methodColor(std::string_view httpMethod);

}  // namespace quillmar::ui::icons
