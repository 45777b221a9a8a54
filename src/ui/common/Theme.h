#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QApplication;
class QStyle;
class QWidget;

namespace quillmar::ui {

// WCAG relative luminance (0 black … 1 white) and the contrast ratio of two colours (1 … 21).
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// The light and dark looks of the program: the Fusion style with a tuned palette (calm greys, one
// blue accent) and a small style sheet for the shell's recurring elements, which widgets opt into
// with a role (setRole). Qt 6.4 has no colour-scheme hint, so the system choice is read from
// GTK_THEME (":dark" or "-dark") or else from the platform palette's window lightness.
class Theme : public QObject {
    Q_OBJECT

public:
    enum class Mode { System, Light, Dark };

    // The named colours of one look.
    struct Colors {
        QColor window;             // dialogs, bars, buttons' surroundings
        QColor mainBackground;     // the main area beside the sidebar, editors, lists
        QColor sidebarBackground;  // slightly darker than the main area
        QColor alternateBackground;
        QColor button;
        QColor text;
        QColor mutedText;  // secondary labels: paths, hints, counts
        QColor placeholderText;
        QColor disabledText;
        QColor divider;     // 1 px lines between areas
        QColor accent;      // the one accent: selection, focus, links, running
        QColor accentText;  // text on the accent
        QColor hoverBackground;
        QColor selectionBackground;  // a selected row without the accent's strength
        QColor badgeBackground;
        QColor badgeText;
        QColor tooltipBackground;
        QColor tooltipText;
    };

    static const Colors& lightColors();
    static const Colors& darkColors();
    static const Colors& colors(bool dark) { return dark ? darkColors() : lightColors(); }
    static QPalette palette(bool dark);
    static QString styleSheet(bool dark);

    // Applies the look: Fusion, the palette and the style sheet; System follows the platform and,
    // while it is chosen, re-applies itself when the platform's theme changes.
    static void apply(QApplication& app, Mode mode);
    // Applies the current mode again (System: detects the platform's choice anew).
    static void reapply();

    static Mode mode();
    // The Fusion style the theme installed (the application's style wraps it while a style sheet
    // is set); null before any apply.
    static QStyle* baseStyle();
    // Whether the dark look is applied (false before any apply).
    static bool isDark();
    // The colours of the applied look (light before any apply).
    static const Colors& current();

    // Role accessors of the applied look.
    static QColor mainBackground() { return current().mainBackground; }
    static QColor sidebarBackground() { return current().sidebarBackground; }
    static QColor divider() { return current().divider; }
    static QColor accent() { return current().accent; }
    static QColor mutedText() { return current().mutedText; }
    static QColor hoverBackground() { return current().hoverBackground; }
    static QColor selectionBackground() { return current().selectionBackground; }
    static QColor badgeBackground() { return current().badgeBackground; }
    static QColor badgeText() { return current().badgeText; }

    // "system", "light", "dark" (any case); nothing for other texts.
    static std::optional<Mode> parseMode(QStringView text);
    // The choice of `--theme light|dark|system` or `--theme=…` among the program's arguments,
    // else `fallback`.
    static Mode modeFromArguments(const QStringList& arguments, Mode fallback = Mode::System);

    // Whether the system asks for dark: GTK_THEME decides when set, else the platform palette.
    static bool systemPrefersDark();
    // A GTK_THEME value that names a dark variant: "Adwaita:dark", "Yaru-dark", "Arc-Dark".
    static bool gtkThemeIsDark(QStringView gtkTheme);
    // A palette whose window is darker than its text.
    static bool paletteIsDark(const QPalette& palette);

    // The style-sheet roles (the dynamic property "qmRole"): sidebar, main, titleBar, divider,
    // muted, badge, heading, flat (tool buttons), tabs (the tab bar), tree (lists in the sidebar),
    // splitter (the shell's 1 px splitter).
    static constexpr const char* roleProperty = "qmRole";
    static void setRole(QWidget* widget, const char* role);
    // A 1 px divider line in the divider colour.
    static QWidget* createDivider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The notifier of changes: emits changed after every apply.
    static Theme* instance();

Q_SIGNALS:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Theme() = default;
    void install(QApplication& app);

    QPointer<QApplication> app_;
    QPointer<QStyle> style_;
    Mode mode_ = Mode::System;
    bool dark_ = false;
    bool reapplyPending_ = false;
};

}  // namespace quillmar::ui
