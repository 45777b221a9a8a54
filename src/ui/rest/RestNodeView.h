#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quillmar::ui {

class ParamTable;

// The main view of a REST service, resource or method.
// - Service: its name, the number of resources, the endpoints (editable list), the resources with
//   their paths and methods, and the new-REST-request button.
// - Resource: name and path, the methods with their requests, the new-request form, the parameter
//   defaults and the path placeholders that have no default yet.
// - Method: the HTTP method (changes the method node; its requests stay), name, requests, a new
//   request, and the parameter defaults.
// Every change is one workspace edit.
//
// Object names for tests: "title", "summary", "name", "path", "httpMethod", "endpoints",
// "endpoint<n>", "addEndpoint", "children", "newRestRequest", "newRequest", "paramDefaults",
// "missingDefaults", "addMissingDefaults".
class RestNodeView : public QWidget {
    Q_OBJECT
public:
    RestNodeView(WindowServices& services, QWidget* parent = nullptr);
    ~RestNodeView() override;

    void showNode(const std::string& nodeId);
    const std::string& nodeId() const { return m_nodeId; }

Q_SIGNALS:
    // The service's button: the new-REST-request dialog with this address.
    void newRestRequested(const std::string& initialUrl);
    // The resource's button: the small new-request form (method and name) for the resource.
    void newRequestFormRequested(const std::string& resourceId);

private:
    void refresh();
    void refreshEndpoints(const std::vector<std::string>& endpoints);
    void refreshChildren();
    void setName(const QString& text);
    void setEndpoints(std::vector<std::string> endpoints);
    void setDefaults(const std::vector<model::Param>& params);
    void addMissingDefaults();
    void retranslate();

    WindowServices m_services;
    std::string m_nodeId;

    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_httpMethod = nullptr;
    QLabel* m_httpMethodLabel = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_path = nullptr;
    QLabel* m_pathHint = nullptr;

    QWidget* m_endpointSection = nullptr;
    QLabel* m_endpointsHeading = nullptr;
    QLabel* m_endpointsHint = nullptr;
    QVBoxLayout* m_endpointRows = nullptr;
    std::vector<QLineEdit*> m_endpointFields;
    QPushButton* m_addEndpoint = nullptr;

    QLabel* m_childrenHeading = nullptr;
    QWidget* m_children = nullptr;
    QVBoxLayout* m_childRows = nullptr;
    QPushButton* m_newRestRequest = nullptr;
    QPushButton* m_newRequest = nullptr;

    QWidget* m_defaultsSection = nullptr;
    QLabel* m_defaultsHeading = nullptr;
    QLabel* m_defaultsHint = nullptr;
    QWidget* m_missing = nullptr;
    QLabel* m_missingText = nullptr;
    QPushButton* m_addMissing = nullptr;
    ParamTable* m_defaults = nullptr;
};

}  // namespace quillmar::ui
