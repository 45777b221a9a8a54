/*
 * Starts the application with a settings store in memory and operates it as a user would, through
 * menu entries and the widgets of the settings dialog, then checks window and store together. The
 * fixture owns the store and the application, and widgets are found by type and object name below
 * the main window. The start option tests need no window: they parse argument lists and compare
 * the help, manual and version texts.
 */
#include "ui/shell/Application.h"

#include "ui/shell/MainWindow.h"
#include "ui/shell/NoticeArea.h"
#include "ui/shell/WidgetDialogService.h"
#include "ui/shell/SettingsDialog.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

namespace quillmar::ui {
namespace {

// The whole program as it starts, on the offscreen platform, with settings in memory.
class ApplicationTest : public ::testing::Test {
protected:
    // The language is set before the application exists, since the first check expects German menu
    // texts. A failed creation ends the setup here, before the result is dereferenced.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
        auto created = Application::create(settings);
        ASSERT_TRUE(created) << created.error();
        app = std::move(*created);
        app->window().show();
    }
    void TearDown() override {
        // The application goes first, so the language is set back with no window left. The reset
        // is needed because the settings test leaves the shared catalogue in English.
        app.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // Looks one level deep, through the entries of each menu but not into submenus, and compares
    // the whole text in the current language. Relies on each entry of the bar having a menu;
    // returns nullptr if no text matches.
    QAction* menuAction(const QString& text) {
        for (QAction* menu : app->window().menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == text) return item;
            }
        }
        return nullptr;
    }

    // Declared before app so that it is destroyed after it; the application writes its settings
    // into this object.
    model::MemorySettingsStore settings;
    std::unique_ptr<Application> app;
};

TEST_F(ApplicationTest, settingsSwitchTheLanguageAndTheTabsAtOnce) {
    EXPECT_EQ(app->window().menuBar()->actions().front()->text(), QStringLiteral("Datei"));
    QAction* open = menuAction(QStringLiteral("Einstellungen …"));
    ASSERT_TRUE(open);
    // Returns with the dialog still open, so the test can go on and look for it below the window.
    open->trigger();
    auto* dialog = app->window().findChild<SettingsDialog*>();
    ASSERT_TRUE(dialog);
    auto* language = dialog->findChild<QComboBox*>(QStringLiteral("language"));
    ASSERT_TRUE(language);
    // Selected by its stored code, not by its label, which may change with the language. The
    // change takes effect without any confirmation.
    language->setCurrentIndex(language->findData(QStringLiteral("en")));
    EXPECT_EQ(app->window().menuBar()->actions().front()->text(), QStringLiteral("File"));
    EXPECT_EQ(settings.value("language"), "en");

    // A project is opened and selected so that the tab setting isn't tried on an empty workspace.
    app->workspace().newProject();
    app->workspace().select(app->workspace().entries()[0]->project.id);
    auto* tabs = dialog->findChild<QCheckBox*>(QStringLiteral("quillmar.showTabs"));
    ASSERT_TRUE(tabs);
    tabs->setChecked(false);
    EXPECT_EQ(settings.value("quillmar.showTabs"), false);
    // isVisibleTo asks whether the bar itself is hidden within the window, whatever the state of
    // the window on the screen.
    EXPECT_FALSE(app->window().tabBar().isVisibleTo(&app->window()));
}

TEST_F(ApplicationTest, notifiesThroughTheNoticeAreaOfTheWindow) {
    app->dialogs().notify("Hallo");
    auto* notices = app->window().findChild<NoticeArea*>();
    ASSERT_TRUE(notices);
    ASSERT_EQ(notices->notices().size(), 1u);
    EXPECT_EQ(notices->notices()[0].text, "Hallo");
}

TEST(StartOptionsTest, readsTheScreenshotModeAndRefusesTheRest) {
    // The first entry is the program name and must not turn up among the projects.
    const auto options = parseStartOptions({QStringLiteral("quillmar"), QStringLiteral("a.yaml"),
                                            QStringLiteral("--screenshot"), QStringLiteral("out.png"),
                                            QStringLiteral("--lang"), QStringLiteral("en"),
                                            QStringLiteral("--select"), QStringLiteral("r1")});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->projects, QStringList{QStringLiteral("a.yaml")});
    EXPECT_EQ(options->screenshot, QStringLiteral("out.png"));
    EXPECT_FALSE(options->restore);
    EXPECT_EQ(options->selectId, "r1");
    // An unsupported value, an option without its value and an unknown option: each makes the
    // whole parse fail.
    for (const QStringList& wrong : {QStringList{QStringLiteral("q"), QStringLiteral("--lang"), QStringLiteral("fr")},
                                     QStringList{QStringLiteral("q"), QStringLiteral("--theme")},
                                     QStringList{QStringLiteral("q"), QStringLiteral("--nope")}}) {
        EXPECT_FALSE(parseStartOptions(wrong)) << wrong.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(StartOptionsTest, helpVersionAndManualComeFromTheSameDefinitions) {
    struct Case {
        const char* argument;
        StartRequest request;
    };
    for (const Case& c : {Case{"--help", StartRequest::Help}, Case{"-h", StartRequest::Help},
                          Case{"--version", StartRequest::Version}, Case{"--manual", StartRequest::Manual},
                          Case{"a.yaml", StartRequest::Run}}) {
        SCOPED_TRACE(c.argument);
        const auto parsed = parseStartCommandLine({QStringLiteral("quillmar"), QString::fromUtf8(c.argument)});
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->request, c.request);
    }
    const std::string help = startHelpText();
    const std::string manual = startManualPage();
    // rfind with start position 0 can match at index 0 alone, so this tests how the text begins.
    EXPECT_EQ(help.rfind("Usage: quillmar [options] [PROJECT...]", 0), 0u) << help;
    for (const char* option : {"lang", "theme", "screenshot", "select", "filter", "send", "show", "version"}) {
        EXPECT_NE(help.find(std::string("--") + option), std::string::npos) << option;
        // Manual pages write a literal hyphen as \-, so --lang is looked for as \-\-lang.
        EXPECT_NE(manual.find(std::string("\\-\\-") + option), std::string::npos) << option;
    }
    EXPECT_EQ(startVersionText(), "quillmar " QUILLMAR_VERSION "\n");
}

}  // namespace
}  // namespace quillmar::ui
