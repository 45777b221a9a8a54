#pragma once

#include "model/HostBridge.h"
#include "model/SettingsStore.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace quillmar::ui {

// The settings dialog: the language and the view switches, each stored at once, and a word on
// updates. Escape closes it. A change of language takes effect at once: the catalogue's language
// is set, the dialog shows itself in it and languageChanged() lets the shell follow.
//
// Object names: "language", "quillmar.showTabs", "quillmar.showBoard", "quillmar.showCollections"
// (the controls, named by their setting keys), "close".
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // ideLocale: the IDE's language tag for the choice "auto", empty in the native host.
    SettingsDialog(model::SettingsStore& settings, model::Platform platform, std::string ideLocale = {},
                   QWidget* parent = nullptr);

    static constexpr const char* kShowTabs = "quillmar.showTabs";
    static constexpr const char* kShowBoard = "quillmar.showBoard";
    static constexpr const char* kShowCollections = "quillmar.showCollections";

    // A switch's stored value; true when absent or unreadable.
    static bool switchValue(const model::SettingsStore& settings, const std::string& key);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The language setting changed (and with it, maybe, the catalogue's language).
    void languageChanged();
    // A switch changed: key is one of kShowTabs, kShowBoard, kShowCollections.
    void settingChanged(const QString& key, bool value);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Switch {
        std::string key;
        const char* labelKey;
        const char* hintKey;
        QCheckBox* box;
        QLabel* hint;
    };

    void chooseLanguage(int index);
    void retranslate();
    void restyle();

    model::SettingsStore& m_settings;
    model::Platform m_platform;
    std::string m_ideLocale;
    QLabel* m_title;
    QLabel* m_viewHeading;
    QLabel* m_languageLabel;
    QComboBox* m_language;
    QLabel* m_languageHint;
    std::vector<Switch> m_switches;
    QLabel* m_updatesHeading;
    QLabel* m_updatesText;
    QPushButton* m_close;
};

}  // namespace quillmar::ui
