// The workspace's expansion snapshot and the active environments it takes into account.
#include "Workspace.h"

#include "PropertyScopes.h"

#include <QPointer>

namespace quillmar::model {

std::optional<std::string> Workspace::activeEnvironment(const std::string& projectId) const {
    const ProjectEntry* found = entry(projectId);
    if (!found) return std::nullopt;
    std::vector<std::string> environmentIds;
    for (const auto& environment : found->project.environments) environmentIds.push_back(environment.id);
    // The project's current ids go along so that a stored choice can be matched against the
    // environments that still exist.
    return ActiveEnvironments(m_settings).activeId(projectId, environmentIds);
}

void Workspace::setActiveEnvironment(const std::string& projectId,
                                     const std::optional<std::string>& environmentId) {
    ActiveEnvironments(m_settings).setActive(projectId, environmentId);
    // Sent after the choice is stored, so a listener that asks for the active environment gets the
    // new one. It is sent even if the choice is the same as before.
    Q_EMIT activeEnvironmentChanged(projectId);
}

QCoro::Task<ExpansionSnapshot> Workspace::expansionSnapshot(std::string projectId,
                                                            std::optional<std::string> suiteId,
                                                            std::optional<std::string> caseId) {
    ExpansionSnapshot snapshot;
    if (!m_systemInfoRead) {
        // Set before the suspension, so overlapping calls do not start a second read. It also
        // stays set after a failure, which means a failed read is not tried again.
        m_systemInfoRead = true;
        // A QPointer turns null when its object is destroyed, so it can be tested after the await
        // without touching any member.
        QPointer<Workspace> self(this);
        Result<host::SystemInfo> info = co_await m_bridge.system_info();
        if (!self) co_return snapshot;  // the workspace went away meanwhile
        if (info) m_systemInfo = std::move(info).value();
    }
    if (m_systemInfo) {
        snapshot.system = ValueMap(m_systemInfo->properties.begin(), m_systemInfo->properties.end());
        snapshot.env = ValueMap(m_systemInfo->env.begin(), m_systemInfo->env.end());
    }
    // Looked up after the await: the project may have changed or closed meanwhile.
    const ProjectEntry* found = entry(projectId);
    if (!found) co_return snapshot;
    // Nothing below suspends, so this reference into the entry stays valid until the snapshot is
    // filled with its values.
    const Project& project = found->project;
    const auto activeId = activeEnvironment(project.id);
    const Environment* active = nullptr;
    for (const auto& environment : project.environments) {
        if (activeId && environment.id == *activeId) active = &environment;
    }
    // Without an active environment a null pointer is passed and the project's own properties are
    // used alone.
    snapshot.scopes.Project = projectScopeValues(project.properties, active ? &active->properties : nullptr);
    for (const auto& suite : project.testSuites) {
        // Cases are searched only inside the given suite, so a case id without a suite id, or one
        // from another suite, leaves the case scope empty.
        if (!suiteId || suite.id != *suiteId) continue;
        snapshot.scopes.TestSuite = scopeValues(suite.properties);
        for (const auto& testCase : suite.testCases) {
            if (caseId && testCase.id == *caseId) snapshot.scopes.TestCase = scopeValues(testCase.properties);
        }
    }
    co_return snapshot;
}

}  // namespace quillmar::model
