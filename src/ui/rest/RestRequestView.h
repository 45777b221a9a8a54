#pragma once

#include "ui/editor/CodeEditor.h"
#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace quillmar::ui {

class StepModeParts;
class AuthEditor;
class HeaderTable;
class ParamTable;
class ProjectSnapshot;
class RequestSplit;
class ResponseView;

// The editor of one REST request beside its last response: the URL line (HTTP method, endpoint with
// the service's endpoints as suggestions, the resource's path, send, add as step, board), a preview
// of the address, the tabs Parameters, Body, Header, Authentication and Settings, and the response
// view. Every change is one workspace edit; the view follows the records and the request's exchange.
// In step mode it shows the request of a restRequest test step: send runs the step, the response is
// the step's last exchange, and the tab Assertions edits the step's assertions.
//
// Object names for tests: "method", "endpoint", "path", "urlPreview", "send", "restTabs",
// "paramTable", "missingParams", "addMissing", "mediaType", "noBody", "bodyEditor", "formatBody",
// "headerTable", "authEditor", "timeout", "serviceName", "responseView", "addAsStep", "board",
// "assertionsPanel".
class RestRequestView : public QWidget {
    Q_OBJECT
public:
    enum Tab { kParamsTab, kBodyTab, kHeaderTab, kAuthTab, kSettingsTab, kAssertionsTab };

    RestRequestView(WindowServices& services, QWidget* parent = nullptr);
    ~RestRequestView() override;

    // Shows the REST request with that node id (an id of another kind shows nothing editable); the
    // first tab is Body when the method sends the body, else Parameters.
    void showRequest(const std::string& requestNodeId);
    const std::string& requestId() const { return m_requestId; }

    // Shows the request of a restRequest test step in step mode.
    void showStep(const std::string& stepId);
    bool stepMode() const { return m_stepMode; }
    // Whether the node is a restRequest step that holds its REST request.
    static bool canShowStep(const model::Node& stepNode);

    // Sends the request unless its last send still runs (in step mode: runs the step).
    void send();
    ResponseView& responseView() { return *m_response; }
    bool isStacked() const;
    void showTab(Tab tab);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildUrlLine();
    QWidget* buildParamsTab();
    QWidget* buildBodyTab();
    QWidget* buildHeaderTab();
    QWidget* buildAuthTab();
    QWidget* buildSettingsTab();

    // The shown request's node: the request node, or in step mode the step's node with its request,
    // service (when it still exists), resource path and method filled in.
    std::optional<model::Node> shownNode() const;
    void editRequest(const std::function<void(model::RestRequest&)>& change);
    void refresh();
    void refreshExchange();
    void setEditable(bool editable);
    void applyLanguage(const model::RestRequest& request);
    void addMissingParams();

    void bodyEdited(const QString& text);
    void copyBody();
    void pasteBody();
    void formatBody();
    void retranslate();
    void retranslateSend();

    WindowServices m_services;
    std::string m_requestId;
    bool m_stepMode = false;
    // What a step's node points to in place of the request's parents.
    mutable model::RestService m_stepService;
    mutable model::RestResource m_stepResource;
    mutable model::RestMethod m_stepMethod;
    std::string m_projectId;
    ProjectSnapshot* m_projectSnapshot = nullptr;
    PlaceholderHooks m_hooks;
    bool m_loadingDocument = false;  // the editor switches documents: its texts are not edits

    QComboBox* m_method = nullptr;
    QComboBox* m_endpoint = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_send = nullptr;
    QToolButton* m_addAsStep = nullptr;
    QToolButton* m_board = nullptr;
    QLabel* m_preview = nullptr;
    StepModeParts* m_stepParts = nullptr;  // the step's assertions, exchange and run in step mode
    QTabWidget* m_tabs = nullptr;
    RequestSplit* m_split = nullptr;
    ResponseView* m_response = nullptr;

    QLabel* m_paramsHint = nullptr;
    QWidget* m_missing = nullptr;
    QLabel* m_missingText = nullptr;
    QPushButton* m_addMissing = nullptr;
    ParamTable* m_params = nullptr;
    QLabel* m_paramsBadge = nullptr;

    QComboBox* m_mediaType = nullptr;
    QLabel* m_noBody = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_paste = nullptr;
    QToolButton* m_format = nullptr;
    CodeEditor* m_editor = nullptr;

    QLabel* m_headerHint = nullptr;
    HeaderTable* m_headers = nullptr;
    QLabel* m_headerBadge = nullptr;

    AuthEditor* m_auth = nullptr;
    QLabel* m_authBadge = nullptr;

    QLabel* m_timeoutLabel = nullptr;
    QSpinBox* m_timeout = nullptr;
    QLabel* m_timeoutUnit = nullptr;
    QLabel* m_serviceLabel = nullptr;
    QLineEdit* m_serviceName = nullptr;
};

}  // namespace quillmar::ui
