#pragma once

#include "ui/editor/CodeEditor.h"
#include "ui/shell/WindowServices.h"
#include "model/PropertyExpansion.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillmar::ui {

class AuthEditor;
class PropertyTable;
class TlsEditor;

// The main view of a project: its name, its file (or that it is not saved yet, with the save
// shortcut), statistics, the properties with the expanded value of each one that holds a
// placeholder, the environments, the default authentication and the TLS settings. Every edit goes through the
// workspace; the widgets follow the workspace's changes without being rebuilt under the cursor.
//
// Object names for tests: "projectName", "projectPath", "stat:KIND" (the number of a statistic),
// "projectProperties", "environment:INDEX" with "envName", "envToggle", "envRemove" and
// "envProperties" inside, "addEnvironment", "projectAuth", "projectTls" (fields: TlsEditor.h).
class ProjectView : public QWidget {
    Q_OBJECT
public:
    ProjectView(WindowServices services, QWidget* parent = nullptr);
    ~ProjectView() override;

    // Shows the project the node belongs to.
    void showNode(const std::string& nodeId);
    // Scrolls the TLS section to the top of the view.
    void showTlsSection();
    const std::string& projectId() const { return m_projectId; }

    PropertyTable& properties() const { return *m_properties; }
    int environmentCount() const { return static_cast<int>(m_environments.size()); }

Q_SIGNALS:
    // The expanded values of the latest computation are shown.
    void previewsShown();

private:
    struct EnvironmentCard {
        std::string id;
        QFrame* frame;
        QLineEdit* name;
        QPushButton* toggle;
        QToolButton* remove;
        PropertyTable* properties;
    };

    // The previews are computed against this; equal inputs need no new computation.
    struct PreviewInputs {
        std::vector<model::Property> properties;
        std::optional<std::string> activeId;
        std::vector<model::Property> activeProperties;
        bool operator==(const PreviewInputs&) const = default;
    };

    // Expands the texts against the project's snapshot and hands the results to the view, if it
    // is still there.
    static QCoro::Task<> computePreviews(QPointer<ProjectView> view, model::Workspace& workspace,
                                         std::string projectId, std::vector<std::string> texts,
                                         std::uint64_t serial);

    const model::Project* project() const;
    void refresh();
    void refreshEnvironments(const model::Project& project);
    void rebuildEnvironments(const model::Project& project);
    void restyleEnvironments();
    void retranslate();
    void restyle();

    // Runs change on the shown project's records through the workspace.
    void editProject(const std::function<void(model::Project&)>& change);
    void addEnvironment();
    void removeEnvironment(const std::string& environmentId);
    void toggleEnvironment(const std::string& environmentId);

    void schedulePreviews(const model::Project& project);
    void showPreviews(std::uint64_t serial, model::ExpansionSnapshot snapshot,
                      const std::vector<model::ExpansionResult>& results);
    PlaceholderHooks placeholderHooks();

    WindowServices m_services;
    std::string m_projectId;

    QLineEdit* m_name;
    QLabel* m_path;
    std::vector<std::pair<QLabel*, QLabel*>> m_stats;  // number, label
    QLabel* m_propertiesHeading;
    QLabel* m_propertiesHint;
    PropertyTable* m_properties;
    QLabel* m_environmentsHeading;
    QLabel* m_environmentsHint;
    QVBoxLayout* m_environmentLayout;
    std::vector<EnvironmentCard> m_environments;
    QToolButton* m_addEnvironment;
    QLabel* m_authHeading;
    QLabel* m_authHint;
    AuthEditor* m_auth;
    QLabel* m_tlsHeading;
    QLabel* m_tlsHint;
    TlsEditor* m_tls;

    std::optional<PreviewInputs> m_previewInputs;
    std::uint64_t m_previewSerial = 0;
    std::optional<model::ExpansionSnapshot> m_snapshot;  // of the latest computation shown
};

}  // namespace quillmar::ui
