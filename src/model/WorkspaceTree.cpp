// The tree-editing and board operations of the workspace store.
#include "Workspace.h"

#include "TextHelpers.h"

#include "Messages.h"
#include "PropertyScopes.h"

#include <algorithm>

namespace quillmar::model {
namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa". An empty search text would match
// everywhere without end, hence the early return.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// exceptId leaves out the record being renamed; otherwise its own current name would count as
// taken and renaming it to the same name would alter it.
template <typename Records>
std::vector<std::string> namesOf(const Records& records, const std::string* exceptId = nullptr) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        if (exceptId == nullptr || record.id != *exceptId) names.push_back(record.name);
    }
    return names;
}

// An unknown id gives the size of the list, which callers must not use as an index without a
// check.
template <typename Records>
std::size_t positionOf(const Records& records, const std::string& id) {
    auto found =
        std::find_if(records.begin(), records.end(), [&](const auto& record) { return record.id == id; });
    return static_cast<std::size_t>(found - records.begin());
}

// Removes the record with the id; the id now at its position, else the last, else the parent's.
template <typename Records>
std::string removeAndPickNeighbour(Records& records, const std::string& id, const std::string& parentId) {
    // From a, b, c, removing b at 1 picks c, which moved up to 1. Removing c at 2 leaves two
    // records, so the last one, b, is picked. Removing a sole record gives the parent's id. An
    // unknown id removes nothing and picks the last record.
    const std::size_t position = positionOf(records, id);
    if (position < records.size()) records.erase(records.begin() + static_cast<std::ptrdiff_t>(position));
    if (position < records.size()) return records[position].id;
    if (!records.empty()) return records.back().id;
    return parentId;
}

// The REST overloads call each other from service through resource to method, appending to the
// same list, so a caller can gather the ids below any of these levels before deleting it.
void collectRequestIds(const RestMethod& method, std::vector<std::string>& ids) {
    for (const RestRequest& request : method.requests) ids.push_back(request.id);
}
void collectRequestIds(const RestResource& resource, std::vector<std::string>& ids) {
    for (const RestMethod& method : resource.methods) collectRequestIds(method, ids);
}
void collectRequestIds(const RestService& service, std::vector<std::string>& ids) {
    for (const RestResource& resource : service.resources) collectRequestIds(resource, ids);
}
void collectRequestIds(const Interface& iface, std::vector<std::string>& ids) {
    for (const Operation& operation : iface.operations) {
        for (const SoapRequest& request : operation.requests) ids.push_back(request.id);
    }
}

