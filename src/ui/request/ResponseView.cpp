/*
 * Shows one exchange as formatted body, raw body, headers or sent request, with a status line,
 * banners and copying. setExchange compares the new exchange with the held one, drops outdated
 * caches and calls render, which redraws from the view's state. For the content, tabContent
 * supplies the text, showDisplay makes it fit for the editor and showEditor hands it over. Texts
 * above backgroundFormatBytes are prepared on worker threads, which share the constant exchange
 * and texts; their results come back through formatted and prepared. m_generation counts responses
 * and m_version counts content changes, and both serve to drop late results.
 */
#include "ui/request/ResponseView.h"

#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorFolding.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/request/ResponseBanners.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "model/DialogService.h"
#include "model/HostBridge.h"
#include "model/Messages.h"
#include "model/TextHelpers.h"
#include "soap/XmlFolding.h"

#include <QClipboard>
#include <QEvent>
#include <QFuture>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace quillmar::ui {
namespace {

// 80 ms a frame is about 12 frames a second.
constexpr int spinnerIntervalMs = 80;

// Two missing responses are equal, a missing and a present one are not. The short fields come
// first, so that a difference in them spares comparing bodies that may be megabytes long.
bool sameResponse(const std::optional<host::HttpResponse>& a, const std::optional<host::HttpResponse>& b) {
    if (!a || !b) return !a && !b;
    return a->status == b->status && a->statusText == b->statusText && a->timeMs == b->timeMs &&
           a->size == b->size && a->headers == b->headers && a->bodyBase64 == b->bodyBase64 &&
           a->body == b->body;
}

// "Receiving response … 12.50 MB of 20.00 MB", or without the total when none was announced.
QString downloadText(const model::DownloadState& download) {
    const std::string received = soap::formatSize(download.received);
    if (download.total == 0) return ui::tr("response.receiving", {{"received", received}});
    return ui::tr("response.receivingOf", {{"received", received}, {"total", soap::formatSize(download.total)}});
}

// The download state is left out: setExchange looks at it separately, so that progress updates the
// status line without rendering the content again.
bool sameExchange(const model::Exchange& a, const model::Exchange& b) {
    return a.running == b.running && a.fault == b.fault && a.unresolved == b.unresolved &&
           a.expansionErrors == b.expansionErrors && a.sent == b.sent && a.error == b.error &&
           sameResponse(a.response, b.response);
}

EditorLanguage editorLanguage(soap::BodyLanguage language) {
    switch (language) {
        case soap::BodyLanguage::Json:
            return EditorLanguage::Json;
        case soap::BodyLanguage::Xml:
            return EditorLanguage::Xml;
        case soap::BodyLanguage::Plain:
            break;
    }
    return EditorLanguage::PlainText;
}

// A missing header gives an empty string.
std::string contentType(const host::HttpResponse& response) {
    return soap::headerValue(response.headers, "content-type").value_or(std::string());
}

// The media type of a Content-Type value: the part before the first ";", trimmed.
std::string mediaType(const host::HttpResponse& response) {
    const std::string type = contentType(response);
    // Without a ";" find returns npos and substr takes the whole value; "text/xml; charset=utf-8"
    // gives "text/xml".
    return model::trimmed(std::string_view(type).substr(0, type.find(';')));
}

std::string formatCount(std::uint64_t n) {
    return model::formatCount(static_cast<long long>(n), model::MessageCatalogue::instance().language());
}

QLabel* mutedLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    Theme::setRole(label, "muted");
    return label;
}

// Tabs whose size counts a badge beside the text: the style sheet's padding would otherwise let
// the badge cover the end of the text.
class BadgeTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        if (tabButton(index, QTabBar::RightSide)) size.rwidth() += 6;
        return size;
    }
};

// A push button in the dialogs' look, at their height.
QPushButton* secondaryButton(QWidget* parent, const char* objectName) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setMinimumHeight(controlHeight(*button));
    // The style sheet holds colours of the palette at this moment, so changeEvent sets it again
    // after a palette change.
    button->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, button->palette()));
    return button;
}

// The pretty form of a body, computed on a worker thread: the body is shared, not copied.
QFuture<std::string> prettyInBackground(soap::BodyLanguage language,
                                        std::shared_ptr<const model::Exchange> exchange) {
    // The lambda holds a share of the exchange, which keeps the body alive until the work ends
    // even if the view moves on or closes. The exchange must have a response.
    return QtConcurrent::run([language, exchange = std::move(exchange)] {
        return soap::prettyBody(language, exchange->response->body);
    });
}

// Counts as an editor does: an empty text has one line, and "a\n" has two, the second being empty.
int lineCount(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

ResponseView::ResponseView(QWidget* parent) : QWidget(parent) {
    Theme::setRole(this, "main");
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    m_banners = new ResponseBannerList(this);
    m_banners->setObjectName(QStringLiteral("responseBanners"));
    buildPages();
    layout->addWidget(m_header);
    layout->addWidget(m_banners);
    layout->addWidget(m_pages, 1);

    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(spinnerIntervalMs);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        // The timer only moves the frame number on, wrapping at the end; updateSpinner does the
        // drawing and also stops the timer once nothing is pending.
        m_spinnerFrame = (m_spinnerFrame + 1) % icons::spinnerFrames;
        updateSpinner();
    });
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        m_sentText.reset();  // holds a translated note
        // Dropping the cached text is not enough: the new version also outdates the displays built
        // from it and makes showEditor fill the editor again.
        ++m_version;
        render();
    });
    // Comes last because it uses the header, the banners, the pages and the spinner timer.
    render();
}

