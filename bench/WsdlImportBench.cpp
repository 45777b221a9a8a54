// Imports WSDL sets the way the program does (load every document through the host, build the
// model, write a sample envelope per operation) and compares with `xmllint --noout` parsing the
// same documents in the same run. Two sets: the largest WSDL of the corpus, when ../shared is
// there, and a generated WSDL with 2,000 operations over a 5 MB schema.
//
//   quillmar_wsdl_import_bench [--rounds K]

#include "host/NativeHost.h"
#include "soap/WsdlImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace quillmar;

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds from the steady clock, which a change of the system time cannot move.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 2,000 operations, each with its own request and response element over a shared set of types,
// padded with further types to about 5 MB of schema.
std::string generatedWsdl() {
    // The size is checked before each type, so the text ends slightly past 5,000,000 characters.
    // One type takes under 1,000 of them, so more than 5,000 records come out, well above the 500
    // that the operations refer to.
    std::string types;
    for (int t = 0; types.size() < 5'000'000; ++t) {
        types += "<xs:complexType name='Record" + std::to_string(t) + "'><xs:sequence>";
        for (int f = 0; f < 12; ++f) {
            // The field types rotate by remainder: fields 0, 3, 6 and 9 are strings, 1, 4, 7 and
            // 10 ints, the others dateTimes.
            types += "<xs:element name='field" + std::to_string(f) + "' type='xs:" +
                     (f % 3 == 0   ? "string"
                      : f % 3 == 1 ? "int"
                                   : "dateTime") +
                     "' minOccurs='0'/>";
        }
        // Each record may contain another of its own type, so the schema is recursive.
        // minOccurs='0' is what lets an instance end.
        types += "<xs:element name='next' type='tns:Record" + std::to_string(t) +
                 "' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:ID'/></xs:complexType>\n";
    }
    // Gathered side by side in one pass, because WSDL wants elements, messages, port type and
    // binding in separate sections.
    std::string elements, messages, portType, binding;
    for (int o = 0; o < 2000; ++o) {
        const std::string name = "Operation" + std::to_string(o);
        // Operations share 500 records: 3, 503, 1003 and 1503 all use Record3.
        const std::string record = "tns:Record" + std::to_string(o % 500);
        // The request wraps a key and the record as payload, while the response element has the
        // record type itself.
        elements += "<xs:element name='" + name +
                    "Request'><xs:complexType><xs:sequence><xs:element name='key' "
                    "type='xs:string'/><xs:element name='payload' type='" +
                    record + "'/></xs:sequence></xs:complexType></xs:element>\n<xs:element name='" + name +
                    "Response' type='" + record + "'/>\n";
        // The In and Out names must match the port type below, and the element names those
        // declared above, or the references do not resolve.
        messages += "<message name='" + name + "In'><part name='p' element='tns:" + name +
                    "Request'/></message><message name='" + name +
                    "Out'><part name='p' element='tns:" + name + "Response'/></message>\n";
        portType += "<operation name='" + name + "'><input message='tns:" + name +
                    "In'/><output message='tns:" + name + "Out'/></operation>\n";
        binding += "<operation name='" + name + "'><soap:operation soapAction='urn:" + name +
                   "'/><input><soap:body use='literal'/></input><output><soap:body use='literal'/></output>"
                   "</operation>\n";
    }
    // The tns prefix and both targetNamespace attributes carry the same urn:bench, which is what
    // makes every tns: reference point into this document.
    return "<?xml version='1.0'?>\n<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
           "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/' xmlns:xs='http://www.w3.org/2001/XMLSchema' "
           "xmlns:tns='urn:bench' targetNamespace='urn:bench'>\n<types><xs:schema "
           "targetNamespace='urn:bench' "
           "elementFormDefault='qualified'>\n" +
           types + elements + "</xs:schema></types>\n" + messages + "<portType name='Port'>" + portType +
           "</portType>\n<binding name='BenchSoap' type='tns:Port'><soap:binding style='document' "
           "transport='http://schemas.xmlsoap.org/soap/http'/>" +
           binding +
           "</binding>\n<service name='Bench'><port name='P' binding='tns:BenchSoap'><soap:address "
           "location='http://localhost/bench'/></port></service>\n</definitions>\n";
}

// The URL is taken by value so that it lives in the coroutine's frame while the load is awaited.
// The host is only borrowed and must outlive the task.
QCoro::Task<Result<std::string>> loadThroughHost(host::NativeHost* host, std::string url) {
    co_return co_await host->load_resource(std::move(url));
}

