// Validates a large SOAP response against its operation's schema the way the program does (parse the
// body text, check it against the WSDL model's schema set) and compares with `xmllint --noout
// --schema` on the same content as a standalone document against the same schema, in the same run.
// The response is generated: repeated orders over a realistic schema (sequences, attributes,
// enumerations, dates, decimals, a pattern, optional elements).
//
//   quillmar_schema_validation_bench [--size-mb N] [--rounds K]

#include "soap/SchemaValidator.h"
#include "soap/WsdlLoader.h"
#include "soap/WsdlModel.h"
#include "soap/XmlUtilities.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quillmar;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// glibc keeps freed small blocks aside and merges them at the next larger allocation, so whatever
// runs next pays for an earlier free of two million tree nodes. Each measurement starts from a
// settled heap (untimed) and pays for merging what it freed itself (timed).
void settleHeap() {
    malloc_trim(0);
}

// Called before a timer is read, so that the merging counts towards the step that freed the
// memory. The 4096-byte request is the larger allocation that triggers it, and the volatile
// pointer keeps the compiler from dropping a malloc/free pair whose block is never used.
void settleOwnFrees() {
    void* volatile block = std::malloc(4096);
    std::free(block);
}

// The generator below must satisfy every facet here, so change the two together.
// elementFormDefault="qualified" puts the local elements in the target namespace, which is why
// responseElement() writes the o: prefix on each of them, while attributes stay unprefixed. The
// raw string literal lets the pattern's \d stand without a second backslash.
const char* const kSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:tns="urn:bench:orders"
    targetNamespace="urn:bench:orders" elementFormDefault="qualified">
  <xs:simpleType name="Status"><xs:restriction base="xs:string">
    <xs:enumeration value="open"/><xs:enumeration value="paid"/><xs:enumeration value="packed"/>
    <xs:enumeration value="shipped"/><xs:enumeration value="delivered"/><xs:enumeration value="cancelled"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="AddressKind"><xs:restriction base="xs:token">
    <xs:enumeration value="home"/><xs:enumeration value="office"/><xs:enumeration value="pickup"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="Sku"><xs:restriction base="xs:string"><xs:pattern value="[A-Z]{3}-\d{5}"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="Quantity"><xs:restriction base="xs:int">
    <xs:minInclusive value="1"/><xs:maxInclusive value="10000"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Money"><xs:restriction base="xs:decimal"><xs:minInclusive value="0"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="Name"><xs:restriction base="xs:string"><xs:minLength value="1"/>
    <xs:maxLength value="80"/></xs:restriction></xs:simpleType>
  <xs:complexType name="Address">
    <xs:sequence>
      <xs:element name="street" type="tns:Name"/>
      <xs:element name="city" type="tns:Name"/>
      <xs:element name="zip" type="xs:string"/>
      <xs:element name="country"><xs:simpleType><xs:restriction base="xs:string"><xs:length value="2"/>
      </xs:restriction></xs:simpleType></xs:element>
    </xs:sequence>
    <xs:attribute name="kind" type="tns:AddressKind" use="required"/>
  </xs:complexType>
  <xs:complexType name="Customer">
    <xs:sequence>
      <xs:element name="name" type="tns:Name"/>
      <xs:element name="email" type="xs:string" minOccurs="0"/>
      <xs:element name="since" type="xs:date" minOccurs="0"/>
    </xs:sequence>
    <xs:attribute name="number" type="xs:long" use="required"/>
  </xs:complexType>
  <xs:complexType name="Line">
    <xs:sequence>
      <xs:element name="sku" type="tns:Sku"/>
      <xs:element name="description" type="xs:string" minOccurs="0"/>
      <xs:element name="quantity" type="tns:Quantity"/>
      <xs:element name="unitPrice" type="tns:Money"/>
      <xs:element name="discount" type="xs:decimal" minOccurs="0"/>
    </xs:sequence>
    <xs:attribute name="number" type="xs:positiveInteger" use="required"/>
    <xs:attribute name="gift" type="xs:boolean"/>
  </xs:complexType>
  <xs:complexType name="Order">
    <xs:sequence>
      <xs:element name="orderId" type="xs:long"/>
      <xs:element name="created" type="xs:dateTime"/>
      <xs:element name="delivery" type="xs:date" minOccurs="0"/>
      <xs:element name="status" type="tns:Status"/>
      <xs:element name="customer" type="tns:Customer"/>
      <xs:element name="shipTo" type="tns:Address"/>
      <xs:element name="billTo" type="tns:Address" minOccurs="0"/>
      <xs:element name="line" type="tns:Line" maxOccurs="unbounded"/>
      <xs:element name="total" type="tns:Money"/>
      <xs:element name="note" type="xs:string" minOccurs="0"/>
    </xs:sequence>
    <xs:attribute name="id" type="xs:string" use="required"/>
    <xs:attribute name="priority" type="xs:boolean"/>
  </xs:complexType>
  <xs:element name="GetOrdersResponse">
    <xs:complexType>
      <xs:sequence><xs:element name="order" type="tns:Order" maxOccurs="unbounded"/></xs:sequence>
      <xs:attribute name="count" type="xs:int"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

