#pragma once

#include <QObject>
#include <QTranslator>

#include <memory>

namespace quillmar::ui {

// Qt's own texts (standard buttons, the file chooser, message boxes) in the UI language: installs
// Qt's translation for German and follows the catalogue's language changes.
class QtTranslations : public QObject {
public:
    explicit QtTranslations(QObject* parent = nullptr);
    ~QtTranslations() override;

    // True when Qt's German texts are installed.
    bool german() const { return m_translator != nullptr; }

private:
    void apply();

    std::unique_ptr<QTranslator> m_translator;
};

}  // namespace quillmar::ui
