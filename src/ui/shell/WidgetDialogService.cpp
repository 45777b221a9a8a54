#include "ui/shell/WidgetDialogService.h"

#include "ui/shell/NoticeArea.h"
#include "ui/request/RequestDialog.h"

#include <QCoroSignal>

namespace quillmar::ui {

WidgetDialogService::WidgetDialogService(QWidget* window, NoticeArea* notices, QObject* parent)
    : QObject(parent), m_window(window), m_notices(notices) {}

void WidgetDialogService::notify(std::string text, model::NoticeKind kind) {
    if (m_notices) m_notices->notify(std::move(text), kind);
}

QDialog* WidgetDialogService::currentDialog() const {
    return m_current.data();
}

std::size_t WidgetDialogService::waitingCount() const {
    return m_queue.size() - (m_current ? 1 : 0);
}

QCoro::Task<model::DialogAnswer> WidgetDialogService::show(model::DialogRequest request) {
    const std::uint64_t ticket = m_nextTicket++;
    m_queue.push_back(ticket);
    while (m_current || m_queue.front() != ticket) {
        co_await qCoro(this, &WidgetDialogService::dialogAnswered);
    }
    RequestDialog* dialog = open(std::move(request));
    co_await qCoro(dialog, &QDialog::finished);
    co_return finish(dialog);
}

RequestDialog* WidgetDialogService::open(model::DialogRequest request) {
    auto* dialog = new RequestDialog(std::move(request), m_window);
    m_current = dialog;
    dialog->open();
    setShown(true);
    return dialog;
}

model::DialogAnswer WidgetDialogService::finish(RequestDialog* dialog) {
    model::DialogAnswer answer = dialog->answer();
    // Resumed after the dialog's finished signal; other slots of that signal may still be queued.
    dialog->deleteLater();
    m_current = nullptr;
    m_queue.pop_front();
    // The next request in line shows its dialog once it resumes (QCoro resumes from signals through
    // the event loop); the shown state stays on in between.
    Q_EMIT dialogAnswered();
    if (m_queue.empty()) setShown(false);
    return answer;
}

void WidgetDialogService::setShown(bool shown) {
    if (m_shown == shown) return;
    m_shown = shown;
    Q_EMIT dialogShownChanged(shown);
}

}  // namespace quillmar::ui
