/*
 * Builds WSDL models from in-memory parts and from the corpus, and checks what ends up in them.
 * modelOf chains the two stages, loadWsdlDocuments and then buildWsdlModel, and passes on the
 * error of whichever fails. The fixture tests read one order service that packs many binding
 * variants into a single WSDL, so a change to its text can affect several of them. The failure
 * tests compare literal English messages and so switch the shared catalogue's language around the
 * checks, while the corpus test runs both stages itself to tell load failures from build failures.
 */
#include "soap/WsdlModel.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "support/Await.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include "WsdlCorpus.h"

namespace quillmar::soap {
namespace {

using test::await;

// The first part is the entry document, so the list must not be empty. Other parts are used only
// when a reference leads to them.
Result<std::shared_ptr<const WsdlModel>> modelOf(std::vector<CachedPart> parts) {
    // This has to be a copy made before the next line, which moves the parts, and the URL with
    // them, into the fetcher.
    const std::string root = parts.front().url;
    auto loaded = await(loadWsdlDocuments(root, cacheFetcher(std::move(parts))));
    // The two stages return different result types, so the error text is wrapped anew; it stays
    // unchanged and callers can compare it whole.
    if (!loaded) return Error{loaded.error()};
    return buildWsdlModel(std::move(loaded).value());
}

// One port type bound twice (SOAP 1.1 rpc and SOAP 1.2), an HTTP binding, headers, parts lists,
// one-way operations and duplicate endpoints.
const char* kOrders = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/"
    xmlns:http="http://schemas.xmlsoap.org/wsdl/http/" xmlns:xs="http://www.w3.org/2001/XMLSchema"
    xmlns:tns="urn:orders" xmlns:o="urn:orders:types" targetNamespace="urn:orders">
  <types>
    <xs:schema targetNamespace="urn:orders:types" elementFormDefault="qualified">
      <xs:include schemaLocation="common.xsd"/>
      <xs:element name="Place" type="xs:string"/>
    </xs:schema>
  </types>
  <message name="PlaceIn"><part name="auth" element="o:Auth"/><part name="body" element="o:Place"/></message>
  <message name="PlaceOut"><part name="b" type="xs:string"/><part name="a" type="xs:int"/></message>
  <message name="Notify"><part name="n" element="o:Place"/></message>
  <portType name="OrderPort">
    <operation name="place"><documentation>  Places an order.  </documentation>
      <input message="tns:PlaceIn"/><output message="tns:PlaceOut"/></operation>
    <operation name="Cancel"><input message="tns:Notify"/><output message="tns:PlaceOut"/></operation>
    <operation name="notify"><input message="tns:Notify"/></operation>
  </portType>
  <binding name="Soap11" type="tns:OrderPort">
    <soap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>
    <operation name="place"><soap:operation soapAction="urn:place" style="document"/>
      <input><soap:header message="tns:PlaceIn" part="auth"/><soap:body use="literal"/></input>
      <output><soap:body parts="b a" namespace="urn:wrap"/></output></operation>
    <operation name="notify"><soap:operation/><input><soap:body/></input></operation>
    <operation name="Cancel"><input><soap:body/></input><output><soap:body/></output></operation>
  </binding>
  <binding name="Soap12" type="tns:OrderPort">
    <soap12:binding transport="http://schemas.xmlsoap.org/soap/http"/>
    <operation name="place"><soap12:operation soapAction="urn:place12"/><input><soap12:body/></input></operation>
  </binding>
  <binding name="Http" type="tns:OrderPort"><http:binding verb="GET"/></binding>
  <service name="Orders">
    <port name="A" binding="tns:Soap11"><soap:address location="http://a/orders"/></port>
    <port name="B" binding="tns:Soap11"><soap:address location="http://a/orders"/></port>
    <port name="C" binding="tns:Soap11"><soap:address location="http://b/orders"/></port>
    <port name="D" binding="tns:Soap12"><soap12:address location="http://a/orders12"/></port>
  </service>
</definitions>)";

// Without a targetNamespace or a default namespace, the reference to Token reads as {}Token,
// although the including schema places the type in urn:orders:types. The otherwise unused prefix c
// is there for the check on preferred prefixes.
const char* kCommon = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:c="urn:c">
  <xs:element name="Auth" type="Token"/><xs:simpleType name="Token"><xs:restriction base="xs:string"/></xs:simpleType>
</xs:schema>)";

