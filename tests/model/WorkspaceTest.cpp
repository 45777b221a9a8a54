/*
 * Checks how a workspace opens, edits, saves, closes, reloads and restores project files, and
 * which list entries, selection, expansion, dirty flags and signals result. The fixture gives a
 * test its own temporary folder, in-memory settings and dialogs that replay queued answers, so
 * project files go through the disk while user choices are scripted. A typical test writes a
 * sample project with the fixture helpers, opens it, acts on the workspace and then compares the
 * entries, the remembered paths and the file text. Dialog answers must be queued before the call
 * that asks for them. Tests that loop over cases share one fixture, so a round has to close its
 * projects or build a new workspace before the next one starts.
 */
#include "model/Workspace.h"

#include "SampleProject.h"
#include "host/NativeHost.h"
#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace quillmar::model {
namespace {

using ::quillmar::test::await;

// Gives the restore a value that ASSERT_TRUE can check. The true says only that the restore ran to
// its end; a project that failed to open shows up in the notices instead.
QCoro::Task<bool> restore(Workspace& workspace) {
    co_await workspace.restoreOpenProjects();
    co_return true;
}

// Owns everything a workspace is built from. The workspace is declared last, so it is destroyed
// first, while the bridge, dialogs and settings passed to its constructor still exist.
class WorkspaceTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the setup and gtest then skips the test body, so tests can use the
    // workspace pointer without checking it.
    void SetUp() override {
        // The message catalogue is one instance for the whole process. The tests compare English
        // texts, so the language is set before a workspace exists and put back to German in
        // TearDown.
        MessageCatalogue::instance().setCurrentLanguage(Language::En);
        ASSERT_TRUE(directory.isValid());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created.ok()) << created.error();
        nativeHost = std::move(created.value());
        // The bridge is built from the host object, so the host has to be created before it and
        // has to outlive it. The member order below ensures the second part.
        bridge = std::make_unique<HostBridge>(*nativeHost);
        workspace = std::make_unique<Workspace>(*bridge, dialogs, fileDialogs, settings);
    }
    void TearDown() override { MessageCatalogue::instance().setCurrentLanguage(Language::De); }

    std::string path(const char* name) const {
        return directory.filePath(QString::fromUtf8(name)).toStdString();
    }

    // Replaces an existing file, which the reload tests use to change a project behind the
    // workspace's back. The file is closed when the function returns, so a following read sees the
    // full content. A failed ASSERT leaves only this helper; the calling test goes on.
    static void writeFile(const std::string& file, const std::string& content) {
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content.data(), static_cast<qint64>(content.size()));
    }
    // Nothing means the file could not be opened, which keeps a missing file apart from an empty
    // one. Comparing the result directly with a string therefore fails for a missing file.
    static std::optional<std::string> readFile(const std::string& file) {
        QFile in(QString::fromStdString(file));
        if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
        return in.readAll().toStdString();
    }

    // Writes the project to a file in the temporary folder and returns its path.
    std::string projectFile(const Project& project, const char* name) {
        std::string file = path(name);
        writeFile(file, writeProject(project));
        return file;
    }

    // Waits for the open to finish, so the caller can look at the entries on the next line.
    Result<bool> open(const std::string& file) { return await(workspace->openProject(file)); }
    // Writes the sample project anew on each call and opens it, which resets whatever an earlier
    // round left in the file. It uses EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    std::string openRich(const char* name = "shop.quillmar.yaml") {
        std::string file = projectFile(test::richProject(), name);
        Result<bool> opened = open(file);
        EXPECT_TRUE(opened.ok()) << opened.error();
        return file;
    }

    // Reads the stored list straight from the settings and not through the workspace, so it shows
    // what a later start would find. A missing key counts as an empty list; an item that is not a
    // string would throw.
    std::vector<std::string> remembered() const {
        std::vector<std::string> paths;
        for (const auto& item : settings.value(openProjectsKey).value_or(nlohmann::json::array())) {
            paths.push_back(item.get<std::string>());
        }
        return paths;
    }

    // Keeps the order of the workspace's list, so a comparison also checks the position of an
    // entry.
    std::vector<std::string> entryNames() const {
        std::vector<std::string> names;
        for (const ProjectEntry* entry : workspace->entries()) names.push_back(entry->project.name);
        return names;
    }

    // Removed together with its files when the fixture is destroyed, which is what lets tests
    // reuse the same file names.
    QTemporaryDir directory;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<HostBridge> bridge;
    ::quillmar::test::ScriptedDialogService dialogs;
    ::quillmar::test::ScriptedFileDialogs fileDialogs;
    MemorySettingsStore settings;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(WorkspaceTest, indexesEveryNodeKindWithTheRecordsOnItsPath) {
    openRich();
    // One expected index entry. The parent is compared by id, so a row proves both the kind and
    // that the pointer one level up leads to the right record.
    struct Case {
        const char* id;
        NodeKind kind;
        const char* parentId;  // the id of the record one level up, empty for the project
    };
    const Case cases[] = {
        {"6f1c2a1e-0000-4000-8000-000000000001", NodeKind::Project, ""},
        {"if-1", NodeKind::Interface, "6f1c2a1e-0000-4000-8000-000000000001"},
        {"op-2", NodeKind::Operation, "if-1"},
        {"req-1", NodeKind::Request, "op-1"},
        {"rs-1", NodeKind::RestService, "6f1c2a1e-0000-4000-8000-000000000001"},
        {"res-1", NodeKind::RestResource, "rs-1"},
        {"m-1", NodeKind::RestMethod, "res-1"},
        {"rest-req-1", NodeKind::RestRequest, "m-1"},
        {"mock-2", NodeKind::MockService, "6f1c2a1e-0000-4000-8000-000000000001"},
        {"mop-1", NodeKind::MockOperation, "mock-1"},
        {"resp-2", NodeKind::MockResponse, "mop-1"},
        {"suite-2", NodeKind::TestSuite, "6f1c2a1e-0000-4000-8000-000000000001"},
        {"case-1", NodeKind::TestCase, "suite-1"},
        {"step-7", NodeKind::TestStep, "case-1"},
        {"load-1", NodeKind::LoadTest, "case-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::optional<Node> node = workspace->node(c.id);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->kind, c.kind);
        EXPECT_EQ(node->id(), c.id);
        // The sample is the only open project, so its entry is the first. Both checks compare
        // addresses: a node must point into the project held by the entry, not into a copy of it.
        EXPECT_EQ(node->entry, workspace->entries().front());
        EXPECT_EQ(node->project, &workspace->entries().front()->project);
        const char* parent = "";
        // Picks the pointer that this kind of node must have filled for its parent. For "resp-2"
        // that is mockOperation, whose id must be "mop-1". There is no default branch, so a
        // compiler that checks enum switches can report a newly added kind.
        switch (c.kind) {
            case NodeKind::Interface:
            case NodeKind::RestService:
            case NodeKind::MockService:
            case NodeKind::TestSuite:
                parent = node->project->id.c_str();
                break;
            case NodeKind::Operation:
                parent = node->iface->id.c_str();
                break;
            case NodeKind::Request:
                parent = node->operation->id.c_str();
                break;
            case NodeKind::RestResource:
                parent = node->restService->id.c_str();
                break;
            case NodeKind::RestMethod:
                parent = node->restResource->id.c_str();
                break;
            case NodeKind::RestRequest:
                parent = node->restMethod->id.c_str();
                break;
            case NodeKind::MockOperation:
                parent = node->mock->id.c_str();
                break;
            case NodeKind::MockResponse:
                parent = node->mockOperation->id.c_str();
                break;
            case NodeKind::TestCase:
                parent = node->suite->id.c_str();
                break;
            case NodeKind::TestStep:
            case NodeKind::LoadTest:
                parent = node->testCase->id.c_str();
                break;
            // A project has no record above it, so parent stays the empty text that its row
            // expects.
            case NodeKind::Project:
                break;
        }
        EXPECT_STREQ(parent, c.parentId);
    }
    // Read without a check because the loop has already asserted that "resp-2" is found.
    EXPECT_EQ(workspace->node("resp-2")->name(), "Big");
    EXPECT_FALSE(workspace->node("gone"));
    // Everything with an id is indexed: 1 project, 2 interfaces, 2 operations, 1 request, 1 service,
    // 1 resource, 1 method, 1 REST request, 2 mocks, 2 mock operations, 2 responses, 2 suites,
    // 2 cases, 7 steps, 1 load test.
    EXPECT_EQ(workspace->index().size(), 28u);
}

TEST_F(WorkspaceTest, openedProjectIsCleanSelectedExpandedAndRemembered) {
    int entriesChanged = 0;
    // Connected before the open so that its signal is counted. Exactly one is expected, although
    // opening also selects, expands and remembers the project.
    QObject::connect(workspace.get(), &Workspace::entriesChanged, [&] { ++entriesChanged; });
    const std::string file = openRich();

    ASSERT_EQ(workspace->entries().size(), 1u);
    const ProjectEntry& entry = *workspace->entries().front();
    EXPECT_EQ(entry.project, test::richProject());
    EXPECT_EQ(entry.path, file);
    EXPECT_FALSE(entry.dirty);
    EXPECT_FALSE(workspace->hasUnsavedChanges());
    EXPECT_EQ(workspace->selectedId(), entry.project.id);
    EXPECT_TRUE(workspace->isExpanded(entry.project.id));
    EXPECT_EQ(remembered(), std::vector<std::string>{file});
    EXPECT_EQ(entriesChanged, 1);
}

TEST_F(WorkspaceTest, openingTheSamePathAgainSelectsTheOpenProjectWithoutReading) {
    const std::string file = openRich();
    // Moves the selection off the project first. Otherwise the last check would pass even if the
    // second open did not select anything.
    workspace->select("req-1");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));  // a second read would fail

    Result<bool> again = open(file);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(*again);
    EXPECT_EQ(workspace->entries().size(), 1u);
    EXPECT_EQ(workspace->selectedId(), test::richProject().id);
}

