/*
 * Builds the application's long-lived objects in dependency order, connects them to the main
 * window and then carries out the start options. The factory hands out an instance only once the
 * native host exists and everything is wired; a host failure is returned as the error instead. The
 * startup coroutine comes after that, because it uses the window, the dialogs and the stores. Its
 * steps run one after another, so each can rely on the projects and the selection the earlier ones
 * left behind.
 */
#include "ui/shell/Application.h"

#include "ui/common/QtTranslations.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectTree.h"
#include "ui/shell/NoticeArea.h"
#include "ui/shell/SettingsDialog.h"
#include "ui/shell/WidgetDialogService.h"
#include "ui/shell/WidgetFileDialogs.h"

#include <QLineEdit>
#include "model/NodeDisplay.h"

namespace quillmar::ui {

Application::Application(model::SettingsStore& settings) : m_settings(settings) {}

Application::~Application() {
    // The window first: its views hold on to the stores.
    m_window.reset();
    // Runs before the members are destroyed, so the global client pointer is cleared while the
    // worker it refers to still exists.
    model::setDynamicValueClient(nullptr);
}

Result<std::unique_ptr<Application>> Application::create(model::SettingsStore& settings) {
    std::unique_ptr<Application> app(new Application(settings));
    auto host = host::NativeHost::create();
    if (!host) return Error{host.error()};
    app->m_host = std::move(*host);
    app->m_bridge = std::make_unique<model::HostBridge>(*app->m_host);
    app->m_worker = std::make_unique<testing::DynamicValueWorker>();
    app->m_qtTranslations = std::make_unique<QtTranslations>();
    model::setDynamicValueClient(app->m_worker.get());
    // The dialogs need the window and the window needs the stores: the services are attached to
    // the window once it exists.
    app->m_dialogs = std::make_unique<WidgetDialogService>(nullptr, nullptr);
    app->m_fileDialogs = std::make_unique<WidgetFileDialogs>(nullptr);
    app->m_workspace = std::make_unique<model::Workspace>(*app->m_bridge, *app->m_dialogs, *app->m_fileDialogs, settings);
    app->m_soap = std::make_unique<soap::SoapWorkspace>(*app->m_workspace, *app->m_bridge);
    app->m_rest = std::make_unique<rest::RestWorkspace>(*app->m_workspace, *app->m_bridge);
    app->m_collections = std::make_unique<model::Collections>(*app->m_workspace);
    app->m_view = std::make_unique<model::ViewStore>(*app->m_workspace, settings);
    app->m_scripts = std::make_unique<testing::ScriptRunner>();
    app->m_tests = std::make_unique<testing::TestsStore>(
        *app->m_workspace, testing::standardRunDeps(*app->m_bridge, app->m_soap.get(), app->m_scripts.get()));
    // The callbacks below keep this raw pointer: returning the unique_ptr moves only the handle,
    // and the object stays at its address.
    Application* self = app.get();
    WindowServices services{*app->m_workspace, *app->m_soap, *app->m_collections, *app->m_view,
                            *app->m_dialogs,   *app->m_bridge, settings, {}, {}};
    services.openSettings = [self](QWidget* parent) {
        // The dialog is opened without blocking, so it must outlive this callback; it lives on the
        // heap and deletes itself when closed.
        auto* dialog = new SettingsDialog(self->m_settings, model::currentPlatform(), {}, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // With the dialog as context object, the connection ends together with it. Only the three
        // keys tested here reach the view store.
        QObject::connect(dialog, &SettingsDialog::settingChanged, dialog, [self](const QString& key, bool value) {
            if (key == QLatin1String(SettingsDialog::kShowTabs)) self->m_view->setShowTabs(value);
            if (key == QLatin1String(SettingsDialog::kShowBoard)) self->m_view->setShowBoard(value);
            if (key == QLatin1String(SettingsDialog::kShowCollections)) self->m_view->setShowCollections(value);
        });
        dialog->open();
    };
    services.dialogShown = [self] { return self->m_dialogs->dialogShown(); };
    services.tests = app->m_tests.get();
    // The services are moved into the window, so every callback and pointer has to be set before
    // this line.
    app->m_window = std::make_unique<MainWindow>(std::move(services));
    auto* notices = new NoticeArea(app->m_window.get());
    app->m_dialogs->attach(app->m_window.get(), notices);
    app->m_fileDialogs->attach(app->m_window.get());
    return app;
}

// The options are taken by value so that the coroutine keeps its own copy across each suspension.
QCoro::Task<> Application::start(StartOptions options) {
    if (options.restore) {
        // The hold spans the whole restore and is lifted before the projects named in the options
        // are opened.
        m_view->holdPruning(true);
        co_await m_workspace->restoreOpenProjects();
        m_view->holdPruning(false);
    }
    for (const QString& path : options.projects) {
        std::optional<std::string> file = path.toStdString();
        Result<bool> opened = co_await m_workspace->openProject(std::move(file));
        // A project that fails to open is reported, and the loop goes on with the next path.
        if (!opened) m_dialogs->error(opened.error());
    }
    if (options.selectId) {
        if (const auto node = m_workspace->node(*options.selectId)) {
            // Passing true for each id on the node's path asks for the open state rather than a
            // flip.
            for (const auto& id : model::nodePath(*node)) m_workspace->toggle(id, true);
            m_workspace->select(*options.selectId);
        } else {
            m_dialogs->error("--select: no node has the id " + *options.selectId);
        }
    }
    if (options.filter) m_window->tree().filterField().setText(*options.filter);
    // An unknown id was already reported above, so the send is skipped here without a second
    // message.
    if (options.send && options.selectId && m_workspace->node(*options.selectId)) {
        std::string id = *options.selectId;
        co_await m_workspace->send(std::move(id));
    }
    // Comes last, so the requested part is shown only after an awaited send has finished.
    if (options.show) m_window->showPart(*options.show);
}

}  // namespace quillmar::ui
