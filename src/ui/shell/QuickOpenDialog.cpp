/*
 * Shows a popup that searches the workspace's nodes by typed text and selects the chosen one. The
 * constructor collects the candidates once, refill() filters them for the current text, and
 * choose() maps a list row back to a node id through m_shownIds, which must match the list row by
 * row. The query field keeps the keyboard focus, so eventFilter() steers the list from there.
 */
#include "ui/shell/QuickOpenDialog.h"

#include "ui/common/UiText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace quillmar::ui {

QuickOpenDialog::QuickOpenDialog(model::Workspace& workspace, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), m_workspace(workspace) {
    setWindowTitle(ui::tr("quick.title"));
    m_query = new QLineEdit(this);
    m_query->setPlaceholderText(ui::tr("quick.placeholder"));
    m_query->installEventFilter(this);
    m_list = new QListWidget(this);
    m_list->setUniformItemSizes(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(m_query);
    layout->addWidget(m_list, 1);
    m_candidates = model::quickOpenCandidates(workspace.entries(), workspace.index());
    QObject::connect(m_query, &QLineEdit::textChanged, this, [this] { refill(); });
    QObject::connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    resize(560, 380);
}

void QuickOpenDialog::start(const QString& query) {
    m_query->setText(query);
    m_query->selectAll();
    // setText() emits textChanged only when the text differs, so starting a new dialog with an
    // empty query needs this explicit call to fill the list.
    refill();
    if (QWidget* host = parentWidget()) {
        const QRect area = host->geometry();
        // Centred on the host: with a host centre at x 699 and a dialog 560 wide, the left edge is
        // at 419.
        move(area.center().x() - width() / 2, area.top() + 80);
    }
    show();
    m_query->setFocus();
}

void QuickOpenDialog::refill() {
    m_list->clear();
    m_shownIds.clear();
    for (const model::QuickOpenCandidate* candidate : model::quickOpenResults(utf8(m_query->text()), m_candidates)) {
        QString text = qs(candidate->label);
        if (!candidate->method.empty()) text = qs(candidate->method) + QLatin1Char(' ') + text;
        if (!candidate->detail.empty()) text += QStringLiteral("  ") + qs(candidate->detail);
        auto* item = new QListWidgetItem(text, m_list);
        item->setToolTip(qs(candidate->path));
        if (!candidate->path.empty()) item->setText(text + QStringLiteral("    ") + qs(candidate->path));
        m_shownIds.push_back(candidate->id);
    }
    // Preselecting the first result lets Enter choose it without an arrow key.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
}

void QuickOpenDialog::choose(int row) {
    // An empty list has -1 as its current row, so Enter without results does nothing and the
    // dialog stays open.
    if (row < 0 || row >= static_cast<int>(m_shownIds.size())) return;
    const std::string id = m_shownIds[static_cast<std::size_t>(row)];
    close();
    m_workspace.select(id);
}

bool QuickOpenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_query && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = m_list->currentRow();
        switch (key->key()) {
            // Handled keys return true and never reach the line edit, even at the ends of the
            // list, where the selection stops instead of wrapping round.
            case Qt::Key_Down:
                if (row + 1 < m_list->count()) m_list->setCurrentRow(row + 1);
                return true;
            case Qt::Key_Up:
                if (row > 0) m_list->setCurrentRow(row - 1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                choose(row);
                return true;
            case Qt::Key_Escape:
                close();
                return true;
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillmar::ui
