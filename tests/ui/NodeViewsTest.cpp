/*
 * Shows an imported interface and its operation in their views and compares labels and buttons
 * with the workspace. SetUp imports the WSDL through the SOAP store and keeps the two ids; a test
 * then builds a view on the same stores and calls showNode once. Later changes go to the workspace
 * alone, so the views must follow them without being told.
 */
#include "ui/project/InterfaceView.h"
#include "ui/project/OperationView.h"
#include "ui/common/UiText.h"
#include "UiTestSupport.h"

#include "support/Await.h"
#include "support/UiStores.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {



// The interface and operation views on an imported WSDL of the shared corpus.
class NodeViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        if (!QFile::exists(helloWsdlPath()))
            GTEST_SKIP() << "shared corpus not found: " << helloWsdlPath().toStdString();
        url = utf8(QUrl::fromLocalFile(helloWsdlPath()).toString());
        // The import takes its string by move, so it gets a copy and url keeps its value.
        std::string location = url;
        // Waits for the task here, so that the interface exists before a test body starts. A
        // failed ASSERT in SetUp keeps that body from running.
        const auto imported = test::await(stores.soap->importDefinition(std::move(location)));
        ASSERT_TRUE(imported) << imported.error();
        ASSERT_EQ(imported->size(), 1u);
        interfaceId = imported->front();
        const auto node = stores.workspace->node(interfaceId);
        ASSERT_TRUE(node);
        operationId = node->iface->operations.at(0).id;
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // The text of the named child, a QLabel unless another type is given. A missing child is
    // recorded as a failure and gives an empty text instead of a crash, so a check for empty text
    // cannot pass unnoticed on a missing label.
    template <typename T = QLabel>
    static QString text(QWidget& view, const char* name) {
        T* found = view.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found ? found->text() : QString();
    }

    test::UiStores stores;
    std::string url;
    std::string interfaceId;
    std::string operationId;
};

TEST_F(NodeViewsTest, interfaceViewShowsTheFactsAndFollowsChanges) {
    InterfaceView view(stores.services());
    view.showNode(interfaceId);
    EXPECT_EQ(text(view, "title"), QStringLiteral("Hello_Binding"));
    EXPECT_EQ(text(view, "soapVersion"), QStringLiteral("1.1"));
    EXPECT_EQ(text(view, "operations"), QStringLiteral("1"));
    EXPECT_EQ(text(view, "wsdl"), qs(stores.workspace->node(interfaceId)->iface->definitionUrl));
    EXPECT_EQ(text(view, "wsdlCache"), QStringLiteral("1 file stored"));
    EXPECT_EQ(text(view, "endpoints"), QStringLiteral("http://localhost:51515/SayHello/"));

    // One edit changes both the endpoints and the stored definitions. The view then lists the
    // endpoints one per line, and without definitions the cache reads "none".
    ASSERT_TRUE(stores.workspace->edit(interfaceId, [](const model::EditableNode& node) {
        node.iface->endpoints.push_back("http://test.example/hello");
        node.project->definitions.clear();
    }));
    ASSERT_TRUE(stores.workspace->rename(interfaceId, "Greeter"));
    EXPECT_EQ(text(view, "title"), QStringLiteral("Greeter"));
    EXPECT_EQ(text(view, "endpoints"),
              QStringLiteral("http://localhost:51515/SayHello/\nhttp://test.example/hello"));
    EXPECT_EQ(text(view, "wsdlCache"), QStringLiteral("none"));

    auto* mock = view.findChild<QPushButton*>(QStringLiteral("mockFromWsdl"));
    ASSERT_NE(mock, nullptr);
    EXPECT_EQ(mock->text(), QStringLiteral("Create mock service from the WSDL"));
    EXPECT_FALSE(mock->isEnabled()) << "nothing creates mock services yet";
    std::string asked;
    // The button is off until there is something to call. Setting the callback turns it on, and a
    // click hands over the id of the interface shown.
    view.setMockFromWsdl([&](const std::string& id) { asked = id; });
    ASSERT_TRUE(mock->isEnabled());
    // click() does nothing on a disabled button, hence the check before it. It works although the
    // view is not shown.
    mock->click();
    EXPECT_EQ(asked, interfaceId);
}

TEST_F(NodeViewsTest, operationViewAddsARequestWithTheSampleBody) {
    OperationView view(stores.services());
    view.showNode(operationId);
    EXPECT_EQ(text(view, "title"), QStringLiteral("sayHello"));
    auto* documentation = view.findChild<QLabel*>(QStringLiteral("documentation"));
    ASSERT_NE(documentation, nullptr);
    // The view itself is never shown, so isVisible would be false in any case; isHidden tells
    // whether the label was hidden on its own.
    EXPECT_TRUE(documentation->isHidden()) << "the operation has no documentation";
    ASSERT_TRUE(stores.workspace->edit(operationId, [](const model::EditableNode& node) {
        node.operation->documentation = "Says hello.\nPolitely.";
    }));
    EXPECT_EQ(documentation->text(), QStringLiteral("Says hello.\nPolitely."));
    EXPECT_FALSE(documentation->isHidden());

    // The first request's body is emptied, so that the new body can only come from the WSDL.
    ASSERT_TRUE(stores.workspace->edit(
        operationId, [](const model::EditableNode& node) { node.operation->requests.at(0).body.clear(); }));
    auto* button = view.findChild<QPushButton*>(QStringLiteral("newRequest"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("New request"));
    button->click();
    // Reads the requests from the workspace on each call, so the wait below sees the new one
    // arrive.
    const auto requests = [this] { return stores.workspace->node(operationId)->operation->requests; };
    // The new request need not be there when click() returns, so the test waits for the second
    // entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests().size() == 2; }, kTimeoutMs));
    const model::SoapRequest added = requests().at(1);
    EXPECT_EQ(added.name, "Request 2");
    EXPECT_NE(added.body.find("sayHello"), std::string::npos) << added.body;
    // The new request is also selected, so that the user lands on it.
    EXPECT_EQ(stores.workspace->selectedId(), added.id);
}

TEST_F(NodeViewsTest, viewsOfANodeThatIsGoneShowNothing) {
    InterfaceView interfaceView(stores.services());
    interfaceView.showNode(interfaceId);
    OperationView operationView(stores.services());
    operationView.showNode(operationId);
    // The operation belongs to the interface and goes with it, so this one call takes the node
    // away from both views.
    ASSERT_TRUE(stores.workspace->deleteNode(interfaceId));
    EXPECT_EQ(text(interfaceView, "title"), QString());
    EXPECT_EQ(text(operationView, "title"), QString());
    // Without an operation there is nothing to add a request to, so the button is off.
    EXPECT_FALSE(operationView.findChild<QPushButton*>(QStringLiteral("newRequest"))->isEnabled());
}

}  // namespace
}  // namespace quillmar::ui
