#pragma once

#include "model/Messages.h"

#include <QString>

#include <string>
#include <string_view>

// Conversions at the edge between the records (UTF-8 std::string) and Qt's widgets (QString).
namespace quillmar::ui {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string utf8(const QString& text) { return text.toStdString(); }

// A catalogue text in the current language, as a QString. Inside a QObject subclass write ui::tr:
// an unqualified tr finds QObject::tr first, which compiles and returns the key itself.
QString tr(std::string_view key);
QString tr(std::string_view key, const model::MessageParams& params);

}  // namespace quillmar::ui
