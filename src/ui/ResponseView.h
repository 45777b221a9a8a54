#pragma once

#include "model/Exchange.h"

#include <QWidget>

#include <optional>
#include <string>

namespace quillmar::ui {

// The last exchange of one request: the response pretty or raw, its headers, and the request as it
// was sent. The same view serves SOAP requests, REST requests and request steps.
class ResponseView : public QWidget {
    Q_OBJECT
public:
    explicit ResponseView(QWidget* parent = nullptr);
    ~ResponseView() override;

    // Shows the exchange of the request (nothing: no response yet). Call again whenever the
    // exchange changes; a new response returns a binary body to its summary.
    void setExchange(const std::string& requestId, const model::Exchange* exchange);
};

}  // namespace quillmar::ui
