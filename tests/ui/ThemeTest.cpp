/*
 * Checks the theme against the running QApplication: reading a mode from text, arguments and
 * GTK_THEME, the contrast between the colours, and what an applied theme does to the palette,
 * style sheet and painted pixels. Theme state is static and the palette and style sheet belong to
 * the application, so the tests share them. The fixture therefore clears GTK_THEME before a test,
 * and afterwards puts the variable back and applies the light theme.
 */
#include "ui/common/Theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

// Each test starts from a known environment and leaves the application light and unstyled by GTK.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // qgetenv returns an empty array both for an unset variable and for one set to nothing, so
        // a separate flag remembers which it was.
        hadGtkTheme = qEnvironmentVariableIsSet("GTK_THEME");
        gtkTheme = qgetenv("GTK_THEME");
        qunsetenv("GTK_THEME");
    }
    // Restores the environment first, then applies Light, a fixed mode that ends any System mode a
    // test has left behind.
    void TearDown() override {
        if (hadGtkTheme) {
            qputenv("GTK_THEME", gtkTheme);
        } else {
            qunsetenv("GTK_THEME");
        }
        Theme::apply(*qApp, Theme::Mode::Light);
    }
    bool hadGtkTheme = false;
    QByteArray gtkTheme;
};

TEST_F(ThemeTest, readsTheModeFromTextAndArguments) {
    EXPECT_EQ(Theme::parseMode(u"dark"), Theme::Mode::Dark);
    // Surrounding blanks and letter case do not matter, but an unknown word gives nullopt instead
    // of a default, so callers can choose their own fallback.
    EXPECT_EQ(Theme::parseMode(u" Light "), Theme::Mode::Light);
    EXPECT_EQ(Theme::parseMode(u"SYSTEM"), Theme::Mode::System);
    EXPECT_EQ(Theme::parseMode(u"dim"), std::nullopt);

    const auto args = [](std::initializer_list<const char*> texts) {
        QStringList list;
        for (const char* text : texts) list << QString::fromLatin1(text);
        return list;
    };
    EXPECT_EQ(Theme::modeFromArguments(args({"quillmar"})), Theme::Mode::System);
    EXPECT_EQ(Theme::modeFromArguments(args({"quillmar", "--theme", "dark"})), Theme::Mode::Dark);
    EXPECT_EQ(Theme::modeFromArguments(args({"quillmar", "--theme=light", "a.yaml"})), Theme::Mode::Light);
    // The fallback passed here differs from the default, System, so the check proves that an
    // unknown value yields the caller's choice. The next check does the same for --theme as the
    // last argument, with no value behind it.
    EXPECT_EQ(Theme::modeFromArguments(args({"quillmar", "--theme", "pink"}), Theme::Mode::Dark),
              Theme::Mode::Dark);
    EXPECT_EQ(Theme::modeFromArguments(args({"quillmar", "--theme"}), Theme::Mode::Light),
              Theme::Mode::Light);
}

TEST_F(ThemeTest, recognisesDarkGtkThemes) {
    // A "-dark" ending of the name counts in either case, and it wins over a ":light" variant:
    // "Adwaita-dark:light" is dark.
    for (const char* name : {"Adwaita:dark", "Yaru-dark", "Arc-Dark", "Adwaita-dark:light"}) {
        EXPECT_TRUE(Theme::gtkThemeIsDark(QString::fromLatin1(name))) << name;
    }
    // "Darkly" shows that merely containing the word is not enough, and the empty name counts as
    // light.
    for (const char* name : {"Adwaita", "Darkly", "Adwaita:light", ""}) {
        EXPECT_FALSE(Theme::gtkThemeIsDark(QString::fromLatin1(name))) << name;
    }
}

TEST_F(ThemeTest, palettesAreLightAndDarkWithReadableText) {
    EXPECT_FALSE(Theme::paletteIsDark(Theme::palette(false)));
    EXPECT_TRUE(Theme::paletteIsDark(Theme::palette(true)));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const Theme::Colors& c = Theme::colors(dark);
        // Text colours must stay readable on all three surfaces, so a change to one background has
        // to be checked against four foreground colours.
        for (const QColor& background : {c.mainBackground, c.sidebarBackground, c.window}) {
            EXPECT_GE(contrastRatio(c.text, background), 7.0);
            EXPECT_GE(contrastRatio(c.mutedText, background), 4.5);
            EXPECT_GE(contrastRatio(c.placeholderText, background), 3.0);
            EXPECT_GE(contrastRatio(c.accent, background), 3.0);
        }
        EXPECT_GE(contrastRatio(c.accentText, c.accent), 3.0);
        EXPECT_GE(contrastRatio(c.badgeText, c.badgeBackground), 4.5);
        EXPECT_GE(contrastRatio(c.tooltipText, c.tooltipBackground), 7.0);
        // The sidebar is a little darker than the main area; dividers show on both.
        EXPECT_LT(c.sidebarBackground.lightness(), c.mainBackground.lightness());
        // The two bounds work together: the areas must differ enough to be told apart, yet not so
        // much that the step looks like a hard edge.
        EXPECT_GT(contrastRatio(c.mainBackground, c.sidebarBackground), 1.03);
        EXPECT_LT(contrastRatio(c.mainBackground, c.sidebarBackground), 1.3);
        EXPECT_GT(contrastRatio(c.divider, c.mainBackground), 1.2);
        EXPECT_GT(contrastRatio(c.divider, c.sidebarBackground), 1.1);
        EXPECT_EQ(Theme::palette(dark).color(QPalette::Highlight), c.accent);
    }
}

