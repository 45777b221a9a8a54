/*
 * Mixes the colours of dialogs and notices from a QPalette and writes them into Qt style sheets.
 * blend does the mixing, shade picks its direction from isDarkPalette, and fill puts the results
 * into a template by way of cssColor. The functions keep no state, so a sheet is a snapshot: after
 * a palette change it has to be built and set again.
 */
#include "ui/common/DialogLook.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace quillmar::ui {
namespace {

// Each name is replaced throughout the sheet, in list order. No name may begin with another one
// listed before it: "@text" would eat the start of a later "@textMuted".
QString fill(QString sheet, const std::initializer_list<std::pair<const char*, QColor>>& colors) {
    for (const auto& [name, color] : colors) sheet.replace(QLatin1String(name), cssColor(color));
    return sheet;
}

// Towards black on a light palette, towards white on a dark one: hover and press states.
QColor shade(const QColor& color, const QPalette& palette, double t) {
    return blend(color, isDarkPalette(palette) ? QColor(Qt::white) : QColor(Qt::black), t);
}

}  // namespace

// Each channel, alpha included, moves in a straight line: black towards white with t = 0.25 gives
// 0.25 in red, green and blue. A t outside 0 to 1 is clamped, so the result never passes b.
QColor blend(const QColor& a, const QColor& b, double t) {
    const double s = std::clamp(t, 0.0, 1.0);
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return QColor::fromRgbF(static_cast<float>(x.redF() + (y.redF() - x.redF()) * s),
                            static_cast<float>(x.greenF() + (y.greenF() - x.greenF()) * s),
                            static_cast<float>(x.blueF() + (y.blueF() - x.blueF()) * s),
                            static_cast<float>(x.alphaF() + (y.alphaF() - x.alphaF()) * s));
}

bool isDarkPalette(const QPalette& palette) {
    // Equal lightness counts as a light palette.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QColor mutedTextColor(const QPalette& palette) {
    // Black text on a white window comes out as a grey of 0.38, about #616161.
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.38);
}

QColor errorAccentColor(const QPalette& palette) {
    return isDarkPalette(palette) ? QColor(0xef, 0x5b, 0x57) : QColor(0xc6, 0x28, 0x28);
}

QColor dangerButtonColor(const QPalette& palette) {
    // Deep enough for white text on either palette (contrast about 5:1).
    return isDarkPalette(palette) ? QColor(0xc9, 0x3c, 0x37) : QColor(0xc6, 0x28, 0x28);
}

int controlHeight(const QWidget& widget) {
    // A font 17 pixels high gives 29. buttonStyleSheet sets no vertical padding, so a button's
    // height has to come from here and not from its sheet.
    return widget.fontMetrics().height() + 12;
}

QSize wrappedDialogSize(const QWidget& dialog, QSize hint) {
    // With a hint of 300 and limits of 420 and 560 the width becomes 420, and the height is then
    // measured for 420. std::clamp needs the minimum not to exceed the maximum.
    const int width = std::clamp(hint.width(), dialog.minimumWidth(), dialog.maximumWidth());
    // A layout without wrapping content keeps the hinted height, since its height does not depend
    // on the width.
    if (dialog.layout() != nullptr && dialog.layout()->hasHeightForWidth()) {
        hint.setHeight(dialog.layout()->totalHeightForWidth(width));
    }
    hint.setWidth(width);
    return hint;
}

QLabel* wrappedLabel(QWidget* parent, const QString& objectName, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Markup characters in the text, such as those of an XML message, show as they are instead of
    // being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QFont scaledFont(QFont font, double factor, QFont::Weight weight) {
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead, with
    // the fraction cut off: 13 times 1.1 gives 14.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(static_cast<int>(font.pixelSize() * factor));
    }
    font.setWeight(weight);
    return font;
}

