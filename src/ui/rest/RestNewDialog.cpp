/*
 * Asks for an address or a cURL command and creates REST requests from it. A change to the address
 * text or the method selection runs updateControls, which decides between the two kinds of input,
 * shows the matching summary or error and enables or disables the submit button. submit() relies
 * on that button state, repeats the same decision on the current text and then calls either the
 * cURL import or the workspace once per selected method. Success closes the dialog, while an error
 * is shown in it and leaves it open.
 */
#include "ui/rest/RestNewDialog.h"

#include "rest/CurlWords.h"

#include "model/TextHelpers.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace quillmar::ui {
namespace {

constexpr int kMinimumWidth = 620;
constexpr int kMaximumWidth = 720;

// The entries are strings rather than characters because the typographic quotes take several bytes
// in UTF-8. Stripping must remove such a quote as a whole, or half a character would remain.
constexpr std::array<std::string_view, 6> kLeading = {"<", "\"", "'", "„", "“", "»"};
constexpr std::array<std::string_view, 13> kTrailing = {",", ".", ";", ":", "!", "?", "\"",
                                                        "'", "“", "”", "«", "»", ">"};

// Gives the length in bytes of the first choice that the text starts with, or 0. No choice is
// empty, so 0 always means no match and ends the stripping loop in cleanAddress.
template <std::size_t N>
std::size_t prefixOf(std::string_view text, const std::array<std::string_view, N>& choices) {
    for (std::string_view choice : choices) {
        if (text.starts_with(choice)) return choice.size();
    }
    return 0;
}

// The counterpart of prefixOf for the end of the text, with the same meaning of 0.
template <std::size_t N>
std::size_t suffixOf(std::string_view text, const std::array<std::string_view, N>& choices) {
    for (std::string_view choice : choices) {
        if (text.ends_with(choice)) return choice.size();
    }
    return 0;
}

}  // namespace

// For the input <host/a>, with its trailing comma, the leading bracket is dropped and host/a>,
// remains with end at 8. The comma moves end to 7 and the closing bracket moves it to 6, so the
// address is host/a and the removed part is the bracket followed by the comma. Characters dropped
// at the front are not reported. Text made up of punctuation alone gives an empty address.
CleanedAddress cleanAddress(std::string_view text) {
    const std::string trimmed = model::trimmed(text);
    // This view points into trimmed, which must stay alive until the result strings have been
    // copied out of it.
    std::string_view rest = trimmed;
    while (const std::size_t size = prefixOf(rest, kLeading)) rest.remove_prefix(size);
    // Moving an end mark instead of shortening the view keeps the cut-off characters together and
    // in their original order for the removed part.
    std::size_t end = rest.size();
    while (const std::size_t size = suffixOf(rest.substr(0, end), kTrailing)) end -= size;
    return {std::string(rest.substr(0, end)), std::string(rest.substr(end))};
}

// The qualified name matters: without rest:: this function would call itself.
bool isCurlCommand(std::string_view text) { return rest::isCurlCommand(text); }

