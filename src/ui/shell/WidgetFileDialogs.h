#pragma once

#include "model/HostBridge.h"

#include <QPointer>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace quillmar::ui {

// File dialogs over the window, with the system's own dialogs where the platform has them. They
// are window-modal and opened with open(); the asking coroutine resumes when one finishes.
class WidgetFileDialogs final : public model::FileDialogs {
public:
    explicit WidgetFileDialogs(QWidget* window);
    // Sets the parent window once it exists.
    void attach(QWidget* window) { m_window = window; }

    // One existing file.
    QCoro::Task<std::optional<std::string>> openFile(std::vector<model::FileFilter> filters) override;
    // A file to write, proposing defaultPath (a bare name is proposed in the documents folder). The
    // path comes back as chosen: the caller adds its file ending (Workspace::saveProject).
    QCoro::Task<std::optional<std::string>> saveFile(std::string defaultPath,
                                                     std::vector<model::FileFilter> filters) override;

    // "Name (*.yaml *.yml)" per filter; a filter without extensions matches every file.
    static QStringList nameFilters(const std::vector<model::FileFilter>& filters);

    // Tests: Qt's own dialog instead of the system's, so that it can be driven.
    void setUseNativeDialogs(bool useNative) { m_useNative = useNative; }

private:
    QFileDialog* createDialog(const std::vector<model::FileFilter>& filters) const;

    QPointer<QWidget> m_window;
    bool m_useNative = true;
};

}  // namespace quillmar::ui
