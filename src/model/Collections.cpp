/*
 * Manages named collections of node ids that are stored inside the projects. Reading builds fresh
 * rows from the open projects, and changes go through the workspace's edit, so no copy is kept
 * here that could become stale. The changed signal is passed on from the workspace, which means
 * that a listener is also told about project changes that have nothing to do with collections. A
 * collection is addressed by its id alone; its project is searched for first.
 */
#include "Collections.h"

#include "Messages.h"
#include "TextHelpers.h"

#include <algorithm>

namespace quillmar::model {

Collections::Collections(Workspace& workspace, QObject* parent) : QObject(parent), m_workspace(workspace) {
    // Collections are project records: any change of the projects may change the rows.
    QObject::connect(&m_workspace, &Workspace::projectChanged, this, [this] { Q_EMIT changed(); });
    QObject::connect(&m_workspace, &Workspace::entriesChanged, this, [this] { Q_EMIT changed(); });
}

// The kinds that add() accepts. Containers such as projects or interfaces are not among them.
bool Collections::canCollect(NodeKind kind) {
    return kind == NodeKind::Request || kind == NodeKind::RestRequest || kind == NodeKind::TestSuite ||
           kind == NodeKind::TestCase || kind == NodeKind::LoadTest || kind == NodeKind::MockService;
}

std::vector<CollectionRow> Collections::collections() const {
    std::vector<CollectionRow> rows;
    for (const ProjectEntry* entry : m_workspace.entries()) {
        for (const Collection& collection : entry->project.collections) {
            CollectionRow row{collection.id, collection.name, entry->project.id, entry->project.name, {}};
            for (const std::string& nodeId : collection.items) {
                const auto node = m_workspace.node(nodeId);
                if (node) {
                    row.items.push_back(CollectionItemRow{nodeId, node->name(), node->kind, false});
                } else {
                    // An id whose node is gone stays as a placeholder row without a kind. Row
                    // positions thus match the stored items, which moveItem relies on.
                    row.items.push_back(
                        CollectionItemRow{nodeId, text("collections.deleted"), std::nullopt, true});
                }
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<CollectionRow> Collections::forNode(const std::string& nodeId) const {
    const auto node = m_workspace.node(nodeId);
    if (!node) return {};
    std::vector<CollectionRow> rows = collections();
    // Offers only the collections of the node's own project.
    std::erase_if(rows, [&](const CollectionRow& row) { return row.projectId != node->project->id; });
    return rows;
}

std::optional<std::string> Collections::projectOf(const std::string& collectionId) const {
    for (const ProjectEntry* entry : m_workspace.entries()) {
        for (const Collection& collection : entry->project.collections) {
            if (collection.id == collectionId) return entry->project.id;
        }
    }
    return std::nullopt;
}

// Finds the project first because edit works on a project node. Returns false without an edit if
// no open project has the collection.
bool Collections::editCollection(const std::string& collectionId,
                                 const std::function<void(Collection&)>& change) {
    const auto projectId = projectOf(collectionId);
    if (!projectId) return false;
    return m_workspace.edit(*projectId, [&](const EditableNode& node) {
        for (Collection& collection : node.project->collections) {
            if (collection.id == collectionId) change(collection);
        }
    });
}

std::optional<std::string> Collections::create(const std::string& name,
                                               const std::optional<std::string>& nodeId) {
    const std::string clean = trimmed(name);
    if (clean.empty()) return std::nullopt;
    std::string projectId;
    // The node only decides which project gets the collection; it is not added to it. Without a
    // node the workspace's target project is used, and an unknown node creates nothing.
    if (nodeId) {
        const auto node = m_workspace.node(*nodeId);
        if (!node) return std::nullopt;
        projectId = node->project->id;
    } else {
        projectId = m_workspace.targetProject().project.id;
    }
    const std::string id = newId();
    m_workspace.edit(projectId, [&](const EditableNode& node) {
        node.project->collections.push_back(Collection{id, clean, {}});
    });
    return id;
}

bool Collections::rename(const std::string& collectionId, const std::string& name) {
    const std::string clean = trimmed(name);
    // A name of nothing but spaces is refused and the old one stays.
    if (clean.empty()) return false;
    return editCollection(collectionId, [&](Collection& collection) { collection.name = clean; });
}

bool Collections::remove(const std::string& collectionId) {
    const auto projectId = projectOf(collectionId);
    if (!projectId) return false;
    return m_workspace.edit(*projectId, [&](const EditableNode& node) {
        std::erase_if(node.project->collections, [&](const Collection& c) { return c.id == collectionId; });
    });
}

// Refuses unknown nodes, kinds that cannot be collected and nodes already in the collection, so an
// id is added at most once.
bool Collections::add(const std::string& collectionId, const std::string& nodeId) {
    const auto node = m_workspace.node(nodeId);
    if (!node || !canCollect(node->kind)) return false;
    for (const CollectionRow& row : collections()) {
        if (row.id != collectionId) continue;
        const bool present =
            std::any_of(row.items.begin(), row.items.end(),
                        [&](const CollectionItemRow& item) { return item.nodeId == nodeId; });
        if (present) return false;  // nothing changes, so the project stays as it is
    }
    return editCollection(collectionId, [&](Collection& collection) { collection.items.push_back(nodeId); });
}

bool Collections::removeItem(const std::string& collectionId, const std::string& nodeId) {
    // Needs no existing node, so placeholders of deleted nodes can be removed as well.
    return editCollection(collectionId,
                          [&](Collection& collection) { std::erase(collection.items, nodeId); });
}

// The target is the index the item has afterwards. Moving 0 to 2 in A, B, C first leaves B, C and
// then inserts at 2, giving B, C, A. Indexes outside the list leave the order as it is.
bool Collections::moveItem(const std::string& collectionId, std::size_t from, std::size_t to) {
    return editCollection(collectionId, [&](Collection& collection) {
        auto& items = collection.items;
        if (from >= items.size() || to >= items.size() || from == to) return;
        std::string moved = std::move(items[from]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    });
}

bool Collections::open(const CollectionItemRow& item) {
    // The row may be older than the workspace, so the node is looked up again even if it was not
    // marked as missing.
    if (item.missing || !m_workspace.node(item.nodeId)) return false;
    m_workspace.select(item.nodeId);
    return true;
}

}  // namespace quillmar::model
