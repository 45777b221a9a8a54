#pragma once

#include "model/DialogService.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmar::ui {

// The window of one dialog request: title, message, detail lines, fields and buttons. It answers
// once, with a button's value, the request's escape value (Escape, or closing the window), or the
// first button's value (Enter in a text field), and then finishes.
//
// Object names for tests and style: "title", "message", "details", "field:KEY", "label:KEY",
// "hint:KEY", "button:VALUE".
class RequestDialog : public QDialog {
    Q_OBJECT
public:
    explicit RequestDialog(model::DialogRequest request, QWidget* parent = nullptr);

    // Valid once the dialog has finished.
    const model::DialogAnswer& answer() const { return m_answer; }
    // The current value of every field.
    const model::FormValues& values() const { return m_values; }

    // Answers with a value and finishes; later answers are ignored.
    void answerWith(const std::string& value);
    // Escape and the window's close button: the escape value.
    void reject() override;

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Field {
        const model::DialogField* spec;
        QWidget* container;
        QLineEdit* text = nullptr;    // a text field
        QComboBox* choice = nullptr;  // a choice list
        QLabel* hint;
        bool shown = true;
    };

    void buildField(const model::DialogField& spec, QWidget* parent);
    // Recomputes hints and visibility for the current values; a field that appears takes the focus.
    void refresh(bool initial);
    QWidget* initialFocus(bool* selectText) const;
    void restyle();
    bool isFieldTextEdit(const QWidget* widget) const;

    model::DialogRequest m_request;
    std::vector<Field> m_fields;
    std::vector<std::pair<model::ButtonStyle, QPushButton*>> m_buttons;
    std::vector<QLabel*> m_mutedLabels;
    model::FormValues m_values;
    model::DialogAnswer m_answer;
    bool m_answered = false;
    bool m_focusPlaced = false;
};

}  // namespace quillmar::ui
