#pragma once

#include "ui/editor/CodeEditor.h"
#include "model/ProjectRecords.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillmar::ui {

// The parameter rows of a REST request or of parameter defaults: on/off switch (requests only),
// name, value (placeholders allowed), style (query, template, matrix, header) and a remove button;
// "Add parameter" appends an empty query parameter. Every change is reported as the new list.
//
// Object names per row n (from 0): "paramEnabled<n>", "paramName<n>", "paramValue<n>",
// "paramStyle<n>", "paramRemove<n>"; the add button "addParam".
class ParamTable : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Request, Defaults };

    explicit ParamTable(Kind kind, QWidget* parent = nullptr);
    ~ParamTable() override;

    // Shows the parameters without emitting paramsChanged; with the same number of rows the rows are
    // updated in place, so a field being typed in keeps focus and cursor.
    void setParams(const std::vector<model::Param>& params);
    const std::vector<model::Param>& params() const { return m_params; }
    void setPlaceholderHooks(PlaceholderHooks hooks);
    // Appends an empty query parameter, focuses its name and reports the change.
    void addParam();

Q_SIGNALS:
    void paramsChanged(const std::vector<model::Param>& params);

private:
    struct Row {
        QCheckBox* enabled = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* value = nullptr;
        QComboBox* style = nullptr;
        QToolButton* remove = nullptr;
    };

    void rebuildRows();
    Row createRow(std::size_t position);
    void showRow(const Row& row, const model::Param& param);
    std::size_t positionOf(const QLineEdit* name) const;
    void changed(const QLineEdit* name, const std::function<void(model::Param&)>& change);
    void removeRow(const QLineEdit* name);
    void retranslate();

    Kind m_kind;
    std::vector<model::Param> m_params;
    std::vector<Row> m_rows;
    PlaceholderHooks m_hooks;
    bool m_hooksAttached = false;

    QGridLayout* m_grid = nullptr;
    QLabel* m_nameHeading = nullptr;
    QLabel* m_valueHeading = nullptr;
    QLabel* m_styleHeading = nullptr;
    QPushButton* m_add = nullptr;
};

}  // namespace quillmar::ui
