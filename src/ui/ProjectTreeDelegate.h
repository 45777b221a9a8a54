#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace quillmar::ui {

// Paints a project tree row: indentation, disclosure triangle, icon, label, REST method and detail,
// badge, board mark, dirty dot and status dot. Renaming edits the node's name in a line field.
class ProjectTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;
    static constexpr int kIndent = 16;

    using IconProvider = std::function<QIcon(const QString& name)>;
    explicit ProjectTreeDelegate(IconProvider icons, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The disclosure triangle's area of a row at the given depth.
    static QRect disclosureRect(const QRect& rowRect, int depth);

private:
    static int contentLeft(int depth);
    IconProvider m_icons;
};

}  // namespace quillmar::ui