ResponseView::~ResponseView() = default;

// Covers three stages of pending work: pretty printing the body, preparing a big display on a
// worker, and the editor loading a big document.
bool ResponseView::isFormatting() const { return m_formatting || !m_preparing.empty() || m_editor->isLoading(); }

void ResponseView::buildHeader() {
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("responseHeader"));
    Theme::setRole(m_header, "titleBar");
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(4, 0, 6, 0);
    row->setSpacing(10);

    m_tabs = new BadgeTabBar(m_header);
    m_tabs->setObjectName(QStringLiteral("responseTabs"));
    Theme::setRole(m_tabs, "tabs");
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setFocusPolicy(Qt::TabFocus);
    // The position of a tab is the number of its Tab value; the casts here and in renderTabs rely
    // on that. The texts stay empty until renderTabs sets them in the current language.
    for (int i = 0; i < 4; ++i) m_tabs->addTab(QString());
    // Not yet placed in the Header tab: renderTabs puts it there while a response exists.
    m_headersBadge = new QLabel(m_tabs);
    m_headersBadge->setObjectName(QStringLiteral("responseHeadersBadge"));
    Theme::setRole(m_headersBadge, "badge");
    m_headersBadge->hide();
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 when the bar has no current tab. Comparing with m_tab ignores a report
        // of the tab that is already shown.
        if (index >= 0 && index != static_cast<int>(m_tab)) setCurrentTab(static_cast<Tab>(index));
    });
    row->addWidget(m_tabs, 0, Qt::AlignBottom);
    row->addStretch(1);

    m_spinner = new QLabel(m_header);
    m_spinner->setObjectName(QStringLiteral("responseSpinner"));
    m_status = new QLabel(m_header);
    m_status->setObjectName(QStringLiteral("responseStatus"));
    m_time = mutedLabel(m_header, "responseTime");
    m_size = mutedLabel(m_header, "responseSize");
    auto* statusGroup = new QHBoxLayout();
    statusGroup->setSpacing(6);
    statusGroup->addWidget(m_spinner);
    statusGroup->addWidget(m_status);
    row->addLayout(statusGroup);
    row->addWidget(m_time);
    row->addWidget(m_size);

    m_curlButton = new QToolButton(m_header);
    m_curlButton->setObjectName(QStringLiteral("responseCurl"));
    Theme::setRole(m_curlButton, "flat");
    m_curlButton->setText(QStringLiteral("cURL"));
    m_curlButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_curlButton->setVisible(false);
    connect(m_curlButton, &QToolButton::clicked, this, [this] {
        // Both the function and a sent request are needed; without them a click leaves the
        // clipboard alone.
        if (!m_curl || !m_exchange || !m_exchange->sent) return;
        QGuiApplication::clipboard()->setText(qs(m_curl(*m_exchange->sent)));
        if (m_dialogs) m_dialogs->notify(utf8(ui::tr("response.copied", {{"what", "cURL"}})));
    });
    m_copyButton = new QToolButton(m_header);
    m_copyButton->setObjectName(QStringLiteral("responseCopy"));
    Theme::setRole(m_copyButton, "flat");
    m_copyButton->setIcon(icons::icon("copy"));
    m_copyButton->setIconSize(QSize(16, 16));
    connect(m_copyButton, &QToolButton::clicked, this, [this] { copyCurrent(); });
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    buttons->addWidget(m_curlButton);
    buttons->addWidget(m_copyButton);
    row->addLayout(buttons);
}

