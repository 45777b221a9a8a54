/*
 * Lays out the start page: a title, a row of action buttons and a two-column table of shortcuts.
 * The buttons carry out nothing themselves; each click is passed on as a signal of the page for
 * its owner to handle. The constructor creates the fixed widgets once and leaves their texts to
 * retranslate(), which also throws away and rebuilds the shortcut table. It can be called again
 * whenever the language changes.
 */
#include "ui/shell/WelcomePage.h"

#include "ui/common/UiText.h"
#include "model/HostBridge.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

// The shortcut list: the keys and the catalogue key of what they do.
struct KeyRow {
    // Shortcuts that share one row and one description, in the order shown. The pointers refer to
    // string literals, so copying a row is cheap and they stay valid.
    std::vector<const char*> keys;
    const char* text;
};

std::vector<KeyRow> keyRows() {
    // Only the board's digit key is chosen by platform here; the other names are the same
    // everywhere and are left to joinKeys(). The settings dialog's boardKeys() makes the same
    // choice, so the two must change together.
    const bool mac = model::currentPlatform() == model::Platform::Mac;
    return {
        {{"Mod+N", "Mod+O", "Mod+S"}, "welcome.keys.file"},
        {{"Mod+I", "Shift+Mod+N"}, "welcome.keys.import"},
        {{"Mod+Enter"}, "welcome.keys.send"},
        {{"Mod+B", mac ? "Ctrl+1" : "Alt+1"}, "welcome.keys.board"},
        {{"Mod+P"}, "quick.placeholder"},
        {{"Alt+Mod+Left", "Alt+Mod+Right"}, "welcome.keys.history"},
        {{"Alt+F1"}, "welcome.keys.reveal"},
        {{"Ctrl+Tab", "Mod+W"}, "welcome.keys.tabs"},
        {{"Alt+Mod+F"}, "welcome.keys.filter"},
        {{"Mod+1", "Mod+2"}, "welcome.keys.focus"},
        {{"Mod+,"}, "settings.title"},
        {{"F2"}, "common.rename"},
    };
}

}  // namespace

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent) {
    m_title = new QLabel(this);
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.9);
    big.setWeight(QFont::DemiBold);
    m_title->setFont(big);
    m_sub = new QLabel(this);
    m_sub->setWordWrap(true);
    // A disabled label is drawn in the palette's disabled text colour, which gives muted text that
    // follows the theme without a style sheet.
    m_sub->setEnabled(false);
    m_new = new QPushButton(this);
    m_new->setDefault(true);
    m_open = new QPushButton(this);
    m_import = new QPushButton(this);
    m_soapUi = new QPushButton(this);
    m_rest = new QPushButton(this);
    // Signal connected to signal: the click is emitted again as the page's own, without a slot in
    // between.
    QObject::connect(m_new, &QPushButton::clicked, this, &WelcomePage::newProject);
    QObject::connect(m_open, &QPushButton::clicked, this, &WelcomePage::openProject);
    QObject::connect(m_import, &QPushButton::clicked, this, &WelcomePage::importDefinition);
    QObject::connect(m_soapUi, &QPushButton::clicked, this, &WelcomePage::importSoapUi);
    QObject::connect(m_rest, &QPushButton::clicked, this, &WelcomePage::newRestRequest);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton* button : {m_new, m_open, m_import, m_soapUi, m_rest}) buttons->addWidget(button);
    buttons->addStretch();

    m_keys = new QGridLayout;
    m_keys->setHorizontalSpacing(24);
    m_keys->setVerticalSpacing(6);

    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(m_title);
    column->addWidget(m_sub);
    column->addSpacing(8);
    column->addLayout(buttons);
    column->addSpacing(20);
    column->addLayout(m_keys);
    column->addStretch();

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(48, 48, 48, 24);
    // With stretch 0 against 1, spare width goes to the empty space on the right and the column
    // stays at the left edge.
    outer->addLayout(column, 0);
    outer->addStretch(1);
    retranslate();
}

void WelcomePage::retranslate() {
    m_title->setText(ui::tr("welcome.title"));
    m_sub->setText(ui::tr("welcome.sub"));
    m_new->setText(ui::tr("app.newProject"));
    m_open->setText(ui::tr("app.openProject"));
    m_import->setText(ui::tr("import.title"));
    m_soapUi->setText(ui::tr("app.importSoapUi"));
    m_rest->setText(ui::tr("restNew.title"));
    // A layout does not own the widgets in it: deleting just the item would leave the old label
    // visible on the page. takeAt(0) moves the rest up, so the loop ends with null once the grid
    // is empty, as it is on the first call.
    while (QLayoutItem* item = m_keys->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto platform = model::currentPlatform();
    const auto language = model::MessageCatalogue::instance().language();
    int row = 0;
    // The rows are made anew instead of being given new texts because the key names depend on the
    // language as well.
    for (const KeyRow& keyRow : keyRows()) {
        QStringList keys;
        for (const char* key : keyRow.keys) keys << qs(model::joinKeys(key, platform, language));
        auto* keyLabel = new QLabel(keys.join(QStringLiteral("  ·  ")), this);
        QFont mono = keyLabel->font();
        // The style hint lets Qt pick another fixed-width font where no family of this name
        // exists.
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        keyLabel->setFont(mono);
        auto* text = new QLabel(ui::tr(keyRow.text), this);
        text->setEnabled(false);
        m_keys->addWidget(keyLabel, row, 0, Qt::AlignLeft);
        m_keys->addWidget(text, row, 1, Qt::AlignLeft);
        ++row;
    }
}

}  // namespace quillmar::ui
