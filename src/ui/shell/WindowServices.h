#pragma once

#include "model/Collections.h"
#include "model/DialogService.h"
#include "model/HostBridge.h"
#include "model/SettingsStore.h"
#include "model/ViewStore.h"
#include "model/Workspace.h"
#include "soap/SoapWorkspace.h"

#include <functional>

class QWidget;

namespace quillmar::testing {
class TestsStore;
}

namespace quillmar::ui {

// What the window works on; owned by the program.
struct WindowServices {
    model::Workspace& workspace;
    soap::SoapWorkspace& soap;
    model::Collections& collections;
    model::ViewStore& view;
    model::DialogService& dialogs;
    model::HostBridge& bridge;
    model::SettingsStore& settings;
    // Opens the settings dialog; set by the program.
    std::function<void(QWidget* parent)> openSettings;
    // Whether a dialog is shown (shortcuts are ignored meanwhile).
    std::function<bool()> dialogShown;
    // Runs and edits of test suites, cases and steps; null where a view is used without them.
    testing::TestsStore* tests = nullptr;
};

}  // namespace quillmar::ui