// Builds the pages of which the stack shows one at a time; renderContent chooses it. Most labels
// get their text there or in renderEmptyState, so that a change of language reaches them.
void ResponseView::buildPages() {
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("responsePages"));

    // The editor, with a bar above it in hex and text mode.
    m_editorPage = new QWidget(m_pages);
    m_editorPage->setObjectName(QStringLiteral("responseEditorPage"));
    auto* editorColumn = new QVBoxLayout(m_editorPage);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    m_hexBar = new QWidget(m_editorPage);
    m_hexBar->setObjectName(QStringLiteral("responseHexBar"));
    Theme::setRole(m_hexBar, "titleBar");
    m_hexBar->setAttribute(Qt::WA_StyledBackground);
    auto* hexRow = new QHBoxLayout(m_hexBar);
    hexRow->setContentsMargins(10, 6, 10, 6);
    hexRow->setSpacing(10);
    m_hexNote = mutedLabel(m_hexBar, "responseHexNote");
    m_backButton = secondaryButton(m_hexBar, "responseBackToBinary");
    connect(m_backButton, &QPushButton::clicked, this, [this] { setBinaryMode(BinaryMode::Hidden); });
    hexRow->addWidget(m_hexNote, 1);
    hexRow->addWidget(m_backButton);
    m_editor = new CodeEditor(m_editorPage);
    m_editor->setObjectName(QStringLiteral("responseEditor"));
    m_editor->setReadOnly(true);
    // The editor is read-only but still reports its submit action, which is passed on as a wish to
    // send the request.
    connect(m_editor, &CodeEditor::submitted, this, &ResponseView::sendRequested);
    // Reports documents the editor loads in the background; for those set directly showEditor
    // emits contentShown itself.
    connect(m_editor, &CodeEditor::loaded, this, &ResponseView::contentShown);
    editorColumn->addWidget(m_hexBar);
    editorColumn->addWidget(m_editor, 1);
    m_pages->addWidget(m_editorPage);

    // The summary of a binary body.
    m_summaryPage = new QWidget(m_pages);
    m_summaryPage->setObjectName(QStringLiteral("responseBinarySummary"));
    auto* summaryColumn = new QVBoxLayout(m_summaryPage);
    summaryColumn->setSpacing(12);
    // With 2 parts of stretch above and 3 below, the content sits slightly above the middle.
    summaryColumn->addStretch(2);
    m_summaryText = new QLabel(m_summaryPage);
    m_summaryText->setObjectName(QStringLiteral("responseBinaryText"));
    m_summaryText->setAlignment(Qt::AlignCenter);
    m_summaryText->setWordWrap(true);
    m_summaryText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryColumn->addWidget(m_summaryText);
    auto* summaryButtons = new QHBoxLayout();
    summaryButtons->setSpacing(8);
    summaryButtons->addStretch(1);
    m_showHex = secondaryButton(m_summaryPage, "responseShowHex");
    m_showText = secondaryButton(m_summaryPage, "responseShowText");
    connect(m_showHex, &QPushButton::clicked, this, [this] { setBinaryMode(BinaryMode::Hex); });
    connect(m_showText, &QPushButton::clicked, this, [this] { setBinaryMode(BinaryMode::Text); });
    summaryButtons->addWidget(m_showHex);
    summaryButtons->addWidget(m_showText);
    summaryButtons->addStretch(1);
    summaryColumn->addLayout(summaryButtons);
    summaryColumn->addStretch(3);
    m_pages->addWidget(m_summaryPage);

    // No response yet: the text and the send shortcut.
    m_emptyPage = new QWidget(m_pages);
    m_emptyPage->setObjectName(QStringLiteral("responseEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(2);
    m_emptyText = mutedLabel(m_emptyPage, "responseEmptyText");
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    auto* hintRow = new QHBoxLayout();
    hintRow->setSpacing(4);
    hintRow->addStretch(1);
    // Starts empty; renderEmptyState fills it with one label for each key of the shortcut.
    m_emptyKeys = new QWidget(m_emptyPage);
    m_emptyKeys->setObjectName(QStringLiteral("responseEmptyKeys"));
    auto* keysRow = new QHBoxLayout(m_emptyKeys);
    keysRow->setContentsMargins(0, 0, 0, 0);
    keysRow->setSpacing(3);
    hintRow->addWidget(m_emptyKeys);
    m_emptySend = mutedLabel(m_emptyPage, "responseEmptySend");
    hintRow->addSpacing(3);
    hintRow->addWidget(m_emptySend);
    hintRow->addStretch(1);
    emptyColumn->addLayout(hintRow);
    emptyColumn->addStretch(3);
    m_pages->addWidget(m_emptyPage);

    // A big body being pretty printed.
    m_waitingPage = new QWidget(m_pages);
    m_waitingPage->setObjectName(QStringLiteral("responseFormatting"));
    auto* waitingColumn = new QVBoxLayout(m_waitingPage);
    m_waitingSpinner = new QLabel(m_waitingPage);
    m_waitingSpinner->setAlignment(Qt::AlignCenter);
    waitingColumn->addWidget(m_waitingSpinner);
    m_pages->addWidget(m_waitingPage);

    // For a tab without text, such as the headers when sending failed before a response came.
    m_blankPage = new QWidget(m_pages);
    m_blankPage->setObjectName(QStringLiteral("responseBlank"));
    m_pages->addWidget(m_blankPage);
}

// Takes a copy, so the caller's exchange may change or go away afterwards; null means that the
// request has none. What is reset depends on what differs: a mere change of the running state
// keeps the formatted body and the hex dump, a new response drops them.
void ResponseView::setExchange(const std::string& requestId, const model::Exchange* exchange) {
    const bool sameRequest = requestId == m_requestId;
    if (sameRequest && !exchange && !m_exchange) return;
    if (sameRequest && exchange && m_exchange && sameExchange(*exchange, *m_exchange)) {
        // Only the download moved on: the status line shows it, nothing else changes.
        if (exchange->download != m_exchange->download) {
            // m_version stays as it is, so the prepared texts remain valid and the editor is not
            // touched, however often progress is reported.
            m_exchange = std::make_shared<const model::Exchange>(*exchange);
            renderStatus();
        }
        return;
    }

    // Another request or a missing exchange on either side counts as a new response too, so texts
    // cached for one request are not shown for another.
    const bool newResponse =
        !sameRequest || !exchange || !m_exchange || !sameResponse(exchange->response, m_exchange->response);
    const bool sentChanged = !sameRequest || !exchange || !m_exchange || exchange->sent != m_exchange->sent;
    m_requestId = requestId;
    m_exchange = exchange ? std::make_shared<const model::Exchange>(*exchange) : nullptr;
    // Outdates the prepared displays; showDisplay clears them the next time it runs.
    ++m_version;
    if (sentChanged) m_sentText.reset();
    if (newResponse) {
        // A formatting still running for the old response now carries an outdated number, and
        // formatted drops its result. That is why m_formatting can be reset below without waiting
        // for it.
        ++m_generation;
        m_binaryMode = BinaryMode::Hidden;
        m_pretty.reset();
        m_hex.reset();
        m_headersText.reset();
        m_formatting = false;
        // These defaults stay in force when there is no response to examine.
        m_binary = false;
        m_bodyLanguage = soap::BodyLanguage::Plain;
        if (hasResponse()) {
            const host::HttpResponse& response = *m_exchange->response;
            const std::string type = contentType(response);
            m_binary = soap::isBinaryBody(type, response.body);
            m_bodyLanguage = soap::bodyLanguage(type, response.body);
            // The default tab is Pretty: a big body starts formatting at once, whichever tab shows.
            if (!m_binary && m_bodyLanguage != soap::BodyLanguage::Plain &&
                response.body.size() > backgroundFormatBytes) {
                startFormatting();
            }
        }
    }
    render();
}

// May be null: copying still works then, just without a notice.
void ResponseView::setDialogService(model::DialogService* dialogs) {
    m_dialogs = dialogs;
}

// The bridge decides how the send shortcut is written, so the empty page is redrawn at once.
void ResponseView::setHostBridge(const model::HostBridge* bridge) {
    m_bridge = bridge;
    renderEmptyState();
}

// An empty function keeps the cURL button hidden; renderTabs applies that right away.
void ResponseView::setCurlFunction(CurlFunction curl) {
    m_curl = std::move(curl);
    renderTabs();
}

// m_version is not raised, so going back to a tab finds its prepared display again.
void ResponseView::setCurrentTab(Tab tab) {
    if (tab == m_tab) return;
    m_tab = tab;
    render();
}

void ResponseView::setBinaryMode(BinaryMode mode) {
    if (mode == m_binaryMode) return;
    // A dump needs the body's bytes in bodyBase64. Without them the request is ignored and the
    // mode stays as it was.
    if (mode == BinaryMode::Hex && !(hasResponse() && m_exchange->response->bodyBase64)) return;
    m_binaryMode = mode;
    render();
}

// The names serve as keys of m_displays and as ends of document keys. The dump uses "hex" beside
// them, so no tab may take that name.
std::string ResponseView::tabName(Tab tab) {
    switch (tab) {
        case Tab::Pretty:
            return "pretty";
        case Tab::Raw:
            return "raw";
        case Tab::Headers:
            return "headers";
        case Tab::Sent:
            return "sent";
    }
    return "pretty";
}

bool ResponseView::hasResponse() const {
    return m_exchange && m_exchange->response.has_value();
}

// An exchange that is not running and has neither response nor error counts as none, even if it
// holds a sent request; render then hides the header with its tabs.
bool ResponseView::isEmptyState() const {
    return !m_exchange || (!m_exchange->running && !m_exchange->response && !m_exchange->error);
}

// Contains the request id, so the same tab of two requests has two keys: for the request r1 the
// Raw tab gives "response/r1/raw".
std::string ResponseView::modelKey(const std::string& suffix) const {
    return "response/" + m_requestId + "/" + suffix;
}

// Needs a response, whose body the worker reads. The generation is remembered now and compared
// when the result arrives.
void ResponseView::startFormatting() {
    m_formatting = true;
    const std::uint64_t generation = m_generation;
    // A watcher owned by the view rather than QFuture::then(this, …): Qt asserts when the context
    // of a continuation is gone, and the view may be closed before the work ends.
    auto* watcher = new QFutureWatcher<std::string>(this);
    connect(watcher, &QFutureWatcher<std::string>::finished, this, [this, watcher, generation] {
        formatted(generation, watcher->future().takeResult());
        watcher->deleteLater();
    });
    // Set after connecting, so that work which ends quickly still reaches the handler.
    watcher->setFuture(prettyInBackground(m_bodyLanguage, m_exchange));
}

void ResponseView::formatted(std::uint64_t generation, std::string pretty) {
    // A late result must also leave m_formatting alone: by now the flag belongs to the newer
    // response, whose own formatting may still be running.
    if (generation != m_generation) return;  // a newer response has arrived meanwhile
    m_pretty = std::make_shared<const std::string>(std::move(pretty));
    m_formatting = false;
    // The Pretty tab has its text now; the new version makes showDisplay and showEditor take it
    // up.
    ++m_version;
    render();
}

// Gives the unsplit text of a tab. No value means that there is nothing to show, or not yet while
// the body is being formatted. A Content with null text means that the sent request is big and its
// text still has to be built; callers must handle that case.
std::optional<ResponseView::Content> ResponseView::tabContent(Tab tab) {
    switch (tab) {
        case Tab::Pretty:
            if (!hasResponse()) return std::nullopt;
            // A plain body has no pretty form, so Pretty and Raw share the same text.
            if (m_bodyLanguage == soap::BodyLanguage::Plain)
                return Content{responseBody(), m_bodyLanguage};
            if (!m_pretty) {
                if (m_exchange->response->body.size() > backgroundFormatBytes) {
                    // setExchange has already started the formatting of a big body that is not
                    // binary. A binary one shown as text gets here without it and starts it now.
                    if (!m_formatting) startFormatting();
                    return std::nullopt;
                }
                // A small body is formatted on the spot and kept until the next response.
                m_pretty = std::make_shared<const std::string>(soap::prettyBody(m_bodyLanguage, m_exchange->response->body));
            }
            return Content{m_pretty, m_bodyLanguage};
        case Tab::Raw:
            if (!hasResponse()) return std::nullopt;
            return Content{responseBody(), m_bodyLanguage};
        case Tab::Headers:
            if (!hasResponse()) return std::nullopt;
            if (!m_headersText) m_headersText = std::make_shared<const std::string>(soap::headersText(*m_exchange->response));
            return Content{m_headersText, soap::BodyLanguage::Plain};
        case Tab::Sent: {
            if (!m_exchange || !m_exchange->sent) return std::nullopt;
            const std::string_view body = m_exchange->sent->body;
            const std::size_t start = body.find_first_not_of(" \t\r\n");
            // The language follows from the first character that is not white space: " <a/>" is
            // XML, while "{}" or a blank body is plain text. The request's headers are not
            // consulted.
            const bool xml = start != std::string_view::npos && body[start] == '<';
            const soap::BodyLanguage language = xml ? soap::BodyLanguage::Xml : soap::BodyLanguage::Plain;
            // The text of a big request is put together on the worker that prepares it for showing.
            if (!m_sentText && body.size() > backgroundFormatBytes) return Content{nullptr, language};
            if (!m_sentText) m_sentText = std::make_shared<const std::string>(soap::sentText(*m_exchange->sent));
            return Content{m_sentText, language};
        }
    }
    return std::nullopt;
}

// Null without encoded bytes. The dump is made at the first call and kept, so the returned pointer
// holds until m_hex is reset or assigned again.
const std::string* ResponseView::hexText() {
    if (!hasResponse() || !m_exchange->response->bodyBase64) return nullptr;
    if (!m_hex) {
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(*m_exchange->response->bodyBase64));
        m_hex = soap::hexDump(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // Fewer decoded bytes than the response's size mean that the dump covers just a part: 1000
        // bytes held of 5000 set the flag, and the bar then names the 1000.
        m_hexTruncated = static_cast<std::uint64_t>(bytes.size()) < m_exchange->response->size;
        m_hexBytes = static_cast<std::uint64_t>(bytes.size());
    }
    return &*m_hex;
}

// Reads the caches and the exchange rather than the editor, so a copied text has no breaks from
// the splitting of long lines. While a big body is still being formatted the Pretty tab gives an
// empty string.
std::string ResponseView::currentText() {
    const bool bodyTab = m_tab == Tab::Pretty || m_tab == Tab::Raw;
    if (bodyTab && m_binary && m_binaryMode == BinaryMode::Hex) {
        const std::string* hex = hexText();
        return hex ? *hex : std::string();
    }
    const std::optional<Content> content = tabContent(m_tab);
    if (!content) return {};
    // A null text stands for a big sent request, which is put together here for the copy.
    return content->text ? *content->text : soap::sentText(*m_exchange->sent);
}

QString ResponseView::copyWhat() const {
    switch (m_tab) {
        case Tab::Pretty:
            return ui::tr("response.tabName.pretty");
        case Tab::Raw:
            return ui::tr("response.tabName.raw");
        case Tab::Headers:
            return ui::tr("response.tabName.headers");
        case Tab::Sent:
            return ui::tr("response.tabName.sent");
    }
    return {};
}

void ResponseView::copyCurrent() {
    const std::string text = currentText();
    // Keeps what is on the clipboard when the tab has no text to offer.
    if (text.empty()) return;
    QGuiApplication::clipboard()->setText(qs(text));
    if (m_dialogs) m_dialogs->notify(utf8(ui::tr("response.copied", {{"what", utf8(copyWhat())}})));
}

// Redraws from the state and can be called at any time, as the banners and the editor skip what
// they already show. The order matters at the end: renderContent chooses the page on which the
// check of a running load depends, and it may start workers, which updateSpinner has to see.
void ResponseView::render() {
    const bool empty = isEmptyState();
    m_header->setVisible(!empty);
    m_banners->setBanners(m_exchange ? responseBanners(*m_exchange) : std::vector<ResponseBanner>{});
    renderTabs();
    renderStatus();
    renderContent();
    if (m_pages->currentWidget() != m_editorPage && m_editor->isLoading()) {
        // The text loading is no longer wanted (a new response, a tab without text): the next
        // showing of its key loads it again.
        m_editor->cancelLoad();
        // With the old key and an unchanged version showEditor would return early and the
        // cancelled text would not be loaded.
        m_shownKey.clear();
    }
    updateSpinner();
}

void ResponseView::renderTabs() {
    // Setting the index here must not come back through currentChanged as if the user had switched
    // tabs.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setTabText(static_cast<int>(Tab::Pretty), ui::tr("response.tab.pretty"));
    m_tabs->setTabText(static_cast<int>(Tab::Raw), ui::tr("response.tab.raw"));
    m_tabs->setTabText(static_cast<int>(Tab::Headers), QStringLiteral("Header"));
    m_tabs->setTabText(static_cast<int>(Tab::Sent), ui::tr("response.tab.sent"));
    m_tabs->setTabToolTip(static_cast<int>(Tab::Sent), ui::tr("response.tab.sent.title"));
    m_tabs->setCurrentIndex(static_cast<int>(m_tab));
    // Without a response the tab has no badge at all (a hidden one would still take its room).
    const bool badge = hasResponse();
    if (badge) m_headersBadge->setText(QString::number(m_exchange->response->headers.size()));
    const int headers = static_cast<int>(Tab::Headers);
    // The badge is put in or taken out only when its state changes; in between just its number is
    // updated.
    if (badge && !m_tabs->tabButton(headers, QTabBar::RightSide)) {
        m_tabs->setTabButton(headers, QTabBar::RightSide, m_headersBadge);
        m_headersBadge->show();
    } else if (!badge && m_tabs->tabButton(headers, QTabBar::RightSide)) {
        // A null button takes the badge out of the tab without deleting it, so it can be put back
        // for the next response.
        m_tabs->setTabButton(headers, QTabBar::RightSide, nullptr);
        m_headersBadge->hide();
    }
    // Offered on the Sent tab alone, and only with both a function and a sent request to turn into
    // a command.
    m_curlButton->setVisible(m_curl && m_tab == Tab::Sent && m_exchange && m_exchange->sent);
}

// A running exchange takes precedence: if it still holds an earlier response, the status shows the
// waiting or download text while time and size keep their last values.
void ResponseView::renderStatus() {
    const bool running = m_exchange && m_exchange->running;
    const bool response = hasResponse();
    m_spinner->setVisible(running);
    m_status->setVisible(running || response);
    m_time->setVisible(response);
    m_size->setVisible(response);
    // Cleared first, so that a running exchange does not keep the class of the previous response.
    m_status->setProperty("statusClass", QString());
    if (running) {
        m_status->setText(m_exchange->download ? downloadText(*m_exchange->download) : ui::tr("response.waiting"));
        m_status->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(Theme::mutedText())));
    } else if (response) {
        const host::HttpResponse& r = *m_exchange->response;
        m_status->setText(QString::number(r.status) +
                          (r.statusText.empty() ? QString() : QStringLiteral(" ") + qs(r.statusText)));
        const soap::StatusClass status = soap::statusClass(r.status, m_exchange->fault.has_value());
        const model::NodeStatus tone = status == soap::StatusClass::Bad    ? model::NodeStatus::Bad
                                       : status == soap::StatusClass::Warn ? model::NodeStatus::Warn
                                                                           : model::NodeStatus::Ok;
        m_status->setProperty("statusClass", status == soap::StatusClass::Bad    ? QStringLiteral("bad")
                                             : status == soap::StatusClass::Warn ? QStringLiteral("warn")
                                                                                 : QStringLiteral("good"));
        // The colour is written into the style sheet from the current palette, which is why
        // changeEvent calls this method again.
        m_status->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;")
                                    .arg(cssColor(icons::statusColor(tone, palette()))));
        m_time->setText(QString::number(r.timeMs) + QStringLiteral(" ms"));
        m_size->setText(qs(soap::formatSize(r.size)));
        m_size->setToolTip(ui::tr("response.bytes", {{"n", formatCount(r.size)}}));
    }
    // Names the tab that would be copied, so it has to be renewed with each change of tab or
    // language.
    m_copyButton->setToolTip(ui::tr("response.copy", {{"what", utf8(copyWhat())}}));
    m_copyButton->setAccessibleName(m_copyButton->toolTip());
    m_curlButton->setToolTip(ui::tr("curl.copy.title"));
    m_curlButton->setAccessibleName(m_curlButton->toolTip());
}

