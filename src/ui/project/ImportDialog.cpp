/*
 * Runs the dialog that imports a definition from a typed location or a picked file, with optional
 * authentication. Both ways meet in submit, which locks the controls and hands over to the
 * runImport coroutine; finishImport then unlocks them and either shows the failure or closes the
 * dialog. The controls' state is derived in updateControls from m_running, m_auth and the location
 * text, so code that changes one of these calls it afterwards. The coroutines hold the dialog
 * through a QPointer because it may be deleted while they wait.
 */
#include "ui/project/ImportDialog.h"

#include "ui/request/AuthEditor.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/UiText.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

constexpr int kMinimumWidth = 520;
constexpr int kMaximumWidth = 700;

// Indent of the folded section's contents, under the text of its toggle.
constexpr int kSectionIndent = 22;

// Settings of type None count as no choice, just like absent settings.
bool chosen(const std::optional<model::AuthSettings>& auth) {
    return auth && auth->type != model::AuthType::None;
}

}  // namespace

ImportDialog::ImportDialog(WindowServices services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)) {
    setWindowTitle(ui::tr("import.title"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 18);
    root->setSpacing(0);
    root->setSizeConstraint(QLayout::SetDefaultConstraint);

    m_title = wrappedLabel(this, QStringLiteral("title"), ui::tr("import.title"));
    m_title->setFont(scaledFont(font(), 1.2, QFont::DemiBold));
    root->addWidget(m_title);
    root->addSpacing(8);
    m_message = wrappedLabel(this, QStringLiteral("message"), ui::tr("import.sub"));
    root->addWidget(m_message);
    root->addSpacing(16);

    auto* locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    m_location = new QLineEdit(this);
    m_location->setObjectName(QStringLiteral("location"));
    m_location->setPlaceholderText(ui::tr("import.placeholder"));
    m_location->setMinimumHeight(controlHeight(*this));
    m_location->setClearButtonEnabled(true);
    connect(m_location, &QLineEdit::textChanged, this, [this] { updateControls(); });
    m_file = new QPushButton(ui::tr("import.file"), this);
    m_file->setObjectName(QStringLiteral("file"));
    // Auto-default buttons in a dialog can take over the Enter key when focused, so this is turned
    // off here and on Cancel to leave Enter to the submit button.
    m_file->setAutoDefault(false);
    m_file->setCursor(Qt::PointingHandCursor);
    m_file->setMinimumHeight(controlHeight(*this));
    connect(m_file, &QPushButton::clicked, this,
            [this] { chooseFile(QPointer<ImportDialog>(this), m_services.workspace.fileDialogs()); });
    locationRow->addWidget(m_location, 1);
    locationRow->addWidget(m_file);
    root->addLayout(locationRow);
    root->addSpacing(12);

    m_authToggle = new QToolButton(this);
    m_authToggle->setObjectName(QStringLiteral("authToggle"));
    m_authToggle->setText(ui::tr("import.auth"));
    m_authToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_authToggle->setCheckable(true);
    m_authToggle->setAutoRaise(true);
    m_authToggle->setCursor(Qt::PointingHandCursor);
    m_authToggle->setIcon(icons::icon("chevronRight"));
    m_authToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 0px; }"));
    connect(m_authToggle, &QToolButton::toggled, this, [this](bool open) { setAuthOpen(open); });
    root->addWidget(m_authToggle, 0, Qt::AlignLeft);

    m_authSection = new QWidget(this);
    m_authSection->setObjectName(QStringLiteral("authSection"));
    auto* section = new QVBoxLayout(m_authSection);
    section->setContentsMargins(kSectionIndent, 8, 0, 0);
    section->setSpacing(10);
    m_authEditor = new AuthEditor(m_authSection);
    m_authEditor->setObjectName(QStringLiteral("auth"));
    m_authEditor->setAuth(std::nullopt, false);
    // Connected after the initial setAuth, since the handler reaches m_apply and m_submit, which
    // do not exist yet at this point.
    connect(m_authEditor, &AuthEditor::authChanged, this,
            [this](const std::optional<model::AuthSettings>& auth) {
                m_auth = auth;
                updateControls();
                fitHeight();
            });
    section->addWidget(m_authEditor);
    m_apply = new QCheckBox(ui::tr("import.auth.apply"), m_authSection);
    m_apply->setObjectName(QStringLiteral("authApply"));
    m_apply->setChecked(true);
    section->addWidget(m_apply);
    m_authSection->hide();
    root->addWidget(m_authSection);

    m_error = wrappedLabel(this, QStringLiteral("error"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    root->addWidget(m_error);

    root->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(ui::tr("common.cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(controlHeight(*this));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_submit = new QPushButton(ui::tr("import.run"), this);
    m_submit->setObjectName(QStringLiteral("submit"));
    // Enter in the field (or anywhere in the dialog) imports.
    m_submit->setDefault(true);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumHeight(controlHeight(*this));
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    root->addLayout(buttons);

    // Has to come after all controls are built, as it touches nearly every one of them. It also
    // disables submit for the still empty location and hides the apply box.
    updateControls();
    restyle();
    m_location->setFocus(Qt::OtherFocusReason);
}

// Keeps one import dialog per parent: one that is already a direct child is brought to the front
// with its input intact, and the given services are then unused. Without a parent, each call makes
// a new dialog. open returns at once, so the result arrives through importFinished, and the dialog
// deletes itself on closing.
ImportDialog* ImportDialog::openFor(WindowServices services, QWidget* parent) {
    if (parent != nullptr) {
        if (auto* open = parent->findChild<ImportDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* dialog = new ImportDialog(std::move(services), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Ignores blank input and a second submit during an import. Authentication is passed on only while
// its section is open: settings entered and then folded away stay in m_auth, but the import gets
// nullopt.
void ImportDialog::submit() {
    const std::string location = utf8(m_location->text().trimmed());
    if (m_running || location.empty()) return;
    const std::optional<model::AuthSettings> auth =
        m_authOpen && chosen(m_auth) ? m_auth : std::optional<model::AuthSettings>();
    // The lock comes before the import because the coroutine runs at once up to its first
    // suspension. If it finished without waiting, finishImport would unlock first and a later
    // setRunning(true) would leave the dialog locked.
    setRunning(true);
    runImport(QPointer<ImportDialog>(this), m_services.soap, m_services.dialogs, location, auth,
              m_apply->isChecked());
}

// A picked file is imported directly, without another click on submit.
QCoro::Task<> ImportDialog::chooseFile(QPointer<ImportDialog> dialog, model::FileDialogs& files) {
    std::vector<model::FileFilter> filters{{"WSDL / OpenAPI", {"wsdl", "xml", "json", "yaml", "yml"}}};
    std::optional<std::string> path = co_await files.openFile(std::move(filters));
    // While the file picker was open the dialog may have been deleted or an import started from
    // the field, so both are checked again here, along with a picker that returned no path.
    if (!dialog || !path || dialog->m_running) co_return;
    dialog->m_location->setText(qs(*path));
    dialog->submit();
}

// The location and the settings are taken by value so that they last across the await. The import
// and notice services are references that do not depend on the dialog, but they must outlive the
// import.
QCoro::Task<> ImportDialog::runImport(QPointer<ImportDialog> dialog, soap::SoapWorkspace& soap,
                                      model::DialogService& notices, std::string location,
                                      std::optional<model::AuthSettings> auth, bool apply) {
    Result<std::vector<std::string>> imported =
        co_await soap.importDefinition(std::move(location), std::move(auth), apply);
    if (!dialog) {
        // Closed meanwhile: the failure still reaches the user.
        if (!imported) notices.error(imported.error());
        co_return;
    }
    dialog->finishImport(imported ? std::nullopt : std::optional<std::string>(imported.error()));
}

// Unlocking comes first because a disabled location field could not take the focus. After a
// failure the dialog stays open with its input for another try.
void ImportDialog::finishImport(const std::optional<std::string>& failure) {
    setRunning(false);
    if (failure) {
        m_error->setText(qs(*failure));
        m_error->show();
        fitHeight();
        m_location->setFocus(Qt::OtherFocusReason);
    }
    // Listeners are told before accept closes the dialog, so they are called while it is still
    // open.
    Q_EMIT importFinished(!failure);
    if (!failure) accept();
}

// The section's visibility has to change before fitHeight, which measures the layout as it then
// stands.
void ImportDialog::setAuthOpen(bool open) {
    m_authOpen = open;
    m_authToggle->setIcon(icons::icon(open ? "chevronDown" : "chevronRight"));
    m_authSection->setVisible(open);
    updateControls();
    fitHeight();
}

// A new run removes the previous error and shrinks the dialog at once. At the end no fitting is
// done here, since finishImport does it after showing a new error and a successful dialog closes.
void ImportDialog::setRunning(bool running) {
    m_running = running;
    if (running) m_error->hide();
    updateControls();
    if (running) fitHeight();
}

void ImportDialog::updateControls() {
    m_location->setEnabled(!m_running);
    m_file->setEnabled(!m_running);
    m_cancel->setEnabled(!m_running);
    m_authToggle->setEnabled(!m_running);
    m_authSection->setEnabled(!m_running);
    // The apply box makes sense only with authentication to apply, so it follows the chosen type
    // and appears or vanishes as the editor changes.
    m_apply->setVisible(chosen(m_auth));
    m_submit->setText(ui::tr(m_running ? "import.loading" : "import.run"));
    m_submit->setEnabled(!m_running && !m_location->text().trimmed().isEmpty());
}

// Does nothing before the dialog is shown, when there is no size on screen to correct.
void ImportDialog::fitHeight() {
    if (!isVisible()) return;
    // Grow or shrink with the section and the error shown, keeping the width.
    layout()->activate();
    // Wrapped labels need more height the narrower they are, so the height is asked for the
    // current width; the plain size hint serves only a layout without such a dependency.
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                  : layout()->totalSizeHint().height());
}

QSize ImportDialog::sizeHint() const {
    return wrappedDialogSize(*this, QDialog::sizeHint());
}

// Restyles only on a palette change, which the colours already written into the style sheets would
// not follow, and passes each event on to QDialog.
void ImportDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    QDialog::changeEvent(event);
}

void ImportDialog::restyle() {
    setMutedText(*m_message, palette());
    m_submit->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, palette()));
    m_cancel->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
    m_file->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
    // The space above belongs to the error, so that none is left when it is hidden.
    m_error->setStyleSheet(noticeStyleSheet(model::NoticeKind::Error, palette()) +
                           QStringLiteral(" QLabel { margin-top: 14px; }"));
}

}  // namespace quillmar::ui
