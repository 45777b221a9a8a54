/*
 * Holds the latest expansion snapshot of one project and supplies the placeholder hooks that read
 * it. A project change restarts a short timer, and its timeout starts an asynchronous read;
 * setting the project or finding another active environment starts one directly. Reads are
 * numbered, so that only the answer to the newest one is stored and announced.
 */
#include "ui/request/ProjectSnapshot.h"

#include "model/PropertyScopes.h"
#include "model/SettingsStore.h"
#include "model/Workspace.h"

#include <QTimer>

namespace quillmar::ui {
namespace {

// How long the project may keep changing before the snapshot is read again.
constexpr int kSnapshotDelayMs = 150;

}  // namespace

ProjectSnapshot::ProjectSnapshot(model::Workspace& workspace, model::SettingsStore& settings, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_settings(settings) {
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kSnapshotDelayMs);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { reload(); });
    QObject::connect(&workspace, &model::Workspace::projectChanged, this, [this](const std::string& id) {
        if (id == m_projectId) m_timer->start();
    });
}

void ProjectSnapshot::setProject(std::string projectId) {
    m_projectId = std::move(projectId);
    m_snapshot.reset();
    // A reload still pending for the previous project would only repeat the read started below.
    m_timer->stop();
    reload();
}

// Does not wait for a read it starts: the caller gets the older snapshot, or nothing, until
// loaded() is emitted.
std::optional<model::ExpansionSnapshot> ProjectSnapshot::current() {
    // The active environment has no signal of its own: a change is noticed when help is asked for.
    if (!m_projectId.empty() && storedEnvironment() != m_environment) reload();
    return m_snapshot;
}

// The hooks capture this object, so they must not be called after it is destroyed.
PlaceholderHooks ProjectSnapshot::hooks() {
    PlaceholderHooks hooks;
    hooks.snapshot = [this] { return current(); };
    hooks.editProperty = [this](const std::string& name) {
        if (!m_projectId.empty()) m_workspace.editProjectProperty(m_projectId, name);
    };
    hooks.extractProperty = [this](std::string value, std::string suggestedName) {
        model::Workspace::PropertyContext context{m_projectId, std::nullopt, std::nullopt};
        return m_workspace.extractProperty(std::move(context), std::move(value), std::move(suggestedName));
    };
    return hooks;
}

void ProjectSnapshot::reload() {
    // Counted even for an empty project id, so that a read still running for the previous project
    // cannot store its answer.
    ++m_generation;
    if (m_projectId.empty()) return;
    m_environment = storedEnvironment();
    load(QPointer<ProjectSnapshot>(this), m_workspace, m_projectId, m_generation);
}

std::optional<std::string> ProjectSnapshot::storedEnvironment() const {
    return model::ActiveEnvironments(m_settings).storedId(m_projectId);
}

// Static, with a guarded pointer, because the object may be destroyed while the read is awaited;
// members are touched only after that check.
QCoro::Task<> ProjectSnapshot::load(QPointer<ProjectSnapshot> self, model::Workspace& workspace,
                                    std::string projectId, std::uint64_t generation) {
    model::ExpansionSnapshot snapshot = co_await workspace.expansionSnapshot(std::move(projectId));
    if (!self || self->m_generation != generation) co_return;
    self->m_snapshot = std::move(snapshot);
    Q_EMIT self->loaded();
}

}  // namespace quillmar::ui