// Goes through the cases in order: nothing to show, the summary of a binary body, its hex dump,
// and last the text of the tab. The binary cases concern Pretty and Raw only; the headers of a
// binary response take the ordinary path.
void ResponseView::renderContent() {
    if (isEmptyState()) {
        renderEmptyState();
        m_pages->setCurrentWidget(m_emptyPage);
        m_copyButton->setEnabled(false);
        return;
    }
    const bool bodyTab = m_tab == Tab::Pretty || m_tab == Tab::Raw;
    const bool binary = bodyTab && hasResponse() && m_binary;
    // Copying stays possible on the binary summary too: currentText then gives the body as text.
    // Where a tab has no content the button is switched off below.
    m_copyButton->setEnabled(true);
    if (binary && m_binaryMode == BinaryMode::Hidden) {
        const host::HttpResponse& response = *m_exchange->response;
        const std::string media = mediaType(response);
        QString summary = ui::tr("response.binary");
        if (!media.empty()) summary += QStringLiteral(" (") + qs(media) + QStringLiteral(")");
        summary += QStringLiteral(", ") + ui::tr("response.bytes", {{"n", formatCount(response.size)}});
        m_summaryText->setText(summary);
        m_showHex->setText(ui::tr("response.showAsHex"));
        // setBinaryMode would refuse hex without the encoded bytes, so the button is not offered
        // then.
        m_showHex->setVisible(response.bodyBase64.has_value());
        m_showText->setText(ui::tr("response.showAsText"));
        m_pages->setCurrentWidget(m_summaryPage);
        return;
    }
    m_backButton->setText(ui::tr("response.backToBinary"));
    // For a text that is not binary the bar can still appear with the note about split lines, but
    // there is no summary to go back to.
    m_backButton->setVisible(binary);
    if (binary && m_binaryMode == BinaryMode::Hex) {
        // The dump of megabytes is built on a worker thread, like any big text.
        const bool ready = showDisplay("hex", nullptr, soap::BodyLanguage::Plain);  // the dump is made there
        // The flag and the byte count belong to this dump only once it is ready; until then the
        // bar is hidden.
        m_hexNote->setText(m_hexTruncated ? ui::tr("response.hexTruncated", {{"n", formatCount(m_hexBytes)}})
                                          : QString());
        m_hexBar->setVisible(ready);
        m_pages->setCurrentWidget(ready ? m_editorPage : m_waitingPage);
        updateSpinner();
        return;
    }
    const std::optional<Content> content = tabContent(m_tab);
    if (!content) {
        m_copyButton->setEnabled(false);
        // The spinner page is for a body being formatted. Before the first response arrives a tab
        // has nothing to wait for here and gets the blank page; the header shows the progress.
        m_pages->setCurrentWidget(m_formatting && m_tab == Tab::Pretty ? m_waitingPage : m_blankPage);
        return;
    }
    // The text stays where it is (the exchange, the view's caches); a worker that prepares a big
    // one shares it.
    const std::string suffix = tabName(m_tab);
    if (!showDisplay(suffix, content->text, content->language)) {
        m_hexBar->setVisible(false);
        m_pages->setCurrentWidget(m_waitingPage);
        updateSpinner();
        return;
    }
    // The entry is present, because showDisplay returns true only after finding or storing it.
    const ShownText& display = *m_displays.at(suffix);
    m_hexNote->setText(display.split ? ui::tr("response.linesSplit", {{"n", formatCount(maxShownLine)}}) : QString());
    // Text mode of a binary body: the way back to the summary; a split text: the note.
    m_hexBar->setVisible(binary || display.split);
    m_pages->setCurrentWidget(m_editorPage);
}

