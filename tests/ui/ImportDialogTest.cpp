/*
 * Drives the import dialog with simulated keys and clicks and checks both its widgets and what
 * arrives in the workspace. A test enters a location or queues an answer for the file chooser,
 * starts the import and then lets the event loop turn until the dialog is gone or idle. A
 * successful import is expected to destroy the dialog, so the fixture's QPointer turning null is
 * the sign of success. A failed one leaves the dialog open with its message. The tests that need
 * the shared corpus skip themselves when the file is not there.
 */
#include "ui/project/ImportDialog.h"
#include "UiTestSupport.h"

#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/UiStores.h"
#include "ui/request/AuthEditor.h"
#include "ui/common/UiText.h"
#include "model/TreeRows.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {


// A small RPC WSDL of the shared corpus: one binding with the operation sayHello.

// The dialog over a shown window, on the real stores.
class ImportDialogTest : public ::testing::Test {
protected:
    // The language is set before the dialog is built because the tests compare English texts. Both
    // waits are fatal: without an exposed window the simulated input that follows would have no
    // dependable target.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        dialog = ImportDialog::openFor(stores.services(), &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    }
    // The dialog is often gone by now. The QPointer then yields null, and deleting null does
    // nothing. The language is global to the process, so it is set to German here for whatever
    // runs next.
    void TearDown() override {
        delete dialog.data();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // A missing widget is recorded as a failure but does not stop the test, and null is returned.
    // Callers that dereference the result at once therefore rely on the object name being right.
    // The default type serves checks that need no more than QWidget, such as isEnabled().
    template <typename T = QWidget>
    T* child(const char* name) const {
        T* found = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Types key by key instead of calling setText(), so the field sees the same events as from a
    // user. Clearing first matters when a test enters several locations one after the other.
    void enterLocation(const QString& location) {
        QLineEdit* field = child<QLineEdit>("location");
        field->clear();
        QTest::keyClicks(field, location);
    }
    // A dialog that has closed counts as idle too. Callers that go on to use the dialog must
    // therefore assert that it is not null after this returns true.
    bool waitUntilIdle() {
        return QTest::qWaitFor([this] { return !dialog || !dialog->isRunning(); }, kTimeoutMs);
    }
    // The pointers lead into the projects held by the workspace. They are good for reading right
    // after an import, but a later import may move the interfaces, so fetch the list again then.
    std::vector<const model::Interface*> interfaces() const {
        std::vector<const model::Interface*> found;
        for (const auto* entry : stores.workspace->entries()) {
            for (const auto& iface : entry->project.interfaces) found.push_back(&iface);
        }
        return found;
    }

    // Members are destroyed in reverse order, so the window goes before the stores whose services
    // the dialog was opened with.
    test::UiStores stores;
    QWidget window;
    QPointer<ImportDialog> dialog;
};

TEST_F(ImportDialogTest, importsAWsdlFileUrlAndCloses) {
    if (!QFile::exists(helloWsdlPath()))
        GTEST_SKIP() << "shared corpus not found: " << helloWsdlPath().toStdString();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import WSDL / OpenAPI"));
    QPushButton* submit = child<QPushButton>("submit");
    EXPECT_FALSE(submit->isEnabled()) << "nothing to import yet";
    // Spaces make the field non-empty, so this tells a check for real content from a check for
    // mere length.
    enterLocation(QStringLiteral("   "));
    EXPECT_FALSE(submit->isEnabled()) << "a blank location is no location";

    enterLocation(QUrl::fromLocalFile(helloWsdlPath()).toString());
    ASSERT_TRUE(submit->isEnabled());
    // Submits with the Return key, while other tests click the button, so both ways in are
    // covered.
    QTest::keyClick(child<QLineEdit>("location"), Qt::Key_Return);

    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kTimeoutMs)) << "the dialog stays open";
    const auto imported = interfaces();
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0]->name, "Hello_Binding");
    ASSERT_EQ(imported[0]->operations.size(), 1u);
    EXPECT_EQ(imported[0]->operations[0].name, "sayHello");
    // The import also selects what it brought in, so the user lands on the new interface.
    EXPECT_EQ(stores.workspace->selectedId(), imported[0]->id);
}

TEST_F(ImportDialogTest, fileButtonImportsTheChosenFileAtOnce) {
    if (!QFile::exists(helloWsdlPath()))
        GTEST_SKIP() << "shared corpus not found: " << helloWsdlPath().toStdString();
    // The answer has to be queued before the click, because the click is what asks for a file. No
    // location is typed and submit is never pressed: choosing the file alone must start the
    // import.
    stores.fileDialogs.answer(helloWsdlPath().toStdString());
    QTest::mouseClick(child<QPushButton>("file"), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kTimeoutMs));
    ASSERT_EQ(stores.fileDialogs.openCalls.size(), 1u);
    const auto& filters = stores.fileDialogs.openCalls[0].filters;
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].name, "WSDL / OpenAPI");
    EXPECT_EQ(filters[0].extensions, (std::vector<std::string>{"wsdl", "xml", "json", "yaml", "yml"}));
    EXPECT_EQ(interfaces().size(), 1u);
}