// The schema is imported by the relative name orders.xsd, which resolves next to the WSDL, so
// run() must give both documents the same directory. There is one binding with one operation,
// which run() picks by index 0, and its output message names GetOrdersResponse, the element that
// the body has to contain.
const char* const kWsdl = R"(<?xml version="1.0" encoding="UTF-8"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:tns="urn:bench:orders" targetNamespace="urn:bench:orders">
  <types><xs:schema><xs:import namespace="urn:bench:orders" schemaLocation="orders.xsd"/></xs:schema></types>
  <message name="In"/>
  <message name="Out"><part name="body" element="tns:GetOrdersResponse"/></message>
  <portType name="Orders"><operation name="GetOrders"><input message="tns:In"/><output message="tns:Out"/>
  </operation></portType>
  <binding name="OrdersSoap" type="tns:Orders"><soap:binding style="document"/>
    <operation name="GetOrders"><soap:operation soapAction="urn:getOrders"/>
      <input><soap:body use="literal"/></input><output><soap:body use="literal"/></output></operation>
  </binding>
</definitions>
)";

// Appends one Address in the order of the schema's sequence. element is the tag name, shipTo or
// billTo, and kind must be one of the AddressKind values.
void appendAddress(std::string& out, const char* element, const char* kind, int n) {
    out += "<o:";
    out += element;
    out += " kind=\"";
    out += kind;
    out += "\"><o:street>";
    out += std::to_string(n % 997 + 1);
    // The literals are split after \x9F because a hex escape takes every hex digit that follows,
    // and the next letter, e, is one. Adjacent literals are joined again by the compiler.
    out +=
        " Lindenstra\xC3\x9F"
        "e</o:street><o:city>Neustadt an der Weinstra\xC3\x9F"
        "e</o:city><o:zip>";
    // Stays within 10000 to 99998, so the zip has five digits for every n that is not negative.
    out += std::to_string(10000 + n % 89999);
    out += "</o:zip><o:country>DE</o:country></o:";
    out += element;
    out += ">";
}