TEST_F(WorkspaceTest, openFailuresLeaveTheWorkspaceAsItWas) {
    openRich();
    // The bracket is never closed, so the text is not valid YAML and the open fails while parsing
    // rather than while reading.
    writeFile(path("broken.yaml"), "# Quillmar-Projekt\nid: [\n");
    struct Case {
        const char* name;
        std::string file;
        std::string expected;  // empty: any message
    };
    // The copy has another path but the same project id, so it gets past the check for an already
    // open path and must be refused by id. The files are written while this table is built, before
    // the first round runs.
    const Case cases[] = {
        {"a copy of the open project", projectFile(test::richProject(), "copy.quillmar.yaml"),
         "“Shop & Lager” is already open (possibly as a copy under another file name)."},
        {"a missing file", path("missing.quillmar.yaml"), ""},
        {"a broken file", path("broken.yaml"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<bool> opened = open(c.file);
        ASSERT_FALSE(opened.ok());
        EXPECT_FALSE(opened.error().empty());
        if (!c.expected.empty()) {
            EXPECT_EQ(opened.error(), c.expected);
        }
        EXPECT_EQ(workspace->entries().size(), 1u);
        EXPECT_EQ(remembered().size(), 1u);
    }
}

TEST_F(WorkspaceTest, openWithoutPathAsksForAFile) {
    const std::string file = projectFile(test::richProject(), "asked.yml");
    // Answers are used in the order they are queued: the first dialog is cancelled, the second
    // returns the file.
    fileDialogs.answer(std::nullopt);
    fileDialogs.answer(file);

    Result<bool> cancelled = await(workspace->openProject());
    ASSERT_TRUE(cancelled.ok());
    // Cancelling is not an error. The result is ok and holds false, so callers must look at both
    // the state and the value.
    EXPECT_FALSE(*cancelled);
    EXPECT_TRUE(workspace->entries().empty());

    Result<bool> opened = await(workspace->openProject());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(*opened);
    EXPECT_EQ(workspace->entries().front()->path, file);
    ASSERT_EQ(fileDialogs.openCalls.size(), 2u);
    ASSERT_EQ(fileDialogs.openCalls[0].filters.size(), 1u);
    EXPECT_EQ(fileDialogs.openCalls[0].filters[0].name, "Quillmar project");
    EXPECT_EQ(fileDialogs.openCalls[0].filters[0].extensions, (std::vector<std::string>{"yaml", "yml"}));
}

TEST_F(WorkspaceTest, editsMarkTheProjectDirtyAndRebuildTheIndex) {
    openRich();
    const std::string projectId = test::richProject().id;
    // Collects the id and the new state, so the final comparison shows how often the flag changed
    // as well as to what.
    std::vector<std::pair<std::string, bool>> dirtyChanges;
    int projectChanges = 0;
    QObject::connect(workspace.get(), &Workspace::dirtyChanged,
                     [&](const std::string& id, bool dirty) { dirtyChanges.emplace_back(id, dirty); });
    QObject::connect(workspace.get(), &Workspace::projectChanged, [&](const std::string& id) {
        EXPECT_EQ(id, projectId);
        ++projectChanges;
    });

    // Returns true when the node was found and the function ran. The change then has to be visible
    // through a new lookup.
    ASSERT_TRUE(
        workspace->edit("req-1", [](const EditableNode& node) { node.request->body = "<changed/>"; }));
    EXPECT_TRUE(workspace->entries().front()->dirty);
    EXPECT_TRUE(workspace->hasUnsavedChanges());
    EXPECT_EQ(workspace->node("req-1")->request->body, "<changed/>");

    // A new node is found at once; a removed one is gone.
    ASSERT_TRUE(workspace->edit("op-2", [](const EditableNode& node) {
        SoapRequest added;
        added.id = "req-new";
        added.name = "Request 1";
        // The request must be added before the erase on the next line. Removing op-1 can shift
        // op-2 to another place in the list, after which node.operation may no longer point at it.
        node.operation->requests.push_back(added);
        node.iface->operations.erase(node.iface->operations.begin());  // op-1 and req-1
    }));
    // Looked up after the edit because the index was rebuilt; a node fetched before an edit that
    // removes records can hold pointers that are no longer valid.
    std::optional<Node> added = workspace->node("req-new");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->operation->id, "op-2");
    EXPECT_FALSE(workspace->node("req-1"));
    EXPECT_FALSE(workspace->node("op-1"));

    EXPECT_FALSE(workspace->edit("nothing", [](const EditableNode&) { FAIL() << "ran without a node"; }));
    // Three edits were requested, but the one with the unknown id changed nothing and announced
    // nothing, which leaves two.
    EXPECT_EQ(projectChanges, 2);
    // Only the first edit turned the project from clean to dirty. The second found it dirty
    // already, so there is a single announcement.
    EXPECT_EQ(dirtyChanges, (std::vector<std::pair<std::string, bool>>{{projectId, true}}));
}

TEST_F(WorkspaceTest, saveWritesTheProjectTextAndClearsDirty) {
    const std::string file = openRich();
    ASSERT_TRUE(workspace->edit("rs-1", [](const EditableNode& node) { node.restService->name = "Tiere"; }));

    Result<bool> saved = await(workspace->saveProject());
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(*saved);
    const ProjectEntry& entry = *workspace->entries().front();
    EXPECT_FALSE(entry.dirty);
    // The file must hold exactly the text that writeProject gives for the entry, so the edited
    // name is covered as well.
    EXPECT_EQ(readFile(file), writeProject(entry.project));
    // The project came from a file, so saving goes back to that path without a dialog.
    EXPECT_TRUE(fileDialogs.saveCalls.empty());
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].kind, NoticeKind::Info);
    EXPECT_EQ(dialogs.notices[0].text, "„Shop & Lager“ gespeichert");
}

