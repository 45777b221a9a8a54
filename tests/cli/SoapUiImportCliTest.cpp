/*
 * Compares SoapUI projects with what the import command makes of them. Counts is the common
 * measure: xpathCounts fills it from the source XML, projectCounts from the project read back out
 * of the written YAML, and the two must be equal. Two further tests ask for a sample request from
 * an imported file and check which inputs are refused. The tests that need the corpus skip
 * themselves when it is absent, while the refusal test writes its own small inputs.
 */
#include "model/ProjectFile.h"
#include "CliRun.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// The SoapUI projects of the shared corpus, imported by the real command line; their counts are
// taken independently with XPath over the original files.
namespace quillmar::cli {
namespace {

const QString kCorpus = QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/soapui");

// XPath counts over one file, with the SoapUI and XML Schema instance prefixes bound.
class XPathCounter {
public:
    // XML_PARSE_NONET keeps the parser off the network. A file that can't be parsed leaves both
    // pointers null and nothing bound, so callers must check ok() before they count.
    explicit XPathCounter(const QString& path)
        : m_document(xmlReadFile(path.toUtf8().constData(), nullptr, XML_PARSE_NONET), xmlFreeDoc),
          m_context(m_document ? xmlXPathNewContext(m_document.get()) : nullptr, xmlXPathFreeContext) {
        if (!m_context) return;
        const auto bind = [this](const char* prefix, const char* uri) {
            xmlXPathRegisterNs(m_context.get(), reinterpret_cast<const xmlChar*>(prefix),
                               reinterpret_cast<const xmlChar*>(uri));
        };
        // The prefixes belong to the expressions used here and needn't match those in the file;
        // only the namespace URIs have to. An unbound prefix would make the evaluation fail.
        bind("con", "http://eviware.com/soapui/config");
        bind("xsi", "http://www.w3.org/2001/XMLSchema-instance");
    }
    bool ok() const { return m_context != nullptr; }

    // Wraps the expression in count(), so it must select nodes: "//con:resource" is evaluated as
    // "count(//con:resource)". A failed evaluation is recorded as a test failure and counts as 0.
    std::size_t count(const std::string& expression) {
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("count(" + expression + ")").c_str()), m_context.get()), xmlXPathFreeObject);
        EXPECT_TRUE(result && result->type == XPATH_NUMBER) << expression;
        return result ? static_cast<std::size_t>(result->floatval) : 0;
    }

private:
    // Must stay ahead of m_context: the context is built from the document and, as members are
    // destroyed in reverse order, is also freed before it.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> m_document;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> m_context;
};

// The defaulted comparison covers new fields by itself, but the output operator and both counting
// functions have to be extended by hand.
struct Counts {
    std::size_t interfaces = 0, operations = 0, requests = 0, resources = 0, methods = 0, restRequests = 0,
                suites = 0, cases = 0, steps = 0, assertions = 0, mockOperations = 0;
    bool operator==(const Counts&) const = default;
};

// GoogleTest finds this operator through the namespace of Counts and uses it to print both sides
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "interfaces " << c.interfaces << ", operations " << c.operations << ", requests " << c.requests
               << ", resources " << c.resources << ", methods " << c.methods << ", REST requests " << c.restRequests
               << ", suites " << c.suites << ", cases " << c.cases << ", steps " << c.steps << ", assertions "
               << c.assertions << ", mock operations " << c.mockOperations;
}

