#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QGridLayout;

namespace quillmar::ui {

// The main view when nothing is selected: a greeting, the start actions and the shortcut list.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent = nullptr);
    void retranslate();

Q_SIGNALS:
    void newProject();
    void openProject();
    void importDefinition();
    void importSoapUi();
    void newRestRequest();

private:
    QLabel* m_title;
    QLabel* m_sub;
    QPushButton* m_new;
    QPushButton* m_open;
    QPushButton* m_import;
    QPushButton* m_soapUi;
    QPushButton* m_rest;
    QGridLayout* m_keys;
};

}  // namespace quillmar::ui
