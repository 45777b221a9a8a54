#pragma once

#include "host/Result.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The dialog and notice service of the ui store: how stores ask the user and report to the user.
// Stores hold a DialogService and never show windows themselves, so they run headless; the desktop
// program puts real dialogs behind it.
namespace quillmar::model {

enum class NoticeKind { Info, Error };

// How long a notice stays before it disappears on its own.
inline constexpr int kInfoNoticeMs = 2500;
inline constexpr int kErrorNoticeMs = 8000;

enum class ButtonStyle { Secondary, Primary, Danger };

struct DialogButton {
    std::string value;  // what the dialog answers when the button is pressed
    std::string label;
    ButtonStyle style = ButtonStyle::Secondary;
};

struct DialogOption {
    std::string value;
    std::string label;
};

// The current value of every field of a dialog, by key.
using FormValues = std::map<std::string, std::string>;

// Build hint and visible functions in plain functions, never as capturing lambdas inside a
// coroutine body (a GCC 12 fault, see docs/architecture.md).
struct DialogField {
    std::string key;
    std::string label;
    std::string value;
    std::string placeholder;
    std::vector<DialogOption> options;  // not empty: a choice list instead of a text field
    // A hint under the field for the current values, or nothing.
    std::function<std::optional<std::string>(const FormValues&)> hint;
    // Whether the field is shown for the current values; without it the field is always shown.
    std::function<bool(const FormValues&)> visible;
};

// One dialog; at most one is shown at a time.
struct DialogRequest {
    std::string title;
    std::string message;
    std::vector<DialogField> fields;
    std::vector<std::string> details;  // lines listed under the message
    std::vector<DialogButton> buttons;
    std::optional<std::string> escape;  // what Escape answers; without it the last button's value
};

// The pressed button's value and the field values at that moment.
struct DialogAnswer {
    std::string value;
    FormValues values;
};

struct FormRequest {
    std::string title;
    std::string message;
    std::vector<DialogField> fields;
    std::string confirm;  // the label of the confirm button
};

struct PromptRequest {
    std::string title;
    std::string message;
    std::string label;
    std::string value;
    std::string confirm;
};

// The button values of a form.
inline constexpr const char* kFormConfirmValue = "ok";
inline constexpr const char* kFormCancelValue = "cancel";
// The key of a prompt's single field.
inline constexpr const char* kPromptFieldKey = "value";

class DialogService {
public:
    virtual ~DialogService() = default;

    // Adds a notice that disappears after kInfoNoticeMs, or kErrorNoticeMs for errors.
    virtual void notify(std::string text, NoticeKind kind = NoticeKind::Info) = 0;
    // Shows the dialog once the one before it is answered, and resumes with the answer.
    virtual QCoro::Task<DialogAnswer> show(DialogRequest request) = 0;

    // An error notice with the failure's text.
    void error(std::string message) { notify(std::move(message), NoticeKind::Error); }
    void error(const Error& failure) { notify(failure.message, NoticeKind::Error); }

    // The chosen button's value.
    QCoro::Task<std::string> ask(DialogRequest request);
    // The field values, or nothing when cancelled. The buttons are the confirm button (primary)
    // and common.cancel.
    QCoro::Task<std::optional<FormValues>> form(FormRequest request);
    // The entered text, or nothing when cancelled: a form with the single field "value".
    QCoro::Task<std::optional<std::string>> prompt(PromptRequest request);
};

// The dialog a form shows.
DialogRequest formDialog(FormRequest request);
// The dialog a prompt shows.
FormRequest promptForm(PromptRequest request);
// What Escape answers in a dialog: its escape value, else the last button's value, else empty.
std::string escapeValue(const DialogRequest& request);

}  // namespace quillmar::model
