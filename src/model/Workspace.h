#pragma once

#include "DialogService.h"
#include "Exchange.h"
#include "HostBridge.h"
#include "NodeIndex.h"
#include "ProjectRecords.h"
#include "PropertyExpansion.h"
#include "SettingsStore.h"
#include "host/Result.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::model {

// The settings key of the remembered project files (a JSON list of paths, in entry order).
inline constexpr const char* openProjectsKey = "quillmar.openProjects";

// One open project.
struct ProjectEntry {
    Project project;
    std::optional<std::string> path;  // nothing for a project never saved
    bool dirty = false;               // unsaved changes exist
};

// Sends the request of one kind of node (SOAP, REST); installed by the module that knows how.
class RequestSender {
public:
    virtual ~RequestSender() = default;
    // The node's records are valid only until the first suspension: copy what is needed first.
    // onProgress goes to the host with the request (SendDependencies::onProgress).
    virtual QCoro::Task<Exchange> send(Node node, ExpansionSnapshot snapshot, OnSentFunction onSent,
                                       host::DownloadProgress onProgress) = 0;
};

// The workspace store: the open projects with their files and save state, the node index, the
// selection and the expanded tree nodes, and the operations that change them. Main thread only.
//
// Records are read through const access only (entries(), node()); every change of a project's
// records goes through edit() or one of the named operations, which mark the project dirty, rebuild
// the node index and announce the change. Node pointers stay valid until the next change.
class Workspace : public QObject {
    Q_OBJECT
public:
    Workspace(HostBridge& bridge, DialogService& dialogs, FileDialogs& fileDialogs, SettingsStore& settings,
              QObject* parent = nullptr);
    ~Workspace() override;

    // --- entries ---
    std::vector<const ProjectEntry*> entries() const;
    const ProjectEntry* entry(const std::string& projectId) const;
    // The entry of the selected node, if any.
    const ProjectEntry* selectedEntry() const;
    bool hasUnsavedChanges() const;

    // --- node index ---
    std::optional<Node> node(const std::string& id) const;
    const NodeIndex& index() const { return m_index; }

    // --- selection and expansion ---
    const std::optional<std::string>& selectedId() const { return m_selectedId; }
    std::optional<Node> selected() const;
    void select(std::optional<std::string> id);
    // Expands or collapses a node; without a state the node toggles.
    void toggle(const std::string& id, std::optional<bool> state = std::nullopt);
    bool isExpanded(const std::string& id) const { return m_expanded.contains(id); }
    const std::set<std::string>& expanded() const { return m_expanded; }

    // --- editing ---
    // Runs change on the node's records (the records on its path are editable) and marks its
    // project changed. False when no node has the id. change must not keep the pointers.
    bool edit(const std::string& nodeId, const std::function<void(const EditableNode&)>& change);

    // --- tree editing ---
    // A new SOAP request in the operation (named "Request N", the endpoint and body of the first
    // request), appended and selected; its id, or nothing when no operation has the id.
    std::optional<std::string> addRequest(const std::string& operationId);
    // A deep copy of a SOAP request with a new id and the unique copy name, right after the source
    // and selected; its id.
    std::optional<std::string> duplicateRequest(const std::string& requestId);
    // Renames a node to the trimmed name; an empty name or an operation does nothing. Test steps
    // and mock responses get names unique among their siblings and carry the references to the
    // old name along. True when something changed.
    bool rename(const std::string& nodeId, const std::string& name);
    // Deletes a node with what belongs to it (board entries, stored definitions no other interface
    // uses) and selects its neighbour or parent. Projects and operations cannot be deleted.
    bool deleteNode(const std::string& nodeId);

