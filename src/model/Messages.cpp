/*
 * Keeps the German and English texts in two tables read once from embedded JSON, and serves
 * lookups in the current language. A lookup picks the text by key, then fills its placeholders;
 * counted texts first choose a singular or plural key and add the formatted number. The stored
 * setting and the locales are resolved to one language, which sits in an atomic that lookups read.
 * The free functions go through the one shared catalogue, so a change of language affects later
 * calls from anywhere.
 */
#include "Messages.h"

#include <QFile>
#include <QLocale>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace quillmar::model {
namespace {

// A resource that can't be opened or isn't a JSON object gives an empty table, so its keys count
// as missing instead of stopping the program. Entries whose value is not a string are skipped.
std::unordered_map<std::string, std::string> loadTable(const char* resource) {
    std::unordered_map<std::string, std::string> table;
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QByteArray data = file.readAll();
    // With exceptions switched off, malformed JSON yields a discarded value, which fails the
    // is_object test below.
    const auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!json.is_object()) return table;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) table.emplace(key, value.get<std::string>());
    }
    return table;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

MessageCatalogue::MessageCatalogue()
    : m_de(loadTable(":/messages/de.json")), m_en(loadTable(":/messages/en.json")) {}

MessageCatalogue& MessageCatalogue::instance() {
    static MessageCatalogue catalogue;
    return catalogue;
}

const std::unordered_map<std::string, std::string>& MessageCatalogue::table(Language language) const {
    return language == Language::De ? m_de : m_en;
}

// The returned view points into a table entry, so it relies on the tables staying unchanged after
// construction.
std::optional<std::string_view> MessageCatalogue::lookup(std::string_view key) const {
    const std::string k(key);
    if (language() == Language::En) {
        if (const auto it = m_en.find(k); it != m_en.end()) return it->second;
    }
    if (const auto it = m_de.find(k); it != m_de.end()) return it->second;
    return std::nullopt;
}

std::string MessageCatalogue::text(std::string_view key) const {
    const auto found = lookup(key);
    return found ? std::string(*found) : std::string(key);
}

std::string MessageCatalogue::text(std::string_view key, const MessageParams& params) const {
    return fillPlaceholders(text(key), params);
}

std::string MessageCatalogue::countText(std::string_view prefix, long long n,
                                        const MessageParams& params) const {
    const std::string key = std::string(prefix) + (n == 1 ? ".one" : ".other");
    MessageParams all;
    all.reserve(params.size() + 1);
    // The count goes in first because fillPlaceholders takes the first match: a caller's own "n"
    // in params can't replace it.
    all.emplace_back("n", formatCount(n, language()));
    all.insert(all.end(), params.begin(), params.end());
    return text(key, all);
}

std::string MessageCatalogue::localeTag() const {
    return language() == Language::De ? "de-DE" : "en-US";
}

std::string MessageCatalogue::languageSetting() const {
    return m_setting;
}

void MessageCatalogue::loadSetting(SettingsStore& store, std::string_view ideLocale) {
    std::string setting = "auto";
    if (const auto stored = store.value("language"); stored && stored->is_string()) {
        const auto value = stored->get<std::string>();
        // Other stored strings leave the setting at "auto"; the store itself is not corrected
        // here.
        if (value == "de" || value == "en" || value == "auto") setting = value;
    }
    m_setting = setting;
    setCurrentLanguage(resolveLanguage(setting, ideLocale, QLocale::system().name().toStdString()));
}

void MessageCatalogue::setLanguage(std::string_view setting, SettingsStore& store,
                                   std::string_view ideLocale) {
    m_setting = (setting == "de" || setting == "en") ? std::string(setting) : std::string("auto");
    store.setValue("language", m_setting);
    setCurrentLanguage(resolveLanguage(m_setting, ideLocale, QLocale::system().name().toStdString()));
}

void MessageCatalogue::setCurrentLanguage(Language language) {
    // The exchange swaps and reads the old value in one step, so setting the current language
    // again emits no signal.
    const Language previous = m_language.exchange(language);
    if (previous != language) Q_EMIT languageChanged();
}

std::string text(std::string_view key) {
    return MessageCatalogue::instance().text(key);
}

std::string text(std::string_view key, const MessageParams& params) {
    return MessageCatalogue::instance().text(key, params);
}

std::string countText(std::string_view prefix, long long n, const MessageParams& params) {
    return MessageCatalogue::instance().countText(prefix, n, params);
}

// Inserted values are not scanned again, so a value containing "{x}" stays literal. A name that
// params lacks keeps its braces, which leaves the gap visible in the output.
std::string fillPlaceholders(std::string_view text, const MessageParams& params) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            std::size_t j = i + 1;
            while (j < text.size() && isNameChar(text[j])) ++j;
            // Requires a closing brace and at least one name character: "{}" and "{a b}" are
            // copied as plain text. For "{n}" at i = 0, j stops at 2, the name is one character
            // long and scanning resumes at 3.
            if (j < text.size() && text[j] == '}' && j > i + 1) {
                const std::string_view name = text.substr(i + 1, j - i - 1);
                const auto it = std::find_if(params.begin(), params.end(),
                                             [&](const auto& p) { return p.first == name; });
                if (it != params.end()) {
                    out += it->second;
                    i = j + 1;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

std::string formatCount(long long n, Language language) {
    const bool negative = n < 0;
    // Adding 1 before negating keeps the smallest long long from overflowing: -1234 becomes 1233,
    // then 1234 in unsigned arithmetic.
    std::string digits = std::to_string(negative ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
    const char separator = language == Language::De ? '.' : ',';
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: 1234567 gets one at i
        // = 1 (six left) and i = 4 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

Language resolveLanguage(std::string_view setting, std::string_view ideLocale,
                         std::string_view systemLocale) {
    if (setting == "de") return Language::De;
    if (setting == "en") return Language::En;
    const std::string_view tag =
        !ideLocale.empty() ? ideLocale : (!systemLocale.empty() ? systemLocale : "en");
    // Compares the prefix only, ignoring case, so "de_DE" and "DE-at" both give German. A
    // non-empty IDE locale such as "fr" gives English even on a German system.
    return lowerAscii(tag).rfind("de", 0) == 0 ? Language::De : Language::En;
}

}  // namespace quillmar::model
