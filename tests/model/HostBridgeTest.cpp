/*
 * Covers the layer between the program and its host: certificate failures are reworded, while
 * values and other failures pass through unchanged. The rewording is first tested as a plain
 * function over a table, then with a real TLS failure that travels from the native host through
 * the bridge. Further tests cover commands that need the IDE, platform detection and shortcut
 * labels. Many expected texts depend on the language of the process-wide message catalogue, so the
 * fixture sets English before each test and German after it.
 */
#include "model/HostBridge.h"

#include "host/NativeHost.h"
#include "support/Await.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace quillmar::model {
namespace {

using quillmar::test::await;

class HostBridgeTest : public ::testing::Test {
protected:
    // The catalogue is a singleton, so a language set here would otherwise leak into later tests.
    // Some tests switch to German halfway and rely on this reset to start the next one in English.
    void SetUp() override { MessageCatalogue::instance().setCurrentLanguage(Language::En); }
    void TearDown() override { MessageCatalogue::instance().setCurrentLanguage(Language::De); }

    // Joins the parts with line breaks, and an empty part in the middle becomes a blank line: "a",
    // "", "b" gives "a", a blank line, then "b". The first part must not be empty, because the
    // break is only added once the result holds text.
    static std::string lines(std::initializer_list<std::string> parts) {
        std::string out;
        for (const auto& part : parts) out += (out.empty() ? "" : "\n") + part;
        return out;
    }
};

TEST_F(HostBridgeTest, explainsCertificateFailuresByTheHostsRules) {
    // Expected texts are looked up in the catalogue, so this test checks which text is chosen and
    // leaves the exact wording to the next one.
    const std::string unknownIssuer = text("error.cert.unknownIssuer");
    const std::string details = text("error.cert.details");
    // One host message with the kind of host and the platform it is explained for. The explanation
    // lines are expected in the given order, ahead of the technical part.
    struct Case {
        const char* name;
        std::string hostText;
        HostKind kind;
        Platform platform;
        std::vector<std::string> explanation;  // empty: the text stays as it is
    };
    // Common start of the native messages. Its words "invalid peer certificate" matter: the row
    // with "UnknownIssuer" but without them expects no explanation.
    const std::string peer =
        "Zertifikat nicht vertrauenswürdig: error sending request\n  \u2192 invalid peer certificate: ";
    // For the native host, an unknown issuer gets a second line that depends on the platform,
    // while expiry, wrong name and other faults get one line that does not. Upper case and the
    // spellings "self-signed", "self signed" and "selfsigned" all count as unknown issuer. The IDE
    // host is matched by different words, and its second line depends on the fault. A native peer
    // certificate fault that fits no group still gets the general text, whereas the IDE host's
    // unmatched message stays unchanged.
    const Case cases[] = {
        {"unknown issuer on Windows",
         peer + "UnknownIssuer",
         HostKind::Native,
         Platform::Windows,
         {unknownIssuer, text("error.cert.trust.windows")}},
        {"self-signed on mac",
         peer + "self-signed certificate",
         HostKind::Native,
         Platform::Mac,
         {unknownIssuer, text("error.cert.trust.mac")}},
        {"self signed in chain on Linux",
         peer + "SELF SIGNED certificate in chain",
         HostKind::Native,
         Platform::Linux,
         {unknownIssuer, text("error.cert.trust.linux")}},
        {"selfsigned written together",
         peer + "selfsigned",
         HostKind::Native,
         Platform::Linux,
         {unknownIssuer, text("error.cert.trust.linux")}},
        {"untrusted",
         peer + "certificate untrusted",
         HostKind::Native,
         Platform::Linux,
         {unknownIssuer, text("error.cert.trust.linux")}},
        {"OpenSSL's unknown issuer",
         peer + "SSL certificate problem: unable to get local issuer certificate",
         HostKind::Native,
         Platform::Linux,
         {unknownIssuer, text("error.cert.trust.linux")}},
        {"expired", peer + "Expired", HostKind::Native, Platform::Linux, {text("error.cert.expired")}},
        {"not valid yet",
         peer + "NotValidYet",
         HostKind::Native,
         Platform::Linux,
         {text("error.cert.expired")}},
        {"wrong name",
         peer + "NotValidForName",
         HostKind::Native,
         Platform::Linux,
         {text("error.cert.name")}},
        {"OpenSSL's wrong name",
         peer + "SSL: no alternative certificate subject name matches target host name",
         HostKind::Native,
         Platform::Linux,
         {text("error.cert.name")}},
        {"other certificate fault",
         peer + "BadSignature",
         HostKind::Native,
         Platform::Linux,
         {text("error.cert.other")}},
        {"no peer certificate words", "Fehler: UnknownIssuer", HostKind::Native, Platform::Windows, {}},
        {"plain failure", "Datei nicht gefunden", HostKind::Native, Platform::Linux, {}},
        {"IDE NotAfter",
         "PKIX: NotAfter: Mon Jan 01",
         HostKind::Ide,
         Platform::Linux,
         {text("error.cert.expired"), text("error.cert.ide.pickServer")}},
        {"IDE validity check",
         "validity check failed",
         HostKind::Ide,
         Platform::Mac,
         {text("error.cert.expired"), text("error.cert.ide.pickServer")}},
        {"IDE no name matching",
         "No name matching api.test found",
         HostKind::Ide,
         Platform::Linux,
         {text("error.cert.name"), text("error.cert.ide.noPrompt")}},
        {"IDE no subject alternative DNS name",
         "No subject alternative DNS name matching x",
         HostKind::Ide,
         Platform::Linux,
         {text("error.cert.name"), text("error.cert.ide.noPrompt")}},
        {"IDE ignores the native words", peer + "UnknownIssuer", HostKind::Ide, Platform::Linux, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.hostText;
        // With two explanation lines A and B the result reads A, B, a blank line, the heading and
        // then the untouched host text. The extra line break in front of the heading makes the
        // blank line.
        if (!c.explanation.empty()) {
            expected.clear();
            for (const auto& line : c.explanation) expected += line + "\n";
            expected += "\n" + details + "\n" + c.hostText;
        }
        EXPECT_EQ(explainHostFailure(c.hostText, c.kind, c.platform), expected);
    }
}

TEST_F(HostBridgeTest, unknownIssuerOnWindowsReadsAsFiveLines) {
    // Pins the full wording: two explanation lines, a blank line, the heading and the host text
    // make the five.
    const std::string hostText = "invalid peer certificate: UnknownIssuer";
    EXPECT_EQ(explainHostFailure(hostText, HostKind::Native, Platform::Windows),
              lines({"The server certificate is not trusted: its issuer is unknown to the system (e.g. a "
                     "self-signed certificate or a company certificate authority). The desktop app only "
                     "trusts certificates from the system certificate store.",
                     "Fix: open the certificate (or that of the certificate authority) with a double click, "
                     "choose \"Install Certificate\" and place it in \"Trusted Root Certification "
                     "Authorities\", then restart Quillmar.",
                     "", "Technical message:", hostText}));
    // The language is switched between two calls, which shows that the texts are looked up at the
    // time of the call. Expiry has only one explanation line, so four lines are expected here.
    MessageCatalogue::instance().setCurrentLanguage(Language::De);
    EXPECT_EQ(explainHostFailure("invalid peer certificate: Expired", HostKind::Native, Platform::Linux),
              lines({"Das Server-Zertifikat ist abgelaufen oder noch nicht gültig. Datum und Uhrzeit des "
                     "Rechners prüfen - sonst muss der Server ein neues Zertifikat bekommen.",
                     "", "Technische Meldung:", "invalid peer certificate: Expired"}));
}

TEST_F(HostBridgeTest, explainsARealCertificateFailureOfTheNativeHost) {
    // Declared before the server and therefore destroyed after it, so the certificate files exist
    // for as long as the server does.
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const auto certificates = quillmar::test::makeTestCertificates(directory.path().toStdString());
    ASSERT_TRUE(certificates.ok) << "openssl could not make the test certificates";
    quillmar::test::TestHttpServer server(certificates.certFile, certificates.keyFile);
    ASSERT_TRUE(server.running());
    host::HttpClientOptions options;
    // The freshly made certificate is not part of this system bundle, so the request has to fail
    // on trust. The path must exist on the machine that runs the test.
    options.caFile = "/etc/ssl/certs/ca-certificates.crt";
    auto created = host::NativeHost::create(options);
    ASSERT_TRUE(created) << created.error();
    // The first star unwraps the result, the second the pointer to the host inside it. The
    // platform is passed in by hand, which fixes the trust text to the Linux one.
    HostBridge bridge(**created, Platform::Linux);
    EXPECT_EQ(bridge.kind(), HostKind::Native);

    host::HttpRequest request{server.url("/echo"), "GET", {}, {}, {}, {}};
    auto response = await(bridge.http_request(std::move(request)));
    ASSERT_FALSE(response);
    // Only the start is compared, because the text after the heading comes from the host and its
    // TLS library. Searching backwards from position 0 can match at position 0 alone, so a result
    // of 0 means "starts with".
    const std::string expectedStart =
        text("error.cert.unknownIssuer") + "\n" + text("error.cert.trust.linux") + "\n\nTechnical message:\n";
    EXPECT_EQ(response.error().rfind(expectedStart, 0), 0U) << response.error();
    // The host's own German words are kept below the English heading: the bridge adds an
    // explanation and does not translate the original.
    EXPECT_NE(response.error().find("Zertifikat nicht vertrauenswürdig: "), std::string::npos);

    // load_resource over the same untrusted server is explained the same way.
    auto resource = await(bridge.load_resource(server.url("/echo")));
    ASSERT_FALSE(resource);
    EXPECT_EQ(resource.error().rfind(expectedStart, 0), 0U) << resource.error();
}

TEST_F(HostBridgeTest, passesValuesAndPlainFailuresThrough) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    auto created = host::NativeHost::create();
    ASSERT_TRUE(created) << created.error();
    HostBridge bridge(**created, Platform::Linux);
    const std::string path = directory.filePath(QStringLiteral("note.txt")).toStdString();

    // Umlauts and the final line break show that the text comes back exactly as it was written.
    auto written = await(bridge.write_text_file(path, "grüße\n"));
    ASSERT_TRUE(written) << written.error();
    auto read = await(bridge.read_text_file(path));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, "grüße\n");