// The GetOrdersResponse element with orders until it is about size bytes; the namespace declared on it.
std::string responseElement(std::size_t size, int& orders) {
    static const char* const statuses[] = {"open", "paid", "packed", "shipped", "delivered", "cancelled"};
    std::string out;
    // The size is checked only before an order is begun, so the last order and the closing tag go
    // past it; the extra 4096 bytes make room for them without a reallocation.
    out.reserve(size + 4096);
    out += "<o:GetOrdersResponse xmlns:o=\"urn:bench:orders\">\n";
    orders = 0;
    // The schema wants at least one order. main() never passes less than 1 MB, so the loop body
    // runs. All variation comes from n, so the same size gives the same document in each run.
    for (int n = 0; out.size() < size; ++n, ++orders) {
        const std::string id = std::to_string(n);
        out += "<o:order id=\"ORD-" + id + "\"" + (n % 3 == 0 ? " priority=\"true\"" : "") + ">";
        // The LL suffix makes the sum a long long; the value is too large for a 32-bit int but
        // fits xs:long.
        out += "<o:orderId>" + std::to_string(900000000000LL + n) + "</o:orderId>";
        // xs:dateTime needs two-digit fields. The month gets a zero while n % 12 is below 9: n = 8
        // gives 09 and n = 9 gives 10. The minutes run from 10 to 59 and need no padding.
        out += "<o:created>2024-" + std::string(n % 12 < 9 ? "0" : "") + std::to_string(n % 12 + 1) +
               "-15T10:" + std::to_string(10 + n % 50) + ":00Z</o:created>";
        // The day stays between 1 and 9, so the fixed zero before it is right: n = 8 gives
        // 2024-07-09.
        if (n % 2 == 0) out += "<o:delivery>2024-07-0" + std::to_string(n % 9 + 1) + "</o:delivery>";
        out += "<o:status>";
        // The index runs through the whole table, so all six enumeration values occur; the 6 must
        // match the table's length.
        out += statuses[n % 6];
        out += "</o:status>";
        out += "<o:customer number=\"" + std::to_string(100000 + n % 5000) + "\"><o:name>Kundin " + id +
               "</o:name>";
        if (n % 4 != 0) out += "<o:email>kundin" + id + "@example.org</o:email>";
        if (n % 5 == 0) out += "<o:since>2019-03-01</o:since>";
        out += "</o:customer>";
        appendAddress(out, "shipTo", n % 2 == 0 ? "home" : "office", n);
        // Only some orders get a billing address, so the validator meets the optional element both
        // present and absent. n + 7 gives it another house number and zip than the delivery
        // address.
        if (n % 3 == 1) appendAddress(out, "billTo", "home", n + 7);
        // Between 2 and 5 lines for each order: n = 4 gives 2 and n = 7 gives 5.
        const int lines = 2 + n % 4;
        for (int l = 1; l <= lines; ++l) {
            out += "<o:line number=\"" + std::to_string(l) + "\"" + (l == 2 ? " gift=\"false\"" : "") + ">";
            // Five digits, as the Sku pattern demands: n = 10 and l = 3 give 10000 + 73, so
            // ABC-10073.
            out += "<o:sku>ABC-" + std::to_string(10000 + (n * 7 + l) % 89999) + "</o:sku>";
            if (l % 2 == 1)
                out += "<o:description>Artikel " + std::to_string(l) + " zu Bestellung " + id +
                       "</o:description>";
            // Between 1 and 40, inside the Quantity range of 1 to 10000. It has at least one
            // digit, which the replacement in run() relies on.
            out += "<o:quantity>" + std::to_string(1 + (n + l) % 40) + "</o:quantity>";
            out += "<o:unitPrice>" + std::to_string(3 + (n * l) % 200) + "." + std::to_string(10 + l * 7) +
                   "</o:unitPrice>";
            // Negative on purpose of the type: discount is a plain xs:decimal, while a Money value
            // below 0 would be invalid.
            if (l == 3) out += "<o:discount>-1.50</o:discount>";
            out += "</o:line>";
        }
        // Not the sum of the lines; the schema only asks for a Money value, so any amount from
        // 100.95 to 999.95 is valid.
        out += "<o:total>" + std::to_string(100 + n % 900) + ".95</o:total>";
        // Split after \xB6 for the same reason as in appendAddress(): f is a hex digit too.
        if (n % 7 == 0)
            out +=
                "<o:note>Bitte beim Nachbarn abgeben, falls niemand \xC3\xB6"
                "ffnet.</o:note>";
        out += "</o:order>\n";
    }
    out += "</o:GetOrdersResponse>";
    return out;
}

