#pragma once

#include "model/Collections.h"
#include "model/DialogService.h"
#include "model/SettingsStore.h"
#include "model/Workspace.h"

#include <QWidget>

#include <set>

class QToolButton;
class QVBoxLayout;

namespace quillmar::ui {

// Asks for a name and creates a collection in the target project (nothing for a blank name).
QCoro::Task<> promptNewCollection(model::DialogService& dialogs, model::Collections& collections);

// The collections in the sidebar: a foldable header with the count and a new-collection button;
// each collection folds, renames on double-click and deletes (a second click within 2.5 s for a
// non-empty one); items open their node and can be removed.
class CollectionsPanel : public QWidget {
    Q_OBJECT
public:
    CollectionsPanel(model::Collections& collections, model::Workspace& workspace, model::DialogService& dialogs,
                     model::SettingsStore& settings, QWidget* parent = nullptr);
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addCollection(const model::CollectionRow& row);
    void storeClosed();
    QCoro::Task<> promptRename(std::string collectionId, std::string name);

    model::Collections& m_collections;
    model::Workspace& m_workspace;
    model::DialogService& m_dialogs;
    model::SettingsStore& m_settings;
    QToolButton* m_header;
    QToolButton* m_new;
    QWidget* m_body;
    QVBoxLayout* m_rows;
    bool m_folded = false;
    std::set<std::string> m_closed;  // folded collections
    std::string m_armedDelete;       // a collection whose delete button was pressed once
    qint64 m_armedAt = 0;
};

}  // namespace quillmar::ui
