/*
 * Asks the user for a file to open or to save and hands the path back from a coroutine, or nothing
 * when the dialog is cancelled. Both calls follow the same path: createDialog() sets up the
 * filters, open() shows the dialog without blocking, and the coroutine resumes on its finished
 * signal to read the result. The result must be read before the dialog is given up for deletion.
 */
#include "ui/shell/WidgetFileDialogs.h"

#include "ui/common/UiText.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillmar::ui {
namespace {

// The chosen file of a finished dialog, or nothing when it was cancelled.
std::optional<std::string> chosenFile(const QFileDialog& dialog) {
    if (dialog.result() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return utf8(QDir::toNativeSeparators(files.front()));
}

// Makes a bare name absolute: "a.yaml" becomes a.yaml in the documents folder, or in the home
// folder if that one is unknown or missing. Empty and absolute paths come back unchanged.
QString proposedPath(const std::string& defaultPath) {
    const QString path = qs(defaultPath);
    if (path.isEmpty() || QFileInfo(path).isAbsolute()) return path;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QDir(folder).filePath(path);
}

}  // namespace

WidgetFileDialogs::WidgetFileDialogs(QWidget* window) : m_window(window) {}

// A filter named "XML" with the extensions xml and wsdl becomes "XML (*.xml *.wsdl)"; one without
// extensions matches every file. Extensions are expected without a dot.
QStringList WidgetFileDialogs::nameFilters(const std::vector<model::FileFilter>& filters) {
    QStringList result;
    for (const model::FileFilter& filter : filters) {
        QStringList patterns;
        for (const std::string& extension : filter.extensions)
            patterns << QStringLiteral("*.") + qs(extension);
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        // Both values go in with one arg() call, so a "%2" inside a filter's name is not taken for
        // a placeholder.
        result << QStringLiteral("%1 (%2)").arg(qs(filter.name), patterns.join(QLatin1Char(' ')));
    }
    return result;
}

QFileDialog* WidgetFileDialogs::createDialog(const std::vector<model::FileFilter>& filters) const {
    auto* dialog = new QFileDialog(m_window);
    // The option is a negative one, hence the inversion.
    dialog->setOption(QFileDialog::DontUseNativeDialog, !m_useNative);
    const QStringList names = nameFilters(filters);
    if (!names.isEmpty()) dialog->setNameFilters(names);
    return dialog;
}

QCoro::Task<std::optional<std::string>> WidgetFileDialogs::openFile(std::vector<model::FileFilter> filters) {
    QFileDialog* dialog = createDialog(filters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
    // open() has returned by now, and the event loop keeps running while the coroutine waits here.
    co_await qCoro(dialog, &QDialog::finished);
    std::optional<std::string> chosen = chosenFile(*dialog);
    dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<std::string>> WidgetFileDialogs::saveFile(std::string defaultPath,
                                                                    std::vector<model::FileFilter> filters) {
    QFileDialog* dialog = createDialog(filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Unlike ExistingFile, this accepts a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString proposal = proposedPath(defaultPath);
    if (!proposal.isEmpty()) {
        // A proposal that is not empty is absolute, so this is the folder it lies in, not one
        // relative to the working directory.
        dialog->setDirectory(QFileInfo(proposal).absolutePath());
        dialog->selectFile(proposal);
    }
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    std::optional<std::string> chosen = chosenFile(*dialog);
    dialog->deleteLater();
    co_return chosen;
}

}  // namespace quillmar::ui
