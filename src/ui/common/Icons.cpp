/*
 * Turns named SVG texts into icons and pixmaps by putting a colour in place of "currentColor".
 * icon, spinnerFrame and statusDot go through cachedIcon, whose icons share SvgIconEngine; the
 * engine asks its Tint for the colour at each drawing, so a cached icon follows a palette change.
 * render takes the direct way through renderImage. Sources, renderers and icons stay in static
 * hashes without locks, and QPixmap is used throughout, so calls belong on the GUI thread.
 */
#include "ui/common/Icons.h"

#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <cctype>
#include <memory>

// The icons live in a static library, whose resource registration the linker would drop unless it
// is called; Q_INIT_RESOURCE declares its function in the enclosing namespace, so it is called here.
static void registerIconResources() {
    Q_INIT_RESOURCE(quillmar_icons);
}

static void initIconResources() {
    // The static initialiser runs the registration once, however often this is called; the comma
    // expression only supplies a value to store.
    static const bool registered = (registerIconResources(), true);
    (void)registered;
}

namespace quillmar::ui::icons {
namespace {

// Drawn for unknown names: a dashed square with a question mark.
constexpr const char* fallbackSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <g fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">
    <rect x="1.75" y="1.75" width="12.5" height="12.5" rx="2" stroke-dasharray="2.5 2"/>
    <path d="M6.1 6.4 A1.95 1.95 0 1 1 8.75 8.2 C8.2 8.45 8 8.8 8 9.4"/>
    <circle cx="8" cy="11.6" r="0.9" fill="currentColor" stroke="none"/>
  </g>
</svg>)";

// Built in under the name "@dot", as the ring is under "@ring". exists asks only for resource
// files and does not consider these two.
constexpr const char* dotSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <circle cx="8" cy="8" r="3.75" fill="currentColor"/>
</svg>)";

constexpr const char* ringSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <circle cx="8" cy="8" r="3.1" fill="none" stroke="currentColor" stroke-width="1.75"/>
</svg>)";

QString resourcePath(std::string_view name) {
    return QStringLiteral(":/icons/") + qs(name) + QStringLiteral(".svg");
}

// The SVG text of a name, with "currentColor" still in it; the fallback for unknown names.
const QByteArray& svgSource(const QString& name) {
    // The result may refer to an entry of this hash, and a later insertion can move entries: copy
    // the text before the next call.
    static QHash<QString, QByteArray> sources;
    static const QByteArray fallback(fallbackSvg);
    auto found = sources.find(name);
    // An unknown name is stored with empty text, so later calls get the fallback without another
    // file lookup or warning.
    if (found != sources.end()) return found->isEmpty() ? fallback : *found;
    initIconResources();
    QByteArray text;
    if (name == QLatin1String("@dot")) {
        text = dotSvg;
    } else if (name == QLatin1String("@ring")) {
        text = ringSvg;
    } else {
        QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
        if (file.open(QIODevice::ReadOnly)) text = file.readAll();
        if (text.isEmpty()) qWarning("quillmar: no icon named \"%s\"", qUtf8Printable(name));
    }
    found = sources.insert(name, text);
    return found->isEmpty() ? fallback : *found;
}

// A renderer of the name's SVG in one opaque colour, kept per name and colour.
QSvgRenderer& renderer(const QString& name, const QColor& color) {
    // The shared pointers keep each renderer at a fixed address, so a reference handed out
    // survives growth of the hash.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // The colour goes in as "#rrggbb" without alpha, which paintSvg applies as opacity. Opaque and
    // half-transparent red therefore share one renderer.
    const QString rgb = color.name(QColor::HexRgb);
    const QString key = name + QLatin1Char('|') + rgb;
    auto found = renderers.find(key);
    if (found == renderers.end()) {
        QByteArray text = svgSource(name);
        // The text is a copy of its own, so the cached source keeps "currentColor" for the next
        // colour.
        text.replace("currentColor", rgb.toLatin1());
        found = renderers.insert(key, std::make_shared<QSvgRenderer>(text));
    }
    return **found;
}