TEST_F(WorkspaceTest, saveWithoutAProjectSavesNothing) {
    Result<bool> saved = await(workspace->saveProject());
    ASSERT_TRUE(saved.ok());
    // With nothing to save the result is ok with false, the same answer as for a cancelled dialog,
    // and no file is asked for.
    EXPECT_FALSE(*saved);
    EXPECT_TRUE(fileDialogs.saveCalls.empty());
}

TEST_F(WorkspaceTest, saveOfANewProjectAsksForTheFileName) {
    struct Case {
        const char* name;
        std::string projectName;
        std::optional<std::string> chosen;  // nothing: the dialog is cancelled
        std::string expectedDefault;
        std::optional<std::string> expectedFile;
    };
    // The proposed name is the project name with unsafe characters replaced, so "a/b:c" gives
    // "a-b-c.quillmar.yaml". The chosen name keeps a .yaml or .yml ending; any other ending stays
    // and gets the full ending added, so "x.txt" becomes "x.txt.quillmar.yaml".
    const Case cases[] = {
        {"unsafe characters", "a/b:c", path("p1.yaml"), "a-b-c.quillmar.yaml", path("p1.yaml")},
        {"other ending", "Shop", path("x.txt"), "Shop.quillmar.yaml", path("x.txt.quillmar.yaml")},
        {"yml ending", "Shop", path("p2.yml"), "Shop.quillmar.yaml", path("p2.yml")},
        {"cancelled", "Shop", std::nullopt, "Shop.quillmar.yaml", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = workspace->newProject();
        ASSERT_TRUE(
            workspace->edit(id, [&](const EditableNode& node) { node.project->name = c.projectName; }));
        // The dialog object lives across the rounds, so old calls are dropped to let the size
        // check below count this round alone.
        fileDialogs.saveCalls.clear();
        fileDialogs.answer(c.chosen);

        Result<bool> saved = await(workspace->saveProject(id));
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(*saved, c.expectedFile.has_value());
        ASSERT_EQ(fileDialogs.saveCalls.size(), 1u);
        EXPECT_EQ(fileDialogs.saveCalls[0].defaultPath, c.expectedDefault);
        EXPECT_EQ(fileDialogs.saveCalls[0].filters[0].extensions, std::vector<std::string>{"yaml"});
        const ProjectEntry* entry = workspace->entry(id);
        EXPECT_EQ(entry->path, c.expectedFile);
        // A new project starts dirty, so a cancelled dialog leaves it dirty and without a path,
        // while a finished save clears the flag.
        EXPECT_EQ(entry->dirty, !c.expectedFile);
        if (c.expectedFile) {
            EXPECT_EQ(readFile(*c.expectedFile), writeProject(entry->project));
        }
        // The close asks only for a dirty project. Queuing an answer without need would leave it
        // behind for the close of a later round.
        if (entry->dirty) dialogs.answer("dontSave");
        EXPECT_TRUE(await(workspace->closeProject(id)));
    }
}

TEST_F(WorkspaceTest, saveAsProposesTheCurrentPathAndMovesTheEntry) {
    const std::string file = openRich();
    const std::string other = path("other.quillmar.yaml");
    fileDialogs.answer(other);
    std::vector<std::string> pathChanges;
    QObject::connect(workspace.get(), &Workspace::pathChanged,
                     [&](const std::string& id) { pathChanges.push_back(id); });

    // No id is given, so the open project is meant; the true forces the file dialog although the
    // project already has a path. The project is clean at this point and is written all the same.
    Result<bool> saved = await(workspace->saveProject(std::nullopt, true));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(*saved);
    EXPECT_EQ(fileDialogs.saveCalls.at(0).defaultPath, file);
    EXPECT_EQ(workspace->entries().front()->path, other);
    EXPECT_EQ(readFile(other), writeProject(test::richProject()));
    // The new path takes the place of the old one instead of being added, so a later restore opens
    // one project and not two.
    EXPECT_EQ(remembered(), std::vector<std::string>{other});
    EXPECT_EQ(pathChanges.size(), 1u);
}

TEST_F(WorkspaceTest, failedSaveKeepsTheEntryDirtyAndItsPath) {
    openRich();
    // The name ends in .yaml, so no ending is added and the save hits exactly this folder. With
    // another name the path would change and the write could succeed.
    ASSERT_TRUE(
        QDir(directory.path()).mkdir(QStringLiteral("taken.yaml")));  // a folder where the file should go
    ASSERT_TRUE(workspace->edit("if-2", [](const EditableNode& node) { node.iface->name = "Renamed"; }));
    fileDialogs.answer(path("taken.yaml"));

    Result<bool> saved = await(workspace->saveProject(std::nullopt, true));
    ASSERT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().empty());
    const ProjectEntry& entry = *workspace->entries().front();
    EXPECT_TRUE(entry.dirty);
    // The path must not move to the chosen name before the write has succeeded, or the next plain
    // save would go to a place that cannot be written.
    EXPECT_EQ(entry.path, path("shop.quillmar.yaml"));
    // A direct save hands its error to the caller and shows no notice. The close dialog does show
    // one, as confirmCloseRefusesWhenTheSaveDoesNotWrite checks.
    EXPECT_TRUE(dialogs.notices.empty());
}

