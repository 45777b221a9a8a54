/*
 * Pins down how writeProject turns a Project into YAML text and how readProject turns such text
 * back or refuses it. The writer tests compare exact text, the round-trip tests feed that text to
 * the reader and compare whole projects, and the reader tests start from handwritten YAML and
 * check fallback values or error messages. newProject supplies small projects, test::richProject
 * the large one that the golden file mirrors. Messages depend on the current language of one
 * shared MessageCatalogue, so the fixture sets it to German around each test.
 */
#include "SampleProject.h"
#include "model/Messages.h"
#include "model/ProjectFile.h"

#include <gtest/gtest.h>
#include <QFile>

#include <random>
#include <string>

namespace quillmar::model {
namespace {

// An unreadable file yields an empty string, the same as an empty file, so a caller that needs the
// content has to check for that itself.
std::string readData(const std::string& name) {
    QFile file(QString::fromStdString(std::string(QUILLMAR_TEST_DATA_DIR) + "/project/" + name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// The minimal head of a valid file; tests append what they look at.
constexpr const char* kHead = "quillmar: 1\nid: p\nname: P\n";

// The catalogue is a singleton that outlives a test. Setting German beforehand makes the expected
// messages independent of what ran earlier, and setting it again afterwards keeps a switch to
// English from leaking into tests outside this fixture.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { MessageCatalogue::instance().setCurrentLanguage(Language::De); }
    void TearDown() override { MessageCatalogue::instance().setCurrentLanguage(Language::De); }
};

TEST_F(ProjectFileTest, writesANewProjectAsSixLines) {
    Project project = newProject("Demo");
    EXPECT_EQ(project.id.size(), 36u);
    EXPECT_EQ(project.id[14], '4');  // version 4
    EXPECT_EQ(writeProject(project), "# Quillmar-Projekt\nquillmar: 1\nid: " + project.id +
                                         "\nname: Demo\ninterfaces: []\ndefinitions: {}\n");
    EXPECT_EQ(newProject().name, "Neues Projekt");
    EXPECT_NE(newId(), newId());
}

// QUILLMAR_UPDATE_GOLDEN=1 rewrites the golden file from the writer (check the difference by eye).
TEST_F(ProjectFileTest, writesTheRichProjectInTheGoldenLayout) {
    // The file object lives only in this block, so its destructor flushes and closes the file
    // before readData opens it. In this mode the comparison below runs against text just written,
    // so the layout is really tested only when the variable is unset.
    if (qEnvironmentVariableIsSet("QUILLMAR_UPDATE_GOLDEN")) {
        QFile file(QStringLiteral(QUILLMAR_TEST_DATA_DIR "/project/rich.quillmar.yaml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(writeProject(test::richProject())));
    }
    const std::string golden = readData("rich.quillmar.yaml");
    ASSERT_FALSE(golden.empty()) << "tests/data/project/rich.quillmar.yaml is missing";
    EXPECT_EQ(writeProject(test::richProject()), golden);
}

TEST_F(ProjectFileTest, readsBackWhatItWroteAndWritesTheSameTextAgain) {
    const Project project = test::richProject();
    const std::string text = writeProject(project);
    auto read = readProject(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, project);
    // Equal text on the second write means that loading and saving an unchanged project leaves no
    // difference in the file.
    EXPECT_EQ(writeProject(*read), text);
    EXPECT_EQ(writeProject(project), text);
}

TEST_F(ProjectFileTest, readsTheGoldenFileIntoTheRichProject) {
    auto read = readProject(readData("rich.quillmar.yaml"));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, test::richProject());
}

TEST_F(ProjectFileTest, roundTripChangesOnlyTheListedThings) {
    Project project = test::richProject();
    auto& request = project.interfaces[0].operations[0].requests[0];
    request.auth = AuthSettings{};
    // The reader refuses inherit when it is written out for a request, as the table of malformed
    // files shows, so the writer has to leave it out and it reads back as no value.
    request.auth->type = AuthType::Inherit;
    // \r\n collapses to one \n and a lone \r becomes one too, so the three parts come back on
    // three lines.
    request.body = "a\r\nb\rc";
    project.interfaces[0].operations[1].documentation = "";
    project.environments.clear();
    auto read = readProject(writeProject(project));
    ASSERT_TRUE(read.ok()) << read.error();
    const auto& back = read->interfaces[0].operations;
    EXPECT_FALSE(back[0].requests[0].auth.has_value());
    EXPECT_EQ(back[0].requests[0].body, "a\nb\nc");
    EXPECT_FALSE(back[1].documentation.has_value());
    EXPECT_TRUE(read->environments.empty());
    // Everything else is unchanged.
    request.auth.reset();
    // The listed changes are now applied to the original by hand, so comparing whole projects
    // shows that no other compared field moved.
    request.body = "a\nb\nc";
    project.interfaces[0].operations[1].documentation.reset();
    EXPECT_EQ(*read, project);
}

TEST_F(ProjectFileTest, keepsTheTlsSettingsAndLeavesOutEmptyOnes) {
    Project project = newProject("Company");
    // The third value, the key file, is empty and must leave no line, yet read back as an empty
    // string. The ${#Env#...} texts are stored as they stand, not expanded.
    project.tls = TlsSettings{"/etc/company/ca.pem", "${#Env#certDir}/client.p12", "", "${#Env#clientKeyPassword}"};
    const std::string text = writeProject(project);
    EXPECT_NE(text.find("\ntls:\n  caFile: /etc/company/ca.pem\n  certFile: "), std::string::npos) << text;
    EXPECT_EQ(text.find("keyFile"), std::string::npos) << text;
    auto read = readProject(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->tls, project.tls);

    project.tls = TlsSettings{};
    // Settings that are present but wholly empty produce no section. Searching the whole text is
    // enough, since neither the name nor the hexadecimal id can contain tls.
    EXPECT_EQ(writeProject(project).find("tls"), std::string::npos);
    auto withoutTls = readProject(std::string(kHead) + "tls:\n");
    ASSERT_TRUE(withoutTls.ok()) << withoutTls.error();
    EXPECT_FALSE(withoutTls->tls.has_value());
    EXPECT_FALSE(readProject(std::string(kHead) + "tls: [a]\n").ok());
    EXPECT_FALSE(readProject(std::string(kHead) + "tls:\n  caFile: [a]\n").ok());
}

TEST_F(ProjectFileTest, writesDefinitionsInCollationOrder) {
    Project project = newProject("D");
    // Plain byte order would give B, a, b, z, Ä, because capitals come before small letters and Ä
    // starts with a byte above ASCII. Collation puts Ä next to a, and b before B.
    for (const char* key : {"b.wsdl", "Ä.wsdl", "a.wsdl", "B.wsdl", "z.wsdl"}) {
        project.definitions[key] = {{key, "<x/>"}};
    }
    const std::string text = writeProject(project);
    std::vector<std::size_t> positions;
    for (const char* key : {"  a.wsdl:", "  Ä.wsdl:", "  b.wsdl:", "  B.wsdl:", "  z.wsdl:"}) {
        positions.push_back(text.find(key));
        // A missing key gives npos, the largest value, which at the end of the list would still
        // count as sorted, so each position is checked first.
        ASSERT_NE(positions.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
}

// Each text is written in its expected form and reads back as itself.
TEST_F(ProjectFileTest, choosesScalarStylesThatReadBackAsTheSameText) {
    struct Case {
        std::string text;
        std::string written;  // the value part of the "name:" line and the lines that follow
    };
    // Texts that would otherwise read as another type or as syntax are quoted: 42 and ~ are, 1.2.3
    // is not a number and stays plain, and no is quoted too, which YAML 1.1 readers take as false.
    // Texts with line feeds become block scalars whose sign records the final ones: - for none, no
    // sign for one, + for more or for line feeds alone. If the first filled line starts with a
    // space, the indentation must be stated: "  indented" gets |2- and 2 + 2 spaces. A carriage
    // return needs double quotes, since block text would lose it.
    const Case cases[] = {
        {"plain text", " plain text\n"},
        {"", " \"\"\n"},
        {"42", " \"42\"\n"},
        {"1.2", " \"1.2\"\n"},
        {"0x1F", " \"0x1F\"\n"},
        {"-5", " \"-5\"\n"},
        {".inf", " \".inf\"\n"},
        {"true", " \"true\"\n"},
        {"False", " \"False\"\n"},
        {"null", " \"null\"\n"},
        {"~", " \"~\"\n"},
        {"no", " \"no\"\n"},
        {"1.2.3", " 1.2.3\n"},
        {" lead", " \" lead\"\n"},
        {"trail ", " \"trail \"\n"},
        {"a: b", " \"a: b\"\n"},
        {"a #b", " \"a #b\"\n"},
        {"a#b", " a#b\n"},
        {"http://x/y?a=b", " http://x/y?a=b\n"},
        {"- item", " \"- item\"\n"},
        {"{x}", " \"{x}\"\n"},
        {"say \"hi\"", " say \"hi\"\n"},
        {"\"hi\" there", " '\"hi\" there'\n"},
        {"\"both' quotes\"", " \"\\\"both' quotes\\\"\"\n"},
        {"tab\there", " \"tab\\there\"\n"},
        {"bell\x07", " \"bell\\x07\"\n"},
        {"Grüße, 東京", " Grüße, 東京\n"},
        {"line\u2028sep", " \"line\\u2028sep\"\n"},
        {"one\ntwo", " |-\n  one\n  two\n"},
        {"one\ntwo\n", " |\n  one\n  two\n"},
        {"one\ntwo\n\n", " |+\n  one\n  two\n\n"},
        {"  indented\nnext", " |2-\n    indented\n  next\n"},
        {"\n\n  late indent\n", " |2\n\n\n    late indent\n"},
        {"\n", " |+\n\n"},
        {"\n\n", " |+\n\n\n"},
        {"a\n\nb", " |-\n  a\n\n  b\n"},
        {"# not a comment\n---\n...", " |-\n  # not a comment\n  ---\n  ...\n"},
        {"cr\rinside\nlf", " \"cr\\rinside\\nlf\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Project project = newProject(c.text);
        // A fixed id keeps the output the same in each run; the reader accepts an id that is not a
        // UUID.
        project.id = "x";
        const std::string text = writeProject(project);
        // Adding 6, the length of \nname:, moves start just past the colon, and end + 1 below
        // includes the line feed that closes the value. For the text 42 the cut is a space, "42"
        // in quotes and a line feed.
        const auto start = text.find("\nname:") + 6;
        const auto end = text.find("\ninterfaces:");
        EXPECT_EQ(text.substr(start, end + 1 - start), c.written);
        auto read = readProject(text);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read->name, c.text);
    }
}

TEST_F(ProjectFileTest, writesTextsInListsAndAtTheEndOfTheFileReadably) {
    Project project = newProject("Lists");
    project.interfaces.push_back(
        Interface{"i", "I", "soap", SoapVersion::Soap11, "", "", {" a", "b\nc", "", "\n"}, {}});
    project.collections.push_back(Collection{"c", "C", {"x", "  y\n"}});
    // This key holds a colon and a space and so cannot stay plain; the three final line feeds of
    // its content must survive too.
    project.definitions["k: v"] = {{"u", "end\n\n\n"}};
    // YAML limits a key written on one line before its colon to 1024 characters, which 1200
    // exceed. The empty list under it must come back as an empty list, not vanish.
    project.definitions[std::string(1200, 'k')] = {};
    const std::string text = writeProject(project);
    auto read = readProject(text);
    ASSERT_TRUE(read.ok()) << read.error() << "\n" << text;
    EXPECT_EQ(*read, project);
}

TEST_F(ProjectFileTest, normalisesLineEndsOnlyInTheMarkedFields) {
    Project project = newProject("LF");
    // A property value keeps its \r\n, whereas definition content is reduced to line feeds, so
    // x\r\ny\r comes back as x\ny\n.
    project.properties = {{"p", "a\r\nb"}};
    project.definitions["d"] = {{"u", "x\r\ny\r"}};
    auto read = readProject(writeProject(project));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->properties[0].value, "a\r\nb");
    EXPECT_EQ(read->definitions["d"][0].content, "x\ny\n");
}

struct ReadCase {
    const char* name;
    std::string text;
    // Left empty when the YAML itself is refused; then only the fixed opening of the message is
    // compared, and some detail must follow it.
    std::string message;  // German
};

TEST_F(ProjectFileTest, refusesMalformedFilesWithAMessageNamingThePlace) {
    const std::string head = kHead;
    // Each of these prefixes ends inside an open level, so a row must continue with matching
    // indentation: four spaces for a field of the interface, eight for one of the resource or mock
    // operation, ten for a list item under steps.
    const std::string iface = head + "interfaces:\n  - id: i\n    name: Shop\n    soapVersion: '1.1'\n";
    const std::string rest =
        head + "restServices:\n  - id: s\n    name: Pets\n    resources:\n      - id: r\n        name: Pet\n";
    const std::string steps = head +
                              "testSuites:\n  - id: s\n    name: S\n    testCases:\n      - id: c\n        "
                              "name: C\n        steps:\n";
    const std::string mock =
        head + "mockServices:\n  - id: m\n    name: M\n    operations:\n      - id: o\n        name: Op\n";
    // Rows with an empty message cover syntax errors and duplicate keys, but also anchors, aliases
    // and a second document, which YAML as such allows and the reader refuses. Many of the other
    // messages name the place through the names of the enclosing items, with undefined standing
    // for a missing name or value, as in Buy › undefined.name. An HTTP method is put in capitals
    // first, so fetch is reported as FETCH. The version field must be a number, so a quoted '1'
    // counts as missing.
    const ReadCase cases[] = {
        {"empty file", "", "Projekt: Objekt erwartet"},
        {"only the header", "# Quillmar-Projekt\n", "Projekt: Objekt erwartet"},
        {"a list", "- a\n", "Projekt: Objekt erwartet"},
        {"a scalar", "hello\n", "Projekt: Objekt erwartet"},
        {"two documents", head + "---\n" + head, ""},
        {"an alias", "quillmar: 1\nid: &a p\nname: *a\n", ""},
        {"an anchor alone", "quillmar: 1\nid: &a p\nname: P\n", ""},
        {"a duplicate key", "quillmar: 1\nid: p\nid: q\nname: P\n", ""},
        {"a syntax error", "quillmar: [1\n", ""},
        {"a complex key", "quillmar: 1\n? [a]\n: b\n", ""},
        {"an unknown tag", "quillmar: 1\nid: !custom p\nname: P\n", ""},
        {"bad UTF-8", "quillmar: 1\nid: \xC3\x28\nname: P\n", ""},
        {"quillmar quoted", "quillmar: '1'\nid: p\nname: P\n",
         "Keine Quillmar-Projektdatei (Feld „quillmar“ fehlt)."},
        {"quillmar missing", "id: p\nname: P\n", "Keine Quillmar-Projektdatei (Feld „quillmar“ fehlt)."},
        {"a newer format", "quillmar: 2\nid: p\nname: P\n",
         "Die Datei stammt aus einer neueren Quillmar-Version (Format 2). Bitte Quillmar aktualisieren."},
        {"no id", "quillmar: 1\nname: P\n", "id: Text erwartet"},
        {"name a list", "quillmar: 1\nid: p\nname: [a]\n", "name: Text erwartet"},
        {"interfaces a map", head + "interfaces: {}\n", "interfaces: Liste erwartet"},
        {"interface a text", head + "interfaces:\n  - x\n", "interface: Objekt erwartet"},
        {"interface id missing", head + "interfaces:\n  - name: Shop\n",
         "Interface „Shop“.id: Text erwartet"},
        {"interface type", head + "interfaces:\n  - id: i\n    name: Shop\n    type: rest\n",
         "Interface „Shop“: unbekannter Typ rest"},
        {"soapVersion missing", head + "interfaces:\n  - id: i\n    name: Shop\n",
         "Interface „Shop“: ungültige SOAP-Version undefined"},
        {"soapVersion 1.3", head + "interfaces:\n  - id: i\n    name: Shop\n    soapVersion: 1.3\n",
         "Interface „Shop“: ungültige SOAP-Version 1.3"},
        {"operation not a map", iface + "    operations:\n      - 3\n",
         "Interface „Shop“: operation: Objekt erwartet"},
        {"request name missing",
         iface + "    operations:\n      - id: o\n        name: Buy\n        requests:\n          - id: r\n",
         "Interface „Shop“ › Buy › undefined.name: Text erwartet"},
        {"header name null",
         iface + "    operations:\n      - id: o\n        name: Buy\n        requests:\n          - id: r\n  "
                 "          name: R\n"
                 "            headers:\n              - name:\n",
         "header.name: Text erwartet"},
        {"header not a map",
         iface + "    operations:\n      - id: o\n        name: Buy\n        requests:\n          - id: r\n  "
                 "          name: R\n"
                 "            headers:\n              - x\n",
         "Interface „Shop“ › Buy › R.headers: Objekt erwartet"},
        {"request auth inherit",
         iface + "    operations:\n      - id: o\n        name: Buy\n        requests:\n          - id: r\n  "
                 "          name: R\n"
                 "            auth:\n              type: inherit\n",
         "Interface „Shop“ › Buy › R.auth: unbekannte Anmeldung inherit"},
        {"project auth without type", head + "auth:\n  username: u\n",
         "auth: unbekannte Anmeldung undefined"},
        {"auth username a list", head + "auth:\n  type: basic\n  username: [u]\n",
         "auth.username: Text erwartet"},
        {"auth not a map", head + "auth: basic\n", "auth: Objekt erwartet"},
        {"method unknown",
         rest + "        methods:\n          - id: m\n            name: Get\n            method: fetch\n",
         "REST-Service „Pets“ › Pet › Get: unbekannte HTTP-Methode FETCH"},
        {"param style", rest + "        params:\n          - name: a\n            style: body\n",
         "REST-Service „Pets“ › Pet: unbekannter Parameter-Typ body"},
        {"param not a map", rest + "        params:\n          - a\n",
         "REST-Service „Pets“ › Pet.params: Objekt erwartet"},
        {"resource not a map", head + "restServices:\n  - id: s\n    name: Pets\n    resources: [1]\n",
         "REST-Service „Pets“: resource: Objekt erwartet"},
        {"step type missing", steps + "          - id: x\n            name: X\n",
         "Test-Suite „S“ › C › X: unbekannter Step-Typ undefined"},
        {"step type unknown", steps + "          - id: x\n            name: X\n            type: sleep\n",
         "Test-Suite „S“ › C › X: unbekannter Step-Typ sleep"},
        {"step not a map", steps + "          - []\n", "Test-Suite „S“ › C: step: Objekt erwartet"},
        {"assertion type",
         steps +
             "          - id: x\n            name: X\n            type: request\n            assertions:\n"
             "              - name: A\n                type: magic\n",
         "Test-Suite „S“ › C › X › Assertion „A“: unbekannter Typ magic"},
        {"rest step method",
         steps + "          - id: x\n            name: X\n            type: restRequest\n            method: "
                 "BREW\n",
         "Test-Suite „S“ › C › X: unbekannte HTTP-Methode BREW"},
        {"transfer source not a map",
         steps +
             "          - id: x\n            name: X\n            type: transfer\n            transfers:\n"
             "              - name: T\n                source: 1\n",
         "Test-Suite „S“ › C › X › Transfer „T“.source: Objekt erwartet"},
        {"transfer end field",
         steps +
             "          - id: x\n            name: X\n            type: transfer\n            transfers:\n"
             "              - name: T\n                target:\n                  step: [a]\n",
         "Test-Suite „S“ › C › X › Transfer „T“.target.step: Text erwartet"},
        {"condition not a map",
         steps +
             "          - id: x\n            name: X\n            type: goto\n            conditions: [1]\n",
         "Test-Suite „S“ › C › X.conditions: Objekt erwartet"},
        {"load test id",
         head + "testSuites:\n  - id: s\n    name: S\n    testCases:\n      - id: c\n        name: C\n"
                "        loadTests:\n          - name: L\n",
         "Test-Suite „S“ › C.loadTest.id: Text erwartet"},
        {"mock dispatch", mock + "        dispatch: chance\n", "Mock „M“ › Op: unbekannte Auswahl chance"},
        {"mock method", mock + "        method: grab\n", "Mock „M“ › Op: unbekannte HTTP-Methode GRAB"},
        {"mock rule not a map", mock + "        rules: [x]\n", "Mock „M“ › Op.rules: Objekt erwartet"},
        {"mock response name", mock + "        responses:\n          - id: r\n",
         "Mock „M“ › Op › undefined.name: Text erwartet"},
        {"environment not a map", head + "environments:\n  - id: e\n    name: E\n  - 5\n",
         "environments[1]: Objekt erwartet"},
        {"environment name", head + "environments:\n  - id: e\n", "environments.name: Text erwartet"},
        {"collection items", head + "collections:\n  - id: c\n    name: C\n    items: [[x]]\n",
         "collections.items: Text erwartet"},
        {"property name null", head + "properties:\n  - name:\n    value: v\n",
         "property.name: Text erwartet"},
        {"definitions a list", head + "definitions: []\n", "definitions: Objekt erwartet"},
        {"definition not a list", head + "definitions:\n  a.wsdl: x\n", "definitions.a.wsdl: Liste erwartet"},
        {"definition entry", head + "definitions:\n  a.wsdl:\n    - url: u\n      content: c\n    - x\n",
         "definitions.a.wsdl[1]: Objekt erwartet"},
        {"definition content", head + "definitions:\n  a.wsdl:\n    - url: u\n", "content: Text erwartet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = readProject(c.text);
        // Stops the whole test when a row is accepted, because error() is read next.
        ASSERT_FALSE(read.ok());
        if (c.message.empty()) {
            EXPECT_EQ(read.error().rfind("Die Projektdatei ist kein gültiges YAML: ", 0), 0u) << read.error();
            EXPECT_GT(read.error().size(), std::string("Die Projektdatei ist kein gültiges YAML: ").size());
        } else {
            EXPECT_EQ(read.error(), c.message);
        }
    }
}

TEST_F(ProjectFileTest, reportsInEnglishWhenThatIsTheLanguage) {
    MessageCatalogue::instance().setCurrentLanguage(Language::En);
    auto read =
        readProject(std::string(kHead) + "interfaces:\n  - id: i\n    name: Shop\n    soapVersion: 2\n");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "Interface „Shop“: invalid SOAP version 2");
    auto yaml = readProject("a: [\n");
    ASSERT_FALSE(yaml.ok());
    EXPECT_EQ(yaml.error().rfind("The project file isn't valid YAML: ", 0), 0u);
}

TEST_F(ProjectFileTest, readsLenientlyWhereValuesHaveDefaults) {
    // The file mixes absent, null, mistyped and out-of-range values in fields that have defaults,
    // so it must read without error. The unknown key is ignored, a format number below 1 is
    // accepted, and a number or true serves as text where text is wanted.
    const std::string file =
        "quillmar: 0.5\n"
        "id: 42\n"
        "name: true\n"
        "unknown: {deep: [1, 2]}\n"
        "properties:\n  - name: p\n    value:\n  - name: q\n    value: 1.50\n"
        "environments:\n"
        "board: [r1, gone, 7, {x: 1}, rr1]\n"
        "interfaces:\n"
        "  - id: i\n    name: I\n    soapVersion: 1.2\n    endpoints:\n    operations:\n"
        "      - id: o\n        name: O\n        documentation:\n        requests:\n"
        "          - id: r1\n            name: R\n            timeoutMs: soon\n"
        "            headers:\n              - name: h\n                enabled: no\n"
        "              - name: k\n                enabled: false\n"
        "restServices:\n"
        "  - id: s\n    name: S\n    resources:\n      - id: res\n        methods:\n"
        "          - id: m\n            method: post\n            params:\n              - disabled: yes\n"
        "            requests:\n              - id: rr1\n                name: RR\n"
        "testSuites:\n"
        "  - id: t\n    name: T\n    disabled: 'true'\n    testCases:\n"
        "      - id: c\n        name: C\n        abortOnError: 0\n        steps:\n"
        "          - {id: s1, name: S1, type: script, language: python}\n"
        "          - {id: s2, name: S2, type: delay, delayMs: later}\n"
        "          - {id: s3, name: S3, type: request, timeoutMs: 5.6}\n"
        "          - {id: s4, name: S4, type: transfer, transfers: [{name: x}]}\n"
        "          - {id: s5, name: S5, type: request, assertions: [{type: sla, maxMs: x}]}\n"
        "        loadTests:\n"
        "          - {id: l1, threads: 0, limitType: forever, limit: -1, rampUpSec: 2, delayMs: .inf}\n"
        "          - {id: l2, threads: -3, limitType: count}\n"
        "mockServices:\n"
        "  - id: ms\n    name: MS\n    port: high\n    public: 1\n    operations:\n"
        "      - id: mo\n        kind: REST\n        method: ''\n        interfaceId: ''\n"
        "        rules: [{source: cookie}, {source: query}]\n"
        "        responses: [{id: x, name: X, status: '404', delayMs: 7}]\n";
    auto read = readProject(file);
    ASSERT_TRUE(read.ok()) << read.error();
    const Project& p = *read;
    EXPECT_EQ(p.id, "42");
    EXPECT_EQ(p.name, "true");
    EXPECT_EQ(p.properties[0].value, "");
    // The number is read as a value and printed afresh, so 1.50 loses its final zero.
    EXPECT_EQ(p.properties[1].value, "1.5");
    EXPECT_TRUE(p.environments.empty());
    // Only ids of requests in this file stay: r1 is a SOAP request and rr1 a REST one, while gone
    // matches none, and 7 and the map are dropped as well.
    EXPECT_EQ(p.board, (std::vector<std::string>{"r1", "rr1"}));
    const auto& iface = p.interfaces[0];
    EXPECT_EQ(iface.soapVersion, SoapVersion::Soap12);
    EXPECT_TRUE(iface.endpoints.empty());
    EXPECT_FALSE(iface.operations[0].documentation.has_value());
    const auto& request = iface.operations[0].requests[0];
    EXPECT_EQ(request.timeoutMs, 60000);
    EXPECT_TRUE(request.headers[0].enabled);  // "no" is text in YAML 1.2
    EXPECT_FALSE(request.headers[1].enabled);
    const auto& method = p.restServices[0].resources[0].methods[0];
    EXPECT_EQ(method.method, HttpMethod::Post);
    EXPECT_FALSE(method.params[0].disabled);
    EXPECT_EQ(method.params[0].style, ParamStyle::Query);
    const auto& suite = p.testSuites[0];
    // A flag needs a real boolean: 'true' in quotes here, yes on the parameter above and 0 for
    // abortOnError below all leave the default.
    EXPECT_FALSE(suite.disabled);
    const auto& test = suite.testCases[0];
    EXPECT_TRUE(test.abortOnError);
    EXPECT_EQ(test.steps[0].language, ScriptLanguage::Groovy);
    EXPECT_EQ(test.steps[1].delayMs, 1000);
    // std::get throws when the variant holds another type, so this check must come first.
    ASSERT_TRUE(std::holds_alternative<SoapRequest>(test.steps[2].request));
    const auto& stepRequest = std::get<SoapRequest>(test.steps[2].request);
    EXPECT_EQ(stepRequest.id, "s3");
    EXPECT_EQ(stepRequest.name, "S3");
    // Fractions are rounded, not cut: 5.6 gives 6.
    EXPECT_EQ(stepRequest.timeoutMs, 6);
    EXPECT_EQ(test.steps[3].transfers[0].source, TransferEnd{});
    EXPECT_EQ(test.steps[4].assertions[0].maxMs, 1000);
    EXPECT_NE(&std::get<SoapRequest>(test.steps[4].request), &stepRequest);
    // Zero threads are raised to 1, whereas the -3 of the second load test gives 5. The limit of
    // -1 is replaced by 60, and the infinite delay by 0.
    EXPECT_EQ(test.loadTests[0].threads, 1);
    EXPECT_EQ(test.loadTests[0].limitType, LimitType::Time);
    EXPECT_EQ(test.loadTests[0].limit, 60);
    EXPECT_EQ(test.loadTests[0].rampUpSec, 2);
    EXPECT_EQ(test.loadTests[0].delayMs, 0);
    EXPECT_EQ(test.loadTests[0].name, "Last-Test");
    EXPECT_EQ(test.loadTests[1].threads, 5);
    EXPECT_EQ(test.loadTests[1].limitType, LimitType::Count);
    const auto& mock = p.mockServices[0];
    EXPECT_EQ(mock.port, 8088);
    EXPECT_FALSE(mock.isPublic);
    const auto& operation = mock.operations[0];
    // Kinds are matched with their case, so REST in capitals is unknown and falls back to Soap.
    // HTTP methods differ: post in small letters was accepted above.
    EXPECT_EQ(operation.kind, MockKind::Soap);
    EXPECT_FALSE(operation.method.has_value());
    EXPECT_EQ(operation.rules[0].source, RuleSource::Body);
    EXPECT_EQ(operation.rules[1].source, RuleSource::Query);
    // The quoted '404' is text, so the status falls back to 200, while the plain 7 below is taken.
    EXPECT_EQ(operation.responses[0].status, 200);
    EXPECT_EQ(operation.responses[0].delayMs, 7);
}

TEST_F(ProjectFileTest, neverCrashesOnHostileInput) {
    // The order of the first entries matters, as the checks at the end address the byte order mark
    // as index 3 and 1e400 as index 4; mutated texts are appended behind them. The 100000 nested
    // lists of the first could exhaust the stack of a parser that recurses without limit.
    std::vector<std::string> inputs = {
        std::string(kHead) + "x: " + std::string(100000, '[') + std::string(100000, ']') + "\n",
        std::string(kHead) + "x:\n" +
            [] {
                // Builds 3000 lists nested by indentation: each line starts one space further in
                // than the one before, so the text grows to about 4.5 million characters.
                std::string deep;
                for (int i = 0; i < 3000; ++i)
                    deep += std::string(static_cast<std::size_t>(i) + 1, ' ') + "-\n";
                return deep;
            }(),
        std::string("\0\0\0", 3),
        "\xEF\xBB\xBFquillmar: 1\nid: p\nname: P\n",
        "quillmar: 1e400\n",
        "quillmar: .nan\nid: p\nname: P\n",
        "%YAML 1.1\n---\nquillmar: 1\nid: p\nname: P\n",
        "quillmar: !!int x\n",
        "quillmar: !!str 1\n",
    };
    // The fixed seed gives the same sequence of edits in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    const std::string base = writeProject(test::richProject());
    for (int round = 0; round < 300; ++round) {
        std::string mutated = base;
        for (int edits = 0; edits < 5; ++edits) {
            const std::size_t at = random() % mutated.size();
            // Overwrites one byte, so the length never changes, and two edits may hit the same
            // place. The list holds 22 characters, and the modulus must match it: a larger one
            // would reach the closing null byte or beyond, a smaller one would leave characters
            // untried.
            mutated[at] = "-:[]{}&*!|>'\"\n #\t\x01?,%@"[random() % 22];
        }
        inputs.push_back(std::move(mutated));
    }
    // What counts is that each call returns: an input may be read or refused, but a refusal must
    // carry a message.
    for (const auto& input : inputs) {
        auto read = readProject(input);
        if (!read.ok()) {
            EXPECT_FALSE(read.error().empty());
        }
    }
    EXPECT_TRUE(readProject(inputs[3]).ok());  // a byte order mark is fine
    // 1e400 exceeds the range of a double and becomes infinity, which is above format 1. The
    // version is judged before id and name are required, as this input has neither and still gets
    // this message.
    EXPECT_EQ(readProject(inputs[4]).error(),
              "Die Datei stammt aus einer neueren Quillmar-Version (Format Infinity). Bitte Quillmar "
              "aktualisieren.");
}

}  // namespace
}  // namespace quillmar::model
