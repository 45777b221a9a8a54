#pragma once

#include "ui/editor/CodeEditor.h"

#include <optional>
#include <string>

namespace quillmar::ui {

// Hooks that call through to *source at the time of each call: a field is attached once, while its
// owner's hooks may be given later or replaced. source must outlive the field.
inline PlaceholderHooks forwardedHooks(const PlaceholderHooks& source) {
    PlaceholderHooks hooks;
    hooks.snapshot = [&source]() -> std::optional<model::ExpansionSnapshot> {
        return source.snapshot ? source.snapshot() : std::nullopt;
    };
    hooks.editProperty = [&source](const std::string& name) {
        if (source.editProperty) source.editProperty(name);
    };
    hooks.extractProperty = [&source](std::string value,
                                      std::string suggestedName) -> QCoro::Task<std::optional<std::string>> {
        if (source.extractProperty) return source.extractProperty(std::move(value), std::move(suggestedName));
        return []() -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; }();
    };
    return hooks;
}

}  // namespace quillmar::ui
