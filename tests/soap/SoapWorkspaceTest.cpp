/*
 * Checks the SOAP side of the workspace with a real native host and definition files on disk:
 * import, body generation, new requests and a rebuild from a saved project. The fixture writes a
 * WSDL and the schema it imports, then creates host, bridge, Workspace and SoapWorkspace in that
 * order, each built on the one before. Definitions go in through SoapWorkspace, while the
 * resulting projects are read from the Workspace. Operation ids exist only after an import, so
 * tests that need one import first.
 */
#include "soap/SoapWorkspace.h"

#include "host/NativeHost.h"
#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace quillmar::soap {
namespace {

using test::await;

// Elements are qualified, so the generated text element must carry a namespace prefix, which the
// body test looks for.
const char* kSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:s' "
    "elementFormDefault='qualified'>"
    "<xs:element name='Ping'><xs:complexType><xs:sequence><xs:element name='text' type='xs:string'/>"
    "</xs:sequence></xs:complexType></xs:element><xs:element name='Pong' type='xs:int'/></xs:schema>";

// The types section holds nothing but an import of types.xsd, given relative to the WSDL. An
// import therefore has to load two files, and both have to be stored for the project to work
// without them.
const char* kWsdl =
    "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
    "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/' "
    "xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:tns='urn:s' targetNamespace='urn:s'>"
    "<types><xs:schema><xs:import namespace='urn:s' schemaLocation='types.xsd'/></xs:schema></types>"
    "<message name='In'><part name='p' element='tns:Ping'/></message>"
    "<message name='Out'><part name='p' element='tns:Pong'/></message>"
    "<portType name='P'><operation name='Ping'><input message='tns:In'/><output "
    "message='tns:Out'/></operation>"
    "</portType><binding name='PingSoap' type='tns:P'><soap:binding style='document'/>"
    "<operation name='Ping'><soap:operation soapAction='urn:ping'/><input><soap:body/></input>"
    "<output><soap:body/></output></operation></binding>"
    "<service name='S'><port name='P' binding='tns:PingSoap'><soap:address "
    "location='http://ping/api'/></port>"
    "</service></definitions>";

class SoapWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(directory.isValid());
        write("types.xsd", kSchema);
        write("ping.wsdl", kWsdl);
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        soap = std::make_unique<SoapWorkspace>(*workspace, *bridge);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    std::string path(const char* name) const {
        return directory.filePath(QString::fromUtf8(name)).toStdString();
    }
    // ASSERT_TRUE needs a function that returns void. On failure it leaves only this function, but
    // GoogleTest still skips the test body when SetUp called it. The file is flushed when the
    // local QFile is destroyed.
    void write(const char* name, const char* text) {
        QFile file(QString::fromStdString(path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir directory;
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    std::unique_ptr<SoapWorkspace> soap;
};

TEST_F(SoapWorkspaceTest, importsIntoANewProjectAndSelectsTheInterface) {
    // The path is wrapped in quotes, and the import must accept it like the bare path used in the
    // other tests.
    auto ids = await(soap->importDefinition("\"" + path("ping.wsdl") + "\""));
    ASSERT_TRUE(ids) << ids.error();
    ASSERT_EQ(ids->size(), 1u);
    ASSERT_EQ(workspace->entries().size(), 1u);
    const model::Project& project = workspace->entries()[0]->project;
    EXPECT_TRUE(workspace->entries()[0]->dirty);
    ASSERT_EQ(project.interfaces.size(), 1u);
    EXPECT_EQ(project.definitions.size(), 1u);
    // One definition entry with two documents: the WSDL and its schema.
    EXPECT_EQ(project.definitions.begin()->second.size(), 2u);
    EXPECT_EQ(workspace->selectedId(), ids->front());
    EXPECT_TRUE(workspace->isExpanded(project.id));
    EXPECT_TRUE(soap->canRegenerate(project.interfaces[0], project));
}

TEST_F(SoapWorkspaceTest, generatesBodiesAndAddsRequestsWithThem) {
    auto ids = await(soap->importDefinition(path("ping.wsdl")));
    ASSERT_TRUE(ids) << ids.error();
    const std::string operationId = workspace->entries()[0]->project.interfaces[0].operations[0].id;
    auto body = await(soap->generateBody(operationId));
    ASSERT_TRUE(body) << body.error();
    // Two layers: the outer one holds an error, the inner one may be empty when there is no body.
    ASSERT_TRUE(*body);
    // The search starts at the colon, so it accepts whatever prefix the generator picks; "?"
    // stands in for the string value.
    EXPECT_NE((*body)->find(":text>?<"), std::string::npos) << **body;

    auto added = await(soap->addRequest(operationId));
    ASSERT_TRUE(added);
    const auto node = workspace->node(*added);
    ASSERT_TRUE(node);
    // Numbered 2, not 1, even though nothing but the import came before. Its body must equal the
    // one generated above.
    EXPECT_EQ(node->request->name, "Request 2");
    EXPECT_EQ(node->request->body, **body);

    auto ref = await(soap->wsdlOperation(ids->front(), operationId));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->operation->soapAction, "urn:ping");
    // The version follows from the binding, which uses the WSDL namespace for SOAP 1.1.
    EXPECT_EQ(ref->soapVersion, "1.1");
}

TEST_F(SoapWorkspaceTest, rebuildsFromTheSavedDefinitionsAfterReopening) {
    auto ids = await(soap->importDefinition(path("ping.wsdl")));
    ASSERT_TRUE(ids) << ids.error();
    const std::string file = path("p.quillmar.yaml");
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(model::writeProject(workspace->entries()[0]->project)));
    out.close();
    QFile::remove(QString::fromStdString(path("types.xsd")));  // offline: only the stored copy is left

    // A second workspace with its own SOAP side starts with no parsed definitions from the import,
    // so the body can only come from what the project file stored.
    model::Workspace reopened(*bridge, dialogs, fileDialogs, settings);
    SoapWorkspace soapAgain(reopened, *bridge);
    auto opened = await(reopened.openProject(file));
    ASSERT_TRUE(opened) << opened.error();
    const std::string operationId = reopened.entries()[0]->project.interfaces[0].operations[0].id;
    auto body = await(soapAgain.generateBody(operationId));
    ASSERT_TRUE(body) << body.error();
    EXPECT_TRUE(*body);
}

// Uses two kinds of failure: a file that is valid XML but no WSDL, and a file that does not exist.
// The second error is only searched for the system's wording, as other text may surround it.
TEST_F(SoapWorkspaceTest, leavesTheProjectAloneWhenTheImportFails) {
    auto notWsdl = await(soap->importDefinition(path("types.xsd")));
    ASSERT_FALSE(notWsdl);
    EXPECT_EQ(notWsdl.error(), "No WSDL found (expected <wsdl:definitions>).");
    auto missing = await(soap->importDefinition(path("nothing.wsdl")));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
    // Also holds when there are no entries; what counts is that no project has gained an
    // interface.
    for (const auto* entry : workspace->entries()) EXPECT_TRUE(entry->project.interfaces.empty());
}

}  // namespace
}  // namespace quillmar::soap