void paintSvg(QPainter& painter, const QRectF& target, const QString& name, const QColor& color,
              qreal rotation) {
    QSvgRenderer& svg = renderer(name, color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying keeps an opacity the caller has already set: 0.5 on the painter and an alpha of
    // 0.4 draw at 0.2.
    painter.setOpacity(painter.opacity() * color.alphaF());
    if (rotation != 0) {
        // Moving the origin to the centre and back makes the icon turn on the spot; without this
        // it would swing around the painter's origin. restore takes the transform off again.
        painter.translate(target.center());
        painter.rotate(rotation);
        painter.translate(-target.center());
    }
    svg.render(&painter, target);
    painter.restore();
}

QImage renderImage(const QString& name, const QSize& pixels, const QColor& color, qreal rotation) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so it must be cleared before anything is drawn over it.
    image.fill(Qt::transparent);
    // The icon stays square and centred: in 40 by 16 pixels it is 16 wide and starts at x = 12.
    const int side = std::min(pixels.width(), pixels.height());
    const QRectF square((pixels.width() - side) / 2.0, (pixels.height() - side) / 2.0, side, side);
    QPainter painter(&image);
    paintSvg(painter, square, name, color, rotation);
    // The painter has to let go of the image before the image is returned.
    painter.end();
    return image;
}

// Where an icon's colour comes from.
struct Tint {
    // Only Fixed reads color and only Status reads status; PaletteText, the default, needs
    // neither.
    enum class Source { PaletteText, Fixed, Status } source = Source::PaletteText;
    QColor color;
    model::NodeStatus status = model::NodeStatus::Ok;

    QColor colorFor(QIcon::Mode mode) const {
        // The palette is read at each call and not stored, which is what makes cached icons follow
        // a change of theme.
        const QPalette palette = QGuiApplication::palette();
        switch (source) {
            case Source::PaletteText:
                // Selected draws like Normal: the shell's lists mark a selection with a light tint
                // and keep their text colour (and with it coloured method labels) on it.
                if (mode == QIcon::Disabled) return palette.color(QPalette::Disabled, QPalette::Text);
                return palette.color(QPalette::Active, QPalette::Text);
            case Source::Fixed:
            case Source::Status: {
                QColor tint = source == Source::Fixed ? color : statusColor(status, palette);
                // Disabled icons keep their hue and drop to 40 % of their alpha, which paintSvg
                // turns into opacity.
                if (mode == QIcon::Disabled) tint.setAlphaF(tint.alphaF() * 0.4f);
                return tint;
            }
        }
        return palette.color(QPalette::Text);
    }
};

// Renders the SVG on demand at the asked size and device pixel ratio, in the tint of the moment;
// the pixmaps are kept in the pixmap cache per name, colour, size and turn.
class SvgIconEngine : public QIconEngine {
public:
    SvgIconEngine(QString name, Tint tint, qreal rotation)
        : name_(std::move(name)), tint_(std::move(tint)), rotation_(rotation) {}

    // Draws straight onto the painter, without the pixmap cache, as a centred square in the given
    // rectangle.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const int side = std::min(rect.width(), rect.height());
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0,
                            side, side);
        paintSvg(*painter, square, name_, tint_.colorFor(mode), rotation_);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // An empty size gets a null pixmap, as there would be no image to paint on.
        if (size.isEmpty()) return {};
        // A size of 16 by 16 at scale 2 renders 32 by 32 pixels, and the device pixel ratio set at
        // the end makes it show as 16 by 16 again.
        const QSize pixels = size * scale;
        const QColor color = tint_.colorFor(mode);
        // The key holds the resolved colour with its alpha, so a disabled icon or a new theme gets
        // an entry of its own and never an outdated pixmap.
        const QString key = QStringLiteral("quillmar-icon|%1|%2|%3x%4|%5|%6")
                                .arg(name_, QString::number(color.rgba(), 16))
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(scale)
                                .arg(rotation_);
        QPixmap pixmap;
        // The pixmap cache may drop entries at any time, so a miss is normal and simply renders
        // again.
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = QPixmap::fromImage(renderImage(name_, pixels, color, rotation_));
            QPixmapCache::insert(key, pixmap);
        }
        // Set after the lookup so that found and newly rendered pixmaps both carry it.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Icons are square, so an area of 24 by 16 yields 16 by 16.
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(32, 32)}; }
    QString iconName() override { return name_; }
    QString key() const override { return QStringLiteral("quillmar-svg"); }
    // QIcon clones the engine when a shared icon is detached; name, tint and turn are all there is
    // to copy.
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }

private:
    QString name_;
    Tint tint_;
    qreal rotation_ = 0;
};

// The tint itself is not part of the key, so tintKey must differ whenever the tint does: "text"
// for the palette colour, the hex value for a fixed one, "status-" and the name for a status.
QIcon cachedIcon(const QString& name, const Tint& tint, qreal rotation, const QString& tintKey) {
    static QHash<QString, QIcon> cache;
    const QString key = name + QLatin1Char('|') + tintKey + QLatin1Char('|') + QString::number(rotation);
    auto found = cache.find(key);
    if (found == cache.end()) {
        svgSource(name);  // warns once about an unknown name
        found = cache.insert(key, QIcon(new SvgIconEngine(name, tint, rotation)));
    }
    return *found;
}

