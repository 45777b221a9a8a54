#pragma once

#include "CodeEditor.h"
#include "model/ProjectRecords.h"

#include <QWidget>

#include <optional>

namespace quillmar::ui {

// The authentication editor of requests, of the import dialog and of the project's default: the
// type as a radio group, the fields of the type (placeholders allowed), the hint and the plain-text
// warning. With an inherited (project) setting given, "Same as project" is offered.
class AuthEditor : public QWidget {
    Q_OBJECT
public:
    explicit AuthEditor(QWidget* parent = nullptr);
    ~AuthEditor() override;

    // offerInherit: whether "Same as project" is a choice; inherited: the project's setting shown
    // for it. Does not emit authChanged.
    void setAuth(const std::optional<model::AuthSettings>& auth, bool offerInherit = false,
                 const std::optional<model::AuthSettings>& inherited = std::nullopt);
    const std::optional<model::AuthSettings>& auth() const { return m_auth; }
    // Placeholder help for the fields (the placeholder menu).
    void setPlaceholderHooks(PlaceholderHooks hooks);

Q_SIGNALS:
    // The user changed the setting; nothing means the record is removed.
    void authChanged(const std::optional<model::AuthSettings>& auth);

private:
    std::optional<model::AuthSettings> m_auth;
};

}  // namespace quillmar::ui
