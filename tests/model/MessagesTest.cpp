/*
 * Checks the German and English texts and the code that looks them up. The two tables are compared
 * with each other for keys and placeholders, and the lookup is tested with its fallback,
 * placeholder filling, plural forms and number grouping. Further tests cover how the language
 * setting is resolved, stored and announced. They all share one catalogue object and its current
 * language, so tests that depend on a language mostly set it themselves and the fixture returns to
 * German afterwards.
 */
#include "model/Messages.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quillmar::model {
namespace {

class MessagesTest : public ::testing::Test {
protected:
    // Runs after failed assertions too, so a test that stops early in English does not change the
    // language for the next one.
    void TearDown() override { MessageCatalogue::instance().setCurrentLanguage(Language::De); }
};

TEST_F(MessagesTest, bothLanguagesHoldTheSameKeysWithTheSamePlaceholders) {
    const auto& de = MessageCatalogue::instance().table(Language::De);
    const auto& en = MessageCatalogue::instance().table(Language::En);
    ASSERT_FALSE(de.empty());
    // A placeholder is a name of letters, digits or underscores in braces. Empty braces and braces
    // around other characters do not count.
    const std::regex placeholder(R"(\{([A-Za-z0-9_]+)\})");
    // Collects the names in a set, so a translation may reorder or repeat its placeholders but not
    // add or lose one.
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
        // Has to stop the test: the next line reads through the iterator, which must not be the
        // end of the table.
        ASSERT_NE(other, en.end()) << "missing in English";
        EXPECT_EQ(names(text), names(other->second));
    }
    // The reverse direction only needs the key check, because the texts of shared keys were
    // compared above.
    for (const auto& [key, text] : en) EXPECT_TRUE(de.count(key)) << key << " missing in German";
}

TEST_F(MessagesTest, looksUpWithFallbackToTheKey) {
    auto& catalogue = MessageCatalogue::instance();
    catalogue.setCurrentLanguage(Language::En);
    EXPECT_EQ(text("settings.language"), "Language");
    // An unknown key comes back as its own text.
    EXPECT_EQ(text("no.such.key"), "no.such.key");
    catalogue.setCurrentLanguage(Language::De);
    EXPECT_EQ(text("settings.language"), "Sprache");
}

