// Our reading of the corpus' cURL command lines against curlconverter's (npm, pinned in
// scripts/peers). Where our rules and curl agree the two must give the same request; the commands
// on which our rules knowingly read differently are counted by kind and printed.
#include "rest/CurlParse.h"

#include "model/Messages.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>

namespace quillmar::rest {
namespace {

// The macros must expand to string literals, since the folder suffix is joined to them at compile
// time.
const QString kShared = QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/curl");
const QString kPeers = QStringLiteral(QUILLMAR_PEERS_DIR);

// A file that cannot be opened gives an empty string, just like an empty file; no error is
// reported here.
std::string readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The name appears only in failure traces; the text goes unchanged to parseCurl and
// ruleDifference.
struct Command {
    std::string name;
    std::string text;
};

// Files are sorted by name, so the order is stable between runs. A missing folder simply adds
// nothing, which the size check in the test is there to notice.
std::vector<Command> corpusCommands() {
    std::vector<Command> commands;
    for (const QString& folder : {QStringLiteral("curlconverter"), QStringLiteral("extras")}) {
        const QDir dir(kShared + QLatin1Char('/') + folder);
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
            commands.push_back({(folder + QLatin1Char('/') + file.fileName()).toStdString(),
                                readAll(file.absoluteFilePath())});
        }
    }
    // One record per command: a "#--- doc #n" line, then the command line.
    const std::string docs = readAll(kShared + QStringLiteral("/curl-docs/cmdline-opts-examples.txt"));
    // For "#--- doc #1\ncurl a\n#--- doc #2\n…" the first header ends at 11, so the name is the 6
    // characters from 5 ("doc #1"), and the text is the 6 characters from 12, up to the line break
    // at 18 ("curl a"). The search then resumes at that line break. A header without a line end
    // stops the loop.
    std::size_t at = 0;
    while ((at = docs.find("#--- ", at)) != std::string::npos) {
        const std::size_t lineEnd = docs.find('\n', at);
        if (lineEnd == std::string::npos) break;
        const std::size_t next = docs.find("\n#--- ", lineEnd);
        const std::size_t end = next == std::string::npos ? docs.size() : next;
        commands.push_back({docs.substr(at + 5, lineEnd - at - 5), docs.substr(lineEnd + 1, end - lineEnd - 1)});
        at = end;
    }
    return commands;
}

// Why our rules read a command differently from curl, or nothing where they agree.
std::string ruleDifference(const std::string& text) {
    // Built once, because compiling this many patterns for each command would be slow. The
    // patterns look at the raw text, not at parsed options: "-d @f" and "--data-urlencode n@f"
    // count as file data while "-d a=b@c" does not, and "-b jar.txt" counts as a cookie file while
    // "-b 'a=1'" does not.
    static const std::vector<std::pair<std::regex, std::string>> kinds = {
        {std::regex(R"((^|\s)(-F|--form|--form-string)\b)"), "multipart forms are not taken over"},
        {std::regex(R"((^|\s)(-d|--data|--data-binary|--data-ascii|--data-urlencode|--json)[\s=]+['"]?\w*@)"),
         "@file data is taken literally"},
        {std::regex(R"((^|\s)(-T|--upload-file)\b)"), "uploaded files are left out"},
        {std::regex(R"(--data-urlencode)"), "URI-component encoding keeps ! ' ( ) * as they are"},
        {std::regex(R"((^|\s)(-b|--cookie)\s+['"]?[^='"\s]+['"]?(\s|$))"), "cookie files are left out"},
        {std::regex(R"(\$\{?[A-Za-z_]|`|\$\()"), "no variable expansion or command substitution"},
        {std::regex(R"([^\\]\s(\||>|<|&&|;)\s)"), "shell operators are read as words"},
        {std::regex(R"((^|\s)(-K|--config|-q|--next|-:)\b)"), "config files and several requests"},
        {std::regex(R"(\n\s*curl\s)"), "several commands in one text"},
        {std::regex(R"((^|\s)--url-query\b)"), "--url-query is not taken over"},
        {std::regex(R"((^|\s)(-r|--range|-z|--time-cond)\s)"),
         "options that curl turns into headers (--range, --time-cond) are listed as not imported"},
        {std::regex(R"(\b(ftp|ftps|sftp|scp|imap|imaps|pop3|smtp|tftp|ldap|dict|file|telnet|mqtt|rtsp|gopher|smb)://)"),
         "addresses of other protocols get http:// in front"},
        {std::regex(R"(--proto-default)"), "--proto-default is not applied"},
        {std::regex(R"(--url\s+@)"), "--url @file is taken literally"},
    };
    // The first match wins, so the order of the table decides the kind that is counted: "curl -F
    // a=1 h | jq ." is a multipart form, not a shell operator.
    for (const auto& [pattern, kind] : kinds) {
        if (std::regex_search(text, pattern)) return kind;
    }
    // An empty string puts the command under the strict comparison.
    return {};
}

// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One node process reads the whole corpus as a JSON array of texts and answers with an array of
// results. The two sides are matched by index alone, so neither may drop or reorder an entry.
TEST(CurlConverterCorpusTest, readsTheCorpusAsCurlconverterDoesWhereTheRulesAgree) {
    // A missing corpus, peer package or node skips the test instead of failing it. The language is
    // switched only after these checks, so a skipped run leaves it alone.
    if (!QFileInfo::exists(kShared)) GTEST_SKIP() << "no cURL corpus at " << kShared.toStdString();
    const QString script = kPeers + QStringLiteral("/curlconverter/package.json");
    if (!QFileInfo::exists(script)) GTEST_SKIP() << "curlconverter is not installed: run scripts/peers";
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) GTEST_SKIP() << "node is not installed";
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);

    const std::vector<Command> commands = corpusCommands();
    // Without a lower bound, a moved or unreadable corpus would pass with nothing compared.
    ASSERT_GT(commands.size(), 50u);
    nlohmann::json texts = nlohmann::json::array();
    for (const Command& command : commands) texts.push_back(command.text);

    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral(QUILLMAR_REST_TEST_DIR "/curlconverter_parse.mjs"), kPeers});
    ASSERT_TRUE(node.waitForStarted());
    // Corpus files may hold bytes that are not UTF-8, on which a strict dump would throw. They are
    // replaced only in the copy for node; parseCurl gets the raw bytes.
    const std::string input = texts.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    node.write(input.data(), static_cast<qint64>(input.size()));
    // Closing the channel marks the end of the input, so a reader waiting for it does not sit
    // until the timeout.
    node.closeWriteChannel();
    ASSERT_TRUE(node.waitForFinished(120'000));
    // With exceptions off, unreadable output becomes a discarded value; it fails the array check
    // below, which then prints what node wrote to its error output.
    const nlohmann::json theirs = nlohmann::json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
    ASSERT_TRUE(theirs.is_array() && theirs.size() == commands.size()) << node.readAllStandardError().toStdString();

    std::map<std::string, int> kinds;
    int compared = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        const nlohmann::json& their = theirs[i];
        auto ours = parseCurl(command.text);
        const std::string difference = ruleDifference(command.text);
        // Past this point ours holds a value and their result is a successful one, so the fields
        // below can be read. A known rule difference is counted first, then our refusal, then
        // theirs; a multipart command that we also refuse is therefore counted as multipart.
        if (!ours || !their["ok"].get<bool>() || !difference.empty()) {
            ++kinds[!difference.empty() ? difference : !ours ? "refused by us: " + ours.error()
                                                              : "refused by curlconverter"];
            continue;
        }
        SCOPED_TRACE(command.name + ": " + command.text.substr(0, 300));
        ++compared;
        EXPECT_EQ(ours->method, their["method"].get<std::string>());
        EXPECT_EQ(ours->url, their["url"].get<std::string>());
        if (their["body"].is_string()) {
            EXPECT_EQ(ours->body, their["body"].get<std::string>());
        }
        // curlconverter writes the credentials as a header of its own, and a form content type
        // only when there is a body.
        // It keeps cookies apart from the headers, and puts the headers of -A and -e in an order of
        // its own (which means nothing on the wire): headers are compared as sets, cookies apart.
        std::vector<std::pair<std::string, std::string>> theirHeaders;
        for (const auto& pair : their["headers"]) {
            // Credentials are compared by user name and password further down. Without an auth
            // object an Authorization header stays in the list and must match ours.
            if (their["auth"].is_object() && lowered(pair[0]) == "authorization") continue;
            theirHeaders.emplace_back(pair[0], pair[1]);
        }
        std::vector<std::pair<std::string, std::string>> ourHeaders;
        std::string ourCookies;
        for (const auto& header : ours->headers) {
            if (lowered(header.first) != "cookie") {
                ourHeaders.push_back(header);
            } else {
                // Several Cookie headers are joined as one, so "a=1" and "b=2" become "a=1; b=2",
                // the form of their cookies field.
                ourCookies += (ourCookies.empty() ? "" : "; ") + header.second;
            }
        }
        // Sorting keeps duplicates, so a header given twice must appear twice on both sides. Names
        // are compared with their case.
        std::sort(theirHeaders.begin(), theirHeaders.end());
        std::sort(ourHeaders.begin(), ourHeaders.end());
        EXPECT_EQ(ourHeaders, theirHeaders);
        EXPECT_EQ(ourCookies, their["cookies"].get<std::string>());
        if (their["auth"].is_object()) {
            EXPECT_TRUE(ours->basicAuth);
            // The expectation above does not stop the test, so an empty optional must be caught
            // before it is read.
            if (!ours->basicAuth) continue;
            EXPECT_EQ(ours->basicAuth->username, their["auth"]["username"].get<std::string>());
            EXPECT_EQ(ours->basicAuth->password, their["auth"]["password"].get<std::string>());
        } else {
            EXPECT_FALSE(ours->basicAuth);
        }
    }
    // The compared commands and the counts by kind add up to the corpus size, so a pattern that
    // starts to match too much shows up here.
    std::cout << "compared with curlconverter: " << compared << " of " << commands.size() << " commands\n";
    for (const auto& [kind, count] : kinds) std::cout << "  not compared (" << count << "): " << kind << '\n';
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

}  // namespace
}  // namespace quillmar::rest
