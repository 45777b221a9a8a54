#pragma once

#include "model/DialogService.h"

#include <QWidget>

#include <chrono>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quillmar::ui {

// The notices of the ui store: a stack of cards in the bottom right corner of a window, laid over
// its contents. Each notice stays for its kind's time (kInfoNoticeMs, kErrorNoticeMs) or until it
// is clicked; a new notice joins the stack below the others and never replaces one.
class NoticeArea : public QWidget {
    Q_OBJECT
public:
    struct Notice {
        int id = 0;  // counting from 1
        model::NoticeKind kind = model::NoticeKind::Info;
        std::string text;
    };

    // Places itself over window (which owns it) and follows its size.
    explicit NoticeArea(QWidget* window);

    // Adds a notice and returns its id.
    int notify(std::string text, model::NoticeKind kind = model::NoticeKind::Info);
    // Removes a notice; an unknown id does nothing.
    void dismiss(int id);

    // The notices shown, oldest first.
    const std::vector<Notice>& notices() const { return m_notices; }
    // The card showing a notice, or null.
    QWidget* card(int id) const;

    // How long a notice of a kind stays: kInfoNoticeMs or kErrorNoticeMs.
    std::chrono::milliseconds duration(model::NoticeKind kind) const {
        return kind == model::NoticeKind::Error ? m_errorDuration : m_infoDuration;
    }
    // Tests only: shorter times than the real ones.
    void setDurations(std::chrono::milliseconds info, std::chrono::milliseconds error);

    // Distance of the cards from the window's edges, and their widest width.
    static constexpr int kMargin = 16;
    static constexpr int kMaxWidth = 380;

Q_SIGNALS:
    void noticesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Card {
        int id;
        QLabel* label;
    };

    void place();
    void restyle();

    std::vector<Notice> m_notices;
    std::vector<Card> m_cards;
    QVBoxLayout* m_layout;
    int m_nextId = 1;
    std::chrono::milliseconds m_infoDuration{model::kInfoNoticeMs};
    std::chrono::milliseconds m_errorDuration{model::kErrorNoticeMs};
};

}  // namespace quillmar::ui