void removeFromBoard(Project& project, const std::vector<std::string>& ids) {
    std::erase_if(project.board,
                  [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

// Replaces "${old#" with "${new#" in the texts of a request step that can name other steps.
template <typename Request>
void renameStepReferences(Request& request, const std::string& from, const std::string& to) {
    replaceAll(request.body, from, to);
    replaceAll(request.endpoint, from, to);
    for (Header& header : request.headers) replaceAll(header.value, from, to);
    // Decided at compile time: for any other request type the block is discarded, so the template
    // also works for types without such a parameter list.
    if constexpr (std::is_same_v<Request, RestRequest>) {
        for (Param& param : request.params) replaceAll(param.value, from, to);
    }
}

// Other steps refer to a step by name, not by id, so a rename has to reach each transfer,
// condition and request text in the test case. Leaving one out would make it point to a step name
// that no longer exists.
void renameStep(TestCase& testCase, TestStep& step, const std::string& name) {
    const std::string oldName = step.name;
    // The requested name may come back changed to stay unique, so everything below uses newName
    // and not name.
    const std::string newName = uniqueName(name, namesOf(testCase.steps, &step.id));
    step.name = newName;
    // The request inside a step carries its own name, which is kept equal to the step's. At most
    // one of the two lines applies, as the variant holds one type at a time.
    if (auto* soap = std::get_if<SoapRequest>(&step.request)) soap->name = newName;
    if (auto* rest = std::get_if<RestRequest>(&step.request)) rest->name = newName;
    if (newName == oldName) return;
    // The trailing "#" limits the match to the whole step name: renaming "Login" rewrites
    // "${Login#" but leaves "${Login2#" alone.
    const std::string from = "${" + oldName + "#";
    const std::string to = "${" + newName + "#";
    // The renamed step is part of the loop too, so references it makes to itself also follow.
    for (TestStep& other : testCase.steps) {
        for (Transfer& transfer : other.transfers) {
            if (transfer.source.step == oldName) transfer.source.step = newName;
            if (transfer.target.step == oldName) transfer.target.step = newName;
        }
        for (Condition& condition : other.conditions) {
            if (condition.targetStep == oldName) condition.targetStep = newName;
        }
        if (auto* soap = std::get_if<SoapRequest>(&other.request)) renameStepReferences(*soap, from, to);
        if (auto* rest = std::get_if<RestRequest>(&other.request)) renameStepReferences(*rest, from, to);
    }
}

// The operation's default and its rules name a response by text, so both are moved to the final,
// unique name. The old name is copied first because the assignment overwrites it.
void renameMockResponse(MockOperation& operation, MockResponseDef& response, const std::string& name) {
    const std::string oldName = response.name;
    response.name = uniqueName(name, namesOf(operation.responses, &response.id));
    if (operation.defaultResponse == oldName) operation.defaultResponse = response.name;
    for (MockRule& rule : operation.rules) {
        if (rule.response == oldName) rule.response = response.name;
    }
}

}  // namespace

// Gives the node's mutable pointers together with the slot that markChanged needs after the edit.
// Nothing is marked here, so each caller does that itself once something has changed. The pointers
// lead into the project's lists, and growing or shrinking such a list can invalidate those to its
// elements.
std::optional<std::pair<EditableNode, Workspace::Slot*>> Workspace::editable(const std::string& nodeId) {
    auto found = m_index.find(nodeId);
    if (found == m_index.end()) return std::nullopt;
    Slot* slot = slotOfEntry(found->second.entry);
    if (slot == nullptr) return std::nullopt;
    return std::make_pair(found->second, slot);
}

std::optional<std::string> Workspace::addRequest(const std::string& operationId) {
    auto target = editable(operationId);
    if (!target || target->first.kind != NodeKind::Operation) return std::nullopt;
    Operation& operation = *target->first.operation;
    const Interface& iface = *target->first.iface;

    SoapRequest request;
    request.id = newId();
    const std::vector<std::string> taken = namesOf(operation.requests);
    for (std::size_t n = operation.requests.size() + 1;; ++n) {
        request.name = "Request " + std::to_string(n);
        if (std::find(taken.begin(), taken.end(), request.name) == taken.end()) break;
    }
    // The first existing request serves as the pattern for endpoint and body. Without one, the
    // interface's first endpoint is used and the body keeps its initial value; with no endpoint
    // either, both do.
    if (!operation.requests.empty()) {
        request.endpoint = operation.requests.front().endpoint;
        request.body = operation.requests.front().body;
    } else if (!iface.endpoints.empty()) {
        request.endpoint = iface.endpoints.front();
    }
    std::string id = request.id;
    operation.requests.push_back(std::move(request));
    markChanged(*target->second);
    toggle(operationId, true);
    select(id);
    return id;
}

std::optional<std::string> Workspace::duplicateRequest(const std::string& requestId) {
    auto target = editable(requestId);
    if (!target || target->first.kind != NodeKind::Request) return std::nullopt;
    Operation& operation = *target->first.operation;
    SoapRequest copy = *target->first.request;
    copy.id = newId();
    // The taken names include the original and any earlier copies, so duplicating the same request
    // twice does not give two equal names.
    copy.name = uniqueName(text("common.copyName", {{"name", copy.name}}), namesOf(operation.requests));
    std::string id = copy.id;
    // The insert position is found by id just before the insert, which puts the copy right after
    // its original.
    const std::size_t position = positionOf(operation.requests, requestId);
    operation.requests.insert(operation.requests.begin() + static_cast<std::ptrdiff_t>(position + 1),
                              std::move(copy));
    markChanged(*target->second);
    select(id);
    return id;
}

bool Workspace::rename(const std::string& nodeId, const std::string& name) {
    const std::string newName = trimmed(name);
    auto target = editable(nodeId);
    // A name of only blanks is refused after trimming, and operations cannot be renamed.
    if (newName.empty() || !target || target->first.kind == NodeKind::Operation) return false;
    const EditableNode& node = target->first;
    // A copy, since the record's name is overwritten below and the comparison at the end needs the
    // earlier one.
    const std::string oldName = node.name();
    switch (node.kind) {
        case NodeKind::TestStep:
            renameStep(*node.testCase, *node.step, newName);
            break;
        case NodeKind::MockResponse:
            renameMockResponse(*node.mockOperation, *node.mockResponse, newName);
            break;
        default:
            // The other kinds take the name as typed, without a uniqueness check; only steps and
            // mock responses, which are referred to by name, go through uniqueName.
            node.visit([&](auto& record) { record.name = newName; });
            break;
    }
    // Compares the stored name and not the typed one, because uniqueName may have altered it.
    // Renaming "A" to " A " trims to the same name, so the project is not marked changed.
    if (node.name() == oldName) return false;
    markChanged(*target->second);
    return true;
}

// Each case collects what it needs from the record before erasing it, then names the node to
// select next. Board, request states and change mark are handled once after the switch. Projects
// and operations are refused before anything is touched.
bool Workspace::deleteNode(const std::string& nodeId) {
    auto target = editable(nodeId);
    if (!target) return false;
    const EditableNode& node = target->first;
    Project& project = *node.project;
    std::string selectAfter;
    std::vector<std::string> requestIds;
    switch (node.kind) {
        case NodeKind::Project:
        case NodeKind::Operation:
            return false;
        case NodeKind::Request:
            requestIds.push_back(nodeId);
            selectAfter = removeAndPickNeighbour(node.operation->requests, nodeId, node.operation->id);
            break;
        case NodeKind::Interface: {
            collectRequestIds(*node.iface, requestIds);
            // Copied because the erase destroys the interface or shifts another one into its
            // place, while the url is still needed to look for other users of the definition.
            const std::string url = node.iface->definitionUrl;
            selectAfter = project.id;
            std::erase_if(project.interfaces, [&](const Interface& iface) { return iface.id == nodeId; });
            // Checked after the erase, so the deleted interface does not count. Of two interfaces
            // with the same definitionUrl, deleting the first keeps the definition and deleting
            // the second removes it.
            const bool shared =
                std::any_of(project.interfaces.begin(), project.interfaces.end(),
                            [&](const Interface& iface) { return iface.definitionUrl == url; });
            if (!shared) project.definitions.erase(url);
            break;
        }
        case NodeKind::RestRequest:
            requestIds.push_back(nodeId);
            selectAfter = removeAndPickNeighbour(node.restMethod->requests, nodeId, node.restMethod->id);
            break;
        case NodeKind::RestMethod:
            // The ids must be gathered first, since the erase ends the life of the method and its
            // requests. The parent resource is not moved by it, so its id can still be read
            // afterwards.
            collectRequestIds(*node.restMethod, requestIds);
            std::erase_if(node.restResource->methods, [&](const RestMethod& m) { return m.id == nodeId; });
            selectAfter = node.restResource->id;
            break;
        case NodeKind::RestResource:
            collectRequestIds(*node.restResource, requestIds);
            std::erase_if(node.restService->resources, [&](const RestResource& r) { return r.id == nodeId; });
            selectAfter = node.restService->id;
            break;
        case NodeKind::RestService:
            collectRequestIds(*node.restService, requestIds);
            std::erase_if(project.restServices, [&](const RestService& s) { return s.id == nodeId; });
            selectAfter = project.id;
            break;
        case NodeKind::LoadTest:
            std::erase_if(node.testCase->loadTests, [&](const LoadTest& l) { return l.id == nodeId; });
            selectAfter = node.testCase->id;
            break;
        case NodeKind::MockResponse:
            // Unlike a mock operation or service, whose deletion selects the parent, a deleted
            // response passes the selection to a neighbour, and to the operation only when none is
            // left.
            selectAfter =
                removeAndPickNeighbour(node.mockOperation->responses, nodeId, node.mockOperation->id);
            break;
        case NodeKind::MockOperation:
            std::erase_if(node.mock->operations, [&](const MockOperation& o) { return o.id == nodeId; });
            selectAfter = node.mock->id;
            break;
        case NodeKind::MockService:
            std::erase_if(project.mockServices, [&](const MockService& m) { return m.id == nodeId; });
            selectAfter = project.id;
            break;
        case NodeKind::TestSuite:
            selectAfter = removeAndPickNeighbour(project.testSuites, nodeId, project.id);
            break;
        case NodeKind::TestCase:
            selectAfter = removeAndPickNeighbour(node.suite->testCases, nodeId, node.suite->id);
            break;
        case NodeKind::TestStep:
            selectAfter = removeAndPickNeighbour(node.testCase->steps, nodeId, node.testCase->id);
            break;
    }
    // The list is filled only by the interface, request and REST cases. For the remaining kinds it
    // is empty and the board stays as it was.
    removeFromBoard(project, requestIds);
    dropRequestStates(requestIds);
    markChanged(*target->second);
    // Comes last, when the records are gone and the project is marked, and uses an id that was
    // copied out during the switch.
    select(selectAfter);
    return true;
}

void Workspace::dropRequestStates(const std::vector<std::string>& requestIds) {
    // Nothing to drop until sends keep request states (Part 1.2 `responses`).
    (void)requestIds;
}

// The board searched is that of the request's own project; an unknown id counts as not on the
// board.
bool Workspace::isOnBoard(const std::string& requestId) const {
    std::optional<Node> found = node(requestId);
    if (!found) return false;
    const auto& board = found->project->board;
    return std::find(board.begin(), board.end(), requestId) != board.end();
}

void Workspace::toggleBoard(const std::string& requestId, std::optional<bool> state) {
    auto target = editable(requestId);
    if (!target || (target->first.kind != NodeKind::Request && target->first.kind != NodeKind::RestRequest))
        return;
    auto& board = target->first.project->board;
    const bool present = std::find(board.begin(), board.end(), requestId) != board.end();
    // An explicit state sets, a missing one flips. Asking for the state that already holds returns
    // below without marking the project changed, and so a request cannot be added twice here.
    const bool wanted = state.value_or(!present);
    if (wanted == present) return;
    if (wanted) {
        board.push_back(requestId);
    } else {
        std::erase(board, requestId);
    }
    markChanged(*target->second);
}

// Only reorders: a request that is not yet on its project's board is left off. An empty beforeId,
// or one that is not on the board, moves the request to the end.
void Workspace::moveOnBoard(const std::string& requestId, const std::string& beforeId) {
    if (requestId == beforeId) return;
    auto target = editable(requestId);
    if (!target) return;
    auto& board = target->first.project->board;
    if (std::find(board.begin(), board.end(), requestId) == board.end()) return;
    // Kept to detect a move without effect. With a, b, c, moving a before b removes a and puts it
    // back in front, giving the same order, so the project stays unmarked.
    const std::vector<std::string> before = board;
    std::erase(board, requestId);
    // Looked up after the erase, which shifts the later entries and invalidates earlier iterators.
    // Moving a before c in a, b, c first leaves b, c, then finds c at 1 and yields b, a, c.
    auto at = beforeId.empty() ? board.end() : std::find(board.begin(), board.end(), beforeId);
    board.insert(at, requestId);
    if (board != before) markChanged(*target->second);
}

}  // namespace quillmar::model
