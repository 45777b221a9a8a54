/*
 * Holds the two colour sets and turns the chosen one into a palette and a style sheet for the
 * whole application. An apply settles light or dark, installs the Fusion style if needed, then
 * sets the palette, the per-class palettes and the sheet, and announces the result through the
 * changed signal. The state sits in one shared object that remembers the application, the style,
 * the requested mode and the resolved look. As the application's event filter, that object also
 * repeats the detection when the platform theme changes in System mode. Widgets join in by taking
 * a role, which the sheet's selectors match.
 */
#include "ui/common/Theme.h"

#include <QApplication>
#include <QFrame>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cmath>

namespace quillmar::ui {
namespace {

// Undoes the sRGB transfer curve for one channel in 0 … 1: linear near black, a power curve above.
// Luminance must be summed from these linear values, not from the stored ones.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Every field has to be set here and in makeDark, because a field left out stays an invalid
// QColor. The fourth component is alpha: hover 0x12 is 18 of 255, about 7 %, and selection 0x26 is
// 38, about 15 %, so both tint whatever lies beneath them.
Theme::Colors makeLight() {
    Theme::Colors c;
    c.window = QColor(0xf6, 0xf7, 0xf9);
    c.mainBackground = QColor(0xff, 0xff, 0xff);
    c.sidebarBackground = QColor(0xf0, 0xf1, 0xf4);
    c.alternateBackground = QColor(0xf7, 0xf8, 0xfa);
    c.button = QColor(0xfa, 0xfb, 0xfc);
    c.text = QColor(0x1f, 0x23, 0x29);
    c.mutedText = QColor(0x5e, 0x65, 0x70);
    c.placeholderText = QColor(0x80, 0x86, 0x8f);
    c.disabledText = QColor(0xa3, 0xa8, 0xb0);
    c.divider = QColor(0xdc, 0xdf, 0xe4);
    c.accent = QColor(0x25, 0x63, 0xeb);
    c.accentText = QColor(0xff, 0xff, 0xff);
    c.hoverBackground = QColor(0x1f, 0x23, 0x29, 0x12);
    c.selectionBackground = QColor(0x25, 0x63, 0xeb, 0x26);
    c.badgeBackground = QColor(0xe7, 0xe9, 0xed);
    c.badgeText = QColor(0x47, 0x4e, 0x58);
    c.tooltipBackground = QColor(0x2b, 0x2f, 0x36);
    c.tooltipText = QColor(0xf3, 0xf4, 0xf6);
    return c;
}

// Hover is translucent white here, since it has to lighten a dark surface where the light look
// darkens a pale one. Selection is stronger than in the light look: alpha 0x3d is 61 of 255, about
// 24 %.
Theme::Colors makeDark() {
    Theme::Colors c;
    c.window = QColor(0x26, 0x27, 0x2b);
    c.mainBackground = QColor(0x1e, 0x1f, 0x22);
    c.sidebarBackground = QColor(0x18, 0x19, 0x1b);
    c.alternateBackground = QColor(0x23, 0x24, 0x27);
    c.button = QColor(0x2e, 0x30, 0x34);
    c.text = QColor(0xe3, 0xe5, 0xe8);
    c.mutedText = QColor(0x9b, 0xa1, 0xaa);
    c.placeholderText = QColor(0x75, 0x7b, 0x84);
    c.disabledText = QColor(0x5f, 0x64, 0x6b);
    c.divider = QColor(0x35, 0x37, 0x3c);
    c.accent = QColor(0x4c, 0x8b, 0xf5);
    c.accentText = QColor(0xff, 0xff, 0xff);
    c.hoverBackground = QColor(0xff, 0xff, 0xff, 0x10);
    c.selectionBackground = QColor(0x4c, 0x8b, 0xf5, 0x3d);
    c.badgeBackground = QColor(0x30, 0x32, 0x37);
    c.badgeText = QColor(0xb8, 0xbd, 0xc5);
    c.tooltipBackground = QColor(0x3a, 0x3c, 0x41);
    c.tooltipText = QColor(0xec, 0xee, 0xf1);
    return c;
}

// A colour as style-sheet text, with its transparency.
QString css(const QColor& color) {
    // Opaque colours become "#rrggbb", which has no room for alpha. Others keep it as an integer
    // of 0 … 255: the light hover colour gives "rgba(31, 35, 41, 18)".
    if (color.alpha() == 255) return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The palette the platform would give without ours: with ours set, it is cleared for a moment (a
// palette without resolved roles makes the application fall back to the platform's) and restored.
QPalette platformPalette() {
    // Before the first apply no palette has been set explicitly, so the current one already is the
    // platform's and nothing needs to be swapped.
    if (!QCoreApplication::testAttribute(Qt::AA_SetPalette)) return QGuiApplication::palette();
    const QPalette applied = QGuiApplication::palette();
    QGuiApplication::setPalette(QPalette());
    const QPalette platform = QGuiApplication::palette();
    QGuiApplication::setPalette(applied);
    return platform;
}

// The roles whose sheet rule paints a background on widgets that may be plain QWidgets. A new role
// of that kind belongs in this list too, or setRole won't turn on styled backgrounds for it.
bool isBackgroundRole(QByteArrayView role) {
    return role == "sidebar" || role == "main" || role == "titleBar" || role == "divider" || role == "badge";
}

}  // namespace

// Alpha plays no part: a translucent colour is measured as if it were opaque, so blend it with its
// background first if the visible result matters.
double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Black and white
// give (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Built on first use and kept for the rest of the process, so the returned reference stays valid.
const Theme::Colors& Theme::lightColors() {
    static const Colors colors = makeLight();
    return colors;
}

const Theme::Colors& Theme::darkColors() {
    static const Colors colors = makeDark();
    return colors;
}

// Fills each role for all three colour groups. Disabled differs only in its text, placeholder and
// highlight colours, where the highlight drops from the accent to the divider grey.
QPalette Theme::palette(bool dark) {
    const Colors& c = colors(dark);
    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? c.disabledText : c.text;
        p.setColor(group, QPalette::Window, c.window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, c.mainBackground);
        p.setColor(group, QPalette::AlternateBase, c.alternateBackground);
        p.setColor(group, QPalette::ToolTipBase, c.tooltipBackground);
        p.setColor(group, QPalette::ToolTipText, c.tooltipText);
        p.setColor(group, QPalette::PlaceholderText, disabled ? c.disabledText : c.placeholderText);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, c.button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, dark ? QColor(0xff, 0x8a, 0x80) : QColor(0xd1, 0x24, 0x2f));
        p.setColor(group, QPalette::Highlight, disabled ? c.divider : c.accent);
        p.setColor(group, QPalette::HighlightedText, disabled ? c.disabledText : c.accentText);
        p.setColor(group, QPalette::Link, c.accent);
        p.setColor(group, QPalette::LinkVisited, dark ? QColor(0xa8, 0x8b, 0xf0) : QColor(0x7c, 0x4d, 0xd8));
        // The five bevel shades are set by hand for each look and run from lightest to darkest,
        // Light to Shadow. Keep that order when tuning them, as styles use them for raised and
        // sunken edges.
        if (dark) {
            p.setColor(group, QPalette::Light, QColor(0x3c, 0x3e, 0x43));
            p.setColor(group, QPalette::Midlight, QColor(0x31, 0x33, 0x37));
            p.setColor(group, QPalette::Mid, QColor(0x22, 0x23, 0x26));
            p.setColor(group, QPalette::Dark, QColor(0x14, 0x15, 0x17));
            p.setColor(group, QPalette::Shadow, QColor(0x0a, 0x0a, 0x0b));
        } else {
            p.setColor(group, QPalette::Light, QColor(0xff, 0xff, 0xff));
            p.setColor(group, QPalette::Midlight, QColor(0xee, 0xf0, 0xf2));
            p.setColor(group, QPalette::Mid, QColor(0xc5, 0xc9, 0xcf));
            p.setColor(group, QPalette::Dark, QColor(0xa0, 0xa5, 0xad));
            p.setColor(group, QPalette::Shadow, QColor(0x70, 0x75, 0x7d));
        }
    }
    return p;
}

// Fills the @ placeholders of one template with the colours of the look. The badge font size is
// computed from the application font at this moment, so a later font change shows only after
// another apply.
QString Theme::styleSheet(bool dark) {
    const Colors& c = colors(dark);
    // pointSizeF is -1 for a font sized in pixels; 10 points stand in for it then. Badges are one
    // point smaller but at least 7: a 10 pt font gives "9.0pt", a 7.5 pt font "7.0pt".
    const qreal basePoints =
        QGuiApplication::font().pointSizeF() > 0 ? QGuiApplication::font().pointSizeF() : 10.0;
    QString sheet = QStringLiteral(R"(
*[qmRole="sidebar"] { background-color: @sidebar; }
*[qmRole="main"] { background-color: @main; }
*[qmRole="titleBar"] { background-color: @main; border: none; border-bottom: 1px solid @divider; }
*[qmRole="divider"] { background-color: @divider; border: none; }
*[qmRole="muted"] { color: @muted; }
*[qmRole="heading"] { font-weight: 600; }
QLabel[qmRole="badge"] {
  background-color: @badgeBackground; color: @badgeText; border-radius: 4px;
  padding: 0px 5px; font-size: @smallpt;
}
QToolButton[qmRole="flat"] { background: transparent; border: none; border-radius: 4px; padding: 3px; }
QToolButton[qmRole="flat"]:hover { background-color: @hover; }
QToolButton[qmRole="flat"]:pressed, QToolButton[qmRole="flat"]:checked { background-color: @selection; }
QTabBar[qmRole="tabs"]::tab {
  background: transparent; color: @muted; border: none; border-right: 1px solid @divider;
  border-bottom: 2px solid transparent; padding: 4px 10px;
}
QTabBar[qmRole="tabs"]::tab:selected { background-color: @main; color: @text; border-bottom: 2px solid @accent; }
QTabBar[qmRole="tabs"]::tab:hover:!selected { background-color: @hover; color: @text; }
QTreeView[qmRole="tree"], QListView[qmRole="tree"] {
  background: transparent; border: none; show-decoration-selected: 1;
}
QTreeView[qmRole="tree"]::item:hover, QListView[qmRole="tree"]::item:hover { background-color: @hover; }
QTreeView[qmRole="tree"]::item:selected, QListView[qmRole="tree"]::item:selected {
  background-color: @selection; color: @text;
}
QSplitter[qmRole="splitter"]::handle { background-color: @divider; }
QSplitter[qmRole="splitter"]::handle:horizontal { width: 1px; }
QSplitter[qmRole="splitter"]::handle:vertical { height: 1px; }
QToolTip {
  color: @tooltipText; background-color: @tooltipBackground; border: 1px solid @tooltipBackground;
  border-radius: 4px; padding: 2px 4px;
}
)");
    // No name is the beginning of another, so the order does not matter.
    const std::pair<const char*, QString> tokens[] = {
        {"@sidebar", css(c.sidebarBackground)},
        {"@main", css(c.mainBackground)},
        {"@divider", css(c.divider)},
        {"@muted", css(c.mutedText)},
        {"@badgeBackground", css(c.badgeBackground)},
        {"@badgeText", css(c.badgeText)},
        {"@smallpt", QString::number(std::max(7.0, basePoints - 1.0), 'f', 1) + QStringLiteral("pt")},
        {"@hover", css(c.hoverBackground)},
        {"@selection", css(c.selectionBackground)},
        {"@accent", css(c.accent)},
        {"@tooltipText", css(c.tooltipText)},
        {"@tooltipBackground", css(c.tooltipBackground)},
        {"@text", css(c.text)},
    };
    // Each replace covers all occurrences of its token. A new token must keep the rule above: an
    // "@accentText" listed after "@accent" would be cut into a colour followed by "Text".
    for (const auto& [token, value] : tokens) sheet.replace(QLatin1String(token), value);
    return sheet;
}

Theme* Theme::instance() {
    static Theme* theme = new Theme();  // lives as long as the process
    return theme;
}

// Repeated applies with the same application return early. For a different one the filter moves
// over, and app_ is a QPointer, so a destroyed application reads as null and is not touched.
void Theme::install(QApplication& app) {
    if (app_ == &app) return;
    if (app_) app_->removeEventFilter(this);
    app_ = &app;
    app.installEventFilter(this);
}

// Installed on the application, this sees the events of its objects, so it tests the type first.
// It only observes: the base class returns false and the event goes on to its receiver.
bool Theme::eventFilter(QObject* watched, QEvent* event) {
    // The platform's theme changed (sent to every window): re-detect once, after the burst.
    if (event->type() == QEvent::ThemeChange && mode_ == Mode::System && !reapplyPending_) {
        // Set until the timer fires, so the further events of the burst start no timers of their
        // own.
        reapplyPending_ = true;
        // The zero timer runs once control is back in the event loop. The mode is tested again
        // because it may have changed by then, and an unchanged result skips the costly restyling.
        QTimer::singleShot(0, this, [this] {
            reapplyPending_ = false;
            if (mode_ == Mode::System && systemPrefersDark() != dark_) reapply();
        });
    }
    return QObject::eventFilter(watched, event);
}

// Stores the requested mode and the resolved look separately: System stays System in mode_, while
// dark_ says what it came to.
void Theme::apply(QApplication& app, Mode mode) {
    Theme* self = instance();
    self->install(app);
    self->mode_ = mode;
    const bool dark = mode == Mode::Dark || (mode == Mode::System && systemPrefersDark());
    // Once: with a style sheet set, the application's style is a wrapper around this one.
    if (!self->style_) {
        // setStyle hands ownership to the application. style_ is a QPointer, so it turns null if
        // the style is destroyed, and the next apply creates a new one.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            app.setStyle(fusion);
            self->style_ = fusion;
        }
    }
    // This has to come before the per-class palettes below, because setting the application
    // palette without a class name resets them.
    app.setPalette(palette(dark));
    // Fusion draws the outlines of radio buttons, check boxes and fields in the window colour made
    // darker, which vanishes on the dark main background: these classes get a lighter window colour
    // (the outline is all it changes for them).
    QPalette outlined = palette(dark);
    if (dark) outlined.setColor(QPalette::Window, darkColors().mutedText);
    for (const char* className : {"QRadioButton", "QCheckBox", "QLineEdit"}) app.setPalette(outlined, className);
    app.setStyleSheet(styleSheet(dark));
    // Updated before the signal, so that slots calling isDark() or current() already get the new
    // look.
    self->dark_ = dark;
    Q_EMIT self->changed(dark);
}

