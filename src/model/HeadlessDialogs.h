#pragma once

#include "model/DialogService.h"
#include "model/HostBridge.h"

#include <iosfwd>

// The dialog services of programs without a window (the command line, benchmarks): nobody to ask.
namespace quillmar::model {

// Every question is answered as Escape would answer it; notices are dropped, except that error
// notices go to errors when one is given.
class HeadlessDialogs final : public DialogService {
public:
    explicit HeadlessDialogs(std::ostream* errors = nullptr) : m_errors(errors) {}
    void notify(std::string text, NoticeKind kind) override;
    QCoro::Task<DialogAnswer> show(DialogRequest request) override;

private:
    std::ostream* m_errors;
};

// File choosers that choose nothing.
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<std::string>> openFile(std::vector<FileFilter> filters) override;
    QCoro::Task<std::optional<std::string>> saveFile(std::string defaultPath, std::vector<FileFilter> filters) override;
};

}  // namespace quillmar::model
