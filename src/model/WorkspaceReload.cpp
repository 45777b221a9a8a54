// Reloading an open project from its file (the IDE host asks for it).
#include "Workspace.h"

#include "Messages.h"
#include "ProjectFile.h"

namespace quillmar::model {

QCoro::Task<Result<void>> Workspace::reloadProject(std::string path) {
    // Plain loops, no lambdas: GCC 12 miscompiles capturing lambdas built in a coroutine body.
    Slot* slot = nullptr;
    for (const auto& candidate : m_slots) {
        if (candidate->entry.path == path) {
            slot = candidate.get();
            break;
        }
    }
    if (slot == nullptr) {
        std::optional<std::string> which = path;
        Result<bool> opened = co_await openProject(std::move(which));
        if (!opened) co_return Error{opened.error()};
        co_return Result<void>();
    }
    const std::uint64_t serial = slot->serial;

    std::string file = path;
    Result<std::string> content = co_await m_bridge.read_text_file(std::move(file));
    if (!content) co_return Error{content.error()};
    Result<Project> parsed = readProject(*content);
    if (!parsed) co_return Error{parsed.error()};

    slot = slotBySerial(serial);
    if (slot == nullptr) co_return Result<void>();  // closed while the file was read: nothing to reload
    // Ids are unique across the open projects: another project may not hold the reloaded id.
    if (auto clash = m_index.find(parsed->id);
        clash != m_index.end() && clash->second.entry != &slot->entry) {
        co_return Error{text("ws.alreadyOpen", {{"name", parsed->name}})};
    }

    // There is no automatic save to cancel (no IDE host yet) and nothing to stop watching: changes
    // are tracked by construction.
    std::vector<std::string> oldIds;
    for (const auto& [id, node] : m_index) {
        if (node.entry == &slot->entry) oldIds.push_back(id);
    }
    const std::optional<std::string> selection = m_selectedId;

    // Removing the entry announces entriesChanged with its nodes gone, as closing does: that is when
    // the parsed-interface cache (soap::SoapWorkspace) drops the project's interfaces, so the
    // reloaded interfaces with the same ids are parsed afresh.
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if (it->get() == slot) {
            m_slots.erase(it);
            break;
        }
    }
    rebuildIndex();
    Q_EMIT entriesChanged();

    const std::string projectId = parsed->id;
    addEntry(std::move(*parsed), path, false);

    // The project's expanded nodes that no longer exist collapse; everything else stays expanded.
    bool collapsed = false;
    for (const std::string& id : oldIds) {
        if (!m_index.contains(id)) collapsed = m_expanded.erase(id) > 0 || collapsed;
    }
    if (collapsed) Q_EMIT expandedChanged();
    toggle(projectId, true);
    select(selection && m_index.contains(*selection) ? selection : std::optional<std::string>(projectId));
    co_return Result<void>();
}

}  // namespace quillmar::model