void setMutedText(QLabel& label, const QPalette& palette) {
    // Starts from the label's own palette so that only the text colour changes; the muted colour
    // is mixed from the palette passed in.
    QPalette muted = label.palette();
    muted.setColor(QPalette::WindowText, mutedTextColor(palette));
    label.setPalette(muted);
}

QString cssColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    // Opaque colours become "#rrggbb". Others keep their alpha on the scale of 0 to 255 that Qt
    // style sheets take for whole numbers: black at half strength is "rgba(0, 0, 0, 128)".
    if (rgb.alpha() == 255) return rgb.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(rgb.red())
        .arg(rgb.green())
        .arg(rgb.blue())
        .arg(rgb.alpha());
}

QString buttonStyleSheet(model::ButtonStyle style, const QPalette& palette) {
    QColor background = palette.color(QPalette::Button);
    QColor text = palette.color(QPalette::ButtonText);
    QColor border = blend(background, text, 0.28);
    QColor focus = palette.color(QPalette::Highlight);
    // Primary and dangerous buttons are filled, with a border of the same colour that only shows
    // on focus. The highlight colour cannot mark focus there, as it is the primary fill itself, so
    // the fill is moved 60 % towards the window text.
    if (style != model::ButtonStyle::Secondary) {
        background = style == model::ButtonStyle::Primary ? palette.color(QPalette::Highlight)
                                                          : dangerButtonColor(palette);
        text = style == model::ButtonStyle::Primary ? palette.color(QPalette::HighlightedText)
                                                    : QColor(Qt::white);
        border = background;
        focus = blend(background, palette.color(QPalette::WindowText), 0.6);
    }
    // A secondary button moves towards its own text colour, a filled one towards black or white by
    // shade; pressed takes twice the share of hover in both cases.
    const QColor hover = style == model::ButtonStyle::Secondary ? blend(background, text, 0.07)
                                                                : shade(background, palette, 0.12);
    const QColor pressed = style == model::ButtonStyle::Secondary ? blend(background, text, 0.14)
                                                                  : shade(background, palette, 0.24);
    const QColor disabledText = blend(text, background, 0.5);
    return fill(QStringLiteral("QPushButton { background-color: @background; color: @text;"
                               " border: 1px solid @border; border-radius: 5px; padding: 0px 16px;"
                               " min-width: 56px; }"
                               " QPushButton:hover { background-color: @hover; }"
                               " QPushButton:pressed { background-color: @pressed; }"
                               " QPushButton:focus { border-color: @focus; }"
                               " QPushButton:disabled { color: @disabled; }"),
                {{"@background", background},
                 {"@text", text},
                 {"@border", border},
                 {"@hover", hover},
                 {"@pressed", pressed},
                 {"@focus", focus},
                 {"@disabled", disabledText}});
}

QString noticeStyleSheet(model::NoticeKind kind, const QPalette& palette) {
    const bool dark = isDarkPalette(palette);
    const QColor text = palette.color(QPalette::Text);
    QColor background = dark ? blend(palette.color(QPalette::Window), QColor(Qt::white), 0.07)
                             : palette.color(QPalette::Base);
    // This border serves ordinary notices. For an error it is mixed again further down, after the
    // background has taken on its red tint, so the order of those assignments matters.
    QColor border = blend(background, text, dark ? 0.22 : 0.16);
    QColor accent = palette.color(QPalette::Highlight);
    if (kind == model::NoticeKind::Error) {
        accent = errorAccentColor(palette);
        background = blend(background, accent, dark ? 0.13 : 0.07);
        border = blend(background, accent, 0.5);
    }
    return fill(QStringLiteral("QLabel { background-color: @background; color: @text;"
                               " border: 1px solid @border; border-left: 4px solid @accent;"
                               " border-top-left-radius: 2px; border-bottom-left-radius: 2px;"
                               " border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                               " padding: 9px 12px; }"),
                {{"@background", background}, {"@text", text}, {"@border", border}, {"@accent", accent}});
}

}  // namespace quillmar::ui
