#pragma once

#include "model/QuickOpen.h"
#include "model/Workspace.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace quillmar::ui {

// Quick open (Mod+P): type to find any node by label, method or path; Enter selects it.
class QuickOpenDialog : public QDialog {
    Q_OBJECT
public:
    QuickOpenDialog(model::Workspace& workspace, QWidget* parent = nullptr);
    // Shows the dialog with an initial query (selected, so typing replaces it).
    void start(const QString& query);
    QLineEdit& queryField() { return *m_query; }
    QListWidget& results() { return *m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    void choose(int row);

    model::Workspace& m_workspace;
    std::vector<model::QuickOpenCandidate> m_candidates;
    std::vector<std::string> m_shownIds;
    QLineEdit* m_query;
    QListWidget* m_list;
};

}  // namespace quillmar::ui