// The pointer refers to the body but shares ownership of the whole exchange. No megabytes are
// copied, and a worker can go on reading after setExchange has replaced m_exchange. Needs a
// response.
std::shared_ptr<const std::string> ResponseView::responseBody() const {
    return std::shared_ptr<const std::string>(m_exchange, &m_exchange->response->body);
}

// Returns true once the display has been given to the editor, and false while a worker prepares
// it; prepared then renders again. The text may be null in two cases: for "hex", and for a big
// sent request. In hex mode the response must have bodyBase64.
bool ResponseView::showDisplay(const std::string& suffix, const std::shared_ptr<const std::string>& text,
                               soap::BodyLanguage language) {
    // Workers of an older version are not stopped. Forgetting their names here makes prepared drop
    // what they deliver.
    if (m_displaysVersion != m_version) {
        m_displays.clear();
        m_preparing.clear();
        m_displaysVersion = m_version;
    }
    if (auto found = m_displays.find(suffix); found != m_displays.end()) {
        showEditor(modelKey(suffix), found->second, language);
        return true;
    }
    const bool hex = suffix == "hex";
    // For hex this is the length of the encoded text, four characters for three bytes, and not
    // that of the longer dump.
    const std::size_t size = hex    ? m_exchange->response->bodyBase64->size()
                             : text ? text->size()
                                    : m_exchange->sent->body.size();  // the sent text, made on the worker
    // The text is not null here except for hex: tabContent leaves it out only for a sent body
    // above this same limit, and that one goes to the worker.
    if (size <= backgroundFormatBytes) {
        auto display = std::make_shared<ShownText>();
        if (hex) {
            display->text = *hexText();
        } else if (auto split = soap::splitLongLines(*text, maxShownLine)) {
            display->text = std::move(*split);
            display->split = true;
        } else {
            display->text = *text;
        }
        // Kept under the tab's name, so the next showing in this version takes the branch for a
        // found display.
        m_displays[suffix] = display;
        showEditor(modelKey(suffix), display, language);
        return true;
    }
    // insert succeeds only for a name not yet pending, so renders that happen while the worker
    // runs do not start a second one.
    if (m_preparing.insert(suffix).second) {
        // The worker shares the text (the exchange's body or a text of the view's caches).
        std::shared_ptr<const std::string> shared = hex ? nullptr : text;
        // Equals m_displaysVersion at this point; prepared compares the two when the work is done.
        const std::uint64_t version = m_version;
        const bool xml = language == soap::BodyLanguage::Xml;
        std::shared_ptr<const model::Exchange> exchange = m_exchange;
        auto* watcher = new QFutureWatcher<std::shared_ptr<const ShownText>>(this);
        connect(watcher, &QFutureWatcher<std::shared_ptr<const ShownText>>::finished, this,
                [this, watcher, version, suffix] {
                    prepared(version, suffix, watcher->result());
                    watcher->deleteLater();
                });
        // The lambda captures shares and plain values but not the view, which may be closed before
        // the work ends. For the same reason it cannot fill m_hex; prepared does that on the
        // view's thread.
        watcher->setFuture(QtConcurrent::run([text = std::move(shared), exchange = std::move(exchange), hex, xml] {
            auto display = std::make_shared<ShownText>();
            if (hex) {
                const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(*exchange->response->bodyBase64));
                display->text = soap::hexDump(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
                return std::shared_ptr<const ShownText>(std::move(display));
            }
            // The editor is given the bytes it shows, so that it need not check megabytes itself.
            display->text = CodeEditor::shownBytes(text ? *text : soap::sentText(*exchange->sent));
            if (auto split = soap::splitLongLines(display->text, maxShownLine)) {
                display->text = std::move(*split);
                display->split = true;
            }
            if (xml) {
                // Lines and folding ranges are taken from the text after splitting. A long line
                // broken in two moves the lines below it down by one, so levels from the unsplit
                // text would sit on the wrong lines.
                const int lines = lineCount(display->text);
                display->foldLevels = foldLevels(soap::xmlFoldingRanges(display->text), lines);
            }
            return std::shared_ptr<const ShownText>(std::move(display));
        }));
    }
    return false;
}

