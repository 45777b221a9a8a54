#pragma once

#include "ui/editor/CodeEditor.h"
#include "model/ProjectRecords.h"

#include <QWidget>

#include <array>
#include <map>
#include <optional>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace quillmar::ui {

// The authentication editor of requests, of the import dialog and of the project's default: the
// type as a radio group, the fields of the type (placeholders allowed), the hint and the plain-text
// warning. With an inherited (project) setting given, "Same as project" is offered.
//
// Choosing "Same as project" (or "None" when that is not offered) removes the record; another type
// keeps the fields and sets the type. Editing a field without a record creates one; empty text
// removes the field.
class AuthEditor : public QWidget {
    Q_OBJECT
public:
    // The editable fields, in the order they are shown.
    enum class Field { Username, Password, Domain, Workstation, Token };

    explicit AuthEditor(QWidget* parent = nullptr);
    ~AuthEditor() override;

    // offerInherit: whether "Same as project" is a choice; inherited: the project's setting shown
    // for it. Does not emit authChanged; fields keep focus and cursor when their text is unchanged.
    void setAuth(const std::optional<model::AuthSettings>& auth, bool offerInherit = false,
                 const std::optional<model::AuthSettings>& inherited = std::nullopt);
    const std::optional<model::AuthSettings>& auth() const { return m_auth; }
    // The type the radio group shows.
    model::AuthType shownType() const;
    // Placeholder help for the fields (the placeholder menu).
    void setPlaceholderHooks(PlaceholderHooks hooks);

Q_SIGNALS:
    // The user changed the setting; nothing means the record is removed.
    void authChanged(const std::optional<model::AuthSettings>& auth);

private:
    struct FieldRow {
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
        QToolButton* reveal = nullptr;  // Show/Hide of hidden fields
    };

    void chooseType(model::AuthType type);
    void editField(Field field, const QString& text);
    void refresh();
    void arrangeTypes();
    void retranslate();

    std::optional<model::AuthSettings> m_auth;
    bool m_offerInherit = false;
    std::optional<model::AuthSettings> m_inherited;
    PlaceholderHooks m_hooks;  // the fields call through to these
    bool m_hooksAttached = false;

    QLabel* m_typeLabel = nullptr;
    QButtonGroup* m_types = nullptr;
    QGridLayout* m_typeGrid = nullptr;
    std::optional<bool> m_gridOffersInherit;  // whether the grid holds the inherit button
    std::map<model::AuthType, QRadioButton*> m_typeButtons;
    QLabel* m_text = nullptr;  // the inherited setting, "no credentials" or the type's hint
    QWidget* m_fields = nullptr;
    std::array<FieldRow, 5> m_rows;
    QWidget* m_note = nullptr;
    QLabel* m_noteIcon = nullptr;
    QLabel* m_noteText = nullptr;
    QLabel* m_noteExample = nullptr;
};

}  // namespace quillmar::ui
