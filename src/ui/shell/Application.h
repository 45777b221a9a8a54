#pragma once

#include "host/NativeHost.h"
#include "model/Collections.h"
#include "model/HostBridge.h"
#include "model/ViewStore.h"
#include "model/Workspace.h"
#include "rest/RestWorkspace.h"
#include "soap/SoapWorkspace.h"
#include "testing/DynamicValueWorker.h"
#include "testing/ScriptRunner.h"
#include "testing/TestsStore.h"
#include "ui/shell/StartOptions.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillmar::ui {

class MainWindow;
class NoticeArea;
class WidgetDialogService;
class WidgetFileDialogs;
class QtTranslations;

// The desktop program: the host, the stores and the window, created in dependency order and
// destroyed in reverse. Main thread only.
class Application {
public:
    static Result<std::unique_ptr<Application>> create(model::SettingsStore& settings);
    ~Application();

    MainWindow& window() { return *m_window; }
    model::Workspace& workspace() { return *m_workspace; }
    WidgetDialogService& dialogs() { return *m_dialogs; }

    // Restores the remembered projects (unless told not to), opens the given ones and selects.
    QCoro::Task<> start(StartOptions options);

private:
    explicit Application(model::SettingsStore& settings);

    model::SettingsStore& m_settings;
    std::unique_ptr<host::NativeHost> m_host;
    std::unique_ptr<model::HostBridge> m_bridge;
    std::unique_ptr<testing::DynamicValueWorker> m_worker;
    std::unique_ptr<WidgetDialogService> m_dialogs;
    std::unique_ptr<WidgetFileDialogs> m_fileDialogs;
    std::unique_ptr<model::Workspace> m_workspace;
    std::unique_ptr<soap::SoapWorkspace> m_soap;
    std::unique_ptr<rest::RestWorkspace> m_rest;
    std::unique_ptr<model::Collections> m_collections;
    std::unique_ptr<model::ViewStore> m_view;
    std::unique_ptr<testing::ScriptRunner> m_scripts;
    std::unique_ptr<testing::TestsStore> m_tests;
    std::unique_ptr<QtTranslations> m_qtTranslations;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace quillmar::ui