RestNewDialog::RestNewDialog(WindowServices services, CurlImport curl, const std::string& initialUrl,
                             QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_curl(std::move(curl)) {
    setWindowTitle(ui::tr("restNew.title"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    // Must be set before the method buttons are created, because they take their initial state
    // from m_selected.
    m_selected[0] = true;  // GET

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 18);
    root->setSpacing(0);

    m_title = wrappedLabel(this, QStringLiteral("title"), ui::tr("restNew.title"));
    m_title->setFont(scaledFont(font(), 1.2, QFont::DemiBold));
    root->addWidget(m_title);
    root->addSpacing(8);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    // Rich text is needed for the code span around {id}. The translated parts are therefore
    // escaped, so that a special character in them is not read as markup.
    m_message->setTextFormat(Qt::RichText);
    m_message->setText(ui::tr("restNew.sub1").toHtmlEscaped() + QLatin1Char(' ') +
                       view::codeSpan(QStringLiteral("{id}")) + ui::tr("restNew.sub2").toHtmlEscaped() +
                       ui::tr("restNew.curlHint").toHtmlEscaped());
    root->addWidget(m_message);
    root->addSpacing(16);

    m_methods = new QWidget(this);
    m_methods->setObjectName(QStringLiteral("methods"));
    auto* methodColumn = new QVBoxLayout(m_methods);
    methodColumn->setContentsMargins(0, 0, 0, 12);
    methodColumn->setSpacing(6);
    m_methodsLabel = new QLabel(ui::tr("restNew.methods"), m_methods);
    methodColumn->addWidget(m_methodsLabel);
    auto* methodRow = new QHBoxLayout;
    methodRow->setSpacing(6);
    const auto& methods = model::httpMethods();
    // The index i links a button, its entry in m_selected and its method in httpMethods(), so the
    // three must keep the same order. m_selected has 7 entries, which is the upper limit for the
    // number of methods.
    for (std::size_t i = 0; i < methods.size(); ++i) {
        const QString name = qs(model::httpMethodName(methods[i]));
        auto* button = new QToolButton(m_methods);
        button->setObjectName(QStringLiteral("method") + name);
        button->setText(name);
        button->setCheckable(true);
        button->setChecked(m_selected[i]);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(controlHeight(*this) - 4);
        // Connected after setChecked, so presetting a button does not run toggleMethod while the
        // later widgets do not exist yet.
        connect(button, &QToolButton::toggled, this, [this, i](bool on) { toggleMethod(i, on); });
        m_methodButtons.push_back(button);
        methodRow->addWidget(button);
    }
    methodRow->addStretch();
    methodColumn->addLayout(methodRow);
    root->addWidget(m_methods);

    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(ui::tr("restNew.placeholder"));
    m_address->setMinimumHeight(controlHeight(*this));
    m_address->setClearButtonEnabled(true);
    // Lets eventFilter see a paste shortcut before the field handles it.
    m_address->installEventFilter(this);
    connect(m_address, &QLineEdit::textChanged, this, [this] { updateControls(); });
    root->addWidget(m_address);

    m_removed = wrappedLabel(this, QStringLiteral("removed"));
    m_removed->setContentsMargins(0, 6, 0, 0);
    m_removed->hide();
    root->addWidget(m_removed);
    m_curlSummary = wrappedLabel(this, QStringLiteral("curlSummary"));
    m_curlSummary->setContentsMargins(0, 8, 0, 0);
    m_curlSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_curlSummary->hide();
    root->addWidget(m_curlSummary);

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
    // Keeps Cancel from becoming the default button when it gets the focus, so Enter stays with
    // the submit button.
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(controlHeight(*this));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setDefault(true);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumHeight(controlHeight(*this));
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    root->addLayout(buttons);

    // Setting the text runs updateControls through textChanged, so the widgets it uses must exist
    // by now. An empty initial address changes nothing and sends no signal; the explicit call
    // covers that case and gives the submit button its text.
    m_address->setText(qs(initialUrl));
    updateControls();
    restyle();
    m_address->setFocus(Qt::OtherFocusReason);
}

RestNewDialog* RestNewDialog::openFor(WindowServices services, CurlImport curl, const std::string& initialUrl,
                                      QWidget* parent) {
    if (parent != nullptr) {
        // Looks at direct children only, so a dialog that belongs to a nested widget is not taken
        // for this parent's. When one is found, it keeps its own services and import functions,
        // and an empty initialUrl leaves the typed text as it is. Without a parent there is
        // nothing to search, and a new dialog is created each time.
        if (auto* open = parent->findChild<RestNewDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!initialUrl.empty()) open->setAddress(qs(initialUrl));
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* dialog = new RestNewDialog(std::move(services), std::move(curl), initialUrl, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of waiting for the dialog to close. The returned pointer
    // becomes invalid after closing, because the dialog then deletes itself.
    dialog->open();
    return dialog;
}

void RestNewDialog::setAddress(const QString& text) { m_address->setText(text); }

bool RestNewDialog::eventFilter(QObject* watched, QEvent* event) {
    // A pasted cURL command replaces the whole field, whatever was selected or typed before.
    if (watched == m_address && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        const QString pasted = QGuiApplication::clipboard()->text();
        // Any other pasted text falls through to the field's normal handling, which inserts it at
        // the cursor. Returning true below consumes the key press, as the field would otherwise
        // insert the command a second time.
        if (isCurlCommand(utf8(pasted))) {
            m_address->setText(pasted.trimmed());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool RestNewDialog::isCurlText(std::string_view text) const {
    // Both functions must be set: updateControls calls read and submit calls create, and calling
    // an empty std::function throws.
    return m_curl.read && m_curl.create && isCurlCommand(text);
}

void RestNewDialog::toggleMethod(std::size_t index, bool on) {
    // m_selected still holds the state before the click, so this method's own entry is subtracted.
    // If GET alone is on and gets switched off, the count is 1 - 1 = 0 and the button is switched
    // back on.
    const bool others = std::count(m_selected.begin(), m_selected.end(), true) - (m_selected[index] ? 1 : 0) > 0;
    if (!on && !others) {
        // The last selected method stays on.
        const QSignalBlocker block(m_methodButtons[index]);
        // The signal is blocked because switching the button back on would otherwise call this
        // method again. m_selected was not changed, so it matches the button again.
        m_methodButtons[index]->setChecked(true);
        return;
    }
    m_selected[index] = on;
    updateControls();
}

void RestNewDialog::submit() {
    // This method is public and can be called without the button, so the button's state serves as
    // the check that the input is usable.
    if (!m_submit->isEnabled()) return;
    m_error->hide();
    const std::string text = utf8(m_address->text());
    if (isCurlText(text)) {
        Result<std::string> created = m_curl.create(text);
        if (!created) {
            showError(created.error());
            return;
        }
        accept();
        return;
    }
    // Cleans the text again in the same way as updateControls, so the address used is the one that
    // the enabled button was based on.
    const std::string address = cleanAddress(text).address;
    std::optional<std::string> first;
    const auto& methods = model::httpMethods();
    for (std::size_t i = 0; i < methods.size(); ++i) {
        if (!m_selected[i]) continue;
        Result<std::string> added = m_services.workspace.addRestFromUrl(address, methods[i]);
        if (!added) {
            showError(added.error());
            return;
        }
        // Remembers the first id in method order. With GET and POST selected, two requests are
        // added and the GET request is selected afterwards.
        if (!first) first = *added;
    }
    if (first) m_services.workspace.select(*first);
    accept();
}

// Shows an error from creating. It stays until the next change to the text or methods, when
// updateControls hides it, and the focus returns to the address so that it can be corrected right
// away.
void RestNewDialog::showError(const std::string& text) {
    m_error->setText(qs(text));
    m_error->show();
    fitHeight();
    m_address->setFocus(Qt::OtherFocusReason);
}

// Derives the whole visible state from the text and the selected methods, starting by clearing the
// last error. Both branches set the summary, the removed note and the submit button, so nothing
// remains from the other kind of input.
void RestNewDialog::updateControls() {
    const std::string text = utf8(m_address->text());
    const bool curl = isCurlText(text);
    m_methods->setVisible(!curl);
    m_error->hide();
    m_curlError = false;
    if (curl) {
        m_removed->hide();
        Result<CurlPreview> read = m_curl.read(text);
        if (read) {
            QString summary = ui::tr("curl.detected", {{"method", read->method}, {"url", read->url}});
            if (read->headers > 0) {
                summary += QStringLiteral(" · ") + ui::tr("curl.headers", {{"n", std::to_string(read->headers)}});
            }
            if (read->body) summary += QStringLiteral(" · ") + ui::tr("curl.body");
            if (read->basicAuth) summary += QStringLiteral(" · Basic Auth");
            if (!read->ignored.empty()) {
                std::string options;
                // Joins the options with commas; the separator is left out while the string is
                // still empty.
                for (const std::string& option : read->ignored) options += (options.empty() ? "" : ", ") + option;
                summary += QLatin1Char('\n') + ui::tr("curl.ignored", {{"options", options}});
            }
            m_curlSummary->setText(summary);
            m_curlSummary->show();
        } else {
            m_curlSummary->hide();
            m_curlError = true;
            m_error->setText(qs(read.error()));
            m_error->show();
        }
        m_submit->setText(ui::tr("restNew.create"));
        // A command that cannot be read blocks creating until the text changes.
        m_submit->setEnabled(!m_curlError);
    } else {
        m_curlSummary->hide();
        const CleanedAddress cleaned = cleanAddress(text);
        m_removed->setText(qs(cleaned.removed) + QLatin1Char(' ') + ui::tr("restNew.removed"));
        // If nothing but punctuation was typed, the note stays hidden, since there is no address
        // that something was removed from.
        m_removed->setVisible(!cleaned.removed.empty() && !cleaned.address.empty());
        // The button names the number of requests when there are several: three selected methods
        // pass n = 3 to the text, while one uses the plain label.
        const auto count = std::count(m_selected.begin(), m_selected.end(), true);
        m_submit->setText(count > 1 ? ui::tr("restNew.createN", {{"n", std::to_string(count)}})
                                    : ui::tr("restNew.create"));
        m_submit->setEnabled(!cleaned.address.empty());
    }
    fitHeight();
}

void RestNewDialog::fitHeight() {
    // Before the dialog is shown there is no size to correct, so calls from the constructor end
    // here.
    if (!isVisible()) return;
    // Labels may just have been shown, hidden or given other text. Activating the layout makes it
    // take this into account before its height is read, and wrapped labels need a height that fits
    // the current width.
    layout()->activate();
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                  : layout()->totalSizeHint().height());
}

QSize RestNewDialog::sizeHint() const {
    return wrappedDialogSize(*this, QDialog::sizeHint());
}

void RestNewDialog::changeEvent(QEvent* event) {
    // The style sheets contain colours as fixed text, so they do not follow a new palette unless
    // they are built again.
    if (event->type() == QEvent::PaletteChange) restyle();
    QDialog::changeEvent(event);
}

void RestNewDialog::restyle() {
    const QPalette& colors = palette();
    setMutedText(*m_message, colors);
    setMutedText(*m_removed, colors);
    m_submit->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, colors));
    m_cancel->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, colors));
    const QColor accent = colors.color(QPalette::Highlight);
    const QColor border = blend(colors.color(QPalette::Window), colors.color(QPalette::WindowText), 0.3);
    // The button's text is also the key for its method colour, so it must remain the method name
    // and not be translated.
    for (QToolButton* button : m_methodButtons) {
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 4px; padding: 2px 8px; "
                           "font-weight: 600; color: %2; }"
                           "QToolButton:checked { background: %3; border-color: %3; color: %4; }")
                .arg(cssColor(border), cssColor(icons::methodColor(utf8(button->text()))), cssColor(accent),
                     cssColor(colors.color(QPalette::HighlightedText))));
    }
    m_error->setStyleSheet(noticeStyleSheet(model::NoticeKind::Error, colors) +
                           QStringLiteral(" QLabel { margin-top: 14px; }"));
}

}  // namespace quillmar::ui
