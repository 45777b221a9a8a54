#include "ui/mock/MockPieces.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace quillmar::ui::mockview {

QLineEdit* editableTitle(QWidget* parent, model::Workspace& workspace, std::function<std::string()> nodeId) {
    auto* title = new QLineEdit(parent);
    title->setObjectName(QStringLiteral("title"));
    title->setFrame(false);
    title->setFont(scaledFont(title->font(), 1.5, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0; }"));
    QObject::connect(title, &QLineEdit::editingFinished, title, [title, &workspace, nodeId = std::move(nodeId)] {
        const std::string id = nodeId();
        const auto node = workspace.node(id);
        if (!node) return;
        if (!workspace.rename(id, utf8(title->text()))) title->setText(qs(node->name()));
    });
    return title;
}

void showTitle(QLineEdit& title, const std::string& name) {
    if (!title.hasFocus() && utf8(title.text()) != name) title.setText(qs(name));
}

void clearRows(QLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

QPushButton* button(QWidget* parent, const char* icon, const char* objectName) {
    auto* pushButton = new QPushButton(icons::icon(icon), QString(), parent);
    pushButton->setObjectName(QLatin1String(objectName));
    pushButton->setCursor(Qt::PointingHandCursor);
    return pushButton;
}

QLabel* badge(QWidget* parent, const QString& text, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setMinimumWidth(44);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(color.name()));
    return label;
}

}  // namespace quillmar::ui::mockview
