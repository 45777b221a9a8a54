#pragma once

#include "ui/editor/CodeEditor.h"
#include "model/ProjectRecords.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QCompleter;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QToolButton;

namespace quillmar::ui {

// The header rows of a request or mock response: enabled flag, name (with suggestions from the
// common header names after one typed character), value (placeholders allowed) and a remove button;
// "Add header" appends an empty enabled row. Every change is reported as the new list.
class HeaderTable : public QWidget {
    Q_OBJECT
public:
    explicit HeaderTable(QWidget* parent = nullptr);
    ~HeaderTable() override;

    // Shows the headers. Does not emit headersChanged; with the same number of rows the rows are
    // updated in place, so a field being typed in keeps focus and cursor.
    void setHeaders(const std::vector<model::Header>& headers);
    const std::vector<model::Header>& headers() const { return m_headers; }
    // Placeholder help for the value fields (the placeholder menu).
    void setPlaceholderHooks(PlaceholderHooks hooks);
    // Appends an empty enabled row, focuses its name and reports the change.
    void addHeader();

Q_SIGNALS:
    void headersChanged(const std::vector<model::Header>& headers);

private:
    struct Row {
        QCheckBox* enabled = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* value = nullptr;
        QToolButton* remove = nullptr;
        QCompleter* completer = nullptr;
        QStringListModel* suggestions = nullptr;
    };

    void rebuildRows();
    Row createRow();
    void showRow(const Row& row, const model::Header& header);
    // The row's current position; rows move up when one above is removed.
    std::size_t positionOf(const QLineEdit* name) const;
    void changed(const QLineEdit* name, const std::function<void(model::Header&)>& change);
    void removeRow(const QLineEdit* name);
    void suggest(Row& row, const QString& typed);
    void retranslate();

    std::vector<model::Header> m_headers;
    std::vector<Row> m_rows;
    PlaceholderHooks m_hooks;  // the value fields call through to these
    bool m_hooksAttached = false;

    QGridLayout* m_grid = nullptr;
    QLabel* m_nameHeading = nullptr;
    QLabel* m_valueHeading = nullptr;
    QPushButton* m_add = nullptr;
};

}  // namespace quillmar::ui
