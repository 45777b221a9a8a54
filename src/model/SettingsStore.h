#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillmar::model {

// Per-machine settings and state: keys as the features name them ("language",
// "quillmar.openProjects", ...), values as JSON. Backed by QSettings; a value that cannot be read
// reads as absent, and a failed write is ignored.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<nlohmann::json> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const nlohmann::json& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// The application's store (QSettings, organisation and application "Quillmar").
SettingsStore& settings();

// An in-memory store for tests and headless runs.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override;
    void setValue(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;

private:
    nlohmann::json m_values = nlohmann::json::object();
};

}  // namespace quillmar::model
