#pragma once

#include "host/Result.h"
#include "ui/shell/WindowServices.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace quillmar::ui {

// What the dialog shows of a pasted cURL command before it creates the request.
struct CurlPreview {
    std::string method;
    std::string url;
    std::size_t headers = 0;
    bool body = false;
    bool basicAuth = false;
    std::vector<std::string> ignored;  // options that are not taken over
};

// How the dialog imports a cURL command: read gives the preview or the error that blocks creating;
// create adds the request (selected) and gives its id or the error. Without both, a cURL command is
// taken as an address.
struct CurlImport {
    std::function<Result<CurlPreview>(std::string_view text)> read;
    std::function<Result<std::string>(std::string_view text)> create;
};

// An address as pasted or typed: trimmed, leading quotes and angle brackets dropped, and the run of
// punctuation, quotes and brackets at its end split off (shown as not part of the address).
struct CleanedAddress {
    std::string address;
    std::string removed;
};
CleanedAddress cleanAddress(std::string_view text);

// Whether the text starts, after whitespace, with "curl" or "curl.exe" (any case) and whitespace.
bool isCurlCommand(std::string_view text);

// The new-REST-request dialog: the HTTP methods to create (several allowed, GET preset, the last one
// cannot be switched off) and a full address, or a pasted cURL command that is summarised first.
// Creating adds one request per method (the first is selected) and closes; errors stay in the dialog.
//
// Object names for tests and style: "title", "message", "methods", "method<NAME>" (e.g.
// "methodGET"), "address", "removed", "curlSummary", "error", "cancel", "submit".
class RestNewDialog : public QDialog {
    Q_OBJECT
public:
    RestNewDialog(WindowServices services, CurlImport curl, const std::string& initialUrl,
                  QWidget* parent = nullptr);

    // Opens the dialog over parent (or raises the open one, with the address set when one is given).
    // It deletes itself when closed.
    static RestNewDialog* openFor(WindowServices services, CurlImport curl, const std::string& initialUrl,
                                  QWidget* parent);

    void setAddress(const QString& text);
    // Creates the requests; nothing while creating is not possible.
    void submit();

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A cURL command while the dialog can import one.
    bool isCurlText(std::string_view text) const;
    void toggleMethod(std::size_t index, bool on);
    void updateControls();
    void showError(const std::string& text);
    void fitHeight();
    void restyle();

    WindowServices m_services;
    CurlImport m_curl;
    std::array<bool, 7> m_selected{};  // per HTTP method in canonical order
    bool m_curlError = false;

    QLabel* m_title;
    QLabel* m_message;
    QWidget* m_methods;
    QLabel* m_methodsLabel;
    std::vector<QToolButton*> m_methodButtons;
    QLineEdit* m_address;
    QLabel* m_removed;
    QLabel* m_curlSummary;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_submit;
};

}  // namespace quillmar::ui
