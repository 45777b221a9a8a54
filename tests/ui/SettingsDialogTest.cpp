/*
 * Drives a SettingsDialog over an in-memory settings store and checks that a switch or a language
 * choice reaches the store, the signals and the visible texts without a confirming step. The
 * message catalogue is one object for the whole process, so the fixture pins English before a test
 * and puts it back afterwards. Widgets are found by object name, which makes those names, such as
 * "hint:quillmar.showBoard", part of what the tests depend on.
 */
#include "ui/shell/SettingsDialog.h"

#include "model/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

using model::Language;
using model::MessageCatalogue;

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An English start whatever the machine's language.
        settings.setValue("language", "en");
        // The value has to be in the store before this call, which takes the language from it.
        MessageCatalogue::instance().loadSetting(settings);
    }
    void TearDown() override {
        model::MemorySettingsStore scratch;
        MessageCatalogue::instance().setLanguage("auto", scratch);
        // Must come after "auto", whose outcome depends on the machine; in the other order the
        // next test could start in another language.
        MessageCatalogue::instance().setCurrentLanguage(Language::En);
    }

    // Tries labels first, then check boxes. An unknown name gives an empty string, so it shows up
    // as a failed comparison and not as a crash.
    static QString text(QWidget& dialog, const char* name) {
        if (auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
        if (auto* box = dialog.findChild<QCheckBox*>(QString::fromLatin1(name))) return box->text();
        return {};
    }

    model::MemorySettingsStore settings;
};

TEST_F(SettingsDialogTest, storesTheSwitchesAtOnce) {
    settings.setValue(SettingsDialog::kShowBoard, false);
    SettingsDialog dialog(settings, model::Platform::Linux);
    QSignalSpy changes(&dialog, &SettingsDialog::settingChanged);
    auto* tabs = dialog.findChild<QCheckBox*>(QString::fromLatin1(SettingsDialog::kShowTabs));
    auto* board = dialog.findChild<QCheckBox*>(QString::fromLatin1(SettingsDialog::kShowBoard));
    auto* collections = dialog.findChild<QCheckBox*>(QString::fromLatin1(SettingsDialog::kShowCollections));
    ASSERT_TRUE(tabs && board && collections);
    // The tabs and collections keys are absent from the store, so this also checks that a missing
    // value counts as on.
    EXPECT_TRUE(tabs->isChecked());
    EXPECT_FALSE(board->isChecked());
    EXPECT_TRUE(collections->isChecked());

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // On the box itself: the switch spans the dialog's width, its text does not.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(8, tabs->height() / 2));
    board->setFocus();
    QTest::keyClick(board, Qt::Key_Space);
    EXPECT_EQ(settings.value(SettingsDialog::kShowTabs), nlohmann::json(false));
    EXPECT_EQ(settings.value(SettingsDialog::kShowBoard), nlohmann::json(true));
    // A switch nobody touched leaves its key absent: the dialog does not write defaults.
    EXPECT_FALSE(settings.value(SettingsDialog::kShowCollections).has_value());
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(0).toString(), QString::fromLatin1(SettingsDialog::kShowTabs));
    EXPECT_FALSE(changes.at(0).at(1).toBool());
}

TEST_F(SettingsDialogTest, switchingTheLanguageTranslatesAtOnce) {
    SettingsDialog dialog(settings, model::Platform::Linux);
    QSignalSpy languageChanges(&dialog, &SettingsDialog::languageChanged);
    auto* language = dialog.findChild<QComboBox*>(QStringLiteral("language"));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->currentData().toString(), QStringLiteral("en"));
    EXPECT_EQ(text(dialog, "title"), QStringLiteral("Settings"));
    EXPECT_EQ(text(dialog, "hint:quillmar.showBoard"),
              QStringLiteral("Pinned requests in the sidebar, reachable with Alt+1\u20269."));
    EXPECT_EQ(language->itemText(0), QStringLiteral("Automatic"));

    // Looked up by the language code, which stays the same when the labels are translated.
    language->setCurrentIndex(language->findData(QStringLiteral("de")));
    EXPECT_EQ(settings.value("language"), nlohmann::json("de"));
    EXPECT_EQ(MessageCatalogue::instance().language(), Language::De);
    EXPECT_EQ(languageChanges.size(), 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(text(dialog, "title"), QStringLiteral("Einstellungen"));
    EXPECT_EQ(text(dialog, "section:view"), QStringLiteral("Ansicht"));
    EXPECT_EQ(text(dialog, "quillmar.showTabs"), QStringLiteral("Tabs anzeigen"));
    EXPECT_EQ(language->itemText(0), QStringLiteral("Automatisch"));
    // The entry for a language keeps that language's own name, while "Automatic" above is
    // translated.
    EXPECT_EQ(language->itemText(2), QStringLiteral("English"));
}

TEST_F(SettingsDialogTest, showsTheBoardKeysOfThePlatform) {
    SettingsDialog dialog(settings, model::Platform::Mac);
    EXPECT_TRUE(text(dialog, "hint:quillmar.showBoard").contains(QStringLiteral("\u23031\u20269")));
}

TEST_F(SettingsDialogTest, escapeClosesIt) {
    SettingsDialog dialog(settings, model::Platform::Linux);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace quillmar::ui
