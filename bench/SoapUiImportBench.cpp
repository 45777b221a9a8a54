// SoapUI project import of a generated project of about 20 MB (40 interfaces with cached WSDLs,
// 2,000 requests, 2,000 test steps with assertions, a mock service) against `xmllint --noout` of
// the same file, in the same run. Both read the file themselves; xmllint's time includes its
// process start (a few milliseconds). Target: at most 3 times xmllint. Best of three runs each.
//
//   quillmar_soapui_import_bench [MEGABYTES]      (default 20)

#include "model/Messages.h"
#include "rest/soapui/SoapUiImport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace quillmar;

namespace {

// Reserves the exact final length, so the loop never reallocates; zero times gives an empty
// string.
std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// A WSDL of about `bytes` with operations named Op0..; escaped for a CDATA section by construction.
std::string wsdl(int interface, std::size_t bytes) {
    std::string out = "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:svc" +
                      std::to_string(interface) + "\"><wsdl:types><xs:schema>\n";
    // The length is checked before each element, so the result exceeds bytes by at most one
    // element and the closing tags. The counter makes every element name unique within the schema.
    // Nothing here contains the sequence that would end a CDATA section.
    for (int i = 0; out.size() < bytes; ++i) {
        out += "  <xs:element name=\"Element" + std::to_string(i) + "\"><xs:complexType><xs:sequence>"
               "<xs:element name=\"id\" type=\"xs:string\"/><xs:element name=\"amount\" type=\"xs:decimal\"/>"
               "<xs:element name=\"note\" type=\"xs:string\" minOccurs=\"0\"/></xs:sequence></xs:complexType>"
               "</xs:element>\n";
    }
    return out + "</xs:schema></wsdl:types></wsdl:definitions>";
}

std::string generate(std::size_t megabytes) {
    // At scale 1 the project comes to about 16.8 MB.
    const double scale = static_cast<double>(megabytes) / 16.8;
    const int interfaces = 40;
    const int operations = 10;
    const int callsPerOperation = 5;  // 40 * 10 * 5 = 2,000 requests
    const std::size_t wsdlBytes = static_cast<std::size_t>(180'000 * scale);
    // One body shared by all requests, test steps and mock responses, which makes 4,010 copies. It
    // goes into CDATA sections unescaped, so it must not contain their end sequence.
    const std::string body = "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<soapenv:Body><Order>" +
                             repeat("<line><id>?</id><amount>?</amount></line>", static_cast<std::size_t>(40 * scale)) +
                             "</Order></soapenv:Body></soapenv:Envelope>";
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<con:soapui-project name=\"Bench\" "
           "xmlns:con=\"http://eviware.com/soapui/config\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<con:properties><con:property><con:name>host</con:name><con:value>localhost</con:value></con:property>"
           "</con:properties>\n";
    for (int i = 0; i < interfaces; ++i) {
        // The same URL appears as the interface's definition, as the cache's root part and as the
        // part's own URL; these have to agree for the cached WSDL to belong to the interface.
        const std::string url = "http://bench/svc" + std::to_string(i) + "?wsdl";
        out << "<con:interface xsi:type=\"con:WsdlInterface\" name=\"Svc" << i << "Soap\" bindingName=\"{urn:svc" << i
            << "}Svc" << i << "Soap\" soapVersion=\"1_1\" definition=\"" << url << "\">"
            << "<con:definitionCache type=\"TEXT\" rootPart=\"" << url << "\"><con:part><con:url>" << url
            << "</con:url><con:content><![CDATA[" << wsdl(i, wsdlBytes) << "]]></con:content><con:type>"
            << "http://schemas.xmlsoap.org/wsdl/</con:type></con:part></con:definitionCache>"
            << "<con:endpoints><con:endpoint>http://bench/svc" << i << "</con:endpoint></con:endpoints>\n";
        for (int o = 0; o < operations; ++o) {
            out << "<con:operation name=\"Op" << o << "\" action=\"urn:op" << o << "\">";
            for (int c = 0; c < callsPerOperation; ++c) {
                // The setting's value is itself XML, stored as text. Its opening brackets are
                // therefore escaped, while quotes and closing brackets may stand as they are in
                // element content.
                out << "<con:call name=\"Request " << c + 1 << "\"><con:settings><con:setting "
                    << "id=\"com.eviware.soapui.impl.wsdl.WsdlRequest@request-headers\">&lt;xml-fragment "
                       "xmlns:con=\"http://eviware.com/soapui/config\">&lt;con:entry key=\"X-Trace\" "
                       "value=\"1\"/>&lt;/xml-fragment></con:setting></con:settings><con:encoding>UTF-8</con:encoding>"
                    << "<con:endpoint>http://bench/svc" << i << "</con:endpoint><con:request><![CDATA[" << body
                    << "]]></con:request><con:credentials><con:authType>No Authorization</con:authType>"
                    << "</con:credentials></con:call>\n";
            }
            out << "</con:operation>";
        }
        out << "</con:interface>\n";
    }
    // 20 suites of 10 cases with 10 steps each give the 2,000 test steps.
    for (int s = 0; s < 20; ++s) {
        out << "<con:testSuite name=\"Suite " << s << "\">";
        for (int t = 0; t < 10; ++t) {
            out << "<con:testCase name=\"Case " << t << "\" failOnError=\"true\">";
            for (int step = 0; step < 10; ++step) {
                // Spreads the steps over the interfaces and wraps at 40: suite 19 uses Svc38,
                // Svc39 and then Svc0 to Svc7. step also names the operation, so there must not be
                // more steps in a case than operations in an interface.
                const int i = (s * 2 + step) % interfaces;
                out << "<con:testStep type=\"request\" name=\"Step " << step << "\"><con:config "
                    << "xsi:type=\"con:RequestStep\"><con:interface>Svc" << i << "Soap</con:interface><con:operation>Op"
                    << step << "</con:operation><con:request name=\"Step " << step
                    << "\"><con:endpoint>http://bench/svc" << i << "</con:endpoint><con:request><![CDATA[" << body
                    << "]]></con:request><con:assertion type=\"SOAP Response\" name=\"SOAP Response\"/>"
                    << "<con:assertion type=\"Simple Contains\" name=\"Contains\"><con:configuration><token>ok</token>"
                    << "<ignoreCase>false</ignoreCase><useRegEx>false</useRegEx></con:configuration></con:assertion>"
                    << "<con:assertion type=\"XPath Match\" name=\"XPath\"><con:configuration><path>//id</path>"
                    << "<content>1</content><allowWildcards>false</allowWildcards></con:configuration></con:assertion>"
                    << "</con:request></con:config></con:testStep>\n";
            }
            // One load test for each test case, so 200 in all.
            out << "<con:loadTest name=\"Load\"><con:threadCount>5</con:threadCount><con:testLimit>60</con:testLimit>"
                << "</con:loadTest></con:testCase>";
        }
        out << "</con:testSuite>\n";
    }
    out << "<con:mockService port=\"8088\" path=\"/mock\" name=\"Mock\">";
    // One mock operation for each operation of Svc0Soap, the name written for the first interface
    // above.
    for (int o = 0; o < operations; ++o) {
        out << "<con:mockOperation name=\"Op" << o << "\" interface=\"Svc0Soap\" operation=\"Op" << o << "\">"
            << "<con:dispatchStyle>SEQUENCE</con:dispatchStyle><con:response name=\"Response 1\">"
            << "<con:responseContent><![CDATA[" << body << "]]></con:responseContent></con:response></con:mockOperation>";
    }
    out << "</con:mockService></con:soapui-project>\n";
    return out.str();
}

// Calls run up to three times and returns the shortest time in milliseconds. The first run that
// returns false ends it with -1, which no real duration can be. The minimum is the figure least
// disturbed by other load on the machine.
template <typename F>
double bestOfThree(F&& run) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::stoul(argv[1])) : 20;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // A machine without xmllint has nothing to compare with, so the program reports a skip and
    // exits with 0 instead of failing.
    if (xmllint.isEmpty()) {
        std::cout << "SKIP: xmllint missing (libxml2-utils)\n";
        return 0;
    }
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("bench-soapui-project.xml")).toStdString();
    const std::string text = generate(megabytes);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before either reader opens it. Binary mode keeps its bytes the same as text,
    // whose size is printed below.
    std::ofstream(path, std::ios::binary) << text;

    std::size_t requests = 0;
    std::size_t steps = 0;
    std::size_t definitions = 0;
    // The locals of this lambda are destroyed before bestOfThree() reads the clock, so the time
    // covers reading the file, importing it, counting the result and freeing it all.
    const double ours = bestOfThree([&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const Result<rest::SoapUiImport> imported = rest::importSoapUiProject(buffer.str());
        if (!imported) {
            std::cerr << imported.error() << '\n';
            return false;
        }
        // The lambda runs up to three times; without the reset, the counts would add up to three
        // times the real ones.
        requests = 0;
        steps = 0;
        // The counts are printed with the times, so an import that dropped part of the project
        // would show up there as fewer than 2,000 requests or steps.
        for (const auto& interface : imported->project.interfaces) {
            for (const auto& operation : interface.operations) requests += operation.requests.size();
        }
        for (const auto& suite : imported->project.testSuites) {
            for (const auto& testCase : suite.testCases) steps += testCase.steps.size();
        }
        definitions = imported->project.definitions.size();
        return true;
    });
    const double reference = bestOfThree([&] {
        QProcess process;
        process.start(xmllint, {QStringLiteral("--noout"), QString::fromStdString(path)});
        // waitForFinished() is false after two minutes or if the process did not start. Either way
        // the reference becomes -1.
        return process.waitForFinished(120'000) && process.exitCode() == 0;
    });
    // -1 from either side must be caught before the division, which would otherwise print a
    // meaningless ratio.
    if (ours < 0 || reference < 0) {
        std::cout << "FAILED: the import or xmllint did not finish\n";
        return 1;
    }
    // The ratio is printed but does not affect the exit code: a run that misses the target still
    // returns 0.
    std::cout << "SoapUI import of " << text.size() / 1e6 << " MB (" << requests << " requests, " << steps
              << " steps, " << definitions << " cached WSDLs): " << ours << " ms; xmllint --noout: " << reference
              << " ms; ratio " << ours / reference << " (target <= 3)\n";
    return 0;
}
