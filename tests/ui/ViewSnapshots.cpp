/*
 * Renders the dialog and views with sample data and saves them as PNG files, one set for each
 * pairing of look and language. Each pass switches theme and language first, then builds fresh
 * stores and widgets, so that nothing carries over from the pass before. The sample project
 * supplies the ids the views are asked to show. At the end the application is put back to the
 * light theme, its earlier palette and English, because other tests run in the same process.
 */
#include "ui/project/EnvironmentSelect.h"
#include "ui/project/ImportDialog.h"
#include "ui/project/InterfaceView.h"
#include "ui/project/OperationView.h"
#include "ui/project/ProjectView.h"
#include "ui/common/Theme.h"

#include "model/Messages.h"
#include "support/UiStores.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

// Not a test: pictures of the import dialog and the project, interface and operation views in the
// light and the dark look, in English and German, for looking at them. Runs only when
// QUILLMAR_SNAPSHOT_DIR names a folder:
//   QUILLMAR_SNAPSHOT_DIR=/tmp/quillmar-snapshots build/dev/tests/ui/quillmar_ui_tests
//   --gtest_filter='ViewSnapshots.*'
namespace quillmar::ui {
namespace {

// Shows the widget and handles pending events before grabbing, so that layout and queued updates
// are in the picture. This runs the event loop, so work started earlier can move on during the
// call. The name comes without its extension.
void save(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Builds the project under the id the workspace has already given out, since the caller overwrites
// the whole stored project with the result.
model::Project sampleProject(const std::string& id) {
    model::Project project;
    project.id = id;
    project.name = "Shop";
    // The values cover different cases for the property table: baseUrl needs a port that only
    // env-test defines, token refers to an environment variable, and loop refers to itself.
    project.properties = {{"host", "shop.example"},
                          {"baseUrl", "https://${host}:${port}/api"},
                          {"token", "${#Env#SHOP_TOKEN_THAT_IS_NOT_SET}"},
                          {"loop", "${loop}"}};
    // The second environment has an empty name, so the pictures also show how a nameless one
    // appears.
    project.environments = {{"env-test", "Test", {{"host", "test.shop.example"}, {"port", "8443"}}},
                            {"env-prod", "", {{"host", "shop.example"}}}};
    model::Interface iface;
    iface.id = "if-1";
    iface.name = "ShopSoapBinding";
    iface.definitionUrl = "https://shop.example/ws/shop?wsdl";
    iface.endpoints = {"https://shop.example/ws/shop", "https://test.shop.example/ws/shop"};
    for (const char* name : {"getCustomer", "placeOrder", "cancelOrder"}) {
        model::Operation operation;
        // Ids are derived from the name: "getCustomer" gives "op-getCustomer", which the test
        // later passes to the operation view, with requests "r1-getCustomer" and "r2-getCustomer".
        operation.id = std::string("op-") + name;
        operation.name = name;
        operation.documentation =
            "Looks up a customer by number and answers with the customer's "
            "address, the open orders and the payment terms.";
        operation.requests.resize(2);
        operation.requests[0].id = std::string("r1-") + name;
        operation.requests[1].id = std::string("r2-") + name;
        iface.operations.push_back(operation);
    }
    project.interfaces = {iface};
    // Keyed by the interface's definitionUrl, so the key has to change along with that URL. The
    // entry holds two documents, the WSDL and a schema.
    project.definitions[iface.definitionUrl] = {{iface.definitionUrl, "<definitions/>"},
                                                {"https://shop.example/ws/shop.xsd", "<schema/>"}};
    return project;
}

TEST(ViewSnapshots, grabImportDialogAndNodeViews) {
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    // An unset variable and an empty one both skip the test, so a normal run writes no files.
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    // Taken before the first apply, which replaces the application palette.
    const QPalette saved = QApplication::palette();
    auto& catalogue = model::MessageCatalogue::instance();

    for (const bool dark : {false, true}) {
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            catalogue.setCurrentLanguage(language);
            // Keeps the passes from overwriting each other: the dark German import dialog becomes
            // "import-dark-de.png". Two looks, two languages and seven pictures a pass make 28
            // files.
            const QString suffix = QStringLiteral("-%1-%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"),
                language == model::Language::De ? QStringLiteral("de") : QStringLiteral("en"));
            test::UiStores stores;
            const std::string projectId = stores.workspace->newProject();
            stores.workspace->edit(projectId, [&](const model::EditableNode& node) {
                *node.project = sampleProject(projectId);
            });
            stores.workspace->setActiveEnvironment(projectId, std::string("env-test"));

            QWidget window;
            window.resize(980, 760);
            window.show();

            QPointer<ImportDialog> dialog = ImportDialog::openFor(stores.services(), &window);
            dialog->findChild<QLineEdit*>(QStringLiteral("location"))
                ->setText(QStringLiteral("https://shop.example/ws/shop?wsdl"));
            save(*dialog, folder, QStringLiteral("import") + suffix);
            // Opens the authentication part, then points the import at a file in a folder that
            // should not exist, so the run ends in an error without using the network.
            dialog->findChild<QToolButton*>(QStringLiteral("authToggle"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("location"))
                ->setText(QUrl::fromLocalFile(QStringLiteral("/no/such/folder/shop.wsdl")).toString());
            dialog->submit();
            save(*dialog, folder, QStringLiteral("import-loading") + suffix);
            // The error picture needs a finished import, so this waits up to ten seconds for it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isRunning(); }, 10000));
            save(*dialog, folder, QStringLiteral("import-error") + suffix);
            // The dialog is a child of window, which would delete it only at the end of the pass.
            // Deleting it here removes it before the views are shown, and the QPointer turns null.
            delete dialog.data();

            ProjectView project(stores.services());
            project.resize(980, 1500);
            QSignalSpy previews(&project, &ProjectView::previewsShown);
            project.showNode(projectId);
            // wait() sees only signals that arrive after it is called. Previews already shown
            // during showNode are therefore looked for in the spy first.
            EXPECT_TRUE(!previews.isEmpty() || previews.wait(10000));
            save(project, folder, QStringLiteral("project") + suffix);

            InterfaceView iface(stores.services());
            iface.resize(860, 420);
            iface.showNode("if-1");
            save(iface, folder, QStringLiteral("interface") + suffix);

            OperationView operation(stores.services());
            operation.resize(860, 300);
            operation.showNode("op-getCustomer");
            save(operation, folder, QStringLiteral("operation") + suffix);

            // The selector is placed in a narrow bar, and the stretch takes up the spare width
            // beside it.
            QWidget bar;
            auto* layout = new QHBoxLayout(&bar);
            auto* select = new EnvironmentSelect(stores.services(), &bar);
            layout->addWidget(select);
            layout->addStretch();
            select->showNode(projectId);
            bar.resize(320, 48);
            save(bar, folder, QStringLiteral("envselect") + suffix);
        }
    }
    Theme::apply(*qApp, Theme::Mode::Light);
    // Must follow the apply above, which would otherwise overwrite the restored palette.
    QApplication::setPalette(saved);
    catalogue.setCurrentLanguage(model::Language::En);
}

}  // namespace
}  // namespace quillmar::ui
