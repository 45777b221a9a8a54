/*
 * Gives tests a workspace that runs on a real native host, with scripted dialogs and settings kept
 * in memory. Before each test an empty project is created and its content replaced by the sample
 * project; tests then reach it through projectId and change it through edit.
 */
#pragma once

#include "SampleProject.h"
#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "model/Workspace.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace quillmar::model {

// A workspace with the rich sample project open as a new, unsaved project. Tree editing works on
// records in memory only, so the project is added as a new one and then filled through edit().
class RichWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageCatalogue::instance().setCurrentLanguage(Language::En);
        auto created = host::NativeHost::create();
        // A fatal failure in SetUp keeps the test body from running, so tests do not meet a null
        // workspace.
        ASSERT_TRUE(created.ok()) << created.error();
        nativeHost = std::move(created.value());
        bridge = std::make_unique<HostBridge>(*nativeHost);
        workspace = std::make_unique<Workspace>(*bridge, dialogs, fileDialogs, settings);
        projectId = workspace->newProject();
        ASSERT_TRUE(workspace->edit(projectId, [](const EditableNode& node) {
            Project rich = test::richProject();
            // The sample brings its own fixed id. The workspace knows this project by the id it
            // gave out, so that one is kept and projectId stays valid.
            rich.id = node.project->id;
            *node.project = rich;
        }));
    }
    void TearDown() override { MessageCatalogue::instance().setCurrentLanguage(Language::De); }

    const Project& project() const { return workspace->entry(projectId)->project; }

    // Each request uses its id as its name too. A failed assertion here ends this helper, not the
    // calling test.
    void addRequests(const char* operationId, std::initializer_list<const char*> ids) {
        ASSERT_TRUE(workspace->edit(operationId, [&](const EditableNode& node) {
            for (const char* id : ids) {
                SoapRequest request;
                request.id = id;
                request.name = id;
                node.operation->requests.push_back(request);
            }
        }));
    }

    // Members are destroyed in reverse order, so the workspace goes before the settings, dialogs,
    // bridge and host it was built on. Keep this order.
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<HostBridge> bridge;
    ::quillmar::test::ScriptedDialogService dialogs;
    ::quillmar::test::ScriptedFileDialogs fileDialogs;
    MemorySettingsStore settings;
    std::unique_ptr<Workspace> workspace;
    std::string projectId;
};

}  // namespace quillmar::model