TEST_F(WorkspaceTest, changeDuringASaveKeepsTheProjectDirty) {
    const std::string file = openRich();
    ASSERT_TRUE(workspace->edit("req-1", [](const EditableNode& node) { node.request->body = "first"; }));
    // A QCoro task starts running when it is called, up to its first wait. The text with "first"
    // is therefore already taken when the next edit runs, and the save cannot finish before await
    // is reached.
    QCoro::Task<Result<bool>> saving = workspace->saveProject();
    // The write runs off the main thread now; this change is not in the file.
    ASSERT_TRUE(workspace->edit("req-1", [](const EditableNode& node) { node.request->body = "second"; }));

    Result<bool> saved = await(std::move(saving));
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Clearing the flag when the write ends would lose the second edit on close, so the save has
    // to notice that the project changed after its text was taken.
    EXPECT_TRUE(workspace->entries().front()->dirty);
    Result<Project> written = readProject(readFile(file).value_or(""));
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->interfaces[0].operations[0].requests[0].body, "first");
}

TEST_F(WorkspaceTest, closingADirtyProjectFollowsTheAnswer) {
    struct Case {
        const char* answer;
        bool closed;
        bool written;
    };
    // A row gives the button value and what must follow. Both "save" and "dontSave" close the
    // project; only "save" changes the file, and "cancel" does neither.
    const Case cases[] = {
        {"save", true, true},
        {"dontSave", true, false},
        {"cancel", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Writes the file again, so the name "Now" saved in the first round is gone before the
        // "dontSave" round checks that nothing was written.
        const std::string file = openRich();
        ASSERT_TRUE(workspace->edit("case-2", [](const EditableNode& node) { node.testCase->name = "Now"; }));
        dialogs.asked.clear();
        dialogs.answer(c.answer);

        EXPECT_EQ(await(workspace->closeProject()), c.closed);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        const DialogRequest& asked = dialogs.asked[0];
        EXPECT_EQ(asked.title, "Unsaved changes in “Shop & Lager”");
        EXPECT_EQ(asked.message, "The project has unsaved changes. Save them?");
        ASSERT_EQ(asked.buttons.size(), 3u);
        EXPECT_EQ(asked.buttons[0].label, "Save");
        EXPECT_EQ(asked.buttons[0].style, ButtonStyle::Primary);
        EXPECT_EQ(asked.buttons[1].label, "Don't save");
        EXPECT_EQ(asked.buttons[1].style, ButtonStyle::Danger);
        EXPECT_EQ(asked.buttons[2].label, "Cancel");
        // Leaving the dialog with Escape must count as cancel, so that no work is lost by it.
        EXPECT_EQ(escapeValue(asked), "cancel");

        EXPECT_EQ(workspace->entries().empty(), c.closed);
        Result<Project> onDisk = readProject(readFile(file).value_or(""));
        ASSERT_TRUE(onDisk.ok());
        // Compares two truth values: the new name is in the file exactly when the row says it was
        // written.
        EXPECT_EQ(onDisk->testSuites[0].testCases[1].name == "Now", c.written);
        EXPECT_EQ(remembered().size(), c.closed ? 0u : 1u);
        // Only the cancelled round still has its project open. It is closed here so that every
        // round ends with an empty workspace.
        if (!c.closed) {
            dialogs.answer("dontSave");
            EXPECT_TRUE(await(workspace->closeProject()));
        }
        ASSERT_TRUE(workspace->entries().empty());
    }
}

TEST_F(WorkspaceTest, confirmCloseAsksForDirtyProjectsInTurnAndStopsAtCancel) {
    // New projects start dirty while the opened one is clean, so three of the four ids need a
    // question.
    const std::string first = workspace->newProject();
    const std::string clean = test::richProject().id;
    openRich();
    const std::string second = workspace->newProject();
    const std::string third = workspace->newProject();
    dialogs.answer("dontSave");
    dialogs.answer("cancel");

    // The first question is answered with "dontSave", the clean project is passed over and the
    // second question is cancelled. The third dirty project is never asked about, which gives two
    // questions.
    EXPECT_FALSE(await(workspace->confirmClose({first, clean, second, third})));
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].title, "Unsaved changes in “New project”");
    EXPECT_EQ(dialogs.asked[1].title, "Unsaved changes in “New project 2”");
    EXPECT_EQ(workspace->entries().size(), 4u);

    dialogs.answer("dontSave");
    dialogs.answer("dontSave");
    dialogs.answer("dontSave");
    // All three dirty projects are asked again, so the earlier "dontSave" for the first was not
    // kept. The questions add up to 2 + 3 = 5.
    EXPECT_TRUE(await(workspace->confirmClose({first, clean, second, third})));
    EXPECT_EQ(dialogs.asked.size(), 5u);
    EXPECT_EQ(workspace->entries().size(), 4u);  // confirming closes nothing
}

