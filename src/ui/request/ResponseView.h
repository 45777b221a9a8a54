#pragma once

#include "model/Exchange.h"
#include "soap/ResponseText.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;

namespace quillmar::model {
class DialogService;
class HostBridge;
}  // namespace quillmar::model

namespace quillmar::ui {

class CodeEditor;
class ResponseBannerList;

// The last exchange of one request: the response pretty or raw, its headers, and the request as it
// was sent. The same view serves SOAP requests, REST requests and request steps.
class ResponseView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { Pretty, Raw, Headers, Sent };
    // How a binary body shows in the Pretty and Raw tabs: a summary, a hex dump, or as text.
    enum class BinaryMode { Hidden, Hex, Text };
    // The sent request as a cURL command line.
    using CurlFunction = std::function<std::string(const model::SentRequest&)>;

    // Bodies above this size are pretty printed on a worker thread.
    static constexpr std::size_t backgroundFormatBytes = 256 * 1024;
    // Longer lines are shown broken into pieces of this many bytes.
    static constexpr std::size_t maxShownLine = 1000;

    explicit ResponseView(QWidget* parent = nullptr);
    ~ResponseView() override;

    // Shows the exchange of the request (nothing: no response yet). Call again whenever the
    // exchange changes; a new response returns a binary body to its summary.
    void setExchange(const std::string& requestId, const model::Exchange* exchange);

    // Where the copy confirmations go; without a service, copying confirms nothing.
    void setDialogService(model::DialogService* dialogs);
    // Labels the send shortcut for the bridge's platform (default: the platform built for).
    void setHostBridge(const model::HostBridge* bridge);
    // Shows the cURL button on the Sent tab; without a function it stays hidden.
    void setCurlFunction(CurlFunction curl);

    Tab currentTab() const { return m_tab; }
    void setCurrentTab(Tab tab);
    BinaryMode binaryMode() const { return m_binaryMode; }
    void setBinaryMode(BinaryMode mode);
    // Whether a big body is being pretty printed, or a big text prepared for showing in the
    // background or loaded into the editor.
    bool isFormatting() const;
    // What the copy button copies now (empty when nothing is shown).
    std::string currentText();
    // The copy button: puts the current text on the clipboard and confirms it.
    void copyCurrent();

    CodeEditor& editor() { return *m_editor; }

    static std::string tabName(Tab tab);  // "pretty", "raw", "headers", "sent"

Q_SIGNALS:
    // The editor shows new content (after a tab switch, a new response or a finished format).
    void contentShown();
    // Mod+Enter in the editor: the request view sends the request again.
    void sendRequested();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Content {
        std::shared_ptr<const std::string> text;  // shares the view's exchange or caches
        soap::BodyLanguage language = soap::BodyLanguage::Plain;
    };

    void buildHeader();
    void buildPages();
    void render();
    void renderStatus();
    void renderTabs();
    void renderContent();
    void renderEmptyState();
    // What the editor shows for a tab's text: long lines split, and for megabytes XML fold levels
    // computed with it on a worker thread.
    struct ShownText {
        std::string text;
        std::optional<std::vector<int>> foldLevels;
        bool split = false;
    };
    void showEditor(const std::string& key, const std::shared_ptr<const ShownText>& display,
                    soap::BodyLanguage language);
    // Shows the text under the key suffix as prepared for display; false while it is still being
    // prepared.
    // The response's body, sharing the exchange.
    std::shared_ptr<const std::string> responseBody() const;
    bool showDisplay(const std::string& suffix, const std::shared_ptr<const std::string>& text,
                     soap::BodyLanguage language);
    void prepared(std::uint64_t version, const std::string& suffix, std::shared_ptr<const ShownText> display);
    void startFormatting();
    void formatted(std::uint64_t generation, std::string pretty);
    const std::string* hexText();
    void updateSpinner();
    bool hasResponse() const;
    bool isEmptyState() const;
    bool tabAvailable(Tab tab) const;
    std::optional<Content> tabContent(Tab tab);
    std::string modelKey(const std::string& suffix) const;
    QString copyWhat() const;

    // The shown exchange, copied: the caller's record may change or go at any time.
    std::string m_requestId;
    std::shared_ptr<const model::Exchange> m_exchange;
    // Counts new responses; a pretty print finished for an older one is dropped.
    std::uint64_t m_generation = 0;
    bool m_binary = false;
    soap::BodyLanguage m_bodyLanguage = soap::BodyLanguage::Plain;
    // Of the current response, each once needed (the body itself stands for a plain pretty text).
    std::shared_ptr<const std::string> m_pretty;
    std::optional<std::string> m_hex;
    std::shared_ptr<const std::string> m_headersText;
    std::shared_ptr<const std::string> m_sentText;
    bool m_hexTruncated = false;
    std::uint64_t m_hexBytes = 0;  // decoded for the hex dump
    bool m_formatting = false;
    // Displays of the content version m_displaysVersion, by key suffix; those being prepared.
    std::map<std::string, std::shared_ptr<const ShownText>> m_displays;
    std::set<std::string> m_preparing;
    std::uint64_t m_displaysVersion = 0;
    Tab m_tab = Tab::Pretty;
    BinaryMode m_binaryMode = BinaryMode::Hidden;
    // What the editor shows, so that unchanged content is not set again (which would also reset
    // the scroll position to the one saved for the key).
    std::string m_shownKey;
    std::uint64_t m_shownVersion = 0;
    // Counts every change of what a tab shows.
    std::uint64_t m_version = 1;

    model::DialogService* m_dialogs = nullptr;
    const model::HostBridge* m_bridge = nullptr;
    CurlFunction m_curl;

    QWidget* m_header = nullptr;
    QTabBar* m_tabs = nullptr;
    QLabel* m_headersBadge = nullptr;
    QLabel* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_size = nullptr;
    QToolButton* m_curlButton = nullptr;
    QToolButton* m_copyButton = nullptr;
    ResponseBannerList* m_banners = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_editorPage = nullptr;
    QWidget* m_hexBar = nullptr;
    QLabel* m_hexNote = nullptr;
    QPushButton* m_backButton = nullptr;
    CodeEditor* m_editor = nullptr;
    QWidget* m_summaryPage = nullptr;
    QLabel* m_summaryText = nullptr;
    QPushButton* m_showHex = nullptr;
    QPushButton* m_showText = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_emptyKeys = nullptr;
    QLabel* m_emptySend = nullptr;
    QWidget* m_waitingPage = nullptr;
    QLabel* m_waitingSpinner = nullptr;
    QWidget* m_blankPage = nullptr;
    QTimer* m_spinnerTimer = nullptr;
    int m_spinnerFrame = 0;
};

}  // namespace quillmar::ui
