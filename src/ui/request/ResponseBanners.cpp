/*
 * Turns an exchange into the coloured notes above a response and shows them. responseBanners
 * builds plain values in display order, and ResponseBannerList::setBanners compares them with the
 * ones it holds and rebuilds its child widgets when something differs. The colours are worked out
 * while a frame is built and then stay fixed in its style sheet, so a palette change also goes
 * through rebuild.
 */
#include "ui/request/ResponseBanners.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "soap/ResponseText.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui {
namespace {

// Writes the names in placeholder form: "host" and "port" give "${host}, ${port}".
QString joinedPlaceholders(const std::vector<std::string>& names) {
    QStringList written;
    for (const auto& name : names) written << QStringLiteral("${") + qs(name) + QStringLiteral("}");
    return written.join(QStringLiteral(", "));
}

QStringList qsList(const std::vector<std::string>& texts) {
    QStringList out;
    for (const auto& text : texts) out << qs(text);
    return out;
}

// Takes the colours of the node status marks, so a banner matches them; a tone other than Error
// counts as a warning.
QColor toneColor(ResponseBanner::Tone tone, const QPalette& palette) {
    return icons::statusColor(
        tone == ResponseBanner::Tone::Error ? model::NodeStatus::Bad : model::NodeStatus::Warn, palette);
}

// The text can be selected with the mouse, so that an error message can be copied out of the
// banner.
QLabel* bannerLabel(QWidget* parent, const QString& text, const QString& objectName) {
    auto* label = wrappedLabel(parent, objectName, text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

// The parent owns the frame, and its palette decides whether the tint is the light or the dark
// one.
QFrame* bannerFrame(const ResponseBanner& banner, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("responseBanner"));
    const QPalette& palette = parent->palette();
    const QColor tone = toneColor(banner.tone, palette);
    const QColor background =
        blend(Theme::current().mainBackground, tone, isDarkPalette(palette) ? 0.16 : 0.09);
    // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
    // also draw the coloured edge and background on the labels inside.
    frame->setStyleSheet(QStringLiteral("QFrame#responseBanner { background-color: %1; border: none;"
                                        " border-left: 3px solid %2; border-radius: 3px; }")
                             .arg(cssColor(background), cssColor(tone)));

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    auto* icon = new QLabel(frame);
    const char* iconName = banner.tone == ResponseBanner::Tone::Error ? "error" : "warning";
    // Rendered for the screen's pixel ratio, so the icon stays sharp when the display is scaled.
    icon->setPixmap(icons::icon(iconName, tone).pixmap(QSize(16, 16), frame->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setFixedWidth(16);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    if (!banner.title.isEmpty()) {
        auto* title = bannerLabel(frame, banner.title, QStringLiteral("responseBannerTitle"));
        title->setFont(scaledFont(frame->font(), 1.0, QFont::DemiBold));
        texts->addWidget(title);
    }
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font whose size is set in pixels reports -1 as its point size; 10 points then stand in.
    mono.setPointSizeF(frame->font().pointSizeF() > 0 ? frame->font().pointSizeF() : 10.0);
    for (const QString& line : banner.lines) {
        auto* label = bannerLabel(frame, line, QStringLiteral("responseBannerLine"));
        if (banner.preformatted) {
            label->setFont(mono);
            // Long lines wrap instead of widening the whole view.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    return frame;
}

}  // namespace

// The checks are independent, so one exchange can give several banners: a 401 with a SOAP fault
// and one unresolved placeholder gives an error followed by two warnings. An exchange with none of
// these gives an empty list.
std::vector<ResponseBanner> responseBanners(const model::Exchange& exchange) {
    std::vector<ResponseBanner> banners;
    if (exchange.fault) {
        QString title = QStringLiteral("SOAP-Fault");
        if (!exchange.fault->code.empty()) title += QStringLiteral(": ") + qs(exchange.fault->code);
        QStringList lines;
        if (!exchange.fault->message.empty()) lines << qs(exchange.fault->message);
        banners.push_back({ResponseBanner::Tone::Error, title, lines, false});
    }
    if (exchange.response && exchange.response->status == 401) {
        std::string schemes = soap::authenticationSchemes(exchange.response->headers);
        if (schemes.empty()) schemes = utf8(tr("response.unknown"));
        banners.push_back({ResponseBanner::Tone::Warning,
                           tr("response.authRequired", {{"schemes", schemes}}),
                           {tr("response.authRequired.hint")},
                           false});
    }
    if (!exchange.unresolved.empty()) {
        banners.push_back({ResponseBanner::Tone::Warning,
                           tr("response.unresolved"),
                           {joinedPlaceholders(exchange.unresolved)},
                           false});
    }
    if (!exchange.expansionErrors.empty()) {
        banners.push_back({ResponseBanner::Tone::Warning, tr("response.scriptErrors"),
                           qsList(exchange.expansionErrors), false});
    }
    // The empty title makes bannerFrame leave out the title label, and the last value selects the
    // monospace font.
    if (exchange.error) banners.push_back({ResponseBanner::Tone::Error, {}, {qs(*exchange.error)}, true});
    return banners;
}

// Hidden from the start, because a first setBanners with an empty list counts as unchanged and
// returns before rebuild could hide the widget.
ResponseBannerList::ResponseBannerList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    setVisible(false);
}

// The view calls this on each render. Returning early for equal lists keeps the labels, and with
// them a text selection the user has made. A field added to ResponseBanner must join the
// comparison, or a change in it alone would not be shown.
void ResponseBannerList::setBanners(std::vector<ResponseBanner> banners) {
    const bool same =
        banners.size() == m_banners.size() &&
        std::equal(banners.begin(), banners.end(), m_banners.begin(), [](const auto& a, const auto& b) {
            return a.tone == b.tone && a.title == b.title && a.lines == b.lines &&
                   a.preformatted == b.preformatted;
        });
    if (same) return;
    m_banners = std::move(banners);
    rebuild();
}

void ResponseBannerList::changeEvent(QEvent* event) {
    // The colours are derived from the palette: follow a change between light and dark.
    if (event->type() == QEvent::PaletteChange && !m_banners.empty()) rebuild();
    QWidget::changeEvent(event);
}

void ResponseBannerList::rebuild() {
    // takeAt hands the item to the caller and leaves its widget a child of this list, so both have
    // to be deleted.
    while (QLayoutItem* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& banner : m_banners) layout()->addWidget(bannerFrame(banner, this));
    // An empty but visible list would still take up the room of its margins.
    setVisible(!m_banners.empty());
}

}  // namespace quillmar::ui