// Does nothing before the first apply, when no application is known.
void Theme::reapply() {
    Theme* self = instance();
    if (self->app_) apply(*self->app_, self->mode_);
}

QStyle* Theme::baseStyle() {
    return instance()->style_;
}

Theme::Mode Theme::mode() {
    return instance()->mode_;
}

bool Theme::isDark() {
    return instance()->dark_;
}

// The reference points to one fixed colour set. Code that keeps it goes on seeing the old look
// after a switch, so fetch it again on changed.
const Theme::Colors& Theme::current() {
    return colors(isDark());
}

std::optional<Theme::Mode> Theme::parseMode(QStringView text) {
    const QString lower = text.trimmed().toString().toLower();
    if (lower == QLatin1String("system")) return Mode::System;
    if (lower == QLatin1String("light")) return Mode::Light;
    if (lower == QLatin1String("dark")) return Mode::Dark;
    return std::nullopt;
}

// The last valid choice wins: "--theme dark --theme=light" gives Light. An unknown value leaves
// the earlier choice in place.
Theme::Mode Theme::modeFromArguments(const QStringList& arguments, Mode fallback) {
    Mode mode = fallback;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        std::optional<Mode> chosen;
        // The separate value is consumed even if it is not a valid mode. A trailing "--theme"
        // without a value is ignored.
        if (argument == QLatin1String("--theme") && i + 1 < arguments.size()) {
            chosen = parseMode(arguments[++i]);
        } else if (argument.startsWith(QLatin1String("--theme="))) {
            chosen = parseMode(QStringView(argument).mid(8));
        }
        if (chosen) mode = *chosen;
    }
    return mode;
}

