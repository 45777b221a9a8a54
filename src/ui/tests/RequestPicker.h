#pragma once

#include "model/Workspace.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace quillmar::ui {

// Chooses a SOAP or REST request of a project: a search field over the list of all requests (SOAP
// first, then REST, in project order); Up/Down move, Enter or a click picks, Escape closes.
//
// Object names for tests: "pickerSearch", "pickerList", "pickerEmpty".
class RequestPicker : public QDialog {
    Q_OBJECT
public:
    // At most this many matches are listed.
    static constexpr int kMaxShown = 200;

    RequestPicker(const model::Workspace& workspace, const std::string& projectId, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    int shownCount() const;

Q_SIGNALS:
    void picked(const std::string& requestId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        std::string id;
        QString label;
        QString detail;
        QString searchText;
    };
    void filter();
    void pickCurrent();

    std::vector<Entry> m_entries;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
};

}  // namespace quillmar::ui
