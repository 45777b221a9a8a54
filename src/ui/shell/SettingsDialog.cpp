/*
 * Builds the settings dialog and writes each choice to the settings store as it is made, so there
 * is no step to apply or discard. The constructor creates the controls without their translated
 * texts, sets them from stored values and only then connects them; retranslate() fills in the
 * texts and restyle() the colours. A language choice goes through the shared message catalogue,
 * whose languageChanged signal also runs retranslate(), so a change made elsewhere reaches an open
 * dialog too. The switches share one table, which drives their creation, texts and muted hints.
 */
#include "ui/shell/SettingsDialog.h"

#include "ui/common/DialogLook.h"
#include "ui/common/UiText.h"

#include "model/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

constexpr const char* kLanguageKey = "language";

// The keys that reach the board's rows: ⌃1…9 on macOS, Alt+1…9 elsewhere.
std::string boardKeys(model::Platform platform) {
    const char* first = platform == model::Platform::Mac ? "Ctrl+1" : "Alt+1";
    return model::joinKeys(first, platform, model::MessageCatalogue::instance().language()) + "\u20269";
}

}  // namespace

bool SettingsDialog::switchValue(const model::SettingsStore& settings, const std::string& key) {
    // The type check comes before get<bool>(), so a stored value of another type, such as the
    // string "false" or the number 0, also reads as true instead of raising a JSON type error.
    const std::optional<nlohmann::json> stored = settings.value(key);
    return stored && stored->is_boolean() ? stored->get<bool>() : true;
}

