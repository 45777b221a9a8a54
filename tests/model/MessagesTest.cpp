#include "model/Messages.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quillmar::model {
namespace {

class MessagesTest : public ::testing::Test {
protected:
    void TearDown() override { MessageCatalogue::instance().setCurrentLanguage(Language::De); }
};

TEST_F(MessagesTest, bothLanguagesHoldTheSameKeysWithTheSamePlaceholders) {
    const auto& de = MessageCatalogue::instance().table(Language::De);
    const auto& en = MessageCatalogue::instance().table(Language::En);
    ASSERT_FALSE(de.empty());
    const std::regex placeholder(R"(\{([A-Za-z0-9_]+)\})");
    auto names = [&](const std::string& text) {
        std::set<std::string> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
             it != std::sregex_iterator(); ++it) {
            found.insert((*it)[1]);
        }
        return found;
    };
    for (const auto& [key, text] : de) {
        SCOPED_TRACE(key);
        const auto other = en.find(key);
        ASSERT_NE(other, en.end()) << "missing in English";
        EXPECT_EQ(names(text), names(other->second));
    }
    for (const auto& [key, text] : en) EXPECT_TRUE(de.count(key)) << key << " missing in German";
}

TEST_F(MessagesTest, looksUpWithFallbackToTheKey) {
    auto& catalogue = MessageCatalogue::instance();
    catalogue.setCurrentLanguage(Language::En);
    EXPECT_EQ(text("settings.language"), "Language");
    EXPECT_EQ(text("no.such.key"), "no.such.key");
    catalogue.setCurrentLanguage(Language::De);
    EXPECT_EQ(text("settings.language"), "Sprache");
}

TEST_F(MessagesTest, fillsPlaceholdersInOnePass) {
    EXPECT_EQ(fillPlaceholders("{n} file stored", {{"m", "2"}}), "{n} file stored");
    EXPECT_EQ(fillPlaceholders("{a} and {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} and x");
    EXPECT_EQ(fillPlaceholders("{} {not closed", {{"not", "x"}}), "{} {not closed");
    EXPECT_EQ(text("app.wsdlCache.files.one"), "{n} Datei gespeichert") << "no parameters: unchanged";
}

TEST_F(MessagesTest, countTextsPickTheFormAndGroupDigits) {
    auto& catalogue = MessageCatalogue::instance();
    catalogue.setCurrentLanguage(Language::De);
    EXPECT_EQ(countText("app.wsdlCache.files", 1), "1 Datei gespeichert");
    EXPECT_EQ(countText("app.wsdlCache.files", 0), "0 Dateien gespeichert");
    EXPECT_EQ(countText("app.wsdlCache.files", 1234), "1.234 Dateien gespeichert");
    catalogue.setCurrentLanguage(Language::En);
    EXPECT_EQ(countText("app.wsdlCache.files", 2), "2 files stored");
    EXPECT_EQ(countText("app.wsdlCache.files", 1234567), "1,234,567 files stored");
    EXPECT_EQ(catalogue.localeTag(), "en-US");
}

TEST_F(MessagesTest, resolvesTheLanguageSetting) {
    EXPECT_EQ(resolveLanguage("auto", "de-AT", "fr_FR"), Language::De);
    EXPECT_EQ(resolveLanguage("auto", "", "fr_FR"), Language::En);
    EXPECT_EQ(resolveLanguage("auto", "", "DE_ch"), Language::De);
    EXPECT_EQ(resolveLanguage("auto", "", ""), Language::En);
    EXPECT_EQ(resolveLanguage("de", "en-US", "en_US"), Language::De);
    EXPECT_EQ(resolveLanguage("en", "de-DE", "de_DE"), Language::En);
}

TEST_F(MessagesTest, storesTheSettingAndAnnouncesChanges) {
    MemorySettingsStore store;
    auto& catalogue = MessageCatalogue::instance();
    int changes = 0;
    const auto connection =
        QObject::connect(&catalogue, &MessageCatalogue::languageChanged, &catalogue, [&] { ++changes; });
    catalogue.setLanguage("en", store);
    EXPECT_EQ(store.value("language"), nlohmann::json("en"));
    EXPECT_EQ(catalogue.language(), Language::En);
    catalogue.setLanguage("de", store);
    EXPECT_EQ(changes, 2);
    QObject::disconnect(connection);

    MemorySettingsStore broken;
    broken.setValue("language", 42);
    catalogue.loadSetting(broken, "en-GB");
    EXPECT_EQ(catalogue.languageSetting(), "auto");
    EXPECT_EQ(catalogue.language(), Language::En);
}

}  // namespace
}  // namespace quillmar::model