void ResponseView::prepared(std::uint64_t version, const std::string& suffix, std::shared_ptr<const ShownText> display) {
    if (version != m_displaysVersion || !m_preparing.erase(suffix)) return;  // the content has changed since
    if (suffix == "hex") {
        // Kept so that copying the dump, or showing it in a later version, need not build it
        // again.
        m_hex = display->text;
        const std::size_t encoded = m_exchange->response->bodyBase64->size();
        // Works out the decoded length without decoding: four characters stand for three bytes,
        // less one for each "=" at the end. "TWFu" gives 3, "TWE=" gives 2 and "TQ==" gives 1.
        // This relies on the text being padded to a multiple of four.
        m_hexBytes = encoded / 4 * 3;
        const std::string& base64 = *m_exchange->response->bodyBase64;
        if (encoded >= 1 && base64[encoded - 1] == '=') --m_hexBytes;
        if (encoded >= 2 && base64[encoded - 2] == '=') --m_hexBytes;
        m_hexTruncated = m_hexBytes < m_exchange->response->size;
    }
    m_displays[suffix] = std::move(display);
    // Shows the display if its tab is still the current one; otherwise it waits in m_displays
    // until the user goes there.
    render();
}

void ResponseView::showEditor(const std::string& key, const std::shared_ptr<const ShownText>& display,
                              soap::BodyLanguage language) {
    // The editor already shows this text or is loading it. Setting it again on each render would
    // be wasted work and could disturb the reader's place.
    if (key == m_shownKey && m_version == m_shownVersion) return;
    m_editor->setLineNumbersShown(key != modelKey("hex"));  // the dump has its own offsets
    // Recorded before the text is handed over, so that a render during the loading finds the key
    // and does not start it again.
    m_shownKey = key;
    m_shownVersion = m_version;
    // The size of the finished text decides, not that of its source: a body below the limit can
    // give a dump above it, which is then built at once but loaded in the background.
    if (display->text.size() > backgroundFormatBytes) {
        // Megabytes go into a document filled on a worker thread; contentShown follows once it shows.
        m_editor->loadDocument(key, std::shared_ptr<const std::string>(display, &display->text),
                               editorLanguage(language),
                               display->foldLevels ? std::shared_ptr<const std::vector<int>>(display, &*display->foldLevels)
                                                   : nullptr);
        return;
    }
    m_editor->setDocument(key, display->text, editorLanguage(language),
                          display->foldLevels ? &*display->foldLevels : nullptr);
    // The text is in place already, so no loaded signal is awaited.
    Q_EMIT contentShown();
}

