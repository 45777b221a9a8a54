/*
 * Runs a SoapUI import from file choice to open project. importSoapUi gets the text from a file
 * and passes it to importSoapUiText, which converts it, picks a free name, writes the target if
 * there is one, opens the project and starts the report dialog. Each step that can fail comes
 * before the project is opened, and an error ends the chain at once.
 */
#include "SoapUiWorkspace.h"

#include "SoapUiImport.h"
#include "model/DialogService.h"
#include "model/HostBridge.h"
#include "model/Messages.h"
#include "model/ProjectFile.h"
#include "model/Workspace.h"

namespace quillmar::rest {

model::DialogRequest soapUiReportDialog(const SoapUiImport& imported, const std::string& name, bool saved,
                                        const std::string& saveKey) {
    model::DialogRequest request;
    request.title = model::text("ws.imported", {{"name", name}});
    request.message = saved ? model::text("ws.imported.saved") : model::text("ws.imported.unsaved", {{"key", saveKey}});
    for (const auto& line : imported.imported) request.details.push_back("✓ " + line);
    for (const auto& line : imported.skipped) request.details.push_back("– " + line);
    request.buttons.push_back(model::DialogButton{"ok", "OK", model::ButtonStyle::Primary});
    return request;
}

namespace {

// Shown without holding up the import: the project is open while the user reads the report.
QCoro::Task<> showReport(model::DialogService& dialogs, model::DialogRequest request) {
    co_await dialogs.show(std::move(request));
}

}  // namespace

QCoro::Task<Result<std::string>> importSoapUiText(model::Workspace& workspace, std::string text,
                                                  std::optional<std::string> target) {
    Result<SoapUiImport> imported = co_await importSoapUiText(std::move(text));
    if (!imported) co_return Error{imported.error()};
    // Renamed before writing, so the file and the open project carry the same name.
    imported->project.name = workspace.uniqueProjectName(imported->project.name);
    if (target) {
        std::string path = *target;
        std::string content = model::writeProject(imported->project);
        Result<void> written = co_await workspace.bridge().write_text_file(std::move(path), std::move(content));
        if (!written) co_return Error{written.error()};
    }
    // Id, name and report are taken now because the project is moved away below.
    const std::string id = imported->project.id;
    const std::string name = imported->project.name;
    model::DialogRequest report =
        soapUiReportDialog(*imported, name, target.has_value(), workspace.bridge().joinKeys("Mod+S"));
    workspace.openBuiltProject(std::move(imported->project), target);
    // Not awaited, so the id is returned while the dialog is open. A QCoro task starts at once and
    // runs on without its handle; the request is passed by value and lives in the coroutine, but
    // the dialog service is a reference and must outlive it.
    showReport(workspace.dialogs(), std::move(report));
    co_return id;
}

QCoro::Task<Result<bool>> importSoapUi(model::Workspace& workspace, std::optional<std::string> source,
                                       std::optional<std::string> target) {
    if (!source) {
        std::vector<model::FileFilter> filters{{model::text("file.filterSoapUi"), {"xml"}}};
        source = co_await workspace.fileDialogs().openFile(std::move(filters));
        if (!source) co_return false;
    }
    // Checked before reading, since the source may be a folder, which has no text to read.
    if (std::optional<std::string> composite = compositeProjectMessage(*source)) co_return Error{*composite};
    std::string path = *source;
    Result<std::string> text = co_await workspace.bridge().read_text_file(std::move(path));
    if (!text) co_return Error{text.error()};
    Result<std::string> id = co_await importSoapUiText(workspace, std::move(text).value(), std::move(target));
    if (!id) co_return Error{id.error()};
    co_return true;
}

}  // namespace quillmar::rest
