#pragma once

#include <QListWidget>
#include <QString>

#include <optional>
#include <vector>

namespace quillmar::ui {

// One offered placeholder: what is inserted and a muted detail beside it (scope, value).
struct PlaceholderRow {
    QString expression;
    QString detail;
};

// The list of placeholders that the completion popup of the code editor and the placeholder menu
// of plain text fields show: the expression on the left, the detail muted on the right.
class PlaceholderList : public QListWidget {
    Q_OBJECT
public:
    explicit PlaceholderList(QWidget* parent = nullptr);

    // Shows the rows with the first one current.
    void setRows(const std::vector<PlaceholderRow>& rows);
    // Moves the current row by delta, wrapping around at both ends.
    void moveCurrent(int delta);
    std::optional<QString> currentExpression() const;
    // The height that shows up to maxRows rows without scrolling.
    int heightForRows(int maxRows) const;

Q_SIGNALS:
    // A row was clicked.
    void chosen(const QString& expression);
};

}  // namespace quillmar::ui
