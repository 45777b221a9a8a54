#pragma once

#include "host/Result.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace quillmar::model {
class Workspace;
struct DialogRequest;
}

// The workspace action that imports a SoapUI project as a new open project and shows its report.
namespace quillmar::rest {

// Without a source the file chooser asks (cancelling ends silently with false). The text is read
// and converted; the project gets a name no open project has; with a target it is written there
// first and opened as saved, else opened unsaved. The report dialog then shows what was imported
// and skipped. Failures leave the workspace and the disk untouched. True when imported.
QCoro::Task<Result<bool>> importSoapUi(model::Workspace& workspace, std::optional<std::string> source = std::nullopt,
                                       std::optional<std::string> target = std::nullopt);

// The same for a project file's text that was already read (the common import's route). Returns the
// new project's id.
QCoro::Task<Result<std::string>> importSoapUiText(model::Workspace& workspace, std::string text,
                                                  std::optional<std::string> target = std::nullopt);

struct SoapUiImport;

// The report shown after an import: what was imported (✓) and skipped (–), and whether the project
// still needs saving (with the save key's name).
model::DialogRequest soapUiReportDialog(const SoapUiImport& imported, const std::string& name, bool saved,
                                        const std::string& saveKey);

}  // namespace quillmar::rest
