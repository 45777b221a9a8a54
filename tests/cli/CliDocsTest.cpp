// The command line's generated parts: version, usage errors, shell completions and the manual.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace quillmar::cli {
namespace {

// The defaults describe a program that could not be started: run hands them back unchanged, so an
// exit code of -1 fails a comparison with 0 as well as with 2.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The input is written in one go and the write channel is then closed, so that a program reading
// standard input to its end, such as zsh -n below, can finish. The wait comes before the exit code
// and both streams are read.
Outcome run(const QString& program, const QStringList& args, const std::string& input = {}) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted()) return {};
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    process.waitForFinished(60'000);
    return Outcome{process.exitCode(), process.readAllStandardOutput().toStdString(),
               process.readAllStandardError().toStdString()};
}

Outcome cli(const QStringList& args) { return run(QStringLiteral(QUILLMAR_CLI_PATH), args); }

// Asks bash's completion function for the words it offers after the given command line.
std::string bashCompletes(const std::string& line) {
    // The last word of the line is the one being completed. For "quillmar-cli host http_"
    // COMP_WORDS has three entries and COMP_CWORD becomes 2. A trailing '' in the line adds an
    // empty last word, which asks for whatever may follow.
    const std::string script = "source <(\"" QUILLMAR_CLI_PATH "\" completion bash) || exit 3\n"
                               "COMP_WORDS=(" + line + ")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_quillmar_cli\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const Outcome result = run(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromStdString(script)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(CliDocsTest, printsItsVersion) {
    const Outcome version = cli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quillmar-cli " QUILLMAR_VERSION "\n");
}

// The cases reach the parser at different depths, and the hint must follow: a mistake inside a
// command points to that command's help, while an empty command line points to the tool's own.
TEST(CliDocsTest, usageErrorsNameTheProblemAndWhereHelpIs) {
    struct Case {
        const char* name;
        QStringList args;
        const char* hint;
    };
    const Case cases[] = {
        {"unknown option", {QStringLiteral("check"), QStringLiteral("f.yaml"), QStringLiteral("--frob")},
         "quillmar-cli check --help"},
        {"missing argument", {QStringLiteral("sample"), QStringLiteral("f.yaml")}, "quillmar-cli sample --help"},
        {"bad choice", {QStringLiteral("completion"), QStringLiteral("fish")}, "quillmar-cli completion --help"},
        {"no command", {}, "quillmar-cli --help"},
        {"host without a command", {QStringLiteral("host")}, "quillmar-cli host --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = cli(c.args);
        EXPECT_EQ(result.exitCode, 2);
        // A usage error leaves standard output empty, so a script that captures it gets no message
        // text mixed into its data.
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_NE(result.err.find(c.hint), std::string::npos) << result.err;
    }
}

TEST(CliDocsTest, helpOfACommandShowsItsArgumentsOptionsAndDetails) {
    // Both spellings, "send --help" and "help send", must lead to the same details.
    for (const QStringList& args : {QStringList{QStringLiteral("send"), QStringLiteral("--help")},
                                    QStringList{QStringLiteral("help"), QStringLiteral("send")}}) {
        const Outcome help = cli(args);
        EXPECT_EQ(help.exitCode, 0);
        for (const char* part : {"FILE", "REQUEST", "--env", "--lang", "expansionErrors"}) {
            EXPECT_NE(help.out.find(part), std::string::npos) << part << '\n' << help.out;
        }
    }
}

TEST(CliDocsTest, bashCompletionOffersCommandsOptionsAndChoices) {
    struct Case {
        const char* line;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"quillmar-cli ch", {"check"}},
        {"quillmar-cli host http_", {"http_request"}},
        {"quillmar-cli check f.yaml --l", {"--lang"}},
        {"quillmar-cli check f.yaml --lang ''", {"de", "en"}},
        {"quillmar-cli completion ''", {"bash", "zsh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string words = bashCompletes(c.line);
        // The script prints one word per line. Searching with the newline keeps "de" from being
        // found at the start of a longer word.
        for (const auto& word : c.offered) EXPECT_NE(words.find(word + '\n'), std::string::npos) << words;
    }
}

TEST(CliDocsTest, zshCompletionIsACompletionFunction) {
    const Outcome zsh = cli({QStringLiteral("completion"), QStringLiteral("zsh")});
    ASSERT_EQ(zsh.exitCode, 0);
    // Finding the text at position 0 makes this a prefix test: zsh recognises a completion file by
    // #compdef on its first line.
    EXPECT_EQ(zsh.out.rfind("#compdef quillmar-cli\n", 0), 0u);
    for (const char* part : {"_quillmar_cli_host_http_request()", "'--lang[", "(de en)"}) {
        EXPECT_NE(zsh.out.find(part), std::string::npos) << part;
    }
    // run reports -1 when zsh can't be started. The skip leaves the test here, after the checks
    // that need no zsh have been made.
    if (run(QStringLiteral("zsh"), {QStringLiteral("--version")}).exitCode != 0) {
        GTEST_SKIP() << "zsh is not installed: its syntax check is skipped";
    }
    // With -n zsh parses the script from standard input without executing it, so this finds syntax
    // errors only.
    const Outcome syntax = run(QStringLiteral("zsh"), {QStringLiteral("-n")}, zsh.out);
    EXPECT_EQ(syntax.exitCode, 0) << syntax.err;
}

TEST(CliDocsTest, manualPageRendersWithEveryCommand) {
    const Outcome manual = cli({QStringLiteral("manual")});
    ASSERT_EQ(manual.exitCode, 0);
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("quillmar-cli.1"));
    {
        // The enclosing block ends the file's life before groff runs, which flushes the buffered
        // text to disk.
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(manual.out.data(), static_cast<qint64>(manual.out.size()));
    }
    // groff's warnings (-ww) land on standard error; a sound page has none. Plain text out (-P -cbou:
    // no overstriking for bold and underline), so that words can be found.
    const Outcome rendered =
        run(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                      QStringLiteral("-P"), QStringLiteral("-cbou"), page});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ(rendered.err, "");
    // "EXIT STATUS" is a section heading rather than a command; it is looked up in the rendered
    // text in the same way.
    for (const char* command : {"check", "format", "expand", "import", "sample", "send", "validate", "host",
                                "completion", "EXIT STATUS"}) {
        EXPECT_NE(rendered.out.find(command), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace quillmar::cli
