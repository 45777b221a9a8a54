#pragma once

#include "ui/shell/WindowServices.h"
#include "model/ProjectRecords.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillmar::ui {

class AuthEditor;

// The import of a WSDL or an OpenAPI description from a URL or a file: the location, a file
// chooser that imports the chosen file at once, and a folded authentication for locations behind
// a login. While the import runs the controls are disabled; success closes the dialog, a failure is
// shown in it. Escape closes it at any time (an import under way still finishes; its failure then
// becomes an error notice).
//
// Object names for tests and style: "title", "message", "location", "file", "authToggle",
// "authSection", "auth", "authApply", "error", "cancel", "submit".
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(WindowServices services, QWidget* parent = nullptr);

    // Opens the import dialog over parent, or raises the one already open there. It deletes itself
    // when closed.
    static ImportDialog* openFor(WindowServices services, QWidget* parent);

    // Imports the location in the field; nothing for a blank location or while an import runs.
    void submit();
    bool isRunning() const { return m_running; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // An import ended while the dialog was open; on success the dialog closes right after.
    void importFinished(bool succeeded);

protected:
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> chooseFile(QPointer<ImportDialog> dialog, model::FileDialogs& files);
    static QCoro::Task<> runImport(QPointer<ImportDialog> dialog, soap::SoapWorkspace& soap,
                                   model::DialogService& notices, std::string location,
                                   std::optional<model::AuthSettings> auth, bool apply);

    void finishImport(const std::optional<std::string>& failure);
    void setAuthOpen(bool open);
    void setRunning(bool running);
    void updateControls();
    void fitHeight();
    void restyle();

    WindowServices m_services;
    bool m_running = false;
    bool m_authOpen = false;
    std::optional<model::AuthSettings> m_auth;

    QLabel* m_title;
    QLabel* m_message;
    QLineEdit* m_location;
    QPushButton* m_file;
    QToolButton* m_authToggle;
    QWidget* m_authSection;
    AuthEditor* m_authEditor;
    QCheckBox* m_apply;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_submit;
};

}  // namespace quillmar::ui