// The model is built afresh for each test, so no test depends on another having run.
class WsdlModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = modelOf({{"http://h/orders.wsdl", kOrders}, {"http://h/common.xsd", kCommon}});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use model
        // without a null check.
        ASSERT_TRUE(built) << built.error();
        model = *built;
    }
    std::shared_ptr<const WsdlModel> model;
};

TEST_F(WsdlModelTest, makesOneInterfacePerSoapBinding) {
    // The WSDL has three bindings, but the HTTP one yields no interface.
    ASSERT_EQ(model->interfaces.size(), 2u);
    const auto& soap11 = model->interfaces[0];
    EXPECT_EQ(soap11.name, "Soap11");
    EXPECT_EQ(soap11.bindingName, "{urn:orders}Soap11");
    EXPECT_EQ(soap11.soapVersion, "1.1");
    // Ports A, B and C all use this binding. A and B share an address, which is kept once, in the
    // place where it first occurred; port D belongs to the other binding.
    EXPECT_EQ(soap11.endpoints, (std::vector<std::string>{"http://a/orders", "http://b/orders"}));
    EXPECT_EQ(model->interfaces[1].soapVersion, "1.2");
    EXPECT_EQ(model->interfaces[1].endpoints, std::vector<std::string>{"http://a/orders12"});
    EXPECT_EQ(model->url, "http://h/orders.wsdl");
    // This is the namespace of the WSDL itself, not urn:orders:types of its inline schema.
    EXPECT_EQ(model->targetNamespace, "urn:orders");
}

TEST_F(WsdlModelTest, readsOperationsSortedWithStylesAndMessages) {
    // The port type lists place, Cancel, notify and the binding place, notify, Cancel. Neither
    // order matches the one expected here, so the sorting must come from the model.
    const auto& operations = model->interfaces[0].operations;
    ASSERT_EQ(operations.size(), 3u);
    EXPECT_EQ(operations[0].name, "Cancel");
    EXPECT_EQ(operations[1].name, "notify");
    EXPECT_EQ(operations[2].name, "place");

    const auto& place = operations[2];
    // The binding says rpc, but the style on this operation's own soap:operation takes precedence.
    EXPECT_EQ(place.style, "document");
    EXPECT_EQ(place.soapAction, "urn:place");
    // The source text has two blanks on each side, which are trimmed.
    EXPECT_EQ(place.documentation, "Places an order.");
    // PlaceIn has the parts auth and body. The soap:header claims auth, so it moves to the headers
    // and just body is left for the SOAP body, even though that has no parts attribute to say so.
    ASSERT_EQ(place.input.headers.size(), 1u);
    EXPECT_EQ(place.input.headers[0].name, "auth");
    EXPECT_EQ(place.input.headers[0].element, "{urn:orders:types}Auth");
    ASSERT_EQ(place.input.parts.size(), 1u);
    EXPECT_EQ(place.input.parts[0].name, "body");
    ASSERT_TRUE(place.output);
    ASSERT_EQ(place.output->parts.size(), 2u);
    EXPECT_EQ(place.output->parts[0].name, "b") << "message order, not the parts list's";
    // The prefix xs is replaced by its namespace, so later lookups don't need the prefixes that
    // were in scope in the WSDL.
    EXPECT_EQ(place.output->parts[1].type, "{http://www.w3.org/2001/XMLSchema}int");
    EXPECT_EQ(place.output->namespaceUri, "urn:wrap");
    // In document style the name comes from the element of the body part, o:Place, hence the
    // capital letter; the operation itself is called place.
    EXPECT_EQ(requestElementName(place), "Place");

    EXPECT_EQ(operations[1].style, "rpc") << "inherits the binding's style";
    EXPECT_FALSE(operations[1].output) << "one-way";
    // In rpc style the wrapper takes the operation's name. The message part refers to o:Place here
    // as well, so the document rule would have given Place.
    EXPECT_EQ(requestElementName(operations[1]), "notify");
}