TEST_F(ThemeTest, appliesFusionThePaletteAndTheStyleSheet) {
    // The spy must exist before the first apply, because the test counts one signal for each of
    // the two calls.
    QSignalSpy changed(Theme::instance(), &Theme::changed);
    Theme::apply(*qApp, Theme::Mode::Dark);
    EXPECT_TRUE(Theme::isDark());
    EXPECT_EQ(Theme::mode(), Theme::Mode::Dark);
    ASSERT_NE(Theme::baseStyle(), nullptr);
    EXPECT_EQ(Theme::baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::darkColors().window);
    EXPECT_EQ(Theme::sidebarBackground(), Theme::darkColors().sidebarBackground);
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_FALSE(qApp->styleSheet().contains(QLatin1Char('@')));

    Theme::apply(*qApp, Theme::Mode::Light);
    EXPECT_FALSE(Theme::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::lightColors().window);
    EXPECT_EQ(Theme::accent(), Theme::lightColors().accent);
    // An assertion, since the indexed reads below need both entries. The signal's argument tells
    // whether the new look is dark.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toBool(), true);
    EXPECT_EQ(changed.at(1).at(0).toBool(), false);
}

TEST_F(ThemeTest, systemModeFollowsGtkThemeElseThePlatformPalette) {
    qputenv("GTK_THEME", "Adwaita:dark");
    Theme::apply(*qApp, Theme::Mode::System);
    EXPECT_TRUE(Theme::isDark());
    // The offscreen platform's own palette is light; it is found again under our dark one.
    qunsetenv("GTK_THEME");
    // The application palette is still the dark one at this point. Getting light shows that System
    // mode does not take its own earlier palette for the platform's.
    Theme::apply(*qApp, Theme::Mode::System);
    EXPECT_FALSE(Theme::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::lightColors().window);
}

TEST_F(ThemeTest, systemModeReappliesWhenThePlatformThemeChanges) {
    Theme::apply(*qApp, Theme::Mode::System);
    ASSERT_FALSE(Theme::isDark());
    qputenv("GTK_THEME", "Adwaita:dark");
    QWidget window;
    // sendEvent delivers at once and takes no ownership, so one event on the stack can be sent
    // repeatedly.
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(&window, &themeChange);
    QCoreApplication::sendEvent(&window, &themeChange);
    // The change may be applied later from the event loop, so events are processed until the theme
    // turns dark or one second has passed.
    QDeadlineTimer deadline(1000);
    while (!Theme::isDark() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(Theme::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::darkColors().window);

    // A fixed choice ignores the platform.
    Theme::apply(*qApp, Theme::Mode::Light);
    QCoreApplication::sendEvent(&window, &themeChange);
    // GTK_THEME still names a dark theme, so a reapply in System mode would turn the look dark.
    // Several rounds of events give a delayed one time to show itself.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(Theme::isDark());
}

TEST_F(ThemeTest, rolesPaintTheirColours) {
    for (const Theme::Mode mode : {Theme::Mode::Light, Theme::Mode::Dark}) {
        Theme::apply(*qApp, mode);
        QWidget window;
        // The three widgets fill the width without overlap: sidebar 0 to 49, divider 50, main area
        // 51 to 99. The pixels read below, at x 10, 50 and 80, fall into one each.
        window.resize(100, 40);
        auto* sidebar = new QWidget(&window);
        sidebar->setGeometry(0, 0, 50, 40);
        Theme::setRole(sidebar, "sidebar");
        auto* main = new QWidget(&window);
        main->setGeometry(51, 0, 49, 40);
        Theme::setRole(main, "main");
        QWidget* divider = Theme::createDivider(Qt::Vertical, &window);
        divider->setGeometry(50, 0, 1, 40);
        // grab() renders the window without showing it. Reading pixels by widget coordinates holds
        // at a device pixel ratio of 1.
        const QImage image = window.grab().toImage();
        EXPECT_EQ(image.pixelColor(10, 10), Theme::sidebarBackground());
        EXPECT_EQ(image.pixelColor(50, 10), Theme::divider());
        EXPECT_EQ(image.pixelColor(80, 10), Theme::mainBackground());
        EXPECT_EQ(sidebar->property(Theme::roleProperty).toString(), QStringLiteral("sidebar"));
    }
}

}  // namespace
}  // namespace quillmar::ui
