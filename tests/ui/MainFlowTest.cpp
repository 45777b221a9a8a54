/*
 * Plays one continuous user session in the real window, where each step needs the result of the
 * one before. The import yields the request id, the typed endpoint leads the later send to the
 * local test server, and the word "hello" in the edited body is first looked for in the echo and
 * then extracted. Input goes in mostly as synthetic keys on the widgets, while most results are
 * read back from the workspace, so a widget that changes without updating the model fails the
 * test.
 */
#include "ui/shell/MainWindow.h"
#include "UiTestSupport.h"

#include "support/TestHttpServer.h"
#include "support/UiStores.h"
#include "ui/editor/CodeEditor.h"
#include "ui/project/ImportDialog.h"
#include "ui/request/RequestView.h"
#include "ui/request/ResponseView.h"
#include "ui/editor/Scintilla.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

namespace quillmar::ui {
namespace {



// The core job in the real window: import a WSDL, edit a request, send it, read the answer,
// format and undo, extract a property.
class MainFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is shared by the whole process, so the language is set before the window
        // builds its texts, and TearDown sets German again for whatever runs next.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        window = std::make_unique<MainWindow>(stores.services());
        window->resize(1320, 840);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // Destroyed by hand so that no window is alive any more when the language changes on the
        // next line.
        window.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // Looks the node up on every call instead of keeping a pointer across edits. It returns null
    // for an unknown id, and the test dereferences the result unchecked, so it must only be called
    // with the id of an existing request.
    const model::SoapRequest* request(const std::string& id) const {
        const auto node = stores.workspace->node(id);
        return node ? node->request : nullptr;
    }

    // Declared before the window because members are destroyed in reverse order: the window uses
    // the services of these stores and must go first.
    test::UiStores stores;
    test::TestHttpServer server;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainFlowTest, importEditSendFormatAndExtract) {
    if (!QFile::exists(helloWsdlPath())) GTEST_SKIP() << "shared corpus not found: " << helloWsdlPath().toStdString();
    ASSERT_TRUE(server.running());

    // Import over a file URL through the dialog of the menu entry.
    window->newProject();
    window->importDefinition();
    // A QPointer turns null when its object is deleted. The wait below takes exactly that as the
    // sign that the import has finished; a raw pointer would just dangle.
    QPointer<ImportDialog> dialog = window->findChild<ImportDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* location = dialog->findChild<QLineEdit*>(QStringLiteral("location"));
    ASSERT_NE(location, nullptr);
    QTest::keyClicks(location, QUrl::fromLocalFile(helloWsdlPath()).toString());
    QTest::keyClick(location, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kTimeoutMs)) << "the import did not finish";

    // Select the operation's request: the request view shows it.
    const model::Project& project = stores.workspace->entries()[0]->project;
    ASSERT_EQ(project.interfaces.size(), 1u);
    ASSERT_FALSE(project.interfaces[0].operations[0].requests.empty());
    // The id is copied, so the later steps do not depend on the project reference staying valid
    // through the edits.
    const std::string requestId = project.interfaces[0].operations[0].requests[0].id;
    stores.workspace->select(requestId);
    QApplication::processEvents();
    auto* view = window->findChild<RequestView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    ASSERT_EQ(view->requestId(), requestId);

    // Point the request at the loopback server and edit the body in the editor.
    auto* endpoint = view->findChild<QComboBox*>();
    ASSERT_NE(endpoint, nullptr);
    // With the whole text selected, the first typed key replaces the old endpoint; otherwise the
    // URL would be inserted into it.
    endpoint->lineEdit()->selectAll();
    QTest::keyClicks(endpoint->lineEdit(), QString::fromStdString(server.url("/echo")));
    // No Return and no focus change comes before this check, so typing alone must carry the text
    // into the model.
    EXPECT_EQ(request(requestId)->endpoint, server.url("/echo"));

    CodeEditor* body = nullptr;
    for (CodeEditor* editor : view->findChildren<CodeEditor*>()) {
        // The view can hold more than one editor, so the body's editor is found by its model key,
        // which is "request/" followed by the request id.
        if (editor->modelKey() == "request/" + requestId) body = editor;
    }
    ASSERT_NE(body, nullptr);
    // Uneven on purpose: two elements share the first line and the second line is indented by four
    // spaces, so the formatter must both break lines and correct an indent to its own three
    // spaces.
    const std::string messy = "<a><b>hello</b>\n    <c/></a>";
    body->scintilla().selectAll();
    body->scintilla().replaceSelectedText(QString::fromStdString(messy));
    EXPECT_EQ(request(requestId)->body, messy);

    // Format, then one undo brings the typed text back.
    body->focusEditor();
    QTest::keyClick(&body->scintilla(), Qt::Key_F, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(request(requestId)->body, "<a>\n   <b>hello</b>\n   <c/>\n</a>");
    // The formatter has to replace the text as a single undo action. If it took several, one undo
    // would leave a half-formatted body and the comparison would fail.
    body->scintilla().undo();
    EXPECT_EQ(request(requestId)->body, messy);

    // Send with Mod+Enter in the editor: the status line and the Pretty text follow.
    QTest::keyClick(&body->scintilla(), Qt::Key_Return, Qt::ControlModifier);
    // The exchange may not exist yet on the first polls, hence the null check. It counts as
    // finished once it no longer runs, whether it ended in a response or in an error.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const model::Exchange* exchange = stores.workspace->response(requestId);
            return exchange && !exchange->running;
        },
        kTimeoutMs));
    // The error is dereferenced only if the assertion fails, because gtest evaluates the streamed
    // message only then.
    ASSERT_TRUE(stores.workspace->response(requestId)->response) << *stores.workspace->response(requestId)->error;
    ResponseView& response = view->responseView();
    // Formatting the response is waited for separately from the exchange, since the editor's text
    // is final only after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !response.isFormatting(); }, kTimeoutMs));
    auto* status = response.findChild<QLabel*>(QStringLiteral("responseStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().contains(QStringLiteral("200"))) << status->text().toStdString();
    EXPECT_EQ(response.currentTab(), ResponseView::Tab::Pretty);
    const std::string pretty = response.editor().value();
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test: the result is either 0 or npos.
    EXPECT_EQ(pretty.rfind("{\n  \"", 0), 0u) << pretty;  // the echo's JSON, indented by two
    EXPECT_NE(pretty.find("hello"), std::string::npos);

    // Extract the selected word into a project property.
    const int start = body->scintilla().text().indexOf(QStringLiteral("hello"));
    ASSERT_GE(start, 0);
    body->scintilla().setSelection(0, start, 0, start + 5);
    // The answer is queued before the shortcut, since the command asks for the property's name
    // while it runs.
    stores.dialogs.answer(model::kFormConfirmValue, {{"name", "greeting"}});
    QTest::keyClick(&body->scintilla(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return request(requestId)->body.find("${#Project#greeting}") != std::string::npos; }, kTimeoutMs));
    const auto& properties = stores.workspace->entries()[0]->project.properties;
    ASSERT_FALSE(properties.empty());
    EXPECT_EQ(properties.back().name, "greeting");
    EXPECT_EQ(properties.back().value, "hello");
}

}  // namespace
}  // namespace quillmar::ui
