/*
 * Turns the command line into start options and produces the help, version and manual texts. One
 * set of option definitions feeds the parser, the help text and the manual page, so an option
 * added there appears in all three. Parsing reports errors as values and neither prints nor quits;
 * the caller acts on the request it gets back. Each function builds its own definitions and
 * parser, so no state is kept between calls.
 */
#include "ui/shell/StartOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <sstream>

namespace quillmar::ui {
namespace {

// An option with a third argument, the value name, expects a value; help, version, manual and send
// have none and are plain flags.
struct Definitions {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and quit.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version and quit.")};
    QCommandLineOption manual{QStringLiteral("manual"), QStringLiteral("Print the manual page (roff) and quit.")};
    QCommandLineOption language{QStringLiteral("lang"),
                                QStringLiteral("Show the window in this language instead of the setting."),
                                QStringLiteral("de|en")};
    QCommandLineOption theme{QStringLiteral("theme"),
                             QStringLiteral("Use this look instead of the system's."), QStringLiteral("light|dark")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Draw the window into this PNG file and quit; remembered "
                                                 "projects and settings are left alone."),
                                  QStringLiteral("OUT.png")};
    QCommandLineOption select{QStringLiteral("select"), QStringLiteral("Select the node with this id."),
                              QStringLiteral("NODE-ID")};
    QCommandLineOption filter{QStringLiteral("filter"), QStringLiteral("Filter the project tree by this text."),
                              QStringLiteral("TEXT")};
    QCommandLineOption send{QStringLiteral("send"),
                            QStringLiteral("Send the selected request and wait for its answer.")};
    QCommandLineOption show{QStringLiteral("show"),
                            QStringLiteral("Show this part of the main view: pretty, raw, headers, sent, hex or "
                                           "import."),
                            QStringLiteral("PART")};