// A plain function: capturing lambdas are not built inside coroutines (see BlockingWork.h).
soap::FetchFunction hostFetcher(host::NativeHost* host) {
    return [host](std::string url) { return loadThroughHost(host, std::move(url)); };
}

// All files go to one process, so its start-up is paid once per call, but it does count in the
// time.
double xmllintMs(const std::vector<std::string>& files) {
    QStringList args{QStringLiteral("--noout")};
    for (const auto& file : files) args << QString::fromStdString(file);
    QProcess xmllint;
    const auto start = Clock::now();
    xmllint.start(QStringLiteral("xmllint"), args);
    // Blocks for up to ten minutes, since Qt's default of 30 seconds could cut off a slow parse.
    xmllint.waitForFinished(600'000);
    const double elapsed = millisecondsSince(start);
    return xmllint.exitCode() == 0 ? elapsed : -1;
}

// The times start huge so that the first measured round replaces them through std::min.
struct Figures {
    double importMs = 1e300;
    double parseMs = 1e300;
    std::size_t operations = 0;
    std::size_t documents = 0;
};

// Keeps the best time of the rounds for each side. The imports come first because they find out
// which documents xmllint has to parse.
QCoro::Task<Figures> measure(host::NativeHost* host, std::string entry, int rounds) {
    Figures figures;
    soap::FetchFunction fetch = hostFetcher(host);
    std::vector<std::string> files;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        std::string location = entry;
        Result<soap::ImportedWsdl> imported = co_await soap::importWsdl(std::move(location), fetch);
        // Read before the result is inspected, so counting operations and collecting paths stay
        // out of the time.
        const double elapsed = millisecondsSince(start);
        if (!imported) {
            std::fprintf(stderr, "import failed: %s\n", imported.error().c_str());
            co_return figures;
        }
        figures.importMs = std::min(figures.importMs, elapsed);
        // Counts and paths start afresh each round, otherwise three rounds would report 6,000
        // operations for the generated set.
        figures.operations = 0;
        for (const auto& interface : imported->interfaces) figures.operations += interface.operations.size();
        figures.documents = imported->parts.size();
        files.clear();
        for (const auto& part : imported->parts) {
            // xmllint is given local paths, so the file URLs of the parts are turned back into
            // them.
            files.push_back(QUrl(QString::fromStdString(part.url)).toLocalFile().toStdString());
        }
    }
    for (int round = 0; round < rounds; ++round)
        figures.parseMs = std::min(figures.parseMs, xmllintMs(files));
    co_return figures;
}

// The ratio divides best import by best parse: 240 ms against 100 ms prints 2.40, within the goal.
void report(const char* name, const Figures& figures) {
    std::printf("%s: %zu documents, %zu operations\n", name, figures.documents, figures.operations);
    std::printf("  import (load, model, all samples) %8.1f ms\n", figures.importMs);
    std::printf("  xmllint --noout                   %8.1f ms\n", figures.parseMs);
    std::printf("  import / bare parse = %.2f (goal <= 3)\n", figures.importMs / figures.parseMs);
}

// The created host stays in this coroutine's frame until both sets are measured, which keeps the
// raw pointer handed to measure valid.
QCoro::Task<int> run(int rounds) {
    auto created = host::NativeHost::create();
    if (!created) co_return 1;
    host::NativeHost* host = created->get();

    const QString corpus =
        QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/wsdl/wasabi-economic-large/economic.wsdl");
    if (QFileInfo::exists(corpus)) {
        std::string entry = QFileInfo(corpus).canonicalFilePath().toStdString();
        const Figures figures = co_await measure(host, std::move(entry), rounds);
        report("largest corpus WSDL", figures);
    } else {
        std::printf("largest corpus WSDL: skipped, no corpus at %s\n", qPrintable(corpus));
    }

    // The directory is deleted with this object, so it has to stay in scope until the last
    // measurement is done.
    QTemporaryDir directory;
    const QString path = directory.path() + QStringLiteral("/generated.wsdl");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) co_return 1;
    file.write(QByteArray::fromStdString(generatedWsdl()));
    // Closing flushes the buffered text, so the host and xmllint read the whole document.
    file.close();
    std::string entry = path.toStdString();
    const Figures figures = co_await measure(host, std::move(entry), rounds);
    report("generated WSDL (2,000 operations, 5 MB schema)", figures);
    co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int rounds = 3;
    // The bound leaves out a trailing --rounds without a value. Text that is no number becomes 0
    // through atoi and is raised to one round.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    }
    // Deferred until the event loop runs, because app.exit has no effect before app.exec has
    // started.
    QTimer::singleShot(0, &app,
                       [&] { QCoro::connect(run(rounds), &app, [&](int code) { app.exit(code); }); });
    return app.exec();
}