TEST_F(WorkspaceTest, confirmCloseRefusesWhenTheSaveDoesNotWrite) {
    const std::string id = workspace->newProject();
    // Saving asks for a file: cancelled, then a folder that cannot be written.
    ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("taken.yaml")));
    dialogs.answer("save");
    fileDialogs.answer(std::nullopt);
    // Choosing to save but then cancelling the file dialog must stop the close, since the project
    // is still unsaved. The user cancelled, so no error is shown.
    EXPECT_FALSE(await(workspace->confirmClose({id})));
    EXPECT_TRUE(dialogs.notices.empty());

    dialogs.answer("save");
    fileDialogs.answer(path("taken.yaml"));
    EXPECT_FALSE(await(workspace->confirmClose({id})));
    // This time a write was tried and failed. The call returns just false, so the notice is the
    // one place where the reason appears.
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].kind, NoticeKind::Error);
    EXPECT_TRUE(workspace->entry(id)->dirty);

    dialogs.answer("save");
    fileDialogs.answer(path("fresh"));
    // A real close goes the same way once the write works, and the ending is added to "fresh" here
    // too.
    EXPECT_TRUE(await(workspace->closeProject(id)));
    EXPECT_TRUE(workspace->entries().empty());
    EXPECT_TRUE(readFile(path("fresh.quillmar.yaml")));
}

