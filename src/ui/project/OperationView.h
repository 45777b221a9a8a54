#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace quillmar::ui {

// The main view of a SOAP operation: its name, its documentation from the WSDL and the button that
// adds a request (with the sample body when the WSDL is stored).
//
// Object names for tests: "title", "documentation", "newRequest".
class OperationView : public QWidget {
    Q_OBJECT
public:
    OperationView(WindowServices services, QWidget* parent = nullptr);

    void showNode(const std::string& nodeId);
    const std::string& nodeId() const { return m_nodeId; }

private:
    void refresh();

    WindowServices m_services;
    std::string m_nodeId;
    QLabel* m_title;
    QLabel* m_documentation;
    QPushButton* m_newRequest;
};

}  // namespace quillmar::ui
