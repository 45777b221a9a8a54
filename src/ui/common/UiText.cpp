/*
 * Wraps the model's message lookup, turning each UTF-8 result into a QString.
 */
#include "ui/common/UiText.h"

namespace quillmar::ui {

QString tr(std::string_view key) { return qs(model::text(key)); }

QString tr(std::string_view key, const model::MessageParams& params) { return qs(model::text(key, params)); }

}  // namespace quillmar::ui