// Compares in lower case and looks at both the variant after the colon and the name before it:
// "Adwaita:dark" matches by the first, "Arc-Dark" by the second.
bool Theme::gtkThemeIsDark(QStringView gtkTheme) {
    const QString lower = gtkTheme.trimmed().toString().toLower();
    const QString name = lower.section(QLatin1Char(':'), 0, 0);
    return lower.endsWith(QLatin1String(":dark")) || name.endsWith(QLatin1String("-dark"));
}

// Compares HSL lightness, 0 … 255. The dark look has about 40 for the window against 229 for the
// text; equal values count as light.
bool Theme::paletteIsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// A blank GTK_THEME counts as unset. Any other value settles the matter alone: plain "Adwaita"
// means light even if the platform palette is dark.
bool Theme::systemPrefersDark() {
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
    if (!gtkTheme.trimmed().isEmpty()) return gtkThemeIsDark(gtkTheme);
    return paletteIsDark(platformPalette());
}

void Theme::setRole(QWidget* widget, const char* role) {
    widget->setProperty(roleProperty, QString::fromLatin1(role));
    // A plain QWidget paints a style-sheet background only with this attribute. It is not cleared
    // when the widget later takes another role.
    if (isBackgroundRole(role)) widget->setAttribute(Qt::WA_StyledBackground, true);
    // A changed dynamic property does not by itself make the style match its selectors again, so
    // the widget is taken out of the style and put back.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// The orientation is the direction the line runs in: Horizontal is 1 px high and stretches in
// width. Without a parent the caller owns the widget.
QWidget* Theme::createDivider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    // The colour comes from the sheet's divider rule, so existing lines follow a change of look
    // without being recreated.
    setRole(line, "divider");
    return line;
}

}  // namespace quillmar::ui