SettingsDialog::SettingsDialog(model::SettingsStore& settings, model::Platform platform,
                               std::string ideLocale, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_platform(platform), m_ideLocale(std::move(ideLocale)) {
    setMinimumWidth(460);
    setMaximumWidth(640);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 18);
    root->setSpacing(0);

    m_title = wrappedLabel(this, QStringLiteral("title"));
    m_title->setFont(scaledFont(font(), 1.2, QFont::DemiBold));
    root->addWidget(m_title);

    const QFont headingFont = scaledFont(font(), 1.0, QFont::DemiBold);
    const QFont hintFont = scaledFont(font(), 0.92, QFont::Normal);

    root->addSpacing(18);
    m_viewHeading = wrappedLabel(this, QStringLiteral("section:view"));
    m_viewHeading->setFont(headingFont);
    root->addWidget(m_viewHeading);

    root->addSpacing(10);
    m_languageLabel = wrappedLabel(this, QString());
    root->addWidget(m_languageLabel);
    root->addSpacing(4);
    m_language = new QComboBox(this);
    m_language->setObjectName(QString::fromLatin1(kLanguageKey));
    // The text stays empty until retranslate() sets it by index, so this entry must remain the
    // first one.
    m_language->addItem(QString(), QStringLiteral("auto"));
    // The two languages are named in their own language, whatever the current one.
    m_language->addItem(QStringLiteral("Deutsch"), QStringLiteral("de"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    // findData() gives -1 for a setting that is not in the list; the clamp turns that into 0, the
    // "auto" entry.
    m_language->setCurrentIndex(
        std::max(0, m_language->findData(qs(model::MessageCatalogue::instance().languageSetting()))));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_language->setMinimumHeight(controlHeight(*this));
    m_languageLabel->setBuddy(m_language);
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(m_language);
    languageRow->addStretch(1);
    root->addLayout(languageRow);
    root->addSpacing(4);
    m_languageHint = wrappedLabel(this, QStringLiteral("hint:language"));
    m_languageHint->setFont(hintFont);
    root->addWidget(m_languageHint);
    // Connected after the initial index is set, so opening the dialog does not count as a choice
    // and stores nothing.
    connect(m_language, &QComboBox::currentIndexChanged, this, &SettingsDialog::chooseLanguage);

    // The hint of a switch lines up with the switch's text.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    // Box and hint start as null and are filled in by the loop below. retranslate() and restyle()
    // dereference both, so they may run only after it.
    m_switches = {{kShowTabs, "settings.tabs", "settings.tabs.hint", nullptr, nullptr},
                  {kShowBoard, "settings.board", "settings.board.hint", nullptr, nullptr},
                  {kShowCollections, "settings.collections", "settings.collections.hint", nullptr, nullptr}};
    for (Switch& item : m_switches) {
        root->addSpacing(14);
        item.box = new QCheckBox(this);
        item.box->setObjectName(qs(item.key));
        // Set before toggled is connected; otherwise a switch that starts as on would write its
        // default back into the store.
        item.box->setChecked(switchValue(m_settings, item.key));
        root->addWidget(item.box);
        root->addSpacing(2);
        item.hint = wrappedLabel(this, qs("hint:" + item.key));
        item.hint->setFont(hintFont);
        item.hint->setContentsMargins(indent, 0, 0, 0);
        root->addWidget(item.hint);
        // The handler keeps its own copy of the key, so it does not depend on the loop's reference
        // or on where the table's entries are stored.
        const std::string key = item.key;
        connect(item.box, &QCheckBox::toggled, this, [this, key](bool on) {
            m_settings.setValue(key, on);
            Q_EMIT settingChanged(qs(key), on);
        });
    }

    root->addSpacing(22);
    m_updatesHeading = wrappedLabel(this, QStringLiteral("section:updates"));
    m_updatesHeading->setFont(headingFont);
    root->addWidget(m_updatesHeading);
    root->addSpacing(8);
    m_updatesText = wrappedLabel(this, QStringLiteral("updates"));
    root->addWidget(m_updatesText);

    root->addSpacing(22);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // this one and close the dialog.
    m_close->setAutoDefault(false);
    m_close->setMinimumHeight(controlHeight(*this));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    root->addLayout(buttons);

    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
            &SettingsDialog::retranslate);
    // Both calls touch nearly every widget member, so they have to follow the creation of the last
    // one, the close button.
    retranslate();
    restyle();
}

void SettingsDialog::chooseLanguage(int index) {
    const std::string setting = utf8(m_language->itemData(index).toString());
    auto& catalogue = model::MessageCatalogue::instance();
    // Compares the setting, not the language it resolves to: going from "auto" to "de" is stored
    // even where "auto" already means German.
    if (setting == catalogue.languageSetting()) return;
    catalogue.setLanguage(setting, m_settings, m_ideLocale);
    // The catalogue's own languageChanged has re-translated the dialog already when the resolved
    // language changed; once more does no harm and does not depend on that connection.
    retranslate();
    Q_EMIT languageChanged();
}

void SettingsDialog::retranslate() {
    setWindowTitle(ui::tr("settings.title"));
    m_title->setText(ui::tr("settings.title"));
    m_viewHeading->setText(ui::tr("settings.view"));
    m_languageLabel->setText(ui::tr("settings.language"));
    // Only the "auto" entry is translated. Changing an item's text leaves the current index alone,
    // so chooseLanguage() is not triggered from here.
    m_language->setItemText(0, ui::tr("settings.language.auto"));
    m_languageHint->setText(ui::tr("settings.language.hint"));
    for (Switch& item : m_switches) {
        item.box->setText(ui::tr(item.labelKey));
        // The board's hint is the one text with a placeholder: {keys} receives the range for this
        // platform, spelled in the current language, which is why it is computed again on each
        // call.
        item.hint->setText(item.key == kShowBoard ? ui::tr(item.hintKey, {{"keys", boardKeys(m_platform)}})
                                                  : ui::tr(item.hintKey));
    }
    m_updatesHeading->setText(ui::tr("settings.updates"));
    m_updatesText->setText(ui::tr("settings.updates.unsupported"));
    m_close->setText(ui::tr("common.close"));
}

QSize SettingsDialog::sizeHint() const {
    return wrappedDialogSize(*this, QDialog::sizeHint());
}

void SettingsDialog::changeEvent(QEvent* event) {
    // The style sheet and the muted colours are worked out from the palette at the time of the
    // call, so a switch between light and dark has to compute them again.
    if (event->type() == QEvent::PaletteChange) restyle();
    QDialog::changeEvent(event);
}

void SettingsDialog::restyle() {
    m_close->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
    std::vector<QLabel*> muted = {m_languageHint, m_updatesText};
    for (const Switch& item : m_switches) muted.push_back(item.hint);
    for (QLabel* label : muted) setMutedText(*label, palette());
}

}  // namespace quillmar::ui
