/*
 * Answers every dialog at once without a user and lets file choosers return nothing, so code that
 * awaits them runs on.
 */
#include "model/HeadlessDialogs.h"

#include <ostream>

namespace quillmar::model {

void HeadlessDialogs::notify(std::string text, NoticeKind kind) {
    if (kind == NoticeKind::Error && m_errors != nullptr) *m_errors << text << '\n' << std::flush;
}

QCoro::Task<DialogAnswer> HeadlessDialogs::show(DialogRequest request) {
    // A form's last button is cancel, so form and prompt resume with nothing here.
    co_return DialogAnswer{escapeValue(request), {}};
}

QCoro::Task<std::optional<std::string>> NoFileDialogs::openFile(std::vector<FileFilter>) { co_return std::nullopt; }

QCoro::Task<std::optional<std::string>> NoFileDialogs::saveFile(std::string, std::vector<FileFilter>) {
    co_return std::nullopt;
}

}  // namespace quillmar::model