TEST_F(MessagesTest, fillsPlaceholdersInOnePass) {
    // A placeholder without a value stays in the text as it is.
    EXPECT_EQ(fillPlaceholders("{n} file stored", {{"m", "2"}}), "{n} file stored");
    // The value put in for {a} looks like a placeholder itself but is not filled again; a second
    // pass would give "x and x".
    EXPECT_EQ(fillPlaceholders("{a} and {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} and x");
    // Empty braces and a brace that is never closed are kept as plain text.
    EXPECT_EQ(fillPlaceholders("{} {not closed", {{"not", "x"}}), "{} {not closed");
    // Sets no language and so relies on German being current, which the fixture restores after
    // each test.
    EXPECT_EQ(text("app.wsdlCache.files.one"), "{n} Datei gespeichert") << "no parameters: unchanged";
}

TEST_F(MessagesTest, countTextsPickTheFormAndGroupDigits) {
    auto& catalogue = MessageCatalogue::instance();
    catalogue.setCurrentLanguage(Language::De);
    // A count of 1 takes the ".one" text, while 0 takes ".other" like the larger numbers. The
    // digits are grouped in the current language's way: 1234 becomes "1.234" in German, and
    // 1234567 becomes "1,234,567" in English.
    EXPECT_EQ(countText("app.wsdlCache.files", 1), "1 Datei gespeichert");
    EXPECT_EQ(countText("app.wsdlCache.files", 0), "0 Dateien gespeichert");
    EXPECT_EQ(countText("app.wsdlCache.files", 1234), "1.234 Dateien gespeichert");
    catalogue.setCurrentLanguage(Language::En);
    EXPECT_EQ(countText("app.wsdlCache.files", 2), "2 files stored");
    EXPECT_EQ(countText("app.wsdlCache.files", 1234567), "1,234,567 files stored");
    EXPECT_EQ(catalogue.localeTag(), "en-US");
}

TEST_F(MessagesTest, resolvesTheLanguageSetting) {
    // With "auto" the second argument decides if it is not empty, so "de-AT" wins over "fr_FR";
    // otherwise the third one does. "DE_ch" shows that case and the underscore do not matter.
    // Whatever is not German, an empty text included, ends in English. An explicit "de" or "en"
    // overrides both locales.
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
    // The lambda writes to a local variable through a reference, while the catalogue lives on
    // after the test. Without the disconnect below, a later language change would write to a
    // variable that no longer exists.
    const auto connection =
        QObject::connect(&catalogue, &MessageCatalogue::languageChanged, &catalogue, [&] { ++changes; });
    catalogue.setLanguage("en", store);
    EXPECT_EQ(store.value("language"), nlohmann::json("en"));
    EXPECT_EQ(catalogue.language(), Language::En);
    catalogue.setLanguage("de", store);
    // One signal for the change to English and one for the change back to German.
    EXPECT_EQ(changes, 2);
    QObject::disconnect(connection);

    MemorySettingsStore broken;
    // A number instead of a text stands for a damaged setting. Loading falls back to "auto", and
    // the locale "en-GB" then selects English, which differs from the German set just before.
    broken.setValue("language", 42);
    catalogue.loadSetting(broken, "en-GB");
    EXPECT_EQ(catalogue.languageSetting(), "auto");
    EXPECT_EQ(catalogue.language(), Language::En);
}

TEST_F(MessagesTest, holdsEveryKeyOfTheCatalogue) {
    // The size is compared exactly, so adding or removing a text means changing the number here
    // too. The comparison of both tables above extends this to English.
    const auto& de = MessageCatalogue::instance().table(Language::De);
    // The product's texts, plus the Edit and Window menu items that a desktop program names itself
    // and the answer to a request for a mock that is no longer running.
    EXPECT_EQ(de.size(), 816U);
    // English stands before German in each row.
    struct Case {
        const char* key;
        const char* en;
        const char* de;
    };
    // Samples of different shapes: placeholders, line breaks, markup and typographic quotes. They
    // are looked up without parameters, so the placeholders are expected unfilled.
    const Case cases[] = {
        {"ws.openFailed", "Couldn't open project: {path}\n{error}",
         "Projekt konnte nicht geöffnet werden: {path}\n{error}"},
        {"validate.noEnvelope", "No SOAP envelope but <{name}>", "Kein SOAP-Envelope, sondern <{name}>"},
        {"ide.only", "{command}: only available in the IDE plugin", "{command}: nur im IDE-Plugin verfügbar"},
        {"error.cert.details", "Technical message:", "Technische Meldung:"},
        {"common.errorPrefix", "Error: {error}", "Fehler: {error}"},
        {"run.tooMany", "Aborted: more than {n} step executions (endless loop through gotos?)",
         "Abgebrochen: mehr als {n} Step-Ausführungen (Endlosschleife durch Sprünge?)"},
        {"json.noMatch", "No match for {path}", "Kein Treffer für {path}"},
        {"status.pending", "Not run yet", "Noch nicht ausgeführt"},
        {"assertion.type.sla", "Response SLA", "Antwortzeit (SLA)"},
        {"step.type.goto", "Conditional goto", "Bedingter Sprung"},
        {"auth.describe", "{label} as {user}", "{label} als {user}"},
        {"codeAssist.unresolved", "**Unresolvable**, sent as empty text",
         "**Nicht auflösbar** – wird beim Senden zu Leertext"},
        {"mock.started", "“{name}” is running on port {port}", "„{name}“ läuft auf Port {port}"},
    };
    auto& catalogue = MessageCatalogue::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The same key is looked up under both languages in turn, which also shows that a switch
        // takes effect at once.
        catalogue.setCurrentLanguage(Language::En);
        EXPECT_EQ(text(c.key), c.en);
        catalogue.setCurrentLanguage(Language::De);
        EXPECT_EQ(text(c.key), c.de);
    }
    // One key of every group, so a group lost while editing the files shows up by name.
    for (const char* key :
         {"common.close",       "settings.title",   "property.add",    "env.title",
          "status.cancelled",   "update.later",     "auth.title",      "import.run",
          "openapi.unnamed",    "picker.title",     "flyout.empty",    "suite.runAll",
          "expansion.tooDeep",  "project.newSuite", "restNew.create",  "curl.notCurl",
          "mockResponse.delay", "chart.noRun",      "quick.title",     "editor.send",
          "assertions.add",     "transfer.try",     "board.add",       "scope.env",
          "placeholder.insert", "load.start",       "collections.new", "mockOp.addRule",
          "nodeStatus.live",    "rest.addParam",    "step.run",        "response.none",
          "case.log",           "mock.stop",        "tabs.closeAll",   "request.send",
          "tree.noProject",     "welcome.title",    "app.back",        "menu.quit",
          "updates.upToDate",   "file.invalidYaml", "assert.soapOk",   "run.aborted",
          "xml.notXml",         "dispatch.default", "script.timeout",  "soap.noEndpoint",
          "soapui.notProject",  "codeAssist.value", "wsdl.none",       "sample.optional",
          "xpath.targetNodes",  "name.loadTest",    "tests.noCase",    "settings.updates.checkNow"}) {
        // Asking the German table is enough, because the first test requires the same keys in
        // English.
        EXPECT_TRUE(de.count(key)) << key;
    }
}

TEST_F(MessagesTest, everyPluralPrefixHasBothFormsWithTheCount) {
    // A count text needs a ".one" and an ".other" entry under its prefix. Each prefix listed here
    // is checked for both forms in both languages.
    const auto& de = MessageCatalogue::instance().table(Language::De);
    const auto& en = MessageCatalogue::instance().table(Language::En);
    for (const char* prefix : {"app.wsdlCache.files",   "count.assertion",      "count.groovyskript",
                               "count.lasttest",        "count.mockservice",    "count.operation",
                               "count.projektproperty", "count.request",        "count.requeststepRef",
                               "count.resources",       "count.responses",      "count.ressource",
                               "count.restservice",     "count.soapinterface",  "count.step",
                               "count.steps",           "count.testcase",       "count.teststep",
                               "count.testsuite",       "count.wsdldefinition", "run.changes",
                               "run.transferred"}) {
        for (const char* form : {".one", ".other"}) {
            const std::string key = std::string(prefix) + form;
            SCOPED_TRACE(key);
            for (const auto* table : {&de, &en}) {
                const auto it = table->find(key);
                // Stops the test before the iterator is read, in case the key is absent.
                ASSERT_NE(it, table->end());
                // The singular needs {n} as well, since its number is filled in and not written
                // out: "1 value transferred".
                EXPECT_NE(it->second.find("{n}"), std::string::npos);
            }
        }
    }
    auto& catalogue = MessageCatalogue::instance();
    catalogue.setCurrentLanguage(Language::De);
    // Two samples go through the real lookup, a German plural and an English singular.
    EXPECT_EQ(countText("count.requeststepRef", 2), "2 Request-Steps verweisen");
    catalogue.setCurrentLanguage(Language::En);
    EXPECT_EQ(countText("run.transferred", 1), "1 value transferred");
}

}  // namespace
}  // namespace quillmar::model
