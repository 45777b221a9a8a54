/*
 * Builds forms and prompts on top of the one virtual call show, so an implementation of the
 * service needs no form logic of its own. prompt turns its request into a form and awaits form,
 * which turns that into a dialog and awaits show. The answer then travels back up and is reduced
 * at each layer to what the caller asked for.
 */
#include "DialogService.h"

#include "Messages.h"

namespace quillmar::model {

DialogRequest formDialog(FormRequest request) {
    DialogRequest dialog;
    dialog.title = std::move(request.title);
    dialog.message = std::move(request.message);
    dialog.fields = std::move(request.fields);
    // Cancel must stay last: no escape value is set here, so escapeValue answers Escape with the
    // last button.
    dialog.buttons = {{kFormConfirmValue, std::move(request.confirm), ButtonStyle::Primary},
                      {kFormCancelValue, text("common.cancel"), ButtonStyle::Secondary}};
    return dialog;
}

FormRequest promptForm(PromptRequest request) {
    FormRequest form;
    form.title = std::move(request.title);
    form.message = std::move(request.message);
    DialogField field;
    field.key = kPromptFieldKey;
    field.label = std::move(request.label);
    field.value = std::move(request.value);
    form.fields.push_back(std::move(field));
    form.confirm = std::move(request.confirm);
    return form;
}

std::string escapeValue(const DialogRequest& request) {
    if (request.escape) return *request.escape;
    if (request.buttons.empty()) return {};
    return request.buttons.back().value;
}

QCoro::Task<std::string> DialogService::ask(DialogRequest request) {
    DialogAnswer answer = co_await show(std::move(request));
    co_return std::move(answer.value);
}

QCoro::Task<std::optional<FormValues>> DialogService::form(FormRequest request) {
    DialogRequest dialog = formDialog(std::move(request));
    DialogAnswer answer = co_await show(std::move(dialog));
    // Any answer but "ok" counts as cancelled, and the field values are dropped.
    if (answer.value != kFormConfirmValue) co_return std::nullopt;
    co_return std::optional<FormValues>(std::move(answer.values));
}

QCoro::Task<std::optional<std::string>> DialogService::prompt(PromptRequest request) {
    FormRequest formRequest = promptForm(std::move(request));
    std::optional<FormValues> values = co_await form(std::move(formRequest));
    if (!values) co_return std::nullopt;
    auto found = values->find(kPromptFieldKey);
    // A confirmed answer without the field gives an empty text, because nothing would mean
    // cancelled.
    co_return std::optional<std::string>(found == values->end() ? std::string() : found->second);
}

}  // namespace quillmar::model