TEST_F(WsdlModelTest, entersChameleonIncludesUnderTheIncludersNamespace) {
    // Auth is declared in common.xsd, which has no namespace, yet it is registered under that of
    // the schema that includes it.
    const auto auth = model->schemas.get(SchemaKind::Element, "{urn:orders:types}Auth");
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->schema->targetNamespace, "urn:orders:types");
    // The third argument is the schema in which the reference occurs. {}Token has no match as
    // written, and is found once that schema's namespace, urn:orders:types, is tried in its place.
    EXPECT_TRUE(model->schemas.get(SchemaKind::SimpleType, "{}Token", auth->schema))
        << "retried in the context namespace";
    // With no context schema there is no namespace to retry, so the same name stays unknown.
    EXPECT_FALSE(model->schemas.get(SchemaKind::SimpleType, "{}Token"));
    // The map leads from namespace to prefix and gathers declarations from the WSDL as well as
    // from included schemas: tns comes from the former, c from common.xsd.
    EXPECT_EQ(model->schemas.preferredPrefixes().at("urn:orders"), "tns");
    EXPECT_EQ(model->schemas.preferredPrefixes().at("urn:c"), "c");
}

TEST(WsdlModelFailureTest, refusesWhatIsNoSoapWsdl) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // Each text is well-formed XML without references, so loading succeeds and the refusal comes
    // from building the model. In the last case a binding exists, but it has no SOAP extension.
    const Case cases[] = {
        {"wsdl2", "<description xmlns='http://www.w3.org/ns/wsdl'/>",
         "WSDL 2.0 isn't supported; please use the WSDL 1.1 variant of the service."},
        {"schemaOnly", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'/>",
         "No WSDL found (expected <wsdl:definitions>)."},
        {"httpOnly",
         "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
         "xmlns:http='http://schemas.xmlsoap.org/wsdl/http/'>"
         "<binding name='b'><http:binding verb='GET'/></binding></definitions>",
         "The WSDL contains no SOAP binding."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = modelOf({{"http://h/x.wsdl", c.text}});
        ASSERT_FALSE(built);
        // The whole text is compared, so these messages carry no document URL in front.
        EXPECT_EQ(built.error(), c.message);
    }
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

// Every WSDL entry of the corpus whose references stay local builds a model with interfaces.
TEST(WsdlModelCorpusTest, buildsModelsForTheCorpusEntries) {
    const auto rows = corpus::rows();
    if (!rows) GTEST_SKIP() << "no corpus at " << corpus::folder().toStdString();
    auto created = host::NativeHost::create();
    ASSERT_TRUE(created);
    host::NativeHost* host = created->get();
    // The fetcher keeps just the raw host pointer, so created must stay alive until the loop is
    // done.
    const FetchFunction fetch = corpus::hostFetcher(host);
    int built = 0;
    for (const auto& row : *rows) {
        if (!row.entry) continue;
        const std::string& path = row.path;
        SCOPED_TRACE(row.file);
        auto loaded = await(loadWsdlDocuments(path, fetch));
        if (!loaded) continue;  // malformed as published, or imports from the network
        auto model = buildWsdlModel(std::move(loaded).value());
        // Two entries are refused by design: an HTTP-only WSDL and a WSDL 2.0 document.
        if (row.file.starts_with("zeep-http-get-post-only/")) {
            // A model that was built turns into an empty string here and fails the comparison, so
            // one check covers both that the entry is refused and that the reason is right.
            EXPECT_EQ(model ? "" : model.error(), model::text("wsdl.noBinding"));
            // An expected refusal must not reach the general check below, which treats a failed
            // build as an error.
            continue;
        }
        if (row.file.starts_with("imposter-wsdl2-soap12/")) {
            EXPECT_EQ(model ? "" : model.error(), model::text("wsdl.v2"));
            continue;
        }
        if (!model) {
            // Records the failure but goes on, so one run reports each entry that can't be built.
            // The trace above adds the file name.
            ADD_FAILURE() << model.error();
            continue;
        }
        EXPECT_FALSE((*model)->interfaces.empty());
        for (const auto& interface : (*model)->interfaces)
            EXPECT_FALSE(interface.operations.empty()) << interface.name;
        ++built;
    }
    // Entries that fail to load are skipped without a failure, so this floor keeps the test from
    // passing when hardly anything was built.
    EXPECT_GE(built, 8);
}

}  // namespace
}  // namespace quillmar::soap
