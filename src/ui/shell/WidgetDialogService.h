#pragma once

#include "model/DialogService.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>

class QDialog;
class QWidget;

namespace quillmar::ui {

class NoticeArea;
class RequestDialog;

// The dialog and notice service of the desktop program. Notices go to the window's NoticeArea;
// dialogs are shown one at a time as window-modal dialogs over the window, in the order they were
// asked for: a request waits until every earlier one is answered. Nothing here runs a nested event
// loop: a dialog is opened with open() and the asking coroutine resumes from its finished signal.
class WidgetDialogService final : public QObject, public model::DialogService {
    Q_OBJECT
public:
    // window: the parent of the dialogs; notices: where notify puts its notices. Both must outlive
    // the service.
    WidgetDialogService(QWidget* window, NoticeArea* notices, QObject* parent = nullptr);

    // Sets the window and notice area once the window exists (the stores that use this service
    // are created before it).
    void attach(QWidget* window, NoticeArea* notices) {
        m_window = window;
        m_notices = notices;
    }

    void notify(std::string text, model::NoticeKind kind = model::NoticeKind::Info) override;
    QCoro::Task<model::DialogAnswer> show(model::DialogRequest request) override;

    // Whether a dialog is shown; the shell ignores its shortcuts meanwhile.
    bool dialogShown() const { return m_shown; }
    // The dialog shown, or null.
    QDialog* currentDialog() const;
    // How many requests wait behind the one shown.
    std::size_t waitingCount() const;

Q_SIGNALS:
    void dialogShownChanged(bool shown);
    // A dialog was answered; the next request in line, if any, is shown from here.
    void dialogAnswered();

private:
    RequestDialog* open(model::DialogRequest request);
    model::DialogAnswer finish(RequestDialog* dialog);
    void setShown(bool shown);

    QPointer<QWidget> m_window;
    QPointer<NoticeArea> m_notices;
    QPointer<RequestDialog> m_current;
    std::deque<std::uint64_t> m_queue;  // tickets of the requests, the one shown first
    std::uint64_t m_nextTicket = 1;
    bool m_shown = false;
};

}  // namespace quillmar::ui
