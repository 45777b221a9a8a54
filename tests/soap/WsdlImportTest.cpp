/*
 * Imports WSDL text into project data and checks the outcome on a small in-memory service and on
 * the shared corpus. The in-memory path runs from importWsdl over cached parts through
 * addToProject and a write and reread of the project file to parsedInterfaceFromDefinitions, which
 * gets no fetcher and so has just the stored definitions to work from. The message catalogue is
 * one shared instance, so the test that compares a literal English message switches to English
 * first and to German afterwards. The corpus test takes its expected messages from the catalogue
 * itself and needs no switch.
 */
#include "soap/WsdlImport.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "model/ProjectFile.h"
#include "soap/SampleWriter.h"
#include "support/Await.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include "WsdlCorpus.h"

namespace quillmar::soap {
namespace {

using test::await;

// The inline schema declares no element itself and just includes types.xsd, so tns:GetPrice and
// tns:Price resolve only when the second document is loaded as well. The relative location also
// makes the result depend on the URL the WSDL was loaded from.
const char* kService = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xs="http://www.w3.org/2001/XMLSchema"
    xmlns:tns="urn:stock" targetNamespace="urn:stock">
  <types><xs:schema targetNamespace="urn:stock" elementFormDefault="qualified">
    <xs:include schemaLocation="types.xsd"/></xs:schema></types>
  <message name="In"><part name="p" element="tns:GetPrice"/></message>
  <message name="Out"><part name="p" element="tns:Price"/></message>
  <portType name="Port"><operation name="GetPrice"><input message="tns:In"/><output message="tns:Out"/></operation></portType>
  <binding name="StockSoap" type="tns:Port"><soap:binding style="document"/>
    <operation name="GetPrice"><soap:operation soapAction="urn:get"/><input><soap:body/></input><output><soap:body/></output></operation>
  </binding>
  <service name="S"><port name="P" binding="tns:StockSoap"><soap:address location="http://stock/api"/></port></service>
</definitions>)";

// There is no targetNamespace here, so the declarations take on that of the including schema:
// GetPrice becomes {urn:stock}GetPrice, which is what the message part refers to.
const char* kTypes = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="GetPrice"><xs:complexType><xs:sequence><xs:element name="symbol" type="xs:string"/></xs:sequence></xs:complexType></xs:element>
  <xs:element name="Price" type="xs:decimal"/>
</xs:schema>)";

// The WSDL comes first and its schema last. The tests rely on this order when they look at
// parts[1] and when they drop the last stored part.
std::vector<CachedPart> stockParts() {
    return {{"http://h/stock.wsdl", kService}, {"http://h/types.xsd", kTypes}};
}

TEST(WsdlImportTest, makesProjectInterfacesWithOneSampleRequestEach) {
    auto imported = await(importWsdl("http://h/stock.wsdl", cacheFetcher(stockParts())));
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(imported->interfaces.size(), 1u);
    const auto& interface = imported->interfaces[0];
    EXPECT_EQ(interface.name, "StockSoap");
    // The binding name carries the WSDL's target namespace in braces before the local name, while
    // the display name is the local name alone.
    EXPECT_EQ(interface.bindingName, "{urn:stock}StockSoap");
    EXPECT_EQ(interface.definitionUrl, "http://h/stock.wsdl");
    EXPECT_EQ(interface.endpoints, std::vector<std::string>{"http://stock/api"});
    ASSERT_EQ(interface.operations.size(), 1u);
    const auto& operation = interface.operations[0];
    EXPECT_EQ(operation.soapAction, "urn:get");
    ASSERT_EQ(operation.requests.size(), 1u);
    EXPECT_EQ(operation.requests[0].name, "Request 1");
    // The sample request starts out with the address of the port that is bound to StockSoap, the
    // same one listed in the interface's endpoints.
    EXPECT_EQ(operation.requests[0].endpoint, "http://stock/api");
    EXPECT_EQ(operation.requests[0].timeoutMs, 60000);
    EXPECT_NE(operation.requests[0].body.find("GetPrice"), std::string::npos) << operation.requests[0].body;
    EXPECT_TRUE(parseXml(operation.requests[0].body));
    // Both documents are kept with the import, the entry first, because a saved project needs the
    // schema text as well as the WSDL to rebuild the model.
    ASSERT_EQ(imported->parts.size(), 2u);
    EXPECT_EQ(imported->parts[1].url, "http://h/types.xsd");
}