    // --- REST requests (WorkspaceRest.cpp) ---
    // A request for a full address: the endpoint's REST service, the path's resource and the
    // method are found in the node's project (else the target project) or created; the address's
    // template and query parameters fill the new request. Project, service, resource and method are
    // expanded and the request selected. Its id, or rest.needFullUrl for an address without http(s).
    Result<std::string> addRestFromUrl(const std::string& url, HttpMethod method,
                                       const std::optional<std::string>& nodeId = std::nullopt);
    // A new request in the resource's method of that HTTP method (created when missing) with the
    // name made unique (blank: "Request"), the endpoint of the resource's first request, else the
    // service's first endpoint; appended, the resource expanded, the request selected. Its id.
    std::optional<std::string> addRestRequest(const std::string& resourceId, HttpMethod method,
                                              const std::string& name);
    // A deep copy with a new id in the method of the given HTTP method (created when missing), else
    // in the request's own; named uniquely after the given name (blank: the source's name), else the
    // copy name. Right after the source in the same method, else appended; selected. Its id.
    std::optional<std::string> duplicateRestRequest(const std::string& requestId,
                                                    std::optional<HttpMethod> method = std::nullopt,
                                                    std::optional<std::string> name = std::nullopt);
    // Moves the request to the method of that HTTP method (created when missing) under a name unique
    // there, expands that method and selects the request. False (nothing done) when the request's
    // method already is that HTTP method, or no REST request has the id.
    bool moveRestRequestToMethod(const std::string& requestId, HttpMethod method);

    // --- properties (WorkspaceProperties.cpp) ---
    // Where extractProperty may put a property: the project and, when known, a suite and a case.
    struct PropertyContext {
        std::string projectId;
        std::optional<std::string> suiteId;
        std::optional<std::string> caseId;
    };
    // Asks for the value of the project property (never an environment's) and sets it, or appends
    // the property. True when the user confirmed.
    QCoro::Task<bool> editProjectProperty(std::string projectId, std::string name);
    // Asks for a name, value and scope (the form comes back after a bad name or "other name") and
    // stores the property there; "#Scope#name" for the caller's placeholder, nothing when cancelled.
    QCoro::Task<std::optional<std::string>> extractProperty(PropertyContext context, std::string value,
                                                            std::string suggestedName);

    // --- reload (WorkspaceReload.cpp) ---
    // Reads an open project's file again and replaces its entry (at the end of the list, clean),
    // keeping the expanded nodes and the selection that still exist; a path not open is opened.
    // Read and parse failures leave the entry as it was.
    QCoro::Task<Result<void>> reloadProject(std::string path);

    // --- board ---
    bool isOnBoard(const std::string& requestId) const;
    // Adds or removes a SOAP or REST request on its project's board; without a state it toggles.
    void toggleBoard(const std::string& requestId, std::optional<bool> state = std::nullopt);
    // Moves the id before the other id, or to the end when that is empty or not on the board.
    void moveOnBoard(const std::string& requestId, const std::string& beforeId);

    // --- projects ---
    // The file choosers the workspace asks through, for views that ask for a file themselves.
    FileDialogs& fileDialogs() const { return m_fileDialogs; }
    // A new unsaved project, open and selected; its id.
    std::string newProject();
    // Opens a project built elsewhere (an import), open and selected: with the path of the file it
    // was just written to as saved, without one as unsaved.
    void openBuiltProject(Project project, std::optional<std::string> path);
    // The host bridge and the dialog service the workspace uses, for actions built beside it.
    HostBridge& bridge() const { return m_bridge; }
    DialogService& dialogs() const { return m_dialogs; }
    // True when the project is (or already was) open, false when the file dialog was cancelled.
    // Without a path the file-open dialog asks.
    QCoro::Task<Result<bool>> openProject(std::optional<std::string> path = std::nullopt);
    // Writes the project (default: the selected node's project) to its file; without a file, or
    // with saveAs, the save dialog asks first. True when written, false when there was no project
    // or the dialog was cancelled.
    QCoro::Task<Result<bool>> saveProject(std::optional<std::string> projectId = std::nullopt,
                                          bool saveAs = false);
    // Asks for each dirty project in turn whether to save it; true when the caller may close them.
    // A failed save is shown as an error notice and keeps the projects open.
    QCoro::Task<bool> confirmClose(std::vector<std::string> projectIds);
    // Closes the project (default: the selected node's) after confirmClose; true when closed.
    QCoro::Task<bool> closeProject(std::optional<std::string> projectId = std::nullopt);
    // Reopens the remembered project files in order; a file that fails is shown as an error notice
    // and forgotten.
    QCoro::Task<> restoreOpenProjects();
    // The project new imports go to: the selected node's, else the first; without any project a new
    // one is created first.
    const ProjectEntry& targetProject();

    // --- expansion ---
    // Everything a placeholder in the project can refer to: the project scope with its active
    // environment, the suite's and the case's properties when given, and the machine's system
    // properties and environment variables (read once; a failed read leaves both empty).
    QCoro::Task<ExpansionSnapshot> expansionSnapshot(std::string projectId,
                                                     std::optional<std::string> suiteId = std::nullopt,
                                                     std::optional<std::string> caseId = std::nullopt);

