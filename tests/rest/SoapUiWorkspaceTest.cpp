/*
 * Drives importSoapUi against a real Workspace, with scripted dialogs and files in a temporary
 * directory. The fixture rebuilds the workspace for each test, and each test awaits the import and
 * then inspects the workspace entries, the recorded dialogs and the target file. A file dialog's
 * answer has to be queued before an import that is given no source path. The result has three
 * outcomes: true for an import, false for a cancelled file choice, and an error for unusable
 * input.
 */
#include "rest/soapui/SoapUiWorkspace.h"

#include "host/NativeHost.h"
#include "model/ProjectFile.h"
#include "model/Workspace.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace quillmar::rest {
namespace {

using test::await;

// One interface of each kind: the WSDL one holds one operation with one call, and the JMS one is
// not imported. That yields one interface in the project and a separate report line for Q.
const char* const kProject =
    R"(<con:soapui-project xmlns:con="http://eviware.com/soapui/config" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" name="Shop">)"
    R"(<con:interface xsi:type="con:WsdlInterface" name="S"><con:operation name="Op"><con:call name="R"/></con:operation></con:interface>)"
    R"(<con:interface xsi:type="con:JmsInterface" name="Q"/></con:soapui-project>)";

// The workspace action: the project opens beside the others and the report comes as one dialog.
class SoapUiWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is a process-wide singleton and the report texts are compared literally,
        // so the language is fixed here and set to German again in TearDown.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        source = write(QStringLiteral("shop-soapui-project.xml"), kProject);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // QFile destructor closes and flushes the file on return, so callers can read it at once.
    std::string write(const QString& name, const std::string& text) {
        QFile file(directory.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
        return file.fileName().toStdString();
    }

    QTemporaryDir directory;
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    // Members are destroyed in reverse order: the workspace goes first, then the bridge, then the
    // host the bridge was built on.
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    std::string source;
};

TEST_F(SoapUiWorkspaceTest, opensAnUnsavedProjectUnderAFreeNameAndShowsTheReport) {
    workspace->newProject();
    // Takes the name the import wants, so the imported "Shop" has to become "Shop 2".
    workspace->edit(workspace->entries()[0]->project.id, [](const model::EditableNode& node) { node.project->name = "Shop"; });
    fileDialogs.answer(source);
    const Result<bool> imported = await(importSoapUi(*workspace));
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_TRUE(*imported);
    ASSERT_EQ(workspace->entries().size(), 2u);
    const model::ProjectEntry& entry = *workspace->entries()[1];
    EXPECT_EQ(entry.project.name, "Shop 2");
    EXPECT_TRUE(entry.dirty);
    EXPECT_FALSE(entry.path);
    EXPECT_EQ(entry.project.interfaces.size(), 1u);
    EXPECT_EQ(workspace->selectedId(), entry.project.id);

    ASSERT_EQ(dialogs.asked.size(), 1u);
    const model::DialogRequest& report = dialogs.asked[0];
    EXPECT_EQ(report.title, "“Shop 2” imported");
    // The shortcut text comes from the bridge, so the expectation follows the host's own key
    // notation.
    EXPECT_EQ(report.message, "The project isn't saved yet (" + bridge->joinKeys("Mod+S") + ").");
    EXPECT_EQ(report.details, (std::vector<std::string>{"✓ 1 SOAP interface with 1 operation", "✓ 1 request",
                                                        "✓ 0 WSDL definitions (cache, usable offline)",
                                                        "– Interface „Q“ vom Typ con:JmsInterface"}));
    ASSERT_EQ(report.buttons.size(), 1u);
    EXPECT_EQ(report.buttons[0].label, "OK");
}

TEST_F(SoapUiWorkspaceTest, writesToTheTargetFirstAndOpensItSaved) {
    const std::string target = directory.filePath(QStringLiteral("out.quillmar.yaml")).toStdString();
    const Result<bool> imported = await(importSoapUi(*workspace, source, target));
    ASSERT_TRUE(imported.ok()) << imported.error();
    ASSERT_EQ(workspace->entries().size(), 1u);
    const model::ProjectEntry& entry = *workspace->entries()[0];
    EXPECT_EQ(entry.path, target);
    EXPECT_FALSE(entry.dirty);
    QFile written(QString::fromStdString(target));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Result<model::Project> read = model::readProject(written.readAll().toStdString());
    ASSERT_TRUE(read.ok());
    // Equal ids show that the file and the open entry hold the same project, not two separate
    // conversions.
    EXPECT_EQ(read->id, entry.project.id);
    EXPECT_EQ(dialogs.asked.at(0).message, "The project is saved.");
}

TEST_F(SoapUiWorkspaceTest, failuresLeaveTheWorkspaceAndTheDiskAlone) {
    // No choice stands for a cancelled dialog, which counts as success with the value false.
    fileDialogs.answer(std::nullopt);
    const Result<bool> cancelled = await(importSoapUi(*workspace));
    ASSERT_TRUE(cancelled.ok());
    EXPECT_FALSE(*cancelled);

    const std::string target = directory.filePath(QStringLiteral("out.quillmar.yaml")).toStdString();
    // The first 200 characters end inside the con:operation start tag, so the XML is malformed.
    const std::string broken = write(QStringLiteral("broken.xml"), std::string(kProject).substr(0, 200));
    // Well-formed XML, but its root is a WSDL definitions element instead of a SoapUI project.
    const std::string wsdl = write(QStringLiteral("service.wsdl"), "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/'/>");
    // The outer document parses. Only the setting's text, which unescapes to "<entry", is broken
    // XML, so the failure comes from the nested headers.
    const std::string badHeaders = write(
        QStringLiteral("headers.xml"),
        R"(<con:soapui-project xmlns:con="http://eviware.com/soapui/config" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
        R"(<con:interface xsi:type="con:WsdlInterface"><con:operation><con:call><con:settings><con:setting id="a@request-headers">&lt;entry</con:setting>)"
        R"(</con:settings></con:call></con:operation></con:interface></con:soapui-project>)");
    for (const std::string& path : {broken, wsdl, badHeaders, directory.filePath(QStringLiteral("missing.xml")).toStdString()}) {
        SCOPED_TRACE(path);
        const Result<bool> failed = await(importSoapUi(*workspace, path, target));
        ASSERT_FALSE(failed.ok());
        EXPECT_FALSE(failed.error().empty());
    }
    EXPECT_TRUE(workspace->entries().empty());
    // All four failing imports shared this target, so one check after the loop covers them all.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    // Failures reach the caller through the result alone, with no dialog shown.
    EXPECT_TRUE(dialogs.asked.empty());
}

}  // namespace
}  // namespace quillmar::rest
