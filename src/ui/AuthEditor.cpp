/*
 * Holds the authentication setting in m_auth: setAuth stores what it is given, nothing included,
 * and auth() reads it back.
 */
#include "AuthEditor.h"

namespace quillmar::ui {

AuthEditor::AuthEditor(QWidget* parent) : QWidget(parent) {}
AuthEditor::~AuthEditor() = default;

void AuthEditor::setAuth(const std::optional<model::AuthSettings>& auth, bool, const std::optional<model::AuthSettings>&) {
    m_auth = auth;
}

void AuthEditor::setPlaceholderHooks(PlaceholderHooks) {}

}  // namespace quillmar::ui
