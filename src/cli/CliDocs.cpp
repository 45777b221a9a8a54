/*
 * Turns the declarations of a CLI11 parser into a bash completion script, a zsh completion script
 * and a roff manual page, and defines the two commands that print them. Shared helpers read the
 * subcommands, options, spellings and value choices; the generators walk the command tree with
 * them and append to string streams. Both commands build a fresh command line when they run and
 * pass it to completionScript or manualPage, which read the parser without changing it.
 */
#include "CliCommand.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <sstream>

// Shell completions and the manual page, generated from the parser's declarations so that they
// never drift from what the tool accepts.

namespace quillmar::cli {
namespace {

// With a filter CLI11 lists the declared subcommands. The overload without one returns those found
// on a parsed command line, which would be none for the freshly built parser used here.
std::vector<const CLI::App*> subcommandsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// This and positionalsOf split on the same test, so an entry lands in exactly one of the two
// lists.
std::vector<const CLI::Option*> optionsOf(const CLI::App& app) {
    return app.get_options([](const CLI::Option* option) { return !option->get_positional(); });
}

std::vector<const CLI::Option*> positionalsOf(const CLI::App& app) {
    return app.get_options([](const CLI::Option* option) { return option->get_positional(); });
}

// Every long and short spelling of an option.
std::vector<std::string> spellings(const CLI::Option& option) {
    // Long names come first: an option declared with -h and --help gives "--help", "-h".
    std::vector<std::string> names;
    for (const auto& name : option.get_lnames()) names.push_back("--" + name);
    for (const auto& name : option.get_snames()) names.push_back("-" + name);
    return names;
}

bool takesValue(const CLI::Option& option) { return option.get_type_size_max() > 0; }

// A value whose type name lists its choices ("de|en") completes to them.
std::vector<std::string> choices(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    std::vector<std::string> values;
    // Without a bar the value is free text or a file. The empty list tells the callers so, and the
    // zsh script then completes file names.
    if (type.find('|') == std::string::npos) return values;
    std::string current;
    for (char c : type) {
        if (c == '|') {
            values.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // No bar follows the last choice, so it is still waiting in current: "de|en" stores "de" at
    // the bar and "en" here.
    values.push_back(current);
    return values;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator = " ") {
    std::string text;
    for (const auto& word : words) {
        // Looks at the text built so far, so empty words at the front add no separator.
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

// --- bash ---------------------------------------------------------------------------------------

void bashCases(const CLI::App& app, const std::string& path, std::ostringstream& paths,
               std::ostringstream& words, std::ostringstream& values) {
    // The path is the chain of subcommand names with a space before each one: empty at the root,
    // then " curl", then " curl parse". The script builds its own path in the same way, so the
    // leading space must stay in both or no case matches.
    std::vector<std::string> offered;
    for (const auto* option : optionsOf(app)) {
        for (const auto& name : spellings(*option)) {
            offered.push_back(name);
            if (takesValue(*option)) {
                // A value is completed by a case on the path and the previous word: " load
                // --limit-type" offers "time count". The return in that case keeps option names
                // and files out of the values.
                const auto list = choices(*option);
                values << "      \"" << path << ' ' << name << "\") COMPREPLY=($(compgen -W \"" << joined(list)
                       << "\" -- \"$cur\")); return;;\n";
            }
        }
    }
    for (const auto* positional : positionalsOf(app)) {
        // The choices of a positional join the general word list whatever its index, because the
        // script does not count positionals.
        for (const auto& choice : choices(*positional)) offered.push_back(choice);
    }
    for (const auto* sub : subcommandsOf(app)) offered.push_back(sub->get_name());
    words << "    \"" << path << "\") words=\"" << joined(offered) << "\";;\n";
    // The three streams gather the cases of the whole tree, since the script holds three flat case
    // statements rather than one function per command.
    for (const auto* sub : subcommandsOf(app)) {
        const std::string subPath = path + ' ' + sub->get_name();
        paths << "        \"" << subPath << "\") path=\"" << subPath << "\";;\n";
        bashCases(*sub, subPath, paths, words, values);
    }
}

std::string bashScript(const CLI::App& app) {
    std::ostringstream paths, words, values;
    bashCases(app, "", paths, words, values);
    std::ostringstream script;
    // The loop reads the words before the cursor and moves path down when path plus word is a
    // known subcommand. Other words match no case and leave path as it is, so options and file
    // names in between do no harm. Files are added to the offered words unless the current word
    // starts with a dash.
    script << "# bash completion for " << app.get_name() << ", generated from its command line.\n"
           << "_quillmar_cli() {\n"
           << "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
           << "  local path=\"\" words=\"\" i\n"
           << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
           << "    case \"$path ${COMP_WORDS[i]}\" in\n"
           << paths.str() << "    esac\n"
           << "  done\n"
           << "  case \"$path $prev\" in\n"
           << values.str() << "  esac\n"
           << "  case \"$path\" in\n"
           << words.str() << "  esac\n"
           << "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
           << "  if [[ \"$cur\" != -* ]]; then COMPREPLY+=($(compgen -f -- \"$cur\")); fi\n"
           << "}\n"
           << "complete -o filenames -F _quillmar_cli " << app.get_name() << '\n';
    return script.str();
}

// --- zsh ----------------------------------------------------------------------------------------

std::string zshEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        // These characters separate the parts of an _arguments spec, so a description holding one
        // would end its field too early.
        if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
        // The specs stand in single quotes, where a quote cannot be escaped. The text closes the
        // string, adds an escaped quote and opens it again: test's becomes test'\''s.
        if (c == '\'') {
            escaped += "'\\''";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

// Writes the function of one command, then calls itself for the subcommands with their names
// appended, as in _quillmar_cli_curl_parse. The nested functions come after their parent's closing
// brace, which works because zsh looks a function up when it is called.
void zshFunction(const CLI::App& app, const std::string& function, std::ostringstream& out) {
    const auto subs = subcommandsOf(app);
    out << function << "() {\n"
        << "  local context state state_descr line\n"
        << "  typeset -A opt_args\n"
        << "  _arguments -C";
    for (const auto* option : optionsOf(app)) {
        for (const auto& name : spellings(*option)) {
            out << " \\\n    '" << name << '[' << zshEscaped(option->get_description()) << ']';
            if (takesValue(*option)) {
                const auto list = choices(*option);
                // Message and action make the option take an argument. The action is a list such
                // as (time count), or _files when there are no choices.
                out << ':' << zshEscaped(option->get_type_name()) << ':';
                out << (list.empty() ? std::string("_files") : "(" + joined(list) + ")");
            }
            out << '\'';
        }
    }
    // Numbered specs are written for a command without subcommands: SHELL becomes '1:SHELL:(bash
    // zsh)'. Otherwise the first slot belongs to the subcommand's name.
    if (subs.empty()) {
        int index = 1;
        for (const auto* positional : positionalsOf(app)) {
            const auto list = choices(*positional);
            out << " \\\n    '" << index++ << ':' << zshEscaped(positional->get_name()) << ':'
                << (list.empty() ? std::string("_files") : "(" + joined(list) + ")") << '\'';
        }
        out << "\n}\n\n";
        return;
    }
    // The first word leads to the state commands, the rest to arguments. The double colon after
    // the star narrows words and CURRENT to the remaining arguments, so the nested function counts
    // its positionals from 1 again.
    out << " \\\n    '1: :->commands' \\\n    '*:: :->arguments'\n"
        << "  case $state in\n"
        << "    commands)\n"
        << "      local -a commands\n"
        << "      commands=(";
    for (const auto* sub : subs) {
        out << "\n        '" << zshEscaped(sub->get_name()) << ':' << zshEscaped(sub->get_description()) << '\'';
    }
    out << ")\n"
        << "      _describe -t commands command commands;;\n"
        << "    arguments)\n"
        << "      case $line[1] in\n";
    // The function names called here must match those passed to the recursive calls below.
    for (const auto* sub : subs) {
        out << "        " << sub->get_name() << ") " << function << '_' << sub->get_name() << ";;\n";
    }
    out << "      esac;;\n"
        << "  esac\n"
        << "}\n\n";
    for (const auto* sub : subs) zshFunction(*sub, function + '_' + sub->get_name(), out);
}

std::string zshScript(const CLI::App& app) {
    std::ostringstream script;
    // The #compdef tag has to be on the first line, where compinit looks for it.
    script << "#compdef " << app.get_name() << "\n"
           << "# zsh completion for " << app.get_name() << ", generated from its command line.\n\n";
    zshFunction(app, "_quillmar_cli", script);
    // When zsh autoloads the file, its content is the body of the first call. Without this line
    // that call would define the functions and complete nothing.
    script << "_quillmar_cli \"$@\"\n";
    return script.str();
}

// --- manual page --------------------------------------------------------------------------------

std::string roffEscaped(const std::string& text) {
    std::string escaped;
    // A dot or quote is a roff request only at the start of a line, so the flag also follows
    // newlines inside the text. ".env" becomes "\&.env", where \& has no width, while "a.b" is
    // left alone.
    bool lineStart = true;
    for (char c : text) {
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-') {
            escaped += "\\-";
        } else if (lineStart && (c == '.' || c == '\'')) {
            escaped += "\\&";
            escaped += c;
        } else {
            escaped += c;
        }
        lineStart = c == '\n';
    }
    return escaped;
}

// For the path "quillmar-cli load" this gives "quillmar-cli load [OPTIONS] [FILE]
// [SUITE/CASE/LOADTEST] COMMAND": neither positional is required, and merge is a subcommand.
std::string usageLine(const CLI::App& app, const std::string& path) {
    std::string line = path;
    if (!optionsOf(app).empty()) line += " [OPTIONS]";
    for (const auto* positional : positionalsOf(app)) {
        line += ' ';
        line += positional->get_required() ? positional->get_name() : "[" + positional->get_name() + "]";
    }
    if (!subcommandsOf(app).empty()) line += " COMMAND";
    return line;
}

void manOptions(const CLI::App& app, std::ostringstream& page) {
    for (const auto* positional : positionalsOf(app)) {
        // .TP takes the next line as the tag and what follows as its indented text, so name and
        // description need lines of their own.
        page << ".TP\n.I " << roffEscaped(positional->get_name()) << '\n'
             << roffEscaped(positional->get_description()) << '\n';
    }
    for (const auto* option : optionsOf(app)) {
        page << ".TP\n.B " << roffEscaped(joined(spellings(*option), ", "));
        if (takesValue(*option)) page << " \\fI" << roffEscaped(option->get_type_name()) << "\\fR";
        page << '\n' << roffEscaped(option->get_description()) << '\n';
    }
}

// A footer's paragraphs as roff text: blank lines start new paragraphs, indented lines are kept.
void manParagraphs(const std::string& text, std::ostringstream& page) {
    std::istringstream lines(text);
    std::string line;
    // Tracks an open .nf block so that it is closed exactly once: before a blank or unindented
    // line, or after the loop when the text ends in an example, as the details of the host command
    // do. Prose after an unclosed block would not be filled.
    bool inExample = false;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            if (inExample) page << ".fi\n";
            inExample = false;
            page << ".PP\n";
        } else if (line.rfind("  ", 0) == 0) {
            if (!inExample) page << ".nf\n";
            inExample = true;
            page << roffEscaped(line) << '\n';
        } else {
            if (inExample) page << ".fi\n";
            inExample = false;
            page << roffEscaped(line) << '\n';
        }
    }
    if (inExample) page << ".fi\n";
}

}  // namespace

// A name other than "zsh" yields the bash script. The completion command has its parser refuse
// names other than these two beforehand.
std::string completionScript(const CLI::App& app, std::string_view shell) {
    return shell == "zsh" ? zshScript(app) : bashScript(app);
}

std::string manualPage(const CLI::App& app, const std::vector<CliCommand>& commands) {
    std::ostringstream page;
    const std::string name = app.get_name();
    page << ".TH " << roffEscaped(name) << " 1 \"\" \"Quillmar " << QUILLMAR_VERSION
         << "\" \"User Commands\"\n"
         << ".SH NAME\n"
         << roffEscaped(name) << " \\- " << roffEscaped(app.get_description()) << '\n'
         << ".SH SYNOPSIS\n.B " << roffEscaped(name) << "\n\\fICOMMAND\\fR [\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n"
         << ".br\n.B " << roffEscaped(name) << "\n\\-\\-help | \\-\\-version\n"
         << ".SH DESCRIPTION\n"
         << "Quillmar is a client for SOAP and REST services. This tool offers its features without the "
            "window: checking and formatting project files, importing service descriptions, sending "
            "requests and calling the native host's commands.\n"
         << ".SH COMMANDS\n";
    for (const auto* sub : subcommandsOf(app)) {
        const std::string path = name + ' ' + sub->get_name();
        page << ".SS \"" << roffEscaped(usageLine(*sub, path)) << "\"\n" << roffEscaped(sub->get_description()) << '\n';
        // The long details are not taken from the parser but from the command list, matched by
        // name. A command without details goes straight on to its options.
        for (const auto& command : commands) {
            if (command.name == sub->get_name() && !command.details.empty()) {
                page << ".PP\n";
                manParagraphs(command.details, page);
            }
        }
        page << ".PP\n";
        manOptions(*sub, page);
        // The page goes one level down, with usage and description; the options of nested commands
        // are not listed.
        for (const auto* nested : subcommandsOf(*sub)) {
            page << ".TP\n.B " << roffEscaped(usageLine(*nested, path + ' ' + nested->get_name())) << '\n'
                 << roffEscaped(nested->get_description()) << '\n';
        }
    }
    page << ".SH EXIT STATUS\n"
         << ".TP\n.B 0\nSuccess.\n"
         << ".TP\n.B 1\nThe command ran and failed; its message is on standard error.\n"
         << ".TP\n.B 2\nThe command line, a project file or a name in it was not understood.\n"
         << ".SH SEE ALSO\n.BR quillmar (1)\n";
    return page.str();
}

namespace {

struct ShellArgs {
    std::string shell;
};

QCoro::Task<int> printCompletion(CliContext& context, ShellArgs args) {
    // Kept in a local because the app is read through it until the script is complete.
    CommandLine line = buildCommandLine();
    context.out << completionScript(*line.app, args.shell);
    co_return kExitOk;
}

QCoro::Task<int> printManual(CliContext& context) {
    CommandLine line = buildCommandLine();
    context.out << manualPage(*line.app, allCommands());
    co_return kExitOk;
}

}  // namespace

CliCommand completionCommand() {
    return CliCommand{"completion", "Print the shell completion script for bash or zsh.",
                      "Load it in bash with: source <(quillmar-cli completion bash)",
                      [](CLI::App& app) -> CommandRun {
                          // CLI11 writes the parsed word into this object after the setup function
                          // has returned, so it lives on the heap. The returned function shares it
                          // and copies it when the command runs.
                          auto args = std::make_shared<ShellArgs>();
                          // CLI11 appends a validator's description to the type name. Emptying it
                          // keeps the type name at exactly "bash|zsh", which choices() splits into
                          // two clean words.
                          app.add_option("SHELL", args->shell, "bash or zsh")
                              ->required()
                              ->check(CLI::IsMember({"bash", "zsh"}).description(""))
                              ->type_name("bash|zsh");
                          return [args](CliContext& context) { return printCompletion(context, *args); };
                      }};
}

CliCommand manualCommand() {
    // With empty details, manualPage prints just the description for this command.
    return CliCommand{"manual", "Print this tool's manual page (roff, for man).", "",
                      [](CLI::App&) -> CommandRun { return [](CliContext& context) { return printManual(context); }; }};
}

}  // namespace quillmar::cli
