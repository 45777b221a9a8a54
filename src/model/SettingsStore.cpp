/*
 * Keeps each setting as one JSON text: a write dumps the value to a string in QSettings and a read
 * parses it back, while the in-memory variant holds the values in a plain JSON object. Both give
 * nullopt for a missing key, so defaults are up to the caller.
 */
#include "SettingsStore.h"

#include <QSettings>
#include <QString>

namespace quillmar::model {
namespace {

class QSettingsStore final : public SettingsStore {
public:
    QSettingsStore() : m_settings(QStringLiteral("Quillmar"), QStringLiteral("Quillmar")) {}

    std::optional<nlohmann::json> value(const std::string& key) const override {
        const QVariant stored = m_settings.value(QString::fromStdString(key));
        if (!stored.isValid()) return std::nullopt;
        // With exceptions turned off, text that is not JSON yields a discarded value instead of a
        // throw.
        auto parsed = nlohmann::json::parse(stored.toString().toStdString(), nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    }

    void setValue(const std::string& key, const nlohmann::json& value) override {
        // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
        m_settings.setValue(
            QString::fromStdString(key),
            QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    }

    void remove(const std::string& key) override { m_settings.remove(QString::fromStdString(key)); }

private:
    mutable QSettings m_settings;
};

}  // namespace

SettingsStore& settings() {
    static QSettingsStore store;
    return store;
}

std::optional<nlohmann::json> MemorySettingsStore::value(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    // Dereferencing an iterator of a JSON object gives the value alone, not a key and value pair.
    return *it;
}

void MemorySettingsStore::setValue(const std::string& key, const nlohmann::json& value) {
    m_values[key] = value;
}

void MemorySettingsStore::remove(const std::string& key) {
    m_values.erase(key);
}

}  // namespace quillmar::model