Counts xpathCounts(XPathCounter& xml) {
    // XPath 1.0 has no ends-with, so the tail of xsi:type is cut out and compared, whatever prefix
    // the file uses. For "con:WsdlInterface" the length is 17 and the ending has 13 characters, so
    // the substring starts at 17 - 12 = 5 and gives "WsdlInterface".
    const auto typed = [](const char* ending) {
        return "/con:soapui-project/con:interface[substring(@xsi:type, string-length(@xsi:type) - " +
               std::to_string(std::string(ending).size() - 1) + ") = '" + ending + "']";
    };
    const std::string soap = typed("WsdlInterface");
    const std::string rest = typed("RestService");
    const std::string steps = "/con:soapui-project/con:testSuite/con:testCase/con:testStep";
    // Only these eight step types are counted. A step of another type in the source must therefore
    // not turn up as a step in the imported project, or the totals differ.
    const std::string kept = steps +
                             "[@type='request' or @type='restrequest' or @type='httprequest' or @type='transfer' or "
                             "@type='properties' or @type='delay' or @type='goto' or @type='groovy']";
    Counts c;
    c.interfaces = xml.count(soap);
    c.operations = xml.count(soap + "/con:operation");
    c.requests = xml.count(soap + "/con:operation/con:call");
    // The double slash also finds resources nested in other resources. The project keeps one flat
    // list per service, so nested ones have to appear there as entries of their own.
    c.resources = xml.count(rest + "//con:resource");
    c.methods = xml.count(rest + "//con:resource/con:method");
    c.restRequests = xml.count(rest + "//con:resource/con:method/con:request");
    c.suites = xml.count("/con:soapui-project/con:testSuite");
    c.cases = xml.count("/con:soapui-project/con:testSuite/con:testCase");
    c.steps = xml.count(kept);
    // The assertions sit at a different depth for each kind of request step: inside con:request,
    // inside con:restRequest, or directly under con:config for an HTTP request.
    c.assertions = xml.count(steps + "[@type='request']/con:config/con:request/con:assertion") +
                   xml.count(steps + "[@type='restrequest']/con:config/con:restRequest/con:assertion") +
                   xml.count(steps + "[@type='httprequest']/con:config/con:assertion");
    // SOAP mock operations and REST mock actions are added up because the project holds both in
    // the same list of mock services.
    c.mockOperations = xml.count("/con:soapui-project/con:mockService/con:mockOperation") +
                       xml.count("/con:soapui-project/con:restMockService/con:restMockAction");
    return c;
}

// Sums the sizes of the nested lists level by level; each total has to mean the same as its XPath
// counterpart in xpathCounts.
Counts projectCounts(const model::Project& project) {
    Counts c;
    c.interfaces = project.interfaces.size();
    for (const auto& interface : project.interfaces) {
        c.operations += interface.operations.size();
        for (const auto& operation : interface.operations) c.requests += operation.requests.size();
    }
    for (const auto& service : project.restServices) {
        c.resources += service.resources.size();
        for (const auto& resource : service.resources) {
            c.methods += resource.methods.size();
            for (const auto& method : resource.methods) c.restRequests += method.requests.size();
        }
    }
    c.suites = project.testSuites.size();
    for (const auto& suite : project.testSuites) {
        c.cases += suite.testCases.size();
        for (const auto& testCase : suite.testCases) {
            c.steps += testCase.steps.size();
            for (const auto& step : testCase.steps) c.assertions += step.assertions.size();
        }
    }
    for (const auto& mock : project.mockServices) c.mockOperations += mock.operations.size();
    return c;
}

TEST(SoapUiImportCliTest, importsEveryCorpusProjectWithTheCountsOfTheOriginal) {
    if (!QDir(kCorpus).exists()) GTEST_SKIP() << "the shared SoapUI corpus is absent (" << kCorpus.toStdString() << ")";
    const QStringList files = QDir(kCorpus).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    // An existing but empty folder fails here; otherwise the loop would check nothing and the test
    // would pass.
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir out;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString source = kCorpus + QLatin1Char('/') + name;
        const QString target = out.filePath(name + QStringLiteral(".quillmar.yaml"));
        const CliRun imported = runCli({QStringLiteral("import"), source, QStringLiteral("-o"), target,
                                        QStringLiteral("--lang"), QStringLiteral("en")});
        // Stops the whole test, since without a written target the steps below have nothing to
        // read.
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_NE(imported.out.find("✓ "), std::string::npos) << "the report is printed";
        const CliRun checked = runCli({QStringLiteral("check"), target});
        EXPECT_EQ(checked.exitCode, 0) << checked.err;

        Result<model::Project> project = model::readProject(readFile(target));
        ASSERT_TRUE(project.ok()) << project.error();
        XPathCounter xml(source);
        ASSERT_TRUE(xml.ok());
        // The project was read back from the file, so an element lost while writing shows up here
        // just as one lost while importing.
        EXPECT_EQ(projectCounts(*project), xpathCounts(xml));
        // Every interface with a cached WSDL can build its requests offline.
        for (const auto& interface : project->interfaces) {
            // Interfaces without cached parts in the source are passed over. For the others, the
            // project must hold a definition under the interface's definition URL.
            if (xml.count("/con:soapui-project/con:interface[@name='" + interface.name + "']/con:definitionCache/con:part") > 0) {
                EXPECT_TRUE(project->definitions.contains(interface.definitionUrl)) << interface.name;
            }
        }
    }
}

