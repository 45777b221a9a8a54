#pragma once

#include "model/ProjectRecords.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quillmar::ui {

// The project's TLS settings: the extra CA bundle, the client certificate, its key and the key
// password (a password field; placeholders allowed in every field). Editing a field without a
// record creates one; emptying every field removes it.
//
// Object names for tests: "tlsCaFile", "tlsCertFile", "tlsKeyFile", "tlsKeyPassword",
// "tlsRevealPassword" (shows the password field's text, e.g. to check a placeholder).
class TlsEditor : public QWidget {
    Q_OBJECT
public:
    explicit TlsEditor(QWidget* parent = nullptr);

    // Does not emit tlsChanged; a field keeps its cursor when its text is unchanged.
    void setTls(const std::optional<model::TlsSettings>& tls);
    const std::optional<model::TlsSettings>& tls() const { return m_tls; }

Q_SIGNALS:
    void tlsChanged(const std::optional<model::TlsSettings>& tls);

private:
    void edit(std::size_t field, const QString& text);
    void retranslate();

    std::optional<model::TlsSettings> m_tls;
    std::array<QLabel*, 4> m_labels{};
    std::array<QLineEdit*, 4> m_edits{};
    QToolButton* m_reveal = nullptr;
};

}  // namespace quillmar::ui
