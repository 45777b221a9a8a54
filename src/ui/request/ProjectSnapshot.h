#pragma once

#include "ui/editor/CodeEditor.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

class QTimer;

namespace quillmar::model {
class SettingsStore;
class Workspace;
}  // namespace quillmar::model

namespace quillmar::ui {

// The expansion snapshot of the project a request view shows, for placeholder help: read anew when
// the project or its active environment changes (a burst of changes reads once), announced by
// loaded(). hooks() are the placeholder hooks of the view's fields on this project.
class ProjectSnapshot : public QObject {
    Q_OBJECT
public:
    ProjectSnapshot(model::Workspace& workspace, model::SettingsStore& settings, QObject* parent);

    // Forgets the snapshot and reads the project's (nothing for an empty id).
    void setProject(std::string projectId);
    const std::string& projectId() const { return m_projectId; }
    // The snapshot read last; a changed active environment starts a new read.
    std::optional<model::ExpansionSnapshot> current();
    PlaceholderHooks hooks();

Q_SIGNALS:
    void loaded();

private:
    void reload();
    std::optional<std::string> storedEnvironment() const;
    static QCoro::Task<> load(QPointer<ProjectSnapshot> self, model::Workspace& workspace, std::string projectId,
                              std::uint64_t generation);

    model::Workspace& m_workspace;
    model::SettingsStore& m_settings;
    std::string m_projectId;
    std::optional<model::ExpansionSnapshot> m_snapshot;
    std::optional<std::string> m_environment;
    std::uint64_t m_generation = 0;  // answers of older reads are dropped
    QTimer* m_timer = nullptr;
};

}  // namespace quillmar::ui
