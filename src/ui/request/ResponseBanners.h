#pragma once

#include "model/Exchange.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

// The notes above a response: the SOAP fault, the authentication hint of a 401, the placeholders
// that did not resolve and the send error.
namespace quillmar::ui {

struct ResponseBanner {
    enum class Tone { Error, Warning };
    Tone tone = Tone::Warning;
    QString title;
    QStringList lines;          // under the title
    bool preformatted = false;  // lines in the monospace font, kept as they are
};

// The banners of an exchange in the order they are shown, in the current language.
std::vector<ResponseBanner> responseBanners(const model::Exchange& exchange);

// Shows a list of banners one under the other; hidden while the list is empty.
class ResponseBannerList : public QWidget {
    Q_OBJECT
public:
    explicit ResponseBannerList(QWidget* parent = nullptr);

    void setBanners(std::vector<ResponseBanner> banners);
    const std::vector<ResponseBanner>& banners() const { return m_banners; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    std::vector<ResponseBanner> m_banners;
};

}  // namespace quillmar::ui