    QList<QCommandLineOption> all() const {
        // The parser knows only the options listed here, and the order is also that of the help
        // text and the manual page. A new member must be added to this list, or using it on the
        // command line is an error.
        return {help, version, manual, language, theme, screenshot, select, filter, send, show};
    }
};

const char* const kDescription = "Quillmar: a fast client for SOAP and REST services.";
const char* const kProjectsHelp = "Project files to open beside the remembered ones.";

void defineOn(QCommandLineParser& parser, const Definitions& definitions) {
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    // Makes a single dash work for whole words: -lang de is read as --lang de, not as the four
    // short options l, a, n and g. The short -h still works.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const auto& option : definitions.all()) parser.addOption(option);
    parser.addPositionalArgument(QStringLiteral("PROJECT"), QString::fromUtf8(kProjectsHelp),
                                 QStringLiteral("[PROJECT...]"));
}

std::optional<QString> valueOf(const QCommandLineParser& parser, const QCommandLineOption& option) {
    // value() returns an empty string for a missing option too, so isSet() is what tells --filter
    // "" (an empty text) from no filter at all. If an option is given twice, the last value
    // counts.
    if (!parser.isSet(option)) return std::nullopt;
    return parser.value(option);
}

// Backslash and hyphen are special to roff: "--lang" becomes "\-\-lang", which prints as plain
// minus signs that can be copied into a shell. Other bytes pass unchanged, and since UTF-8 never
// uses these two inside a longer character, going byte by byte does not split one.
std::string roffEscaped(const QString& text) {
    std::string escaped;
    for (char c : text.toStdString()) {
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-') {
            escaped += "\\-";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

Result<ParsedStart> parseStartCommandLine(const QStringList& arguments) {
    const Definitions definitions;
    QCommandLineParser parser;
    defineOn(parser, definitions);
    // parse() only reports failure, where process() would print the message and end the program
    // itself.
    if (!parser.parse(arguments)) return Error{parser.errorText().toStdString()};
    ParsedStart parsed;
    // Later lines overwrite earlier ones, so manual wins over version and version over help,
    // whatever their order on the command line. The checks below still run: --help --lang fr gives
    // the error, not the help.
    if (parser.isSet(definitions.help)) parsed.request = StartRequest::Help;
    if (parser.isSet(definitions.version)) parsed.request = StartRequest::Version;
    if (parser.isSet(definitions.manual)) parsed.request = StartRequest::Manual;

    StartOptions& options = parsed.options;
    options.projects = parser.positionalArguments();
    options.screenshot = valueOf(parser, definitions.screenshot);
    // A screenshot run leaves the remembered projects out, so the picture shows just the projects
    // named on the command line.
    if (options.screenshot) options.restore = false;
    options.language = valueOf(parser, definitions.language);
    // The comparison is exact, so "DE" and an empty value are refused as well.
    if (options.language && *options.language != QLatin1String("de") && *options.language != QLatin1String("en")) {
        return Error{"--lang expects de or en"};
    }
    options.theme = valueOf(parser, definitions.theme);
    if (options.theme && *options.theme != QLatin1String("light") && *options.theme != QLatin1String("dark")) {
        return Error{"--theme expects light or dark"};
    }
    if (const auto id = valueOf(parser, definitions.select)) options.selectId = id->toStdString();
    options.filter = valueOf(parser, definitions.filter);
    options.send = parser.isSet(definitions.send);
    // Passed on as typed, without a check like those for language and theme.
    options.show = valueOf(parser, definitions.show);
    return parsed;
}

Result<StartOptions> parseStartOptions(const QStringList& arguments) {
    Result<ParsedStart> parsed = parseStartCommandLine(arguments);
    // The two Result types differ, so the error has to be wrapped again. Note that the request is
    // dropped on success: --help yields ordinary options here.
    if (!parsed) return Error{parsed.error()};
    return std::move(parsed->options);
}

std::string startHelpText() {
    const Definitions definitions;
    QCommandLineParser parser;
    defineOn(parser, definitions);
    // helpText() names the running program; the manual and tests want the installed name.
    QString text = parser.helpText();
    // The 7 is the length of "Usage: ". With "Usage: /opt/q [options]" usage is 0 and space is 13,
    // so the 6 characters from position 7 are replaced by the installed name. If "Usage: " is not
    // found, the text stays as it is.
    const qsizetype usage = text.indexOf(QLatin1String("Usage: "));
    const qsizetype space = text.indexOf(QLatin1Char(' '), usage + 7);
    if (usage >= 0 && space > usage) text.replace(usage + 7, space - usage - 7, QStringLiteral("quillmar"));
    return text.toStdString();
}

std::string startVersionText() { return std::string("quillmar ") + QUILLMAR_VERSION + "\n"; }

std::string startManualPage() {
    const Definitions definitions;
    std::ostringstream page;
    // The fixed texts here carry their roff escapes already; only texts shared with the parser go
    // through roffEscaped(), which would spoil the others by escaping their backslashes. The empty
    // argument of .TH is the date.
    page << ".TH quillmar 1 \"\" \"Quillmar " << QUILLMAR_VERSION << "\" \"User Commands\"\n"
         << ".SH NAME\nquillmar \\- " << roffEscaped(QString::fromUtf8(kDescription)) << '\n'
         << ".SH SYNOPSIS\n.B quillmar\n[\\fIOPTIONS\\fR] [\\fIPROJECT\\fR...]\n"
         << ".SH DESCRIPTION\n"
         << "Quillmar opens the projects it was working on last and the project files given on the command "
            "line. A project is one YAML file (*.quillmar.yaml) with its SOAP interfaces, REST services, tests, "
            "load tests and mock services. The headless features are in \\fBquillmar\\-cli\\fR(1).\n"
         << ".SH ARGUMENTS\n.TP\n.I PROJECT\n" << roffEscaped(QString::fromUtf8(kProjectsHelp)) << '\n'
         << ".SH OPTIONS\n";
    for (const auto& option : definitions.all()) {
        page << ".TP\n.B ";
        bool first = true;
        for (const auto& name : option.names()) {
            if (!first) page << ", ";
            first = false;
            // The dashes are escaped together with the name. The names h and help give "\-h,
            // \-\-help", shown as "-h, --help".
            page << roffEscaped((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        }
        // .B sets the whole line in bold, so the value name switches to italic by itself and back
        // to roman at its end.
        if (!option.valueName().isEmpty()) page << " \\fI" << roffEscaped(option.valueName()) << "\\fR";
        page << '\n' << roffEscaped(option.description()) << '\n';
    }
    page << ".SH FILES\n.TP\n.I ~/.config/Quillmar/Quillmar.conf\n"
         << "The window's settings: language, open projects, active environment, layout.\n"
         << ".SH SEE ALSO\n.BR quillmar\\-cli (1)\n";
    return page.str();
}

}  // namespace quillmar::ui