TEST_F(ImportDialogTest, cancellingTheFileChooserImportsNothing) {
    // An empty optional stands for a chooser closed without a choice.
    stores.fileDialogs.answer(std::nullopt);
    QTest::mouseClick(child<QPushButton>("file"), Qt::LeftButton);
    // Gives queued events a chance to run, so an import started in spite of the cancel would show
    // in the checks below.
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_TRUE(stores.workspace->entries().empty());
}

TEST_F(ImportDialogTest, aFailureIsShownInTheDialogWhichStaysOpen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile notWsdl(folder.filePath(QStringLiteral("notes.xml")));
    ASSERT_TRUE(notWsdl.open(QIODevice::WriteOnly));
    notWsdl.write("<notes><note>not a service description</note></notes>");
    notWsdl.close();
    struct Case {
        const char* name;
        QString location;
    };
    // The first location names a file that was never written, the second one that exists and is
    // well-formed XML but no WSDL. One fails on reading, the other on content.
    const Case cases[] = {
        {"missing file", QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.wsdl"))).toString()},
        {"not a WSDL", QUrl::fromLocalFile(notWsdl.fileName()).toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message the import itself gives for the location.
        model::Workspace scratchWorkspace(*stores.bridge, stores.dialogs, stores.fileDialogs,
                                          stores.settings);
        // Runs the same import on a workspace of its own to learn the expected message, so the
        // test holds no copy of the wording. The separate workspace keeps the one under test empty
        // for the last check.
        soap::SoapWorkspace scratch(scratchWorkspace, *stores.bridge);
        const Result<std::vector<std::string>> expected =
            test::await(scratch.importDefinition(utf8(c.location)));
        ASSERT_FALSE(expected);

        enterLocation(c.location);
        QTest::mouseClick(child<QPushButton>("submit"), Qt::LeftButton);
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_FALSE(dialog.isNull()) << "a failed import closed the dialog";
        // isHidden() reports whether the label itself was hidden, whatever the state of its
        // parents.
        QLabel* error = child<QLabel>("error");
        EXPECT_FALSE(error->isHidden());
        // The whole message, line breaks included.
        EXPECT_EQ(error->text(), qs(expected.error()));
        EXPECT_EQ(child<QLineEdit>("location")->text(), c.location) << "the location stays for a retry";
        EXPECT_TRUE(child<QPushButton>("submit")->isEnabled());
    }
    EXPECT_TRUE(interfaces().empty());
}

TEST_F(ImportDialogTest, theControlsAreDisabledWhileTheImportRuns) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    // The slow answer keeps the import running long enough to look at the controls in between.
    enterLocation(qs(server.url("/delay/1500")));
    QTest::mouseClick(child<QPushButton>("submit"), Qt::LeftButton);

    // No event loop turns between the click and this check, so the dialog must enter its running
    // state within the click itself.
    ASSERT_TRUE(dialog->isRunning());
    EXPECT_EQ(child<QPushButton>("submit")->text(), QStringLiteral("Loading …"));
    for (const char* name : {"location", "file", "submit", "cancel", "authToggle"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(child(name)->isEnabled());
    }
    // A second submit while one runs does nothing.
    dialog->submit();

    // Both the end of the import and a still open dialog are needed here, since waitUntilIdle() is
    // also satisfied by a closed one.
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(child<QPushButton>("submit")->text(), QStringLiteral("Import"));
    for (const char* name : {"location", "file", "submit", "cancel", "authToggle"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(child(name)->isEnabled());
    }
    EXPECT_FALSE(child<QLabel>("error")->isHidden()) << "the delay's answer is no WSDL";
}

TEST_F(ImportDialogTest, importsAnOpenApiFileAsARestServiceShownInTheTree) {
    const QString petstore = QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/openapi/oai-v3.0-petstore.yaml");
    if (!QFile::exists(petstore)) GTEST_SKIP() << "shared corpus not found: " << petstore.toStdString();
    stores.fileDialogs.answer(petstore.toStdString());
    QTest::mouseClick(child<QPushButton>("file"), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kTimeoutMs)) << "the dialog stays open";
    ASSERT_EQ(stores.workspace->entries().size(), 1u);
    // A reference into the workspace, not a copy. The size check above must come first, as must
    // the one before restServices[0] is read.
    const model::Project& project = stores.workspace->entries()[0]->project;
    EXPECT_TRUE(project.interfaces.empty());
    ASSERT_EQ(project.restServices.size(), 1u);
    const model::RestService& service = project.restServices[0];
    EXPECT_EQ(service.name, "Swagger Petstore");
    EXPECT_EQ(service.endpoints, std::vector<std::string>{"http://petstore.swagger.io/v1"});
    ASSERT_EQ(service.resources.size(), 2u);
    EXPECT_EQ(service.resources[0].path, "/pets");
    EXPECT_EQ(stores.workspace->selectedId(), service.id);

    // Project and service are open in the tree, and the resources show below the service.
    const auto rows = model::treeRows(stores.workspace->entries(), stores.workspace->expanded(), "");
    // The rows are a flat list in display order, so the first child of an open node is the row
    // right after it. That is why at + 1 must be the first resource, and why the end is checked
    // before it is read.
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const model::TreeRow& row) { return row.id == service.id; });
    ASSERT_NE(at, rows.end()) << "the service is not in the tree";
    EXPECT_EQ(at->kind, model::NodeKind::RestService);
    EXPECT_TRUE(at->open);
    ASSERT_NE(at + 1, rows.end());
    EXPECT_EQ((at + 1)->id, service.resources[0].id);
}

