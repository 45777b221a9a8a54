#pragma once

#include "NodeIndex.h"
#include "Workspace.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace quillmar::model {

// One entry of a collection as the views show it.
struct CollectionItemRow {
    std::string nodeId;
    std::string label;             // the node's name, or collections.deleted when the node is gone
    std::optional<NodeKind> kind;  // nothing when the node is gone
    bool missing = false;
};

struct CollectionRow {
    std::string id;
    std::string name;
    std::string projectId;
    std::string projectName;
    std::vector<CollectionItemRow> items;
};

// The collections store: the named collections of the open projects. The collections are project
// records, so every change goes through the workspace and marks the project unsaved.
class Collections : public QObject {
    Q_OBJECT
public:
    explicit Collections(Workspace& workspace, QObject* parent = nullptr);

    // For each open project and each of its collections, in order.
    std::vector<CollectionRow> collections() const;
    // The collections of the node's project.
    std::vector<CollectionRow> forNode(const std::string& nodeId) const;

    // Node kinds that can be collected: requests, REST requests, test suites, test cases, load
    // tests and mock services.
    static bool canCollect(NodeKind kind);

    // A new, empty collection in the node's project (the target project without a node); its id,
    // or nothing for a blank name.
    std::optional<std::string> create(const std::string& name, const std::optional<std::string>& nodeId = {});
    bool rename(const std::string& collectionId, const std::string& name);
    bool remove(const std::string& collectionId);
    // Appends the node unless it is there already or cannot be collected.
    bool add(const std::string& collectionId, const std::string& nodeId);
    bool removeItem(const std::string& collectionId, const std::string& nodeId);
    bool moveItem(const std::string& collectionId, std::size_t from, std::size_t to);
    // Selects the item's node unless it is gone.
    bool open(const CollectionItemRow& item);

Q_SIGNALS:
    void changed();

private:
    // The id of the project holding the collection, or nothing.
    std::optional<std::string> projectOf(const std::string& collectionId) const;
    bool editCollection(const std::string& collectionId, const std::function<void(Collection&)>& change);

    Workspace& m_workspace;
};

}  // namespace quillmar::model