TEST(WsdlImportTest, rebuildsTheModelOfflineFromTheSavedProject) {
    auto imported = await(importWsdl("http://h/stock.wsdl", cacheFetcher(stockParts())));
    ASSERT_TRUE(imported) << imported.error();
    model::Project project = model::newProject(std::string("Stock"));
    const model::AuthSettings auth{};
    // The import is moved into the project, so it must not be read after this call. The auth
    // settings passed here end up on the generated request, as the check on its auth field shows.
    const auto ids = addToProject(project, std::move(imported).value(), auth);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(project.interfaces[0].operations[0].requests[0].auth);

    // Through the file and back: the stored definitions alone rebuild the interface.
    auto reread = model::readProject(model::writeProject(project));
    ASSERT_TRUE(reread) << reread.error();
    auto parsed = await(parsedInterfaceFromDefinitions(*reread, reread->interfaces[0]));
    ASSERT_TRUE(parsed) << parsed.error();
    // Two layers are checked: the outer result tells whether parsing failed, the inner value
    // whether there was anything stored to parse.
    ASSERT_TRUE(*parsed);
    EXPECT_EQ((*parsed)->iface->bindingName, "{urn:stock}StockSoap");
    EXPECT_TRUE(modelOperation(*(*parsed)->iface, "GetPrice"));
    EXPECT_FALSE(modelOperation(*(*parsed)->iface, "Nope"));

    // This copy differs from the stored interface in its definitionUrl alone, which shows that the
    // URL is the key under which the definitions are looked up.
    model::Interface stranger = reread->interfaces[0];
    stranger.definitionUrl = "http://elsewhere/x.wsdl";
    auto none = await(parsedInterfaceFromDefinitions(*reread, stranger));
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none) << "no cache entry: no answer, no error";

    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    // The last part is types.xsd, since the order of stockParts survives the round trip. The WSDL
    // itself is still found, so the failure arises while its include is followed, unlike the
    // missing entry above, which gives an empty answer.
    reread->definitions["http://h/stock.wsdl"].pop_back();  // the included schema went missing
    auto broken = await(parsedInterfaceFromDefinitions(*reread, reread->interfaces[0]));
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("Not in the stored WSDL cache: http://h/types.xsd"), std::string::npos)
        << broken.error();
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

// The longest stretch of a catalogue text between its placeholders, to recognise the message.
std::string fixedText(const char* key) {
    // For a text such as "A {0} bcd {1}" the pieces are "A ", " bcd " and an empty one, so the
    // result is " bcd ".
    const std::string text = model::text(key);
    std::string longest;
    std::size_t from = 0;
    // Equality is allowed because a text ending in a placeholder leaves from at text.size(), where
    // substr still returns an empty string. Past that point it would throw.
    while (from <= text.size()) {
        const std::size_t open = text.find('{', from);
        const std::string piece =
            text.substr(from, open == std::string::npos ? std::string::npos : open - from);
        // The strict comparison keeps the earlier of two pieces of equal length.
        if (piece.size() > longest.size()) longest = piece;
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
        // Ends the loop after the last piece, and also at an opening brace that is never closed;
        // the text before that brace has been counted by then.
        if (close == std::string::npos) break;
        from = close + 1;
    }
    return longest;
}

// Every corpus set imports with a sample per operation, or fails with one of the documented messages.
TEST(WsdlImportTest, importsTheCorpusOrNamesWhyNot) {
    const auto rows = corpus::rows();
    if (!rows) GTEST_SKIP() << "no corpus at " << corpus::folder().toStdString();
    auto created = host::NativeHost::create();
    ASSERT_TRUE(created);
    // The fetcher captures this raw pointer while created keeps ownership, so created has to
    // outlive each awaited import.
    host::NativeHost* host = created->get();
    const FetchFunction fetch = corpus::hostFetcher(host);
    // These messages are compared whole. The two checked through fixedText carry details that
    // differ per document, so only their constant stretch can be searched for.
    const std::vector<std::string> knownFailures = {model::text("wsdl.v2"), model::text("wsdl.none"),
                                                    model::text("wsdl.noBinding")};
    int imported = 0;
    for (const auto& row : *rows) {
        if (!row.entry) continue;
        SCOPED_TRACE(row.file);
        const std::string& path = row.path;
        auto result = await(importWsdl(path, fetch));
        if (!result) {
            const std::string& message = result.error();
            const bool documented =
                std::find(knownFailures.begin(), knownFailures.end(), message) != knownFailures.end() ||
                message.find(fixedText("xml.invalid")) != std::string::npos ||
                message.find(fixedText("wsdl.loadFailed")) != std::string::npos;
            EXPECT_TRUE(documented) << message;
            continue;
        }
        ++imported;
        for (const auto& interface : result->interfaces) {
            EXPECT_FALSE(interface.operations.empty()) << interface.name;
            for (const auto& operation : interface.operations) {
                // A fatal assertion leaves the whole test, not just this entry; it also guards the
                // access to requests[0] below.
                ASSERT_EQ(operation.requests.size(), 1u);
                EXPECT_TRUE(parseXml(operation.requests[0].body)) << operation.name << ":\n"
                                                                  << operation.requests[0].body;
            }
        }
    }
    // Documented failures are accepted above, so without this floor the test would pass even if no
    // set could be imported.
    EXPECT_GE(imported, 8);
}

}  // namespace
}  // namespace quillmar::soap