void ResponseView::renderEmptyState() {
    m_emptyText->setText(ui::tr("response.none"));
    m_emptySend->setText(ui::tr("response.none.send"));
    const model::Language language = model::MessageCatalogue::instance().language();
    // Without a bridge the shortcut is written for the platform the program runs on.
    const std::vector<std::string> keys =
        m_bridge ? m_bridge->formatKeys("Mod+Enter")
                 : model::formatKeys("Mod+Enter", model::currentPlatform(), language);
    QLayout* row = m_emptyKeys->layout();
    // Runs on each render of the empty page, so the labels of the previous run are removed first,
    // or the keys would pile up.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& key : keys) {
        auto* cap = new QLabel(qs(key), m_emptyKeys);
        cap->setObjectName(QStringLiteral("responseKey"));
        Theme::setRole(cap, "badge");
        row->addWidget(cap);
    }
}

// Brings the timer and both spinners in line with the state; called after renders, on each tick
// and when the view is shown or hidden. The editor's own loading does not count as waiting, since
// its page is on show by then.
void ResponseView::updateSpinner() {
    const bool running = m_exchange && m_exchange->running;
    const bool waiting = m_formatting || !m_preparing.empty();
    // A view that is not visible does not keep the timer running.
    const bool spinning = (running || waiting) && isVisible();
    // Starting an active timer would begin its interval anew, so frequent renders could hold the
    // animation still.
    if (spinning && !m_spinnerTimer->isActive()) m_spinnerTimer->start();
    if (!spinning) m_spinnerTimer->stop();
    if (running)
        m_spinner->setPixmap(icons::spinnerFrame(m_spinnerFrame).pixmap(QSize(16, 16), devicePixelRatioF()));
    if (waiting) {
        m_waitingSpinner->setPixmap(icons::spinnerFrame(m_spinnerFrame, Theme::mutedText())
                                        .pixmap(QSize(24, 24), devicePixelRatioF()));
    }
}

// Work may have begun while the view was hidden; the spinner starts moving now.
void ResponseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSpinner();
}

void ResponseView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateSpinner();
}

void ResponseView::changeEvent(QEvent* event) {
    // The style sheet sends a palette change already while the constructor sets the role.
    if (event->type() == QEvent::PaletteChange && m_status) {
        for (QPushButton* button : {m_showHex, m_showText, m_backButton}) {
            button->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
        }
        // The status colour comes from the palette as well. The banners follow the change in their
        // own changeEvent.
        renderStatus();
    }
    QWidget::changeEvent(event);
}

}  // namespace quillmar::ui
