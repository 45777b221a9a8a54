/*
 * Builds the small widgets used by the mock views and handles renaming through the page title. The
 * first keystroke in a title notes the id of the node in a property of the field; the end of
 * editing takes that note and renames the node. While the note exists and the field has the focus,
 * showTitle does not overwrite the text.
 */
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
namespace {

const char* const kRenaming = "renamingNode";  // the id of the node whose name is being typed

}  // namespace

QLineEdit* editableTitle(QWidget* parent, model::Workspace& workspace, std::function<std::string()> nodeId) {
    auto* title = new QLineEdit(parent);
    title->setObjectName(QStringLiteral("title"));
    title->setFrame(false);
    title->setFont(scaledFont(title->font(), 1.5, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0; }"));
    // The node being renamed is the one shown when typing began: the view may show another one by
    // the time the field loses its focus.
    QObject::connect(title, &QLineEdit::textEdited, title, [title, nodeId = std::move(nodeId)] {
        if (!title->property(kRenaming).isValid()) title->setProperty(kRenaming, qs(nodeId()));
    });
    QObject::connect(title, &QLineEdit::editingFinished, title, [title, &workspace] {
        const QVariant renaming = title->property(kRenaming);
        if (!renaming.isValid()) return;
        // Cleared before the rename, so that a refresh during it can update the title, and a
        // second editingFinished, such as the loss of focus after Return, does nothing.
        title->setProperty(kRenaming, QVariant());
        const std::string id = utf8(renaming.toString());
        const auto node = workspace.node(id);
        if (!node) return;
        // A refused name is put back only if the focus has gone; after Return the text stays for
        // the user to correct.
        if (!workspace.rename(id, utf8(title->text())) && !title->hasFocus())
            title->setText(qs(node->name()));
    });
    return title;
}

void showTitle(QLineEdit& title, const std::string& name) {
    // Focus alone does not block the update: a title that was clicked but not changed still
    // follows the node.
    const bool typing = title.hasFocus() && title.property(kRenaming).isValid();
    if (!typing && utf8(title.text()) != name) title.setText(qs(name));
}

void clearRows(QLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the item, so it is deleted here.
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
