#pragma once

#include "ui/editor/CodeEditor.h"
#include "model/ProjectRecords.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace quillmar::ui {

// An editable list of properties: per row a name field, a value field with the placeholder menu,
// an optional preview under the value and a remove button; "Add property" below the rows.
//
// The table reports every user edit with the whole list and leaves storing it to its owner, who
// hands the stored list back through setProperties. Rows are rebuilt only when their number
// changes; otherwise only fields whose text differs are updated, so typing keeps focus and cursor.
//
// Object names for tests: "name:ROW", "value:ROW", "preview:ROW", "remove:ROW", "addProperty".
class PropertyTable : public QWidget {
    Q_OBJECT
public:
    explicit PropertyTable(QWidget* parent = nullptr);

    void setProperties(const std::vector<model::Property>& properties);
    const std::vector<model::Property>& properties() const { return m_properties; }
    // Placeholder help for the value fields.
    void setPlaceholderHooks(PlaceholderHooks hooks);

    // The text under a row's value; empty text hides it. An error is shown in the error colour.
    void setPreview(std::size_t row, const QString& text, bool error = false);
    void clearPreviews();

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QLineEdit* nameField(int row) const;
    QLineEdit* valueField(int row) const;
    QLabel* previewLabel(int row) const;

Q_SIGNALS:
    // The user changed, added or removed a property; the list as it is now.
    void edited(const std::vector<model::Property>& properties);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QWidget* container;
        QLineEdit* name;
        QLineEdit* value;
        QLabel* preview;
        QToolButton* remove;
        bool previewIsError = false;
    };

    void rebuildRows();
    void updateTexts();
    void addRow();
    void removeRow(std::size_t row);
    void retranslate();
    void restylePreviews();

    std::vector<model::Property> m_properties;
    std::vector<Row> m_rows;
    PlaceholderHooks m_hooks;
    QWidget* m_header;
    QLabel* m_nameHeader;
    QLabel* m_valueHeader;
    QVBoxLayout* m_rowLayout;
    QToolButton* m_add;
};

}  // namespace quillmar::ui
