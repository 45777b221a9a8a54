/*
 * Keeps the open projects together with their save state, the node index, the selection and the
 * expanded nodes. Each project sits in its own heap slot and the index refers into those slots, so
 * adding, editing or closing a project rebuilds the index before listeners are told. Saving and
 * closing are coroutines: they note a slot's serial, suspend for a dialog or a file write, then
 * look the slot up again, because it may be gone by then. Opening, saving and closing also store
 * the list of file paths, from which a later start reopens the projects.
 */
#include "Workspace.h"

#include "TextHelpers.h"

#include "Messages.h"
#include "ProjectFile.h"
#include "PropertyScopes.h"

#include <algorithm>
#include <string_view>

namespace quillmar::model {
namespace {

// These values tie the dialog's buttons to confirmClose, which compares the answer with them; they
// are not shown to the user.
constexpr const char* kSaveValue = "save";
constexpr const char* kDontSaveValue = "dontSave";
constexpr const char* kCancelValue = "cancel";

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: the subtraction is unsigned and would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<FileFilter> projectOpenFilters() {
    return {FileFilter{text("file.filterQuillmar"), {"yaml", "yml"}}};
}

std::vector<FileFilter> projectSaveFilters() {
    return {FileFilter{text("file.filterQuillmar"), {"yaml"}}};
}

DialogRequest unsavedChangesDialog(const std::string& projectName) {
    DialogRequest request;
    request.title = text("ws.unsaved.title", {{"name", projectName}});
    request.message = text("ws.unsaved.message");
    request.buttons = {{kSaveValue, text("menu.save"), ButtonStyle::Primary},
                       {kDontSaveValue, text("ws.dontSave"), ButtonStyle::Danger},
                       {kCancelValue, text("common.cancel"), ButtonStyle::Secondary}};
    return request;
}

// The remembered paths; a broken value reads as none.
std::vector<std::string> rememberedPaths(const SettingsStore& settings) {
    std::vector<std::string> paths;
    std::optional<nlohmann::json> stored = settings.value(openProjectsKey);
    if (!stored || !stored->is_array()) return paths;
    for (const nlohmann::json& item : *stored) {
        // An entry that is not a string is skipped on its own, so the other paths in the list
        // still count.
        if (item.is_string()) paths.push_back(item.get<std::string>());
    }
    return paths;
}

}  // namespace

std::string safeFileName(const std::string& projectName) {
    constexpr std::string_view kUnsafe = "\\/:*?\"<>|";
    std::string name;
    // True while the previous character was an unsafe one, so only the first of a run writes a
    // hyphen: "a//b" becomes "a-b", while "a/ /b" becomes "a- -b" because the space ends the run.
    bool inRun = false;
    for (char c : projectName) {
        if (kUnsafe.find(c) != std::string_view::npos) {
            if (!inRun) name += '-';
            inRun = true;
        } else {
            name += c;
            inRun = false;
        }
    }
    name = trimmed(name);
    if (name.empty()) return text("scope.project");
    return name;
}

std::string projectFilePath(const std::string& chosen) {
    // The comparison is case-sensitive, so a name ending in ".YAML" still gets the ending
    // appended.
    if (endsWith(chosen, ".yaml") || endsWith(chosen, ".yml")) return chosen;
    return chosen + "." + std::string(kDefaultFileName);
}

Workspace::Workspace(HostBridge& bridge, DialogService& dialogs, FileDialogs& fileDialogs,
                     SettingsStore& settings, QObject* parent)
    : QObject(parent),
      m_bridge(bridge),
      m_dialogs(dialogs),
      m_fileDialogs(fileDialogs),
      m_settings(settings) {}

Workspace::~Workspace() = default;

// --- entries ---

std::vector<const ProjectEntry*> Workspace::entries() const {
    std::vector<const ProjectEntry*> list;
    list.reserve(m_slots.size());
    for (const auto& slot : m_slots) list.push_back(&slot->entry);
    return list;
}

const ProjectEntry* Workspace::entry(const std::string& projectId) const {
    for (const auto& slot : m_slots) {
        if (slot->entry.project.id == projectId) return &slot->entry;
    }
    return nullptr;
}

const ProjectEntry* Workspace::selectedEntry() const {
    std::optional<Node> current = selected();
    return current ? current->entry : nullptr;
}

bool Workspace::hasUnsavedChanges() const {
    return std::any_of(m_slots.begin(), m_slots.end(), [](const auto& slot) { return slot->entry.dirty; });
}

Workspace::Slot* Workspace::slotOfProject(const std::string& projectId) {
    for (auto& slot : m_slots) {
        if (slot->entry.project.id == projectId) return slot.get();
    }
    return nullptr;
}

Workspace::Slot* Workspace::slotBySerial(std::uint64_t serial) {
    for (auto& slot : m_slots) {
        if (slot->serial == serial) return slot.get();
    }
    return nullptr;
}

// Compares addresses, not ids. This works because a slot stays at its heap address while the
// vector of pointers grows or shrinks. A null entry matches no slot and gives null.
Workspace::Slot* Workspace::slotOfEntry(const ProjectEntry* entry) {
    for (auto& slot : m_slots) {
        if (&slot->entry == entry) return slot.get();
    }
    return nullptr;
}

Workspace::Slot* Workspace::chosenSlot(const std::optional<std::string>& projectId) {
    // An id that matches no open project gives null; it does not fall back to the selection.
    if (projectId) return slotOfProject(*projectId);
    return slotOfEntry(selectedEntry());
}

// --- node index ---

std::optional<Node> Workspace::node(const std::string& id) const {
    auto found = m_index.find(id);
    if (found == m_index.end()) return std::nullopt;
    return Node(found->second);
}

void Workspace::rebuildIndex() {
    m_index.clear();
    for (auto& slot : m_slots) indexProject(m_index, &slot->entry, slot->entry.project);
    // Comes after the index is filled, since a kept exchange belongs to a node that may just have
    // disappeared.
    dropOrphanedResponses();
}

// --- selection and expansion ---

std::optional<Node> Workspace::selected() const {
    if (!m_selectedId) return std::nullopt;
    return node(*m_selectedId);
}

void Workspace::select(std::optional<std::string> id) {
    // Selecting the same id again stays silent. The id is not checked against the index, so
    // selected() can still return nothing for it.
    if (id == m_selectedId) return;
    m_selectedId = std::move(id);
    Q_EMIT selectionChanged();
}

void Workspace::toggle(const std::string& id, std::optional<bool> state) {
    // Without a state the node gets the opposite of what it has now. The signal depends on whether
    // the set really changed: expanding an already expanded node inserts nothing and announces
    // nothing.
    const bool expand = state.value_or(!m_expanded.contains(id));
    const bool changed = expand ? m_expanded.insert(id).second : m_expanded.erase(id) > 0;
    if (changed) Q_EMIT expandedChanged();
}

// --- editing ---

bool Workspace::edit(const std::string& nodeId, const std::function<void(const EditableNode&)>& change) {
    auto found = m_index.find(nodeId);
    if (found == m_index.end()) return false;
    // Copied out of the index, because markChanged clears and refills the index. The slot is found
    // through the entry's address, so the change may touch any record on the path.
    const EditableNode target = found->second;
    Slot* slot = slotOfEntry(target.entry);
    change(target);
    markChanged(*slot);
    return true;
}

void Workspace::markChanged(Slot& slot) {
    // The order matters: the revision goes up first so that a save in progress notices the change,
    // and the index is rebuilt before either signal, so that listeners look up current nodes.
    // dirtyChanged comes only with the first change after a save, projectChanged with each one.
    ++slot.revision;
    rebuildIndex();
    setDirty(slot, true);
    Q_EMIT projectChanged(slot.entry.project.id);
}

void Workspace::setDirty(Slot& slot, bool dirty) {
    if (slot.entry.dirty == dirty) return;
    slot.entry.dirty = dirty;
    Q_EMIT dirtyChanged(slot.entry.project.id, dirty);
}

// --- projects ---

void Workspace::addEntry(Project project, std::optional<std::string> path, bool dirty) {
    auto slot = std::make_unique<Slot>();
    slot->entry.project = std::move(project);
    slot->entry.path = std::move(path);
    slot->entry.dirty = dirty;
    slot->serial = m_nextSerial++;
    // Copied before the slot is moved into the list, as the id is still needed for expanding and
    // selecting.
    const std::string projectId = slot->entry.project.id;
    m_slots.push_back(std::move(slot));
    // The new project must be in the index before entriesChanged and selectionChanged go out,
    // otherwise a listener asking for the selected node would find nothing.
    rebuildIndex();
    Q_EMIT entriesChanged();
    toggle(projectId, true);
    select(projectId);
    storeOpenProjects();
}

std::string Workspace::uniqueProjectName(const std::string& proposed) const {
    std::vector<std::string> taken;
    for (const auto& slot : m_slots) taken.push_back(slot->entry.project.name);
    return uniqueName(proposed, taken);
}

std::string Workspace::newProject() {
    Project project = model::newProject(uniqueProjectName(text("app.newProject")));
    std::string id = project.id;
    addEntry(std::move(project), std::nullopt, true);
    return id;
}

void Workspace::openBuiltProject(Project project, std::optional<std::string> path) {
    // A project without a path has never been written to a file, so it starts out dirty.
    const bool dirty = !path.has_value();
    addEntry(std::move(project), std::move(path), dirty);
}

bool Workspace::selectOpenPath(const std::string& path) {
    for (const auto& slot : m_slots) {
        // Paths are compared as plain text. A project without a path equals no string and is
        // passed over.
        if (slot->entry.path == path) {
            select(slot->entry.project.id);
            return true;
        }
    }
    return false;
}

QCoro::Task<Result<bool>> Workspace::openProject(std::optional<std::string> path) {
    if (!path) {
        std::vector<FileFilter> filters = projectOpenFilters();
        std::optional<std::string> chosen = co_await m_fileDialogs.openFile(std::move(filters));
        if (!chosen) co_return false;
        path = std::move(chosen);
    }
    if (selectOpenPath(*path)) co_return true;

    std::string file = *path;
    Result<std::string> content = co_await m_bridge.read_text_file(std::move(file));
    if (!content) co_return Error{content.error()};
    Result<Project> parsed = readProject(*content);
    if (!parsed) co_return Error{parsed.error()};

    // Another open of the same file may have finished while this one was reading.
    if (selectOpenPath(*path)) co_return true;
    // Node ids must be unique across all open projects because they share one index. A copy of an
    // open project's file under another path carries the same id and is refused here.
    if (m_index.contains(parsed->id)) co_return Error{text("ws.alreadyOpen", {{"name", parsed->name}})};
    addEntry(std::move(*parsed), *path, false);
    co_return true;
}

QCoro::Task<Result<bool>> Workspace::saveProject(std::optional<std::string> projectId, bool saveAs) {
    Slot* slot = chosenSlot(projectId);
    if (slot == nullptr) co_return false;
    // The slot pointer may dangle after a suspension, so the serial is kept to find the slot
    // again; serials are not reused.
    const std::uint64_t serial = slot->serial;

    std::optional<std::string> target = slot->entry.path;
    if (!target || saveAs) {
        std::string proposal =
            target ? *target : safeFileName(slot->entry.project.name) + std::string(kProjectFileEnding);
        std::vector<FileFilter> filters = projectSaveFilters();
        std::optional<std::string> chosen =
            co_await m_fileDialogs.saveFile(std::move(proposal), std::move(filters));
        if (!chosen) co_return false;
        slot = slotBySerial(serial);
        if (slot == nullptr) co_return false;  // closed while the dialog was open
        target = projectFilePath(*chosen);
    }

    // Content, revision and name are taken together before the write suspends. If the revision is
    // 4 here and an edit makes it 5 during the write, the comparison below fails and the project
    // stays dirty.
    std::string content = writeProject(slot->entry.project);
    const std::uint64_t writtenRevision = slot->revision;
    const std::string name = slot->entry.project.name;
    std::string file = *target;
    Result<void> written = co_await m_bridge.write_text_file(std::move(file), std::move(content));
    if (!written) co_return Error{written.error()};

    slot = slotBySerial(serial);
    if (slot != nullptr) {
        if (slot->entry.path != target) {
            slot->entry.path = target;
            Q_EMIT pathChanged(slot->entry.project.id);
        }
        // A change made while the file was written is not in the file: the project stays dirty.
        if (slot->revision == writtenRevision) setDirty(*slot, false);
        storeOpenProjects();
    }
    m_dialogs.notify("\u201E" + name + "\u201C gespeichert");
    co_return true;
}

QCoro::Task<bool> Workspace::confirmClose(std::vector<std::string> projectIds) {
    for (const std::string& projectId : projectIds) {
        // Looked up anew in each round, since projects can be closed or saved while an earlier
        // question waits. Projects already saved stay saved when a later answer cancels.
        Slot* slot = slotOfProject(projectId);
        if (slot == nullptr || !slot->entry.dirty) continue;
        DialogRequest request = unsavedChangesDialog(slot->entry.project.name);
        std::string answer = co_await m_dialogs.ask(std::move(request));
        if (answer == kDontSaveValue) continue;
        if (answer != kSaveValue) co_return false;  // cancel, or a dialog dismissed otherwise
        std::optional<std::string> which = projectId;
        Result<bool> saved = co_await saveProject(std::move(which), false);
        if (!saved) {
            m_dialogs.error(saved.error());
            co_return false;
        }
        // A project without a file brings up the save dialog; cancelling that also cancels the
        // closing.
        if (!*saved) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Workspace::closeProject(std::optional<std::string> projectId) {
    Slot* slot = chosenSlot(projectId);
    if (slot == nullptr) co_return false;
    const std::uint64_t serial = slot->serial;
    std::vector<std::string> ids{slot->entry.project.id};
    const bool allowed = co_await confirmClose(std::move(ids));
    if (!allowed) co_return false;
    slot = slotBySerial(serial);
    if (slot == nullptr) co_return true;  // closed meanwhile

    const ProjectEntry* selectedIn = selectedEntry();
    // Must be worked out before the slot is erased, while the index still leads to its entry. A
    // selection in another project stays; a missing one moves as well.
    const bool moveSelection = selectedIn == nullptr || selectedIn == &slot->entry;
    auto position = std::find_if(m_slots.begin(), m_slots.end(),
                                 [slot](const auto& candidate) { return candidate.get() == slot; });
    // The index outlives the erase, the iterator does not. With three projects, closing the one at
    // 1 selects the former third, now at 1; closing the one at 2 gives min(2, 1) = 1, the new last
    // one.
    const auto index = static_cast<std::size_t>(position - m_slots.begin());
    m_slots.erase(position);
    rebuildIndex();
    Q_EMIT entriesChanged();
    if (moveSelection) {
        if (m_slots.empty()) {
            select(std::nullopt);
        } else {
            select(m_slots[std::min(index, m_slots.size() - 1)]->entry.project.id);
        }
    }
    storeOpenProjects();
    co_return true;
}

QCoro::Task<> Workspace::restoreOpenProjects() {
    // The list is copied first because each project opened overwrites the stored setting. With A,
    // B and C remembered and B failing, the setting holds only A after the first round, and the
    // final store leaves A and C.
    std::vector<std::string> paths = rememberedPaths(m_settings);
    for (const std::string& path : paths) {
        std::optional<std::string> which = path;
        Result<bool> opened = co_await openProject(std::move(which));
        if (!opened) m_dialogs.error(text("ws.openFailed", {{"path", path}, {"error", opened.error()}}));
    }
    storeOpenProjects();
}

const ProjectEntry& Workspace::targetProject() {
    if (const ProjectEntry* current = selectedEntry()) return *current;
    if (m_slots.empty()) newProject();
    // The reference points into the slot, so it ends with the closing of that project.
    return m_slots.front()->entry;
}

void Workspace::storeOpenProjects() {
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& slot : m_slots) {
        // Projects never saved have no path and are left out, so they are not reopened.
        if (slot->entry.path) paths.push_back(*slot->entry.path);
    }
    m_settings.setValue(openProjectsKey, paths);
}

}  // namespace quillmar::model
