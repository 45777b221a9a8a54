/*
 * Stacks short notices as cards in the corner of a window and takes them away after a time or on a
 * left click. Each notice is held in two lists under the same id, its data in m_notices and its
 * label in m_cards; notify adds to both and dismiss removes from both. The timer and the click
 * both end in dismiss, so whichever comes second finds no card and does nothing. place recomputes
 * the geometry when the stack or the window's size changes.
 */
#include "ui/shell/NoticeArea.h"

#include "ui/common/DialogLook.h"
#include "ui/common/UiText.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui {
namespace {

const char* const kKindProperty = "noticeKind";

// Reads the kind back from the label, since a Card holds only the id and the label; a value other
// than Error counts as Info.
model::NoticeKind kindOf(const QLabel* label) {
    return label->property(kKindProperty).toInt() == static_cast<int>(model::NoticeKind::Error)
               ? model::NoticeKind::Error
               : model::NoticeKind::Info;
}

}  // namespace

NoticeArea::NoticeArea(QWidget* window) : QWidget(window), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("noticeArea"));
    // Room for the cards' shadows; the cards themselves keep kMargin from the window's edges.
    m_layout->setContentsMargins(6, 6, 6, 6);
    m_layout->setSpacing(8);
    hide();
    if (window != nullptr) window->installEventFilter(this);
}

int NoticeArea::notify(std::string text, model::NoticeKind kind) {
    const int id = m_nextId++;
    auto* label = new QLabel(qs(text), this);
    label->setObjectName(QStringLiteral("notice:%1").arg(id));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setCursor(Qt::PointingHandCursor);
    label->setProperty(kKindProperty, static_cast<int>(kind));
    label->setAccessibleDescription(kind == model::NoticeKind::Error ? QStringLiteral("error")
                                                                     : QStringLiteral("info"));
    label->setStyleSheet(noticeStyleSheet(kind, palette()));
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, isDarkPalette(palette()) ? 140 : 45));
    label->setGraphicsEffect(shadow);
    label->installEventFilter(this);
    m_layout->addWidget(label);

    m_notices.push_back({id, kind, std::move(text)});
    m_cards.push_back({id, label});
    // The timer is bound to this object, so it does not fire once the area is destroyed. An
    // earlier click does not cancel it.
    QTimer::singleShot(duration(kind), this, [this, id] { dismiss(id); });
    show();
    // A label added to an area already on screen starts hidden, and a layout skips hidden widgets,
    // so it must be shown before place measures the height.
    label->show();
    raise();
    place();
    Q_EMIT noticesChanged();
    return id;
}

void NoticeArea::dismiss(int id) {
    const auto card =
        std::find_if(m_cards.begin(), m_cards.end(), [id](const Card& c) { return c.id == id; });
    if (card == m_cards.end()) return;
    QLabel* label = card->label;
    m_cards.erase(card);
    std::erase_if(m_notices, [id](const Notice& notice) { return notice.id == id; });
    m_layout->removeWidget(label);
    label->hide();
    // Deleted later because a click gets here from within this label's own mouse event.
    label->deleteLater();
    if (m_notices.empty())
        hide();
    else
        place();
    Q_EMIT noticesChanged();
}

QWidget* NoticeArea::card(int id) const {
    for (const Card& c : m_cards) {
        if (c.id == id) return c.label;
    }
    return nullptr;
}

void NoticeArea::setDurations(std::chrono::milliseconds info, std::chrono::milliseconds error) {
    m_infoDuration = info;
    m_errorDuration = error;
}

bool NoticeArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Resize && !m_notices.empty()) place();
        // Not consumed: the window still has to handle its own events.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            for (const Card& c : m_cards) {
                if (c.label == watched) {
                    // dismiss removes the card from m_cards: keep the id, not the iterator.
                    const int id = c.id;
                    dismiss(id);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoticeArea::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

void NoticeArea::place() {
    auto* window = parentWidget();
    if (window == nullptr) return;
    const QMargins margins = m_layout->contentsMargins();
    // The layout's margins are added back so that the cards, not this widget, keep kMargin. In a
    // window 1000 wide the width is min(380 + 12, 980) = 392 and x is 598, which puts the cards
    // from 604 to 984. In one 300 wide the width is 280 and x is 10.
    const int available = window->width() - 2 * kMargin + margins.left() + margins.right();
    const int width = std::max(120, std::min(kMaxWidth + margins.left() + margins.right(), available));
    const int height = m_layout->totalHeightForWidth(width);
    setGeometry(window->width() - kMargin + margins.right() - width,
                window->height() - kMargin + margins.bottom() - height, width, height);
}

void NoticeArea::restyle() {
    for (const Card& c : m_cards) {
        c.label->setStyleSheet(noticeStyleSheet(kindOf(c.label), palette()));
        if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(c.label->graphicsEffect())) {
            shadow->setColor(QColor(0, 0, 0, isDarkPalette(palette()) ? 140 : 45));
        }
    }
}

}  // namespace quillmar::ui
