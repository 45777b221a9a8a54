#pragma once

#include "host/Result.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace quillmar::ui {

struct StartOptions {
    QStringList projects;                 // project files to open after the remembered ones
    std::optional<QString> screenshot;    // write the window to this PNG and quit
    std::optional<QString> language;      // "de" or "en" instead of the setting
    std::optional<QString> theme;         // "light" or "dark" instead of the system's
    std::optional<std::string> selectId;  // the node to select (screenshot mode)
    std::optional<QString> filter;        // the tree filter's text (screenshot mode)
    bool send = false;                    // send the selected request and wait for its answer
    std::optional<QString> show;          // what the main view shows: a response tab, "hex", "import"
    bool restore = true;                  // reopen the remembered projects
};

// What the command line asks before any window exists.
enum class StartRequest { Run, Help, Version, Manual };

struct ParsedStart {
    StartRequest request = StartRequest::Run;
    StartOptions options;
};

// Parses the command line (arguments[0] is the program); a message for the user when it cannot.
Result<ParsedStart> parseStartCommandLine(const QStringList& arguments);
// The options alone, for callers that only start the window.
Result<StartOptions> parseStartOptions(const QStringList& arguments);

// The texts for --help and --version and the manual page (roff), generated from the same option
// definitions the parser uses.
std::string startHelpText();
std::string startVersionText();
std::string startManualPage();

}  // namespace quillmar::ui
