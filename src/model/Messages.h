#pragma once

#include "SettingsStore.h"

#include <QObject>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillmar::model {

// Named values for a text's {name} placeholders.
using MessageParams = std::vector<std::pair<std::string, std::string>>;

enum class Language { De, En };

// The message catalogue: every user-visible text in German and English under a dotted key,
// compiled into the program from messages/de.json and messages/en.json. German is the reference:
// a key missing in English falls back to German, a key missing in both shows the key itself.
// Texts are immutable after loading; text lookups may come from any thread.
class MessageCatalogue : public QObject {
    Q_OBJECT
public:
    static MessageCatalogue& instance();

    // The key's text in the current language, unchanged (braces included).
    std::string text(std::string_view key) const;
    // The key's text with every {name} that params names replaced, in one pass.
    std::string text(std::string_view key, const MessageParams& params) const;
    // prefix.one when n is exactly 1, else prefix.other; {n} is n with the language's digit grouping.
    std::string countText(std::string_view prefix, long long n, const MessageParams& params = {}) const;

    Language language() const { return m_language.load(); }
    std::string localeTag() const;        // "de-DE" or "en-US"
    std::string languageSetting() const;  // "auto", "de" or "en"

    // Reads the setting once at start ("language" in the store; unreadable reads as "auto").
    void loadSetting(SettingsStore& store, std::string_view ideLocale = {});
    // Stores the setting ("auto", "de" or "en"), resolves it and announces a change of language.
    void setLanguage(std::string_view setting, SettingsStore& store, std::string_view ideLocale = {});
    // Sets the language directly, without touching a store (command line, tests).
    void setCurrentLanguage(Language language);

    // The raw table of one language, for consistency checks.
    const std::unordered_map<std::string, std::string>& table(Language language) const;

Q_SIGNALS:
    void languageChanged();

private:
    MessageCatalogue();
    std::optional<std::string_view> lookup(std::string_view key) const;

    std::unordered_map<std::string, std::string> m_de;
    std::unordered_map<std::string, std::string> m_en;
    std::atomic<Language> m_language{Language::De};
    std::string m_setting = "auto";
};

// Shorthands for the catalogue's lookups.
std::string text(std::string_view key);
std::string text(std::string_view key, const MessageParams& params);
std::string countText(std::string_view prefix, long long n, const MessageParams& params = {});

// Single-pass {name} filling; names are ASCII letters, digits and underscores.
std::string fillPlaceholders(std::string_view text, const MessageParams& params);
// 1234 -> "1.234" (German) or "1,234" (English).
std::string formatCount(long long n, Language language);
// "auto" resolves through the IDE's locale, else the system's, else English: "de…" means German.
Language resolveLanguage(std::string_view setting, std::string_view ideLocale, std::string_view systemLocale);

}  // namespace quillmar::model
