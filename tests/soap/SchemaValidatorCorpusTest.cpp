// Cross-checks the validator's verdicts with xmllint on the schema and instance pairs of the shared
// corpus (libxml2's own schema tests): each instance's root element becomes the body of a SOAP
// response of a small document/literal WSDL whose types import (or include) the case's schema.

#include "soap/SchemaValidator.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "support/Await.h"

#include "WsdlCorpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libxml/tree.h>

#include <iostream>
#include <map>

namespace quillmar::soap {
namespace {

using test::await;

// QUILLMAR_SHARED_DIR must expand to a plain string literal, because it is joined to the rest of
// the path by literal concatenation at compile time.
QString folder() {
    return QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/xsd-validation");
}

// Cases whose verdict our checks deliberately do not reach, with the reason (none at present).
const std::map<std::string, std::string> kNotReached = {};

// One row of verdicts.tsv. caseName is also the name of the subfolder that holds the case, and
// schema and instance are paths inside that subfolder.
struct Verdict {
    std::string caseName;
    std::string schema;
    std::string instance;
    std::string expected;  // valid | invalid | schema-invalid
};

// A table that can't be opened gives nullopt, which makes the test skip. A table without usable
// rows gives an empty vector, which lets the test run and then fail on its minimum count.
std::optional<std::vector<Verdict>> verdicts() {
    QFile file(folder() + QStringLiteral("/verdicts.tsv"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<Verdict> rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starts at 1 because the first line is treated as the heading: ten lines give at most nine
    // verdicts.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines[i].split(QLatin1Char('\t'));
        // Rows with fewer than four columns are dropped without a message; a fifth column and
        // beyond would be ignored.
        if (columns.size() < 4) continue;
        rows.push_back({columns[0].toStdString(), columns[1].toStdString(), columns[2].toStdString(),
                        columns[3].toStdString()});
    }
    return rows;
}

// Keeps the subfolder structure by rebuilding each path relative to the source folder, so relative
// references between the files of a case still resolve in the copy.
bool copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        // QFile::copy does not create missing folders, so the target's folder has to exist first.
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy never overwrites. A case name that came up twice among the compared rows
        // would therefore stop the test here.
        if (!QFile::copy(source, target)) return false;
    }
    return true;
}

std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// Opening for writing truncates an existing file. A failed open is not reported here; the caller
// meets it when it loads the WSDL from this path.
void writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.data(), static_cast<qint64>(text.size()));
}

// The root element as text, with the namespace declarations it carries.
std::string rootText(const XmlDocument& document) {
    xmlBufferPtr buffer = xmlBufferCreate();
    // Dumping the node instead of the document leaves out the XML declaration, which would not be
    // allowed inside a SOAP body. Format 0 adds no indentation, so text and white space reach the
    // validator as they were.
    xmlNodeDump(buffer, document.get(), document.root(), 0, 0);
    // The text is copied out with its length before the buffer is freed, since the buffer owns the
    // bytes.
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

// A document/literal WSDL with one operation whose output part is the element; its types import the
// schema (include it, when the schema has no target namespace).
std::string wsdlFor(const std::string& elementNamespace, const std::string& elementLocal,
                    const std::optional<std::string>& schemaNamespace, const std::string& schemaFile) {
    // The enclosing inline schema has no target namespace. A schema with one, say urn:a, must be
    // imported, while a schema without one can't be imported from there and has to be included.
    const std::string reference = schemaNamespace ? R"(<xs:import namespace=")" + *schemaNamespace +
                                                        R"(" schemaLocation=")" + schemaFile + R"("/>)"
                                                  : R"(<xs:include schemaLocation=")" + schemaFile + R"("/>)";
    // The WSDL declares no default namespace, so a name without prefix means "no namespace".
    // Binding el to an empty URI would not be legal XML 1.0.
    const std::string elementPrefix = elementNamespace.empty() ? "" : "el:";
    const std::string elementDeclaration =
        elementNamespace.empty() ? "" : R"( xmlns:el=")" + elementNamespace + R"(")";
    // Names, URIs and the file name are inserted without escaping, so they must not contain
    // characters such as an ampersand or a quotation mark.
    return R"(<?xml version="1.0"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:svc="urn:quillmar:corpus")" +
           elementDeclaration + R"( targetNamespace="urn:quillmar:corpus">
  <wsdl:types><xs:schema>)" +
           reference + R"(</xs:schema></wsdl:types>
  <wsdl:message name="In"/>
  <wsdl:message name="Out"><wsdl:part name="body" element=")" +
           elementPrefix + elementLocal + R"("/></wsdl:message>
  <wsdl:portType name="Port"><wsdl:operation name="Get"><wsdl:input message="svc:In"/>
    <wsdl:output message="svc:Out"/></wsdl:operation></wsdl:portType>
  <wsdl:binding name="Binding" type="svc:Port"><soap:binding style="document"/>
    <wsdl:operation name="Get"><soap:operation soapAction="urn:get"/>
      <wsdl:input><soap:body use="literal"/></wsdl:input><wsdl:output><soap:body use="literal"/></wsdl:output>
    </wsdl:operation></wsdl:binding>
</wsdl:definitions>
)";
}

