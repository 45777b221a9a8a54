/*
 * Flattens the projects into a list of visible rows, depth first, so a parent comes before its
 * children. At most levels the walk first collects the children the filter keeps, leaves the node
 * out if the filter finds no reason to keep it, and goes deeper only into open nodes. A filter
 * opens the upper levels by itself; operations and test cases are forced open only when the match
 * lies beneath them, and otherwise follow the expanded set.
 */
#include "TreeRows.h"

#include "TextHelpers.h"
#include "Workspace.h"

#include <QString>

#include <algorithm>

namespace quillmar::model {

std::string foldCase(const std::string& text) {
    // Plain ASCII is folded by hand without a conversion to QString; a single byte of 0x80 or
    // above sends the whole text through Qt's Unicode folding.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Only text is folded here. The needle must have gone through foldCase already, or a capital
// letter in it would never be found.
bool containsFolded(const std::string& text, const std::string& foldedNeedle) {
    if (foldedNeedle.empty()) return true;
    return foldCase(text).find(foldedNeedle) != std::string::npos;
}

namespace {

// Collects rows for one project after another in m_rows. It refers to the caller's expanded set,
// which must outlive it.
class RowBuilder {
public:
    // m_filtering is computed from m_filter, so m_filter must stay declared first. A filter of
    // blanks is trimmed to nothing and counts as no filter.
    RowBuilder(const std::set<std::string>& expanded, const std::string& filter)
        : m_expanded(expanded), m_filter(foldCase(trimmed(filter))), m_filtering(!m_filter.empty()) {}

    void project(const Project& project) {
        const bool open = isOpen(project.id);
        const bool expandable = !project.interfaces.empty() || !project.restServices.empty() ||
                                !project.testSuites.empty() || !project.mockServices.empty();
        // The project row is added whatever the filter says, even if nothing below it matches.
        add(project.id, NodeKind::Project, 0, expandable, open);
        if (!open) return;
        for (const auto& iface : project.interfaces) interfaceRows(iface);
        for (const auto& service : project.restServices) serviceRows(service);
        for (const auto& suite : project.testSuites) suiteRows(suite);
        for (const auto& mock : project.mockServices) mockRows(mock);
    }

    // Meant as the last call, since it moves the collected rows out.
    std::vector<TreeRow> take() { return std::move(m_rows); }

private:
    bool matches(const std::string& text) const { return containsFolded(text, m_filter); }
    // The expanded set is not changed by filtering, so the earlier open state is back once the
    // filter is cleared.
    bool isOpen(const std::string& id) const { return m_filtering || m_expanded.contains(id); }
    void add(const std::string& id, NodeKind kind, int depth, bool expandable, bool open) {
        // A node without children is reported as closed, even if its id is still in the expanded
        // set.
        m_rows.push_back(TreeRow{id, kind, depth, expandable, expandable && open});
    }
    template <typename List>
    bool anyNamed(const List& records) const {
        return std::any_of(records.begin(), records.end(), [this](const auto& record) { return matches(record.name); });
    }
    // Children under a parent: all of them when the parent keeps them all (no filter, or its own
    // name matched), else those that match; none while the parent is closed.
    template <typename List>
    void leaves(const List& records, NodeKind kind, int depth, bool all) {
        for (const auto& record : records) {
            if (all || matches(record.name)) add(record.id, kind, depth, false, false);
        }
    }

    void interfaceRows(const Interface& iface) {
        std::vector<const Operation*> shown;
        for (const auto& operation : iface.operations) {
            // The interface name is not asked here, unlike the names of services, suites and mocks
            // in their methods.
            if (!m_filtering || matches(operation.name) || anyNamed(operation.requests)) shown.push_back(&operation);
        }
        // An interface without operations keeps its row only while there is no filter.
        if (m_filtering && shown.empty()) return;
        const bool open = isOpen(iface.id);
        add(iface.id, NodeKind::Interface, 1, !iface.operations.empty(), open);
        if (!open) return;
        for (const Operation* operation : shown) {
            const bool nameMatches = m_filtering && matches(operation->name);
            const bool operationOpen = m_expanded.contains(operation->id);
            // An operation kept only for its requests is forced open and lists just the matching
            // ones. With the filter "login", an operation Pay with requests Login and Logout shows
            // Login alone, while an operation named Login follows the expanded set and, if open,
            // lists all its requests.
            if (m_filtering && !nameMatches) {
                add(operation->id, NodeKind::Operation, 2, !operation->requests.empty(), true);
                leaves(operation->requests, NodeKind::Request, 3, false);
            } else {
                add(operation->id, NodeKind::Operation, 2, !operation->requests.empty(), operationOpen);
                if (operationOpen) leaves(operation->requests, NodeKind::Request, 3, true);
            }
        }
    }

    // The path counts as well as the name. Method names count too, although methods get no row of
    // their own.
    bool resourceMatches(const RestResource& resource) const {
        if (matches(resource.name) || matches(resource.path)) return true;
        return std::any_of(resource.methods.begin(), resource.methods.end(), [this](const RestMethod& method) {
            return matches(method.name) || anyNamed(method.requests);
        });
    }

    void serviceRows(const RestService& service) {
        // True without a filter as well, so a service without resources drops out only when a
        // filter is set and misses its name.
        const bool all = !m_filtering || matches(service.name);
        std::vector<const RestResource*> shown;
        for (const auto& resource : service.resources) {
            if (all || resourceMatches(resource)) shown.push_back(&resource);
        }
        if (!all && shown.empty()) return;
        const bool open = isOpen(service.id);
        add(service.id, NodeKind::RestService, 1, !service.resources.empty(), open);
        if (!open) return;
        for (const RestResource* resource : shown) {
            // Requests sit directly under the resource, so a resource whose methods have none has
            // nothing to unfold.
            const bool hasRequests = std::any_of(resource->methods.begin(), resource->methods.end(),
                                                 [](const RestMethod& method) { return !method.requests.empty(); });
            const bool resourceOpen = isOpen(resource->id);
            add(resource->id, NodeKind::RestResource, 2, hasRequests, resourceOpen);
            if (!resourceOpen) continue;
            for (const auto& method : resource->methods) {
                // A match on the method's name brings in all its requests; otherwise each request
                // must match by itself.
                leaves(method.requests, NodeKind::RestRequest, 3, !m_filtering || matches(method.name));
            }
        }
    }

    void suiteRows(const TestSuite& suite) {
        const bool all = !m_filtering || matches(suite.name);
        std::vector<const TestCase*> shown;
        for (const auto& testCase : suite.testCases) {
            if (all || matches(testCase.name) || anyNamed(testCase.steps)) shown.push_back(&testCase);
        }
        if (!all && shown.empty()) return;
        const bool open = isOpen(suite.id);
        add(suite.id, NodeKind::TestSuite, 1, !suite.testCases.empty(), open);
        if (!open) return;
        for (const TestCase* testCase : shown) {
            const bool expandable = !testCase->steps.empty() || !testCase->loadTests.empty();
            // Here the case was kept only for a matching step, so it is forced open and its steps
            // and load tests are filtered one by one. If the suite or the case matches, or there
            // is no filter, the expanded set decides and all children are listed.
            if (m_filtering && !matches(suite.name) && !matches(testCase->name)) {
                add(testCase->id, NodeKind::TestCase, 2, expandable, true);
                leaves(testCase->steps, NodeKind::TestStep, 3, false);
                leaves(testCase->loadTests, NodeKind::LoadTest, 3, false);
            } else {
                const bool caseOpen = m_expanded.contains(testCase->id);
                add(testCase->id, NodeKind::TestCase, 2, expandable, caseOpen);
                if (!caseOpen) continue;
                leaves(testCase->steps, NodeKind::TestStep, 3, true);
                leaves(testCase->loadTests, NodeKind::LoadTest, 3, true);
            }
        }
    }

    void mockRows(const MockService& mock) {
        const bool all = !m_filtering || matches(mock.name);
        std::vector<const MockOperation*> shown;
        for (const auto& operation : mock.operations) {
            if (all || matches(operation.name) || anyNamed(operation.responses)) shown.push_back(&operation);
        }
        if (!all && shown.empty()) return;
        const bool open = isOpen(mock.id);
        add(mock.id, NodeKind::MockService, 1, !mock.operations.empty(), open);
        if (!open) return;
        for (const MockOperation* operation : shown) {
            const bool expandable = !operation->responses.empty();
            // The same rule as for test cases: with the filter "500", an operation Pay under a
            // mock Shop opens to show its response Error500 but not its response Ok.
            if (m_filtering && !matches(mock.name) && !matches(operation->name)) {
                add(operation->id, NodeKind::MockOperation, 2, expandable, true);
                leaves(operation->responses, NodeKind::MockResponse, 3, false);
            } else {
                const bool operationOpen = m_expanded.contains(operation->id);
                add(operation->id, NodeKind::MockOperation, 2, expandable, operationOpen);
                if (operationOpen) leaves(operation->responses, NodeKind::MockResponse, 3, true);
            }
        }
    }

    const std::set<std::string>& m_expanded;
    const std::string m_filter;
    const bool m_filtering;
    std::vector<TreeRow> m_rows;
};

}  // namespace

std::vector<TreeRow> treeRows(const std::vector<const ProjectEntry*>& entries, const std::set<std::string>& expanded,
                              const std::string& filter) {
    RowBuilder builder(expanded, filter);
    // The pointers must not be null. Projects keep the order of the entries, each starting again
    // at depth 0.
    for (const ProjectEntry* entry : entries) builder.project(entry->project);
    return builder.take();
}

}  // namespace quillmar::model