QString colorKey(const QColor& color) {
    // Includes alpha, so opaque #2b9a4a gives "ff2b9a4a" and a transparent variant gets another
    // key.
    return QString::number(color.rgba(), 16);
}

std::string upper(std::string_view text) {
    std::string result(text);
    // std::toupper is undefined for negative values, which a plain char can have for bytes above
    // 127, hence the cast.
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

bool exists(std::string_view name) {
    // This can be the first call of all, before an icon was drawn, so the resources are registered
    // here as well.
    initIconResources();
    return !name.empty() && QFile::exists(resourcePath(name));
}

QIcon icon(std::string_view name) {
    return cachedIcon(qs(name), Tint{}, 0, QStringLiteral("text"));
}

QIcon icon(std::string_view name, const QColor& color) {
    return cachedIcon(qs(name), Tint{Tint::Source::Fixed, color, {}}, 0, colorKey(color));
}

QIcon spinnerFrame(int frame) {
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again: frame -1 becomes the last step. Any frame number thus maps to one of
    // spinnerFrames cached icons.
    const int step = ((frame % spinnerFrames) + spinnerFrames) % spinnerFrames;
    return cachedIcon(QStringLiteral("spinner"), Tint{}, step * 360.0 / spinnerFrames,
                      QStringLiteral("text"));
}

QIcon spinnerFrame(int frame, const QColor& color) {
    const int step = ((frame % spinnerFrames) + spinnerFrames) % spinnerFrames;
    return cachedIcon(QStringLiteral("spinner"), Tint{Tint::Source::Fixed, color, {}},
                      step * 360.0 / spinnerFrames, colorKey(color));
}

QPixmap render(std::string_view name, int size, const QColor& color, qreal dpr) {
    // A size of 16 at a ratio of 1.5 renders 24 by 24 pixels. The image is drawn anew at each
    // call; only the SVG renderer behind it is reused.
    QPixmap pixmap = QPixmap::fromImage(renderImage(qs(name), QSize(size, size) * dpr, color, 0));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QColor statusColor(model::NodeStatus status, const QPalette& palette) {
    const bool dark = Theme::paletteIsDark(palette);
    switch (status) {
        case model::NodeStatus::Running:
            return dark ? QColor(0x5b, 0x9c, 0xff) : QColor(0x25, 0x63, 0xeb);
        case model::NodeStatus::Ok:
            return dark ? QColor(0x3f, 0xb9, 0x50) : QColor(0x1a, 0x8a, 0x3e);
        case model::NodeStatus::Warn:
            return dark ? QColor(0xd2, 0x99, 0x22) : QColor(0xb5, 0x6a, 0x00);
        case model::NodeStatus::Bad:
            return dark ? QColor(0xf2, 0x6b, 0x63) : QColor(0xd1, 0x24, 0x2f);
        case model::NodeStatus::Live:
            return dark ? QColor(0x2f, 0xbf, 0xae) : QColor(0x0e, 0x8a, 0x7e);
    }
    // Reached only with a value outside the statuses listed.
    return palette.color(QPalette::Text);
}

QIcon statusDot(model::NodeStatus status) {
    const bool running = status == model::NodeStatus::Running;
    // A running status differs from the rest in shape as well as colour. The tint stores the
    // status and not a colour, so the cached icon picks the light or dark shade when it is drawn.
    return cachedIcon(running ? QStringLiteral("@ring") : QStringLiteral("@dot"),
                      Tint{Tint::Source::Status, {}, status}, 0,
                      QStringLiteral("status-") + qs(model::nodeStatusName(status)));
}

QColor methodColor(std::string_view httpMethod) {
    // Upper-casing first makes "get" and "GET" the same. Unlike the status colours, these do not
    // depend on the palette.
    const std::string method = upper(httpMethod);
    if (method == "GET") return {0x2b, 0x9a, 0x4a};
    if (method == "POST") return {0xc2, 0x7a, 0x0e};
    if (method == "PUT") return {0x3a, 0x7b, 0xd5};
    if (method == "PATCH") return {0x8e, 0x5c, 0xd9};
    if (method == "DELETE") return {0xdc, 0x3f, 0x3f};
    return {0x86, 0x8b, 0x93};  // HEAD, OPTIONS and the rest
}

}  // namespace quillmar::ui::icons