TEST_F(WorkspaceTest, closingMovesTheSelectionWithinTheList) {
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(workspace->newProject());
        ASSERT_TRUE(workspace->edit(ids.back(), [](const EditableNode&) {}));
    }
    // Three dirty projects are closed below, and each close uses up one of these answers.
    for (std::size_t i = 0; i < 3; ++i) dialogs.answer("dontSave");

    workspace->select(ids[1]);
    ASSERT_TRUE(await(workspace->closeProject()));  // the selected one
    // The list was 0, 1, 2 with 1 selected. After the close, project 2 has moved to the second
    // position and takes over the selection.
    EXPECT_EQ(workspace->selectedId(), ids[2]);     // now at the same position

    workspace->select(ids[0]);
    ASSERT_TRUE(await(workspace->closeProject(ids[2])));
    EXPECT_EQ(workspace->selectedId(), ids[0]);  // the selection lay elsewhere

    // Selecting does not check the id, so an unknown one is kept as it is. Closing the last
    // project must clear even this selection.
    workspace->select("no such node");
    ASSERT_TRUE(workspace->selectedId());
    ASSERT_TRUE(await(workspace->closeProject(ids[0])));
    EXPECT_FALSE(workspace->selectedId());
    EXPECT_FALSE(workspace->hasUnsavedChanges());
}

TEST_F(WorkspaceTest, closingACleanProjectDoesNotAsk) {
    openRich();
    EXPECT_TRUE(await(workspace->closeProject()));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(workspace->entries().empty());
    EXPECT_FALSE(workspace->selectedId());
}

Result<void> reload(Workspace& workspace, const std::string& file) {
    return await(workspace.reloadProject(file));
}

