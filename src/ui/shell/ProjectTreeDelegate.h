#pragma once

#include <QStyledItemDelegate>

#include <QStringList>

#include <functional>
#include <vector>

namespace quillmar::ui {

// Paints a project tree row: indentation, disclosure triangle, icon, label, REST method and detail,
// badge, board mark, dirty dot and status dot (test rows: the status icon of their results). Renaming edits the node's name in a line field.
class ProjectTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;
    static constexpr int kIndent = 16;

    using IconProvider = std::function<QIcon(const QString& name)>;
    // The icon names of a row's hover buttons, in display order; a disabled button's name ends with
    // disabledSuffix.
    static constexpr QLatin1StringView disabledSuffix{":off"};
    using ActionProvider = std::function<QStringList(const QModelIndex& index)>;
    explicit ProjectTreeDelegate(IconProvider icons, QObject* parent = nullptr);
    void setActionProvider(ActionProvider actions) { m_actions = std::move(actions); }
    // The spinner frame drawn for running requests; the tree advances it while any request runs.
    void setSpinnerFrame(int frame) { m_spinnerFrame = frame; }

    // The hover button rectangles of a row with count buttons, in display order.
    static std::vector<QRect> actionRects(const QRect& rowRect, int count);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The disclosure triangle's area of a row at the given depth.
    static QRect disclosureRect(const QRect& rowRect, int depth);

private:
    static int contentLeft(int depth);
    IconProvider m_icons;
    ActionProvider m_actions;
    int m_spinnerFrame = 0;
};

}  // namespace quillmar::ui