    const std::string missing = directory.filePath(QStringLiteral("missing.txt")).toStdString();
    // The same missing file is read once from the host and once through the bridge. Comparing the
    // two errors proves that the bridge leaves this failure alone, without fixing the system's
    // wording here.
    auto direct = await((*created)->read_text_file(missing));
    auto bridged = await(bridge.read_text_file(missing));
    ASSERT_FALSE(direct);
    ASSERT_FALSE(bridged);
    EXPECT_EQ(bridged.error(), direct.error());

    auto info = await(bridge.system_info());
    ASSERT_TRUE(info) << info.error();
    // Only the presence of the property is checked, as its value depends on where the test runs.
    EXPECT_TRUE(info->properties.count("user.dir"));

    quillmar::test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    host::HttpRequest request{server.url("/status/200"), "GET", {}, {}, {}, {}};
    auto response = await(bridge.http_request(std::move(request)));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
}

TEST_F(HostBridgeTest, ideOnlyCommandsFailWithoutTheIdeHost) {
    auto created = host::NativeHost::create();
    ASSERT_TRUE(created) << created.error();
    HostBridge bridge(**created, Platform::Windows);
    // The native host cannot serve this command. The failure comes back as an error result that
    // starts with the command's name, and its text follows the language current at the call.
    auto opened = await(bridge.callIdeCommand("open_node", nlohmann::json::object()));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "open_node: only available in the IDE plugin");
    MessageCatalogue::instance().setCurrentLanguage(Language::De);
    auto state = await(bridge.callIdeCommand("tree_state_get", nlohmann::json::object()));
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "tree_state_get: nur im IDE-Plugin verfügbar");
}