TEST(SoapUiImportCliTest, importedWsdlCacheGivesSamplesOffline) {
    const QString source = kCorpus + QStringLiteral("/calculator-sample-soapui-project.xml");
    if (!QFile::exists(source)) GTEST_SKIP() << "the shared SoapUI corpus is absent (" << kCorpus.toStdString() << ")";
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("calc.quillmar.yaml"));
    ASSERT_EQ(runCli({QStringLiteral("import"), source, QStringLiteral("-o"), target}).exitCode, 0);
    // The sample command gets only the imported file and an interface/operation name, so the WSDL
    // has to come from what the import stored.
    const CliRun sample = runCli({QStringLiteral("sample"), target, QStringLiteral("CalculatorSoap/Add")});
    ASSERT_EQ(sample.exitCode, 0) << sample.err;
    EXPECT_NE(sample.out.find("Add"), std::string::npos);
}

TEST(SoapUiImportCliTest, refusesWhatIsNotASingleSoapUiProjectFile) {
    QTemporaryDir folder;
    // Returns the full path for use as an argument. The file is closed on return, and EXPECT_TRUE
    // is used because ASSERT_TRUE can't appear in a function that returns a value.
    const auto write = [&](const QString& name, const std::string& text) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
        return file.fileName();
    };
    // A composite project is a folder with a settings.xml inside. The folder must be made first,
    // since opening a QFile doesn't create missing directories.
    const QString composite = folder.filePath(QStringLiteral("Composite"));
    QDir().mkpath(composite);
    write(QStringLiteral("Composite/settings.xml"),
          "<con:soapui-project xmlns:con=\"http://eviware.com/soapui/config\" name=\"C\"/>");
    const QString settings =
        write(QStringLiteral("soapui-settings.xml"), "<con:soapui-settings xmlns:con=\"http://eviware.com/soapui/config\"/>");
    // The text ends in the middle of a tag, so the XML parser itself must report the error.
    const QString broken =
        write(QStringLiteral("broken.xml"), "<con:soapui-project xmlns:con=\"http://eviware.com/soapui/config\"><con:");
    const QString project = write(QStringLiteral("p.xml"), "<con:soapui-project xmlns:con=\"http://eviware.com/soapui/config\"/>");
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{composite}, 1, "“Composite” is a composite SoapUI project"},
        {{settings}, 1, "This is a SoapUI settings file, not a project."},
        {{broken}, 1, "SoapUI project isn't valid XML: "},
        {{project, QStringLiteral("--project"), folder.filePath(QStringLiteral("none.yaml"))}, 1, ""},
    };
    // Each refusal has to leave standard output empty, so the explanation goes to the error stream
    // alone. The language is fixed because the messages are compared in English.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = runCli(QStringList{QStringLiteral("import")} + c.args + QStringList{QStringLiteral("--lang"), QStringLiteral("en")});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // Into an existing project file: refused, and the file stays as it was.
    const QString existing = folder.filePath(QStringLiteral("existing.quillmar.yaml"));
    ASSERT_EQ(runCli({QStringLiteral("import"), project, QStringLiteral("-o"), existing}).exitCode, 0);
    // Read after the first import has created the file, so the comparison at the end covers the
    // exact bytes that the refused import could have changed.
    const std::string before = readFile(existing);
    const CliRun into = runCli({QStringLiteral("import"), project, QStringLiteral("--project"), existing});
    EXPECT_EQ(into.exitCode, 2);
    EXPECT_NE(into.err.find("becomes a new project"), std::string::npos);
    EXPECT_EQ(readFile(existing), before);
}

}  // namespace
}  // namespace quillmar::cli