// True only when the file could be opened and write() accepted all bytes; a short write counts as
// a failure.
bool writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// Milliseconds of one `xmllint --noout --schema` run, or -1 when it failed or found the document invalid.
double xmllintMs(const QString& schema, const QString& document) {
    QProcess xmllint;
    // "… validates" goes to standard error; only the exit status counts.
    xmllint.setStandardErrorFile(QProcess::nullDevice());
    // The clock starts before the process does, so the result includes launching xmllint and its
    // reading of both files.
    const auto start = Clock::now();
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, document});
    // False when the program could not be started as well as after ten minutes, so a missing
    // xmllint also ends in -1.
    if (!xmllint.waitForFinished(600'000)) return -1;
    const double elapsed = millisecondsSince(start);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0 ? elapsed : -1;
}

// Returns the program's exit code: 0 after a full report, 1 as soon as a step fails. The arguments
// are taken by value, so they live in the coroutine's frame across the co_await.
QCoro::Task<int> run(std::size_t sizeMb, int rounds) {
    // The directory is deleted when the coroutine ends, so it has to stay in scope through the
    // last xmllint run.
    QTemporaryDir directory;
    const QString schemaPath = directory.filePath(QStringLiteral("orders.xsd"));
    const QString wsdlPath = directory.filePath(QStringLiteral("service.wsdl"));
    const QString documentPath = directory.filePath(QStringLiteral("body.xml"));
    int orders = 0;
    // Megabytes are decimal here: 20 means 20,000,000 bytes for the element, to which the envelope
    // adds a little.
    const std::string element = responseElement(sizeMb * 1000 * 1000, orders);
    const std::string response =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soapenv:Envelope "
        "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Header/><soapenv:Body>\n" +
        element + "\n</soapenv:Body></soapenv:Envelope>\n";
    // xmllint gets the bare element because orders.xsd describes only that and not the SOAP
    // envelope. Both documents are built from the same string, so both validators see the same
    // orders.
    if (!writeFile(schemaPath, kSchema) || !writeFile(wsdlPath, kWsdl) ||
        !writeFile(documentPath, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element + "\n") ||
        !writeFile(directory.filePath(QStringLiteral("response.xml")), response)) {
        std::fprintf(stderr, "cannot write to %s\n", qPrintable(directory.path()));
        co_return 1;
    }

    // The loader gets the documents from memory under these URLs. The schema's URL has to be what
    // orders.xsd resolves to against the WSDL's URL, or the import would not match the second
    // part.
    const std::string wsdlUrl = "file://" + wsdlPath.toStdString();
    const std::string schemaUrl = "file://" + schemaPath.toStdString();
    std::vector<soap::CachedPart> parts;
    parts.push_back(soap::CachedPart{wsdlUrl, std::string(kWsdl)});
    parts.push_back(soap::CachedPart{schemaUrl, std::string(kSchema)});
    soap::FetchFunction fetch = soap::cacheFetcher(std::move(parts));
    Result<std::vector<soap::LoadedDocument>> loaded =
        co_await soap::loadWsdlDocuments(wsdlUrl, std::move(fetch));
    if (!loaded) {
        std::fprintf(stderr, "loading the WSDL failed: %s\n", loaded.error().c_str());
        co_return 1;
    }
    auto built = soap::buildWsdlModel(std::move(loaded).value());
    if (!built) {
        std::fprintf(stderr, "building the model failed: %s\n", built.error().c_str());
        co_return 1;
    }
    // A reference into built, which therefore has to outlive all the validation below. Loading and
    // building are finished here and belong to none of the timings.
    const soap::WsdlModel& wsdl = **built;
    const soap::WsdlOperation& operation = wsdl.interfaces.at(0).operations.at(0);

    // Larger than any real duration, so the first round always replaces it. main() guarantees at
    // least one round.
    double validateMs = 1e300;
    double parseMs = 1e300;
    double walkMs = 1e300;
    double freeMs = 1e300;
    double lintMs = 1e300;
    std::vector<std::string> errors;
    for (int round = 0; round < rounds; ++round) {
        // As a user gets it: text in, messages out, the parsed tree freed.
        settleHeap();
        auto start = Clock::now();
        errors = soap::validateSoapResponse(response, wsdl, operation, "1.1");
        settleOwnFrees();
        validateMs = std::min(validateMs, millisecondsSince(start));
        // The same in its phases.
        settleHeap();
        start = Clock::now();
        // The tree is kept after the parse, so that the walk and the freeing can be timed
        // separately.
        auto parsed = soap::tryParseXml(response);
        parseMs = std::min(parseMs, millisecondsSince(start));
        start = Clock::now();
        const auto walked = soap::validateSoapResponse(*parsed, wsdl, operation, "1.1");
        settleOwnFrees();
        walkMs = std::min(walkMs, millisecondsSince(start));
        start = Clock::now();
        // Frees the tree here and not at the end of the round, where its cost would fall outside
        // the timing.
        parsed.reset();
        settleOwnFrees();
        freeMs = std::min(freeMs, millisecondsSince(start));
        // Both overloads must report the same messages; otherwise the phases would describe
        // different work from the total.
        if (walked != errors) {
            std::fprintf(stderr, "validating the parsed response gave other errors\n");
            co_return 1;
        }
        settleHeap();
        const double lint = xmllintMs(schemaPath, documentPath);
        // Checked before std::min, which would otherwise keep -1 as the best time.
        if (lint < 0) {
            std::fprintf(stderr, "xmllint --schema failed on the generated document\n");
            co_return 1;
        }
        lintMs = std::min(lintMs, lint);
    }
    // The timings count only for a valid document, since errors could change how much work the
    // validation does.
    if (!errors.empty()) {
        std::fprintf(stderr, "the generated response should be valid, but: %s\n", errors.front().c_str());
        co_return 1;
    }
    // The walk really looks at every value: one bad value near the end is found.
    std::string broken = response;
    // The search text has 12 characters, so replacing 13 also takes the first digit of the value:
    // 17 becomes x7, which is no xs:int. The length of the document stays the same.
    const std::size_t last = broken.rfind("<o:quantity>");
    broken.replace(last, 13, "<o:quantity>x");
    const auto brokenErrors = soap::validateSoapResponse(broken, wsdl, operation, "1.1");
    // Exactly one message is expected: none would mean the value was skipped, and more would mean
    // that one bad value causes further errors.
    if (brokenErrors.size() != 1) {
        std::fprintf(stderr, "a broken quantity gave %zu errors instead of one\n", brokenErrors.size());
        co_return 1;
    }
    std::printf("schema validation of a %.1f MB SOAP response (%d orders), best of %d\n",
                static_cast<double>(response.size()) / 1e6, orders, rounds);
    std::printf("  quillmar parse + validate       %8.1f ms\n", validateMs);
    // Each phase keeps its own best round, so the three need not add up to the total above.
    std::printf("    phases: libxml2 parse %.1f ms, validation walk %.1f ms, freeing the tree %.1f ms\n",
                parseMs, walkMs, freeMs);
    std::printf("  xmllint --noout --schema        %8.1f ms\n", lintMs);
    std::printf("  (a broken value is reported as: %s)\n", brokenErrors.front().c_str());
    // The two times cover different ground: xmllint's contains its process start and reading the
    // schema, while ours begins with the text in memory and the model built.
    std::printf("  quillmar / xmllint = %.2f (goal <= 2)\n", validateMs / lintMs);
    co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::size_t sizeMb = 20;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        // The clamp comes before the cast, because a negative number would turn into a huge
        // std::size_t. After ++i, arg still holds the option's name, so the value isn't taken for
        // another option.
        if (arg == "--size-mb") sizeMb = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    }
    // Started from the event loop, because app.exit() has no effect before app.exec() runs; a run
    // that failed at once would otherwise leave the program waiting. The captured locals stay
    // valid while exec() blocks main().
    QTimer::singleShot(0, &app,
                       [&] { QCoro::connect(run(sizeMb, rounds), &app, [&](int code) { app.exit(code); }); });
    return app.exec();
}