TEST_F(HostBridgeTest, nativeStartParametersAreTheDefaults) {
    // Built without any input, so a changed default value of a member shows up here.
    const StartParameters parameters;
    EXPECT_EQ(parameters.view, Face::Full);
    EXPECT_FALSE(parameters.projectPath);
    EXPECT_FALSE(parameters.locale);
    EXPECT_FALSE(parameters.sidebar.singleClickOpen);
    EXPECT_FALSE(parameters.sidebar.singleClickExpand);
}

TEST_F(HostBridgeTest, choosesThePlatformFromTheUserAgent) {
    EXPECT_EQ(platformFromUserAgent("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)"), Platform::Mac);
    EXPECT_EQ(platformFromUserAgent("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"), Platform::Windows);
    EXPECT_EQ(platformFromUserAgent("Mozilla/5.0 (X11; Linux x86_64)"), Platform::Linux);
    EXPECT_EQ(platformName(Platform::Windows), "windows");
}

TEST_F(HostBridgeTest, formatsShortcutLabelsPerPlatformAndLanguage) {
    // A shortcut as it is written in code, with the single keys and the joined label expected for
    // one platform and language.
    struct Case {
        const char* shortcut;
        Platform platform;
        Language language;
        std::vector<std::string> keys;
        const char* joined;
    };
    // "Mod" stands for Command on the Mac and for Ctrl elsewhere, while a written "Ctrl" stays the
    // Control key on the Mac. The written order does not decide the shown one: "Shift+Mod+N" on
    // Linux becomes Strg, Umschalt, N. Mac labels are joined without a separator, the others with
    // a plus sign. The language changes key names such as Entf and Del, but not the arrow and
    // Enter signs.
    const Case cases[] = {
        {"Alt+Mod+F", Platform::Mac, Language::De, {"\u2325", "\u2318", "F"}, "\u2325\u2318F"},
        {"Alt+Mod+F", Platform::Windows, Language::De, {"Strg", "Alt", "F"}, "Strg+Alt+F"},
        {"Alt+Mod+F", Platform::Linux, Language::En, {"Ctrl", "Alt", "F"}, "Ctrl+Alt+F"},
        {"Mod+Shift+S", Platform::Mac, Language::En, {"\u21e7", "\u2318", "S"}, "\u21e7\u2318S"},
        {"Shift+Mod+N", Platform::Linux, Language::De, {"Strg", "Umschalt", "N"}, "Strg+Umschalt+N"},
        {"Ctrl+Tab", Platform::Mac, Language::De, {"\u2303", "Tab"}, "\u2303Tab"},
        {"Alt+Mod+Left", Platform::Windows, Language::En, {"Ctrl", "Alt", "\u2190"}, "Ctrl+Alt+\u2190"},
        {"Mod+Enter", Platform::Mac, Language::De, {"\u2318", "\u21b5"}, "\u2318\u21b5"},
        {"Mod+Backspace", Platform::Linux, Language::De, {"Strg", "R\u00fccktaste"}, "Strg+R\u00fccktaste"},
        {"Delete", Platform::Windows, Language::De, {"Entf"}, "Entf"},
        {"Delete", Platform::Windows, Language::En, {"Del"}, "Del"},
        {"F2", Platform::Linux, Language::En, {"F2"}, "F2"},
        {"Mod+,", Platform::Linux, Language::En, {"Ctrl", ","}, "Ctrl+,"},
    };
    for (const auto& c : cases) {
        // Several rows share a shortcut, so the trace names the platform as well.
        SCOPED_TRACE(std::string(c.shortcut) + " / " + platformName(c.platform));
        EXPECT_EQ(formatKeys(c.shortcut, c.platform, c.language), c.keys);
        EXPECT_EQ(joinKeys(c.shortcut, c.platform, c.language), c.joined);
    }
}

}  // namespace
}  // namespace quillmar::model
