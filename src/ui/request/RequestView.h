#pragma once

#include "ui/editor/CodeEditor.h"
#include "ui/request/RequestSplit.h"
#include "ui/shell/WindowServices.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace quillmar::ui {

class StepModeParts;
class AuthEditor;
class HeaderTable;
class ProjectSnapshot;
class ResponseView;

// The editor of one SOAP request beside its last response: the URL line (POST, endpoint, send,
// board), the tabs Body, Header, Authentication and Settings, and the response view. Every change
// is one workspace edit; the view follows the records and the request's exchange.
class RequestView : public QWidget {
    Q_OBJECT
public:
    // The settings key of the split: {"layout": "side" | "stacked", "side": [sizes],
    // "stacked": [sizes]}.
    static constexpr const char* layoutKey = RequestSplit::layoutKey;
    // Below this width the response always goes below the request.
    static constexpr int stackBelowWidth = RequestSplit::stackBelowWidth;

    RequestView(WindowServices& services, QWidget* parent = nullptr);
    ~RequestView() override;

    // Shows the SOAP request with that node id (an id of another kind shows nothing editable).
    void showRequest(const std::string& requestNodeId);
    const std::string& requestId() const { return m_requestId; }

    // Shows the request of a `request` test step in step mode: the send button runs the step, the
    // response is the step's last exchange and the tab "Assertions" edits its assertions.
    void showStep(const std::string& stepId);
    bool stepMode() const { return m_stepMode; }
    // False for a step whose interface or operation no longer exists.
    static bool canShowStep(const model::Node& stepNode);

    // Sends the request unless its last send still runs (in step mode: runs the step).
    void send();
    ResponseView& responseView() { return *m_response; }
    // Whether the response is shown below the request (by choice or for want of width).
    bool isStacked() const { return m_split->isStacked(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildUrlLine();
    QWidget* buildBodyTab();
    QWidget* buildHeaderTab();
    QWidget* buildAuthTab();
    QWidget* buildSettingsTab();
    QLabel* addBadge(int tab);
    // Shows the text in the tab's badge; empty text hides it.
    void setBadge(QLabel* badge, const QString& text);

    // Applies change to the shown request's record as one workspace edit.
    void editRequest(const std::function<void(model::SoapRequest&)>& change);
    // Shows the records; fields whose text is unchanged keep focus and cursor.
    void refresh();
    void refreshExchange();
    void setEditable(bool editable);

    void bodyEdited(const QString& text);
    void checkBody(const std::string& body);
    void copyBody();
    void pasteBody();
    void formatBody();
    void regenerateBody();
    static QCoro::Task<> regenerate(QPointer<RequestView> view, WindowServices services,
                                    std::string requestId, std::string operationId);
    void applyBody(const std::string& requestId, const std::string& body);

    void retranslate();
    // The shown request's node: a request node, or for a step its request with its interface and
    // operation filled in.
    std::optional<model::Node> shownNode() const;
    void openAddAsStepMenu();

    WindowServices m_services;
    bool m_stepMode = false;
    StepModeParts* m_stepParts = nullptr;  // the step's assertions, exchange and run in step mode
    QLineEdit* m_operationField = nullptr;
    std::string m_requestId;
    std::string m_projectId;
    std::string m_operationId;

    ProjectSnapshot* m_projectSnapshot = nullptr;
    PlaceholderHooks m_hooks;

    std::uint64_t m_bodyCheck = 0;   // the latest well-formedness check; older answers are dropped
    bool m_loadingDocument = false;  // the editor switches documents: its texts are not edits

    QLabel* m_method = nullptr;
    QComboBox* m_endpoint = nullptr;
    QPushButton* m_send = nullptr;
    QToolButton* m_board = nullptr;
    QToolButton* m_addAsStep = nullptr;
    RequestSplit* m_split = nullptr;
    QTabWidget* m_tabs = nullptr;
    ResponseView* m_response = nullptr;

    CodeEditor* m_editor = nullptr;
    QWidget* m_invalidXml = nullptr;
    QLabel* m_invalidXmlText = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_paste = nullptr;
    QToolButton* m_format = nullptr;
    QToolButton* m_regenerate = nullptr;

    QLabel* m_headerHint = nullptr;
    HeaderTable* m_headers = nullptr;
    QLabel* m_headerBadge = nullptr;

    AuthEditor* m_auth = nullptr;
    QLabel* m_authBadge = nullptr;

    QLabel* m_timeoutLabel = nullptr;
    QSpinBox* m_timeout = nullptr;
    QLabel* m_timeoutUnit = nullptr;
    QLabel* m_soapActionLabel = nullptr;
    QLineEdit* m_soapAction = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QLabel* m_description = nullptr;
};

}  // namespace quillmar::ui
