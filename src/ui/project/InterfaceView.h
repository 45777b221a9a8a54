#pragma once

#include "ui/shell/WindowServices.h"

#include <QWidget>

#include <functional>
#include <string>

class QFormLayout;
class QLabel;
class QPushButton;

namespace quillmar::ui {

// The main view of a SOAP interface: its name, SOAP version, number of operations, WSDL address,
// how many WSDL files are stored, the endpoints, and the button that creates a mock service from
// the WSDL (enabled once a handler for it is set).
//
// Object names for tests: "title", "soapVersion", "operations", "wsdl", "wsdlCache", "endpoints",
// "mockFromWsdl".
class InterfaceView : public QWidget {
    Q_OBJECT
public:
    InterfaceView(WindowServices services, QWidget* parent = nullptr);

    void showNode(const std::string& nodeId);
    const std::string& nodeId() const { return m_nodeId; }
    // What the mock button does with the interface id; without one the button is disabled.
    void setMockFromWsdl(std::function<void(const std::string& interfaceId)> create);

private:
    void refresh();
    void retranslate();
    QLabel* addFact(const char* objectName);

    WindowServices m_services;
    std::string m_nodeId;
    std::function<void(const std::string&)> m_createMock;
    QLabel* m_title;
    QFormLayout* m_facts;
    QLabel* m_soapVersion;
    QLabel* m_operations;
    QLabel* m_wsdl;
    QLabel* m_wsdlCache;
    QLabel* m_endpoints;
    QPushButton* m_mockFromWsdl;
};

}  // namespace quillmar::ui
