/*
 * Builds a complete set of stores for one test, in the order their dependencies demand: host,
 * bridge, workspace, then everything that takes the workspace. The constructor does all the
 * wiring, and services() bundles the result for a view or window. Tests steer the outcome through
 * the scripted dialogs and the settings, which several stores share.
 */
#pragma once

#include "host/NativeHost.h"
#include "model/Collections.h"
#include "model/HostBridge.h"
#include "model/Messages.h"
#include "model/SettingsStore.h"
#include "model/ViewStore.h"
#include "model/Workspace.h"
#include "mock/Mocks.h"
#include "rest/RestWorkspace.h"
#include "soap/SoapWorkspace.h"
#include "support/ScriptedDialogs.h"
#include "testing/ScriptRunner.h"
#include "ui/shell/WindowServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillmar::test {

// The real stores on the real native host, as the program builds them, with scripted dialogs and
// file choosers and settings in memory: what a view or the window needs in a test.
struct UiStores {
    UiStores() {
        auto created = host::NativeHost::create();
        if (!created) ADD_FAILURE() << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        soap = std::make_unique<soap::SoapWorkspace>(*workspace, *bridge);
        rest = std::make_unique<rest::RestWorkspace>(*workspace, *bridge);
        collections = std::make_unique<model::Collections>(*workspace);
        view = std::make_unique<model::ViewStore>(*workspace, settings);
        // The mocks run their scripts through the function of scripts, a plain member and so
        // already constructed when this body starts.
        mocks = std::make_unique<mock::Mocks>(*workspace, *bridge, dialogs, scripts.function());
    }

    ui::WindowServices services() {
        // The rest store isn't handed over here; a test reaches it through its field.
        return ui::WindowServices{*workspace, *soap, *collections, *view, dialogs, *bridge, settings, *mocks, {}, {}};
    }

    ScriptedDialogService dialogs;
    ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    std::unique_ptr<soap::SoapWorkspace> soap;
    std::unique_ptr<rest::RestWorkspace> rest;
    std::unique_ptr<model::Collections> collections;
    std::unique_ptr<model::ViewStore> view;
    // Declared before mocks so that destruction, which goes in reverse, ends the mocks while the
    // runner still exists.
    testing::ScriptRunner scripts;
    std::unique_ptr<mock::Mocks> mocks;
};

}  // namespace quillmar::test