TEST_F(WorkspaceTest, reloadReplacesTheEntryAndKeepsTreeStateThatStillExists) {
    struct Case {
        const char* name;
        const char* selected;          // before the reload
        const char* expectedSelected;  // empty: the project
    };
    // The selection survives when its node is in the new file or in another project. If it is
    // gone, or if nothing was selected, the reloaded project becomes the selection.
    const Case cases[] = {
        {"selection kept", "rest-req-1", "rest-req-1"},
        {"selection gone", "req-1", ""},
        {"selection in another project", "other", "other"},
        {"nothing selected", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the round without entries, selection or expanded nodes. The settings object stays
        // the same, but the remembered list is expected to follow the projects opened in this
        // round.
        workspace = std::make_unique<Workspace>(*bridge, dialogs, fileDialogs, settings);
        const std::string file = openRich();
        Project other = newProject("Other");
        // A fixed id lets the table name this project as a selection.
        other.id = "other";
        const std::string otherFile = projectFile(other, "other.quillmar.yaml");
        ASSERT_TRUE(open(otherFile).ok());
        const std::string projectId = test::richProject().id;
        for (const char* id : {"if-1", "op-1", "rs-1", "res-1"}) workspace->toggle(id, true);
        // Collapses the project on purpose, so the later check shows that a reload opens it again
        // instead of restoring the collapsed state.
        workspace->toggle(projectId, false);
        // An unsaved change that the reload must throw away: the entry has to equal the file and
        // be clean afterwards.
        ASSERT_TRUE(
            workspace->edit("case-2", [](const EditableNode& node) { node.testCase->name = "Unsaved"; }));
        workspace->select(c.selected ? std::optional<std::string>(c.selected) : std::nullopt);

        // On disk the interface if-1 (and with it op-1 and req-1) is gone and the project renamed.
        Project changed = test::richProject();
        changed.name = "Reloaded";
        changed.interfaces.erase(changed.interfaces.begin());
        changed.board = {"rest-req-1"};
        writeFile(file, writeProject(changed));

        Result<void> reloaded = reload(*workspace, file);
        ASSERT_TRUE(reloaded.ok()) << reloaded.error();
        // A new entry at the end of the list, clean, with the file's records.
        EXPECT_EQ(entryNames(), (std::vector<std::string>{"Other", "Reloaded"}));
        const ProjectEntry& entry = *workspace->entries().back();
        EXPECT_EQ(entry.project, changed);
        EXPECT_EQ(entry.path, file);
        EXPECT_FALSE(entry.dirty);
        EXPECT_FALSE(workspace->hasUnsavedChanges());
        EXPECT_EQ(remembered(), (std::vector<std::string>{otherFile, file}));
        // Expanded: what still exists, and the project itself.
        EXPECT_TRUE(workspace->isExpanded(projectId));
        EXPECT_TRUE(workspace->isExpanded("rs-1"));
        EXPECT_TRUE(workspace->isExpanded("res-1"));
        EXPECT_TRUE(workspace->isExpanded("other"));
        EXPECT_FALSE(workspace->isExpanded("if-1"));
        EXPECT_FALSE(workspace->isExpanded("op-1"));
        // An empty expected id stands for the reloaded project.
        EXPECT_EQ(workspace->selectedId(), *c.expectedSelected ? std::string(c.expectedSelected) : projectId);
    }
}

TEST_F(WorkspaceTest, reloadAnnouncesTheRemovedEntryBeforeTheNewOne) {
    // The parsed-interface cache (soap::SoapWorkspace) drops entries whose interface is no node when
    // entriesChanged is announced, as for a closed project; a reload must give it that moment.
    const std::string file = openRich();
    // Records at each announcement whether "if-2" can be found. The interface is in the file
    // before and after, so a false can come only from the moment between removal and adding.
    std::vector<bool> interfaceIndexed;
    QObject::connect(workspace.get(), &Workspace::entriesChanged,
                     [&] { interfaceIndexed.push_back(workspace->node("if-2").has_value()); });
    Result<void> reloaded = reload(*workspace, file);
    ASSERT_TRUE(reloaded.ok()) << reloaded.error();
    // Two announcements in this order. Swapping the entry in one step would give a single true,
    // and listeners would keep data for the old records.
    EXPECT_EQ(interfaceIndexed, (std::vector<bool>{false, true}));
}

TEST_F(WorkspaceTest, reloadOfAPathNotOpenOpensIt) {
    workspace->newProject();
    const std::string file = projectFile(test::richProject(), "fresh.quillmar.yaml");
    Result<void> reloaded = reload(*workspace, file);
    ASSERT_TRUE(reloaded.ok()) << reloaded.error();
    // The opened project is added after the existing one, and the new project without a file is
    // left alone.
    EXPECT_EQ(entryNames(), (std::vector<std::string>{"New project", "Shop & Lager"}));
    EXPECT_EQ(workspace->selectedId(), test::richProject().id);
    EXPECT_FALSE(workspace->entries().back()->dirty);

    Result<void> missing = reload(*workspace, path("missing.quillmar.yaml"));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(workspace->entries().size(), 2u);
}

TEST_F(WorkspaceTest, reloadFailuresLeaveTheEntryUntouched) {
    Project other = newProject("Other");
    const std::string otherFile = projectFile(other, "other.quillmar.yaml");
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nothing: the file is deleted
        std::string expected;                // empty: any message
    };
    // Has the contents of the sample but the id of the other project, so reading works and only
    // the check against open projects can refuse it.
    Project clash = test::richProject();
    clash.id = other.id;  // the id of the other open project
    // The rows fail at different stages: reading the file, parsing it, checking its format number
    // and comparing its id with the open projects. None of them may touch the entry.
    const Case cases[] = {
        {"unreadable", std::nullopt, ""},
        {"not YAML", std::string("# Quillmar-Projekt\nid: [\n"), ""},
        {"newer format", std::string("quillmar: 2\nid: x\nname: y\n"),
         "The file comes from a newer Quillmar version (format 2). Please update Quillmar."},
        {"the id of another open project", writeProject(clash),
         "“Shop & Lager” is already open (possibly as a copy under another file name)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace = std::make_unique<Workspace>(*bridge, dialogs, fileDialogs, settings);
        ASSERT_TRUE(open(otherFile).ok());
        // Also repairs the file, which the round before deleted or filled with unusable text.
        const std::string file = openRich();
        ASSERT_TRUE(
            workspace->edit("rs-1", [](const EditableNode& node) { node.restService->name = "Edited"; }));
        workspace->toggle("res-1", true);
        workspace->select("m-1");
        int entryChanges = 0;
        // Connected after the setup, so opening and editing are not counted.
        QObject::connect(workspace.get(), &Workspace::entriesChanged, [&] { ++entryChanges; });
        if (c.content) {
            writeFile(file, *c.content);
        } else {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
        }

        Result<void> reloaded = reload(*workspace, file);
        ASSERT_FALSE(reloaded.ok());
        if (!c.expected.empty()) {
            EXPECT_EQ(reloaded.error(), c.expected);
        }
        EXPECT_EQ(entryNames(), (std::vector<std::string>{"Other", "Shop & Lager"}));
        EXPECT_TRUE(workspace->entries().back()->dirty);
        EXPECT_EQ(workspace->node("rs-1")->name(), "Edited");
        EXPECT_EQ(workspace->selectedId(), "m-1");
        EXPECT_TRUE(workspace->isExpanded("res-1"));
        // A successful reload announces the removal first. Zero here shows that the new content
        // must be read and accepted before the old entry is taken out.
        EXPECT_EQ(entryChanges, 0);
    }
}

TEST_F(WorkspaceTest, restoreReopensRememberedProjectsAndDropsFailures) {
    Project other = newProject("Other");
    const std::string first = projectFile(test::richProject(), "first.quillmar.yaml");
    const std::string second = projectFile(other, "second.quillmar.yaml");
    const std::string missing = path("deleted.quillmar.yaml");
    // The missing file stands between two good ones, so the test shows that a failure does not
    // stop the restore of those that follow.
    settings.setValue(openProjectsKey, nlohmann::json::array({first, missing, second}));

    ASSERT_TRUE(await(restore(*workspace)));
    EXPECT_EQ(entryNames(), (std::vector<std::string>{"Shop & Lager", "Other"}));
    // The failed path is dropped from the settings too, so the next start does not report it
    // again.
    EXPECT_EQ(remembered(), (std::vector<std::string>{first, second}));
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].kind, NoticeKind::Error);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text. The size check below then makes sure that a reason follows.
    EXPECT_EQ(dialogs.notices[0].text.rfind("Couldn't open project: " + missing + "\n", 0), 0u)
        << dialogs.notices[0].text;
    EXPECT_GT(dialogs.notices[0].text.size(), ("Couldn't open project: " + missing + "\n").size());
}