TEST_F(ImportDialogTest, anOpenApiFileWithoutOperationsShowsItsMessage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile empty(folder.filePath(QStringLiteral("empty.yaml")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // The path does exist, but trace is its sole entry. The message expected below shows that this
    // does not count as an operation.
    empty.write("openapi: 3.0.0\ninfo: {title: Nothing}\npaths:\n  /a: {trace: {}}\n");
    empty.close();
    enterLocation(QUrl::fromLocalFile(empty.fileName()).toString());
    QTest::mouseClick(child<QPushButton>("submit"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(child<QLabel>("error")->text(), QStringLiteral("The OpenAPI file contains no paths with operations."));
    // Passes with no entries as well as with an entry that holds no service: what counts is that
    // no REST service was added.
    for (const auto* entry : stores.workspace->entries()) EXPECT_TRUE(entry->project.restServices.empty());
}

TEST_F(ImportDialogTest, escapeClosesTheDialog) {
    QTest::keyClick(child<QLineEdit>("location"), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kTimeoutMs));
}

TEST_F(ImportDialogTest, openForRaisesTheDialogAlreadyOpen) {
    // The same pointer must come back, so a second call may not build a second dialog over the
    // window.
    EXPECT_EQ(ImportDialog::openFor(stores.services(), &window), dialog.data());
}

TEST_F(ImportDialogTest, authenticationIsPassedOnlyWhileItsSectionIsOpen) {
    if (!QFile::exists(helloWsdlPath()))
        GTEST_SKIP() << "shared corpus not found: " << helloWsdlPath().toStdString();
    model::AuthSettings basic;
    basic.type = model::AuthType::Basic;
    basic.username = "alice";
    basic.password = "secret";
    // Each case gives the user's three choices (section open, settings chosen, apply ticked) and
    // the result. Just the first case has all of them in favour and carries the basic settings
    // over; the others must leave the request without any.
    struct Case {
        const char* name;
        bool open;
        std::optional<model::AuthSettings> chosen;
        bool apply;
        std::optional<model::AuthSettings> requestAuth;  // what the imported request carries
    };
    model::AuthSettings none;
    const Case cases[] = {
        {"open, chosen and applied", true, basic, true, basic},
        {"open, chosen, not applied", true, basic, false, std::nullopt},
        {"chosen, then folded away", false, basic, true, std::nullopt},
        {"open, but no authentication", true, none, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The import of the case before has closed the dialog, so each later case opens a new one
        // and starts from its initial state.
        if (!dialog) dialog = ImportDialog::openFor(stores.services(), &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
        auto* toggle = child<QToolButton>("authToggle");
        auto* apply = child<QCheckBox>("authApply");
        // The section is opened in every case first, even where it is folded later, so that the
        // editor and the apply box are reached as a user would reach them.
        toggle->setChecked(true);
        EXPECT_FALSE(child("authSection")->isHidden());
        EXPECT_TRUE(apply->isHidden()) << "no authentication chosen yet";
        // What the user picks in the editor.
        Q_EMIT child<AuthEditor>("auth")->authChanged(c.chosen);
        // The box shows up as soon as a real type is chosen and stays hidden for none. Every case
        // sets chosen, so the optional can be dereferenced.
        EXPECT_EQ(apply->isHidden(), c.chosen->type == model::AuthType::None);
        EXPECT_TRUE(apply->isChecked()) << "applied by default";
        apply->setChecked(c.apply);
        // Folding comes last, after settings and tick are in place. In the third case both are
        // still set when the section closes, and the request must come out without them.
        toggle->setChecked(c.open);

        // Imports pile up in the one workspace over the cases: the second case starts with one
        // interface and must end with two. Hence the count is relative and the newest interface is
        // read from the back.
        const std::size_t before = interfaces().size();
        enterLocation(QUrl::fromLocalFile(helloWsdlPath()).toString());
        QTest::mouseClick(child<QPushButton>("submit"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kTimeoutMs));
        const auto imported = interfaces();
        ASSERT_EQ(imported.size(), before + 1);
        EXPECT_EQ(imported.back()->operations.at(0).requests.at(0).auth, c.requestAuth);
    }
}

}  // namespace
}  // namespace quillmar::ui