    // --- environments (WorkspaceExpansion.cpp) ---
    // The project's active environment: the stored choice while the project still has it.
    std::optional<std::string> activeEnvironment(const std::string& projectId) const;
    // Sets the project's active environment, or with nothing deactivates it, and stores the choices
    // of all projects; announced by activeEnvironmentChanged.
    void setActiveEnvironment(const std::string& projectId, const std::optional<std::string>& environmentId);

    // --- sending ---
    // Sends a SOAP or REST request node with the project's snapshot and keeps the exchange under
    // its id. Ignored for other nodes, nodes without a sender, and while the node's send runs.
    QCoro::Task<> send(std::string nodeId);
    void setRequestSender(NodeKind kind, RequestSender* sender);
    // The last exchange of a request node (running or finished); null when none. Exchanges are
    // dropped with their nodes and never saved.
    const Exchange* response(const std::string& requestId) const;

    // --- names ---
    // The proposed name when no open project has it, else the name followed by " 2", " 3", ...
    std::string uniqueProjectName(const std::string& proposed) const;

Q_SIGNALS:
    // Projects were opened, created or closed.
    void entriesChanged();
    // The records of a project changed (the node index is already rebuilt).
    void projectChanged(const std::string& projectId);
    void dirtyChanged(const std::string& projectId, bool dirty);
    // The project's active environment was set or cleared.
    void activeEnvironmentChanged(const std::string& projectId);
    void pathChanged(const std::string& projectId);
    void selectionChanged();
    void expandedChanged();
    // A request's exchange started, learned what was sent, or finished.
    void responseChanged(const std::string& requestId);
    // A running exchange's download moved on (at most about ten times a second).
    void downloadChanged(const std::string& requestId);

private:
    struct Slot {
        ProjectEntry entry;
        std::uint64_t serial = 0;    // tells entries apart across awaits
        std::uint64_t revision = 0;  // counts changes, so a save knows what it wrote
    };

    Slot* slotOfProject(const std::string& projectId);
    Slot* slotBySerial(std::uint64_t serial);
    Slot* slotOfEntry(const ProjectEntry* entry);
    // The named project's slot, or the selected node's when no id is given.
    Slot* chosenSlot(const std::optional<std::string>& projectId);
    bool selectOpenPath(const std::string& path);

    // The node's editable records and its slot; nothing when no node has the id.
    std::optional<std::pair<EditableNode, Slot*>> editable(const std::string& nodeId);

    void addEntry(Project project, std::optional<std::string> path, bool dirty);
    void markChanged(Slot& slot);
    void setDirty(Slot& slot, bool dirty);
    void rebuildIndex();
    void storeOpenProjects();
    void dropOrphanedResponses();
    OnSentFunction sentRecorder(std::string requestId, std::uint64_t sendSerial);
    host::DownloadProgress progressRecorder(std::string requestId, std::uint64_t sendSerial);
    void recordDownload(const std::string& requestId, std::uint64_t sendSerial, DownloadState download);

    struct RequestState {
        Exchange exchange;
        std::uint64_t sendSerial = 0;  // tells a send's result from a later send's
    };

    HostBridge& m_bridge;
    DialogService& m_dialogs;
    FileDialogs& m_fileDialogs;
    SettingsStore& m_settings;
    std::optional<host::SystemInfo> m_systemInfo;  // read at the first need, kept for the whole run
    bool m_systemInfoRead = false;

    std::vector<std::unique_ptr<Slot>> m_slots;  // in the order of opening
    std::uint64_t m_nextSerial = 1;
    NodeIndex m_index;
    std::optional<std::string> m_selectedId;
    std::set<std::string> m_expanded;
    std::map<std::string, RequestState> m_responses;  // request id -> last exchange
    std::map<NodeKind, RequestSender*> m_senders;
    std::uint64_t m_nextSendSerial = 1;
};

// The project name as a file name: every run of \ / : * ? " < > | becomes one hyphen, trimmed;
// when nothing is left, the catalogue's word for a project.
std::string safeFileName(const std::string& projectName);
// A path chosen in the save dialog as a project file: unchanged when it ends in .yaml or .yml,
// else with ".quillmar.yaml" appended.
std::string projectFilePath(const std::string& chosen);

}  // namespace quillmar::model