// "valid", "invalid" or "schema-invalid" by xmllint's exit status; nothing when it did not run.
std::optional<std::string> xmllintVerdict(const QString& schema, const QString& instance) {
    QProcess xmllint;
    // The arguments go to the process as a list and not through a shell, so paths with spaces need
    // no quoting.
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, instance});
    // waitForFinished is also false when the program could not be started, so a missing program, a
    // timeout after 60 seconds and a crash all end as nullopt.
    if (!xmllint.waitForFinished(60'000) || xmllint.exitStatus() != QProcess::NormalExit) return std::nullopt;
    switch (xmllint.exitCode()) {
        case 0:
            return "valid";
        case 3:
            return "invalid";
        // Exit code 5 stands for a schema that does not compile; other failures land here too. The
        // validator's own verdict is "valid" or "invalid", so this result can't agree with it.
        default:
            return "schema-invalid";
    }
}

// Features of XML Schema the validator does not check; named when a verdict differs.
std::string unsupportedFeatures(const std::string& schemaText) {
    std::string found;
    for (const char* feature : {"redefine", ":key", ":keyref", ":unique", "totalDigits", "fractionDigits",
                                "whiteSpace", "fixed=", "block=", "final="}) {
        // A plain substring search, good enough for a hint in a failure message: it also hits
        // comments and names, and a schema with xs:keyref lists both ":key" and ":keyref".
        if (schemaText.find(feature) != std::string::npos)
            found += std::string(found.empty() ? "" : ", ") + feature;
    }
    return found;
}

TEST(SchemaValidatorCorpusTest, agreesWithXmllintOnTheCorpusCases) {
    const auto rows = verdicts();
    if (!rows) GTEST_SKIP() << "no xsd-validation corpus at " << folder().toStdString();
    // The validator's messages go into the report, so the language is fixed before the first case.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    const bool haveXmllint = !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty();
    if (!haveXmllint) std::cout << "xmllint is not installed: comparing with the recorded verdicts only\n";

    auto created = host::NativeHost::create();
    ASSERT_TRUE(created);
    // The fetcher is built from the raw host pointer, so created has to stay alive until the last
    // WSDL is loaded.
    const FetchFunction fetch = corpus::hostFetcher(created->get());
    // The cases are copied here because a service.wsdl is written beside each schema; the shared
    // corpus itself stays untouched.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    int compared = 0;
    std::string report = "case | recorded | xmllint | quillmar | note\n";
    for (const auto& row : *rows) {
        SCOPED_TRACE(row.caseName);
        if (const auto skipped = kNotReached.find(row.caseName); skipped != kNotReached.end()) {
            report +=
                row.caseName + " | " + row.expected + " | - | - | not reached: " + skipped->second + "\n";
            continue;
        }
        if (row.expected == "schema-invalid") {
            report += row.caseName +
                      " | schema-invalid | - | - | not reached: the validator does not check schemas\n";
            continue;
        }
        const QString source = folder() + QLatin1Char('/') + QString::fromStdString(row.caseName);
        const QString directory = work.filePath(QString::fromStdString(row.caseName));
        ASSERT_TRUE(copyFolder(source, directory));
        const QString schemaPath = directory + QLatin1Char('/') + QString::fromStdString(row.schema);
        const QString instancePath = directory + QLatin1Char('/') + QString::fromStdString(row.instance);

        const auto instance = parseXml(readFile(instancePath));
        // An ASSERT leaves the whole test, not just this row: later cases don't run and the report
        // is not printed.
        ASSERT_TRUE(instance) << instance.error();
        const std::string schemaText = readFile(schemaPath);
        const auto schemaDocument = parseXml(schemaText);
        ASSERT_TRUE(schemaDocument) << schemaDocument.error();
        const auto schemaNamespace = attribute(schemaDocument->root(), "targetNamespace");

        const QString wsdlPath = directory + QStringLiteral("/service.wsdl");
        // The WSDL lies in the case's top folder, so row.schema works unchanged as a relative
        // schemaLocation.
        writeFile(wsdlPath, wsdlFor(namespaceOf(instance->root()), localNameOf(instance->root()),
                                    schemaNamespace, row.schema));
        auto loaded = await(loadWsdlDocuments(wsdlPath.toStdString(), fetch));
        ASSERT_TRUE(loaded) << loaded.error();
        auto built = buildWsdlModel(std::move(loaded).value());
        ASSERT_TRUE(built) << built.error();
        const WsdlModel& wsdl = **built;
        const std::string response =
            R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body>)" +
            rootText(*instance) + "</soapenv:Body></soapenv:Envelope>";
        // Index 0 is enough because wsdlFor writes one port type with one operation; version 1.1
        // fits both its SOAP binding and the envelope above.
        const auto errors =
            validateSoapResponse(response, wsdl, wsdl.interfaces.at(0).operations.at(0), "1.1");
        const std::string ours = errors.empty() ? "valid" : "invalid";
        std::string details;
        for (const auto& error : errors) details += "\n  " + error;

        std::string lint = "-";
        if (haveXmllint) {
            const auto verdict = xmllintVerdict(schemaPath, instancePath);
            ASSERT_TRUE(verdict) << "xmllint did not finish";
            lint = *verdict;
            // An installed xmllint has the last word. If it disagrees with the recorded verdict,
            // that is printed but fails nothing.
            EXPECT_EQ(ours, lint) << "xmllint says " << lint << ", we say " << ours << details
                                  << "\n  schema features the validator leaves out: "
                                  << unsupportedFeatures(schemaText);
            if (lint != row.expected)
                std::cout << row.caseName << ": xmllint (" << lint << ") differs from the recorded verdict ("
                          << row.expected << ")\n";
        } else {
            EXPECT_EQ(ours, row.expected) << details;
        }
        ++compared;
        report += row.caseName + " | " + row.expected + " | " + lint + " | " + ours + " |" +
                  (errors.empty() ? "" : " " + errors.front()) + "\n";
    }
    std::cout << report;
    // Skipped rows don't count, so a corpus that shrinks or is mostly skipped can't pass
    // unnoticed.
    EXPECT_GE(compared, 8);
}

}  // namespace
}  // namespace quillmar::soap