TEST_F(WorkspaceTest, restoreTreatsABrokenRememberedListAsEmpty) {
    // A text, an object and a number: valid JSON, but not a list. The restore must neither fail
    // nor show a notice for them.
    const nlohmann::json broken[] = {"not a list", nlohmann::json::object(), 42};
    for (const nlohmann::json& value : broken) {
        SCOPED_TRACE(value.dump());
        settings.setValue(openProjectsKey, value);
        ASSERT_TRUE(await(restore(*workspace)));
        EXPECT_TRUE(workspace->entries().empty());
        EXPECT_TRUE(dialogs.notices.empty());
        // The broken value is replaced by an empty list, so code that later walks the list finds
        // the expected type.
        EXPECT_EQ(settings.value(openProjectsKey), nlohmann::json::array());
    }
}

TEST_F(WorkspaceTest, newProjectsGetUniqueNamesAndStartDirty) {
    openRich();
    const std::string a = workspace->newProject();
    const std::string b = workspace->newProject();
    // The first name in use stays as it is and the next one gets a number, starting at 2.
    EXPECT_EQ(entryNames(), (std::vector<std::string>{"Shop & Lager", "New project", "New project 2"}));
    EXPECT_TRUE(workspace->entry(a)->dirty);
    EXPECT_FALSE(workspace->entry(a)->path);
    EXPECT_EQ(workspace->selectedId(), b);
    EXPECT_TRUE(workspace->isExpanded(b));
    // Only works out a name and adds no project. A free name comes back unchanged, as the next
    // line checks.
    EXPECT_EQ(workspace->uniqueProjectName("Shop & Lager"), "Shop & Lager 2");
    EXPECT_EQ(workspace->uniqueProjectName("Fresh"), "Fresh");
    // Projects without a file are not remembered.
    EXPECT_EQ(remembered().size(), 1u);
}

TEST_F(WorkspaceTest, targetProjectIsTheSelectedElseTheFirstElseANewOne) {
    const ProjectEntry& created = workspace->targetProject();
    ASSERT_EQ(workspace->entries().size(), 1u);
    EXPECT_EQ(created.project.name, "New project");
    // Copied because the entry list changes below, while this id is still needed for the
    // comparison after it.
    const std::string createdId = created.project.id;

    openRich();
    workspace->select("step-3");
    // The selection is a test step deep in the tree; the target is the project that contains it.
    EXPECT_EQ(workspace->targetProject().project.id, test::richProject().id);
    workspace->select(std::nullopt);
    // Without a selection the first entry is used. That is the project created at the start, as
    // the sample was opened after it.
    EXPECT_EQ(workspace->targetProject().project.id, createdId);
    EXPECT_EQ(workspace->entries().size(), 2u);
}

TEST_F(WorkspaceTest, selectionAndExpansionAnnounceOnlyChanges) {
    int selections = 0;
    int expansions = 0;
    QObject::connect(workspace.get(), &Workspace::selectionChanged, [&] { ++selections; });
    QObject::connect(workspace.get(), &Workspace::expandedChanged, [&] { ++expansions; });
    workspace->select("a");
    workspace->select("a");
    // Without a second argument the state is flipped; with one it is set to that value. Of the
    // four calls the first expands and the third collapses, while the other two find the state
    // already reached, which gives two signals.
    workspace->toggle("x");
    EXPECT_TRUE(workspace->isExpanded("x"));
    workspace->toggle("x", true);
    workspace->toggle("x");
    EXPECT_FALSE(workspace->isExpanded("x"));
    workspace->toggle("x", false);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(expansions, 2);
    // The id "a" is selected but belongs to no node, so the id is kept while the lookup of the
    // selected node gives nothing.
    EXPECT_FALSE(workspace->selected());  // no node has the id
}

TEST(WorkspaceFileNameTest, safeFileNameReplacesRunsOfUnsafeCharacters) {
    // This test runs without the fixture, so it sets the language itself. It uses only EXPECT
    // checks, so a mismatch does not keep it from reaching the line that puts German back.
    MessageCatalogue::instance().setCurrentLanguage(Language::En);
    // A run of unsafe characters becomes one dash, so the four in "x\/:*y" give "x-y". Spaces at
    // the ends are dropped, letters such as ü and ß stay, and a name with nothing left falls back
    // to "Project".
    const std::pair<const char*, const char*> cases[] = {
        {"a/b:c", "a-b-c"}, {"Shop", "Shop"},   {"x\\/:*y", "x-y"}, {" <Test> ", "-Test-"},
        {"  \"?|  ", "-"},  {"   ", "Project"}, {"", "Project"},    {"Grüße|Ä", "Grüße-Ä"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(safeFileName(name), expected);
    }
    // The ending is added and not exchanged, so "x.txt" keeps its own. Only .yaml and .yml count
    // as complete.
    EXPECT_EQ(projectFilePath("/a/x.txt"), "/a/x.txt.quillmar.yaml");
    EXPECT_EQ(projectFilePath("/a/x.yaml"), "/a/x.yaml");
    EXPECT_EQ(projectFilePath("/a/x.yml"), "/a/x.yml");
    EXPECT_EQ(projectFilePath("/a/x"), "/a/x.quillmar.yaml");
    MessageCatalogue::instance().setCurrentLanguage(Language::De);
}

}  // namespace
}  // namespace quillmar::model
