/*
 * Checks what the response view shows for an exchange: banners, status, page, editor text and
 * lexer, and what its copy, cURL, hex and send controls do. Small builder functions make the
 * exchanges, and the tests hand them to a view by pointer with setExchange under a key such as
 * "r1". They then read the outcome through child object names and the editor's model key, which
 * has the form "response/r1/pretty". Large bodies are prepared on the global thread pool and
 * delivered through the event loop, so those tests wait for isFormatting to end. The message
 * language is shared by the whole process, and expected texts depend on it. A last test writes
 * pictures instead of comparing texts.
 */
#include "ui/request/ResponseView.h"
#include "UiTestSupport.h"

#include "model/Messages.h"
#include "soap/ResponseText.h"
#include "support/ScriptedDialogs.h"
#include "ui/editor/CodeEditor.h"
#include "ui/request/ResponseBanners.h"
#include "ui/editor/Scintilla.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmar::ui {
namespace {


// Fixes the message language to English for each test, since expected texts are compared
// literally, and returns the process to German afterwards. Views are locals of the test bodies, so
// they are already destroyed when TearDown runs.
class ResponseViewTest : public ::testing::Test {
protected:
    void SetUp() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En); }
    void TearDown() override {
        // Formatting jobs of a test must not outlive it.
        QThreadPool::globalInstance()->waitForDone();
        // Must follow the wait: a finished job may have queued its result for this thread, and
        // handling the queue here keeps it out of the next test.
        QCoreApplication::processEvents();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }
};

// Builds a response whose size field agrees with its body. The time is fixed at 42 ms, which the
// time label test expects as "42 ms"; tests that need another time overwrite it.
host::HttpResponse response(std::uint16_t status, std::string statusText, host::HeaderList headers,
                            std::string body) {
    host::HttpResponse r;
    r.status = status;
    r.statusText = std::move(statusText);
    r.headers = std::move(headers);
    // Read before the body is moved out on the next line; afterwards the parameter's size would no
    // longer be reliable.
    r.size = body.size();
    r.body = std::move(body);
    r.timeMs = 42;
    return r;
}

// Adds a fixed sent request to the response, so the Sent tab and the cURL button have something to
// work on. Tests compare its method, URL, header and body literally, so a change here also changes
// the expected texts in the tab, cURL and language tests.
model::Exchange withResponse(host::HttpResponse r) {
    model::Exchange exchange;
    exchange.response = std::move(r);
    exchange.sent = model::SentRequest{"POST",
                                       "http://localhost:8088/shop",
                                       {{"Content-Type", "text/xml"}},
                                       "<soap:Envelope/>",
                                       std::nullopt};
    return exchange;
}

// The fault appears twice, as XML in the body and as the separate fault field. The banner and the
// pretty text are both checked, so code and message must be kept the same in the two places.
model::Exchange soapFault() {
    model::Exchange exchange = withResponse(response(
        500, "Internal Server Error", {{"content-type", "text/xml; charset=utf-8"}},
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
        "<faultcode>soap:Server</faultcode><faultstring>Customer 17 not found</faultstring></soap:Fault>"
        "</soap:Body></soap:Envelope>"));
    exchange.fault = model::SoapFault{"soap:Server", "Customer 17 not found", std::nullopt};
    return exchange;
}

// The same header name occurs twice, which a header list allows and a map would lose. The banner
// is expected to name both schemes in this order: "Negotiate, NTLM". The empty body still leads to
// the editor page, with empty text and no lexer.
model::Exchange unauthorized() {
    return withResponse(response(
        401, "Unauthorized",
        {{"www-authenticate", "Negotiate"}, {"www-authenticate", "NTLM"}, {"content-length", "0"}}, ""));
}

// The content type says plain text while the body is JSON, so formatting and highlighting as JSON
// must come from the content. The body is 25 bytes on one line, the number the size label test
// relies on.
model::Exchange jsonAsPlainText() {
    return withResponse(
        response(200, "OK", {{"content-type", "text/plain"}}, R"({"id":7,"tags":["a","b"]})"));
}

// Holds one name with a scope prefix and one plain name; the banner is expected to wrap both the
// same way, as ${#Project#endpoint} and ${token}. The response itself is a normal 200, so the
// warnings do not depend on a failed request.
model::Exchange unresolvedAndScriptErrors() {
    model::Exchange exchange = withResponse(response(200, "OK", {{"content-type", "text/xml"}}, "<ok/>"));
    exchange.unresolved = {"#Project#endpoint", "token"};
    exchange.expansionErrors = {"ReferenceError: foo is not defined"};
    return exchange;
}

// Has an error but neither a response nor a sent request. The line break and indent inside the
// message are expected to reach the banner unchanged, as part of a single banner line.
model::Exchange sendError() {
    model::Exchange exchange;
    exchange.error = "Connection refused\n  \u2192 127.0.0.1:8088";
    return exchange;
}

// Has the running flag and nothing else, the state before any answer: the status label then
// carries the waiting text and no status class.
model::Exchange running() {
    model::Exchange exchange;
    exchange.running = true;
    return exchange;
}

// 40 bytes of octet-stream of which the host decoded the first 32.
model::Exchange binaryBody() {
    std::string bytes;
    // The values run 0, 7, 14 up to 252, then wrap past 255 to 3, 10 and 17. The 18 bytes from 133
    // to 252 form no valid UTF-8, so decoding turns each into U+FFFD, three bytes long. As text
    // the 40 bytes therefore become 22 + 54 = 76.
    for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i * 7);
    model::Exchange exchange = withResponse(
        response(200, "OK", {{"content-type", "application/octet-stream; name=blob.bin"}}, bytes));
    // The base64 field carries just the first 32 bytes while the body has all 40, so the hex view
    // has fewer bytes than the response and must say so in its note.
    const QByteArray first = QByteArray::fromStdString(bytes.substr(0, 32)).toBase64();
    exchange.response->bodyBase64 = first.toStdString();
    return exchange;
}

// The lexer of the document the editor shows ("" when none): Scintilla keeps it per document.
std::string lexerName(CodeEditor& editor) {
    QsciScintilla& sci = editor.scintilla();
    // Zero means that the document has no lexer, which is a valid answer here: the headers text
    // and an empty body are expected to have none.
    if (sci.SendScintilla(QsciScintillaBase::SCI_GETLEXER) == 0) return "";
    const long length =
        sci.SendScintilla(QsciScintillaBase::SCI_GETLEXERLANGUAGE, 0UL, static_cast<const char*>(nullptr));
    // Scintilla gives the length when called with a null pointer, without counting the terminating
    // zero. The string gets that size first and the second call fills it in.
    std::string name(static_cast<std::size_t>(length), '\0');
    sci.SendScintilla(QsciScintillaBase::SCI_GETLEXERLANGUAGE, 0UL, name.data());
    return name;
}

// Works by object name and dereferences the result at once, so the stacked widget must keep the
// name "responsePages". The tests identify the page in turn by its own object name.
QWidget* currentPage(ResponseView& view) {
    return view.findChild<QStackedWidget*>(QStringLiteral("responsePages"))->currentWidget();
}

// Gives an empty string for a missing label, a hidden one and one without text, so an empty result
// does not tell these apart. isVisibleTo asks whether the label would show if the view did, which
// lets it work in tests that do not call show().
QString labelText(ResponseView& view, const char* name) {
    auto* label = view.findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(&view) ? label->text() : QString();
}

// Flattens each banner to one string for easy comparison: a title T with lines A and B becomes "T
// / A / B", and without a title it is "A / B". A line break inside a line stays as it is, which is
// how the send error case can check it.
std::vector<QString> bannerTexts(ResponseView& view) {
    std::vector<QString> texts;
    for (const ResponseBanner& banner : view.findChild<ResponseBannerList*>()->banners()) {
        texts.push_back((banner.title.isEmpty() ? QString() : banner.title + QStringLiteral(" / ")) +
                        banner.lines.join(QStringLiteral(" / ")));
    }
    return texts;
}

// The ASSERT macros return from this helper and not from the calling test. After a missing or
// hidden button the test is marked as failed but still runs its next statements.
void clickButton(ResponseView& view, const char* name) {
    auto* button = view.findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisibleTo(&view)) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// One row of the table test below. The exchange is stored by value, so the pointer passed to
// setExchange stays valid while the row exists, which is longer than the view made for it.
struct ExchangeCase {
    const char* name;
    model::Exchange exchange;
    std::vector<QString> banners;  // title / lines, in order
    QString status;                // status code and text, or the waiting text
    const char* statusClass;       // good, warn, bad; empty when no response
    const char* page;              // object name of the page shown on the Pretty tab
    std::string prettyText;        // the editor's text on the Pretty tab, when it shows
    std::string lexer;             // the lexer of the Pretty text, when it shows
};

// Runs each exchange through a view of its own, so no banner, mode or document can carry over from
// the row before. Rows without a response expect the blank page; for those the pretty text and
// lexer columns are not compared.
TEST_F(ResponseViewTest, showsBannersStatusAndPrettyTextPerExchange) {
    const std::vector<ExchangeCase> cases = {
        {"SOAP fault",
         soapFault(),
         {QStringLiteral("SOAP-Fault: soap:Server / Customer 17 not found")},
         QStringLiteral("500 Internal Server Error"),
         "bad",
         "responseEditorPage",
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n  <soap:Body>\n"
         "    <soap:Fault>\n      <faultcode>soap:Server</faultcode>\n"
         "      <faultstring>Customer 17 not found</faultstring>\n    </soap:Fault>\n  </soap:Body>\n"
         "</soap:Envelope>",
         "xml"},
        {"401 with two schemes",
         unauthorized(),
         {QStringLiteral("The server requires authentication (Negotiate, NTLM). / Set it in the request's "
                         "Authentication tab or in the project overview.")},
         QStringLiteral("401 Unauthorized"),
         "warn",
         "responseEditorPage",
         "",
         ""},
        {"JSON body sent as text/plain",
         jsonAsPlainText(),
         {},
         QStringLiteral("200 OK"),
         "good",
         "responseEditorPage",
         "{\n  \"id\": 7,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}",
         "json"},
        {"unresolved names and script errors",
         unresolvedAndScriptErrors(),
         {QStringLiteral("Unresolved, sent as empty text: / ${#Project#endpoint}, ${token}"),
          QStringLiteral("Errors in inline scripts: / ReferenceError: foo is not defined")},
         QStringLiteral("200 OK"),
         "good",
         "responseEditorPage",
         "<ok/>",
         "xml"},
        {"send error",
         sendError(),
         {QStringLiteral("Connection refused\n  \u2192 127.0.0.1:8088")},
         {},
         "",
         "responseBlank",
         "",
         ""},
        {"running",
         running(),
         {},
         QStringLiteral("Waiting for response \u2026"),
         "",
         "responseBlank",
         "",
         ""},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseView view;
        view.resize(700, 400);
        view.show();
        view.setExchange("r1", &c.exchange);
        EXPECT_EQ(bannerTexts(view), c.banners);
        EXPECT_EQ(labelText(view, "responseStatus"), c.status);
        // Looked up directly and not through labelText, because the class is also compared when
        // the label is hidden. A property that is unset converts to an empty string, which matches
        // the rows with an empty class.
        auto* status = view.findChild<QLabel*>(QStringLiteral("responseStatus"));
        EXPECT_EQ(status->property("statusClass").toString(), QString::fromLatin1(c.statusClass));
        EXPECT_EQ(currentPage(view)->objectName(), QString::fromLatin1(c.page));
        // The editor exists on the other pages too, but its content says nothing about them, so
        // text, key and lexer are compared just for the editor page.
        if (QString::fromLatin1(c.page) == QStringLiteral("responseEditorPage")) {
            EXPECT_EQ(view.editor().value(), c.prettyText);
            EXPECT_EQ(view.editor().modelKey(), "response/r1/pretty");
            EXPECT_EQ(lexerName(view.editor()), c.lexer);
        }
        // The spinner turns only while waiting; the preformatted error keeps its lines.
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("responseSpinner"))->isVisibleTo(&view),
                  c.exchange.running);
    }
}

// Goes beyond the lexer's name: it checks that the keywords have reached the document too, by
// reading the style of a single character. The switch to a second exchange and back also checks
// that the labels follow the exchange shown.
TEST_F(ResponseViewTest, jsonInPlainTextIsHighlightedAsJson) {
    ResponseView view;
    const model::Exchange exchange = jsonAsPlainText();
    view.setExchange("r1", &exchange);
    EXPECT_EQ(view.editor().language(), EditorLanguage::Json);
    // The document has the lexer's keyword lists too: true is a keyword.
    const model::Exchange flag =
        withResponse(response(200, "OK", {{"content-type", "text/plain"}}, R"({"ok":true})"));
    view.setExchange("r2", &flag);
    QsciScintilla& sci = view.editor().scintilla();
    ASSERT_EQ(view.editor().value(), "{\n  \"ok\": true\n}");
    // Scintilla styles text lazily, mostly when painting, and this view is not shown. The call
    // styles the whole document, with -1 standing for its end. Position 10 is then the "t" of
    // true: two characters for the brace and line break, two spaces, four for the quoted name, a
    // colon and a space come before it.
    sci.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    EXPECT_EQ(sci.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 10UL),
              static_cast<long>(QsciLexerJSON::Keyword));
    // Back to the first exchange before the labels are read: its body has 25 bytes, the other one
    // 11, so a label left over from "r2" would fail the size check.
    view.setExchange("r1", &exchange);
    EXPECT_EQ(labelText(view, "responseTime"), QStringLiteral("42 ms"));
    EXPECT_EQ(labelText(view, "responseSize"), QStringLiteral("25 B"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("responseSize"))->toolTip(), QStringLiteral("25 bytes"));
    EXPECT_EQ(labelText(view, "responseHeadersBadge"), QStringLiteral("1"));
}

// Walks through the tabs with one exchange and checks that each has its own document key, text and
// lexer. The order matters: going from Pretty to Raw keeps the language JSON, Headers has no
// lexer, and the last row returns to a document made earlier.
TEST_F(ResponseViewTest, tabsShowRawHeadersAndSentText) {
    ResponseView view;
    model::Exchange exchange = jsonAsPlainText();
    // Without this the Sent text would have no Authorization line. The text shows the user and
    // says that the header is added on sending, in place of a header value.
    exchange.sent->auth = "Basic, user alice";
    view.setExchange("r1", &exchange);
    struct TabCase {
        ResponseView::Tab tab;
        std::string key;
        std::string text;
        std::string lexer;
    };
    // Each tab's document keeps the lexer of its language, also when the language stays the same.
    const std::vector<TabCase> tabs = {
        {ResponseView::Tab::Raw, "response/r1/raw", R"({"id":7,"tags":["a","b"]})", "json"},
        {ResponseView::Tab::Headers, "response/r1/headers", "HTTP 200 OK\ncontent-type: text/plain", ""},
        {ResponseView::Tab::Sent, "response/r1/sent",
         "POST http://localhost:8088/shop\nContent-Type: text/xml\n"
         "Authorization: \u2026 (Basic, user alice, added when sending)\n\n<soap:Envelope/>",
         "xml"},
        {ResponseView::Tab::Pretty, "response/r1/pretty",
         "{\n  \"id\": 7,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}", "json"},
    };
    auto* bar = view.findChild<QTabBar*>(QStringLiteral("responseTabs"));
    for (const TabCase& t : tabs) {
        SCOPED_TRACE(t.key);
        // Uses the tab enum's value as the index in the bar, so the order of the enum and the
        // order of the tabs must stay the same.
        bar->setCurrentIndex(static_cast<int>(t.tab));
        EXPECT_EQ(view.currentTab(), t.tab);
        EXPECT_EQ(view.editor().modelKey(), t.key);
        EXPECT_EQ(view.editor().value(), t.text);
        EXPECT_EQ(lexerName(view.editor()), t.lexer);
        EXPECT_TRUE(view.editor().isReadOnly());
    }
    EXPECT_EQ(bar->tabToolTip(static_cast<int>(ResponseView::Tab::Sent)),
              QStringLiteral("Request after property expansion"));
}

// Follows one binary response through the summary, the hex view, the summary again and the text
// view. The mode belongs to the view and not to a tab, so it survives the switch to Raw and
// decides which document the editor shows there.
TEST_F(ResponseViewTest, binaryBodyGoesFromSummaryToHexAndBack) {
    ResponseView view;
    view.resize(700, 400);
    view.show();
    const model::Exchange exchange = binaryBody();
    view.setExchange("r1", &exchange);
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseBinarySummary"));
    // The content type was sent with a name parameter; the summary shows the type alone, without
    // what follows the semicolon. The 40 bytes are the full size, not the 32 that were decoded.
    EXPECT_EQ(labelText(view, "responseBinaryText"),
              QStringLiteral("Binary content (application/octet-stream), 40 bytes"));
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("responseShowHex"))->text(),
              QStringLiteral("Show as hex"));

    clickButton(view, "responseShowHex");
    EXPECT_EQ(view.binaryMode(), ResponseView::BinaryMode::Hex);
    EXPECT_EQ(view.editor().modelKey(), "response/r1/hex");
    // The expected dump is made from the body, while the view has the same 32 bytes as base64.
    // Equal results show that the base64 text was decoded before dumping.
    const std::string bytes = exchange.response->body.substr(0, 32);
    EXPECT_EQ(view.editor().value(), soap::hexDump(bytes));
    EXPECT_EQ(labelText(view, "responseHexNote"), QStringLiteral("The hex view shows the first 32 bytes."));
    // The Raw tab shares the mode; the copy button copies the dump.
    view.setCurrentTab(ResponseView::Tab::Raw);
    EXPECT_EQ(view.editor().modelKey(), "response/r1/hex");
    EXPECT_EQ(view.currentText(), soap::hexDump(bytes));

    clickButton(view, "responseBackToBinary");
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseBinarySummary"));

    clickButton(view, "responseShowText");
    EXPECT_EQ(view.binaryMode(), ResponseView::BinaryMode::Text);
    // The Raw tab has been current since the hex step, so the text mode leads to the raw document
    // and not to the pretty one.
    EXPECT_EQ(view.editor().modelKey(), "response/r1/raw");
    // The body starts with a NUL byte, so compare lengths, not texts.
    EXPECT_EQ(view.editor().scintilla().SendScintilla(QsciScintillaBase::SCI_GETLENGTH),
              QString::fromUtf8(exchange.response->body.data(), 40).toUtf8().size());
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("responseBackToBinary"))->isVisibleTo(&view));
    EXPECT_TRUE(labelText(view, "responseHexNote").isEmpty());

    // A new response returns to the summary; the same one again keeps the mode.
    view.setExchange("r1", &exchange);
    EXPECT_EQ(view.binaryMode(), ResponseView::BinaryMode::Text);
    model::Exchange next = binaryBody();
    // The body is byte for byte the same as before; this is a separate exchange whose time is 7 ms
    // instead of 42. That must be enough to count as a new response and drop the chosen text mode.
    next.response->timeMs = 7;
    view.setExchange("r1", &next);
    EXPECT_EQ(view.binaryMode(), ResponseView::BinaryMode::Hidden);
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseBinarySummary"));
}

// Hex needs the decoded bytes. Hiding the button is not enough, because the mode can also be set
// from code: the setter has to refuse Hex and stay on Hidden when there are none.
TEST_F(ResponseViewTest, binaryBodyWithoutDecodedBytesOffersNoHex) {
    ResponseView view;
    model::Exchange exchange = binaryBody();
    exchange.response->bodyBase64.reset();
    view.setExchange("r1", &exchange);
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("responseShowHex"))->isVisibleTo(&view));
    view.setBinaryMode(ResponseView::BinaryMode::Hex);
    EXPECT_EQ(view.binaryMode(), ResponseView::BinaryMode::Hidden);
}

// The tabs share one editor widget and exchange its document, so cursor and scroll position have
// to be saved and restored per document. The test moves both away from the start, visits Raw and
// comes back.
TEST_F(ResponseViewTest, switchingTabsRestoresCursorAndScroll) {
    std::string body = "[";
    for (int i = 0; i < 300; ++i) body += (i ? "," : "") + std::string(R"({"n":)") + std::to_string(i) + "}";
    body += "]";
    const model::Exchange exchange =
        withResponse(response(200, "OK", {{"content-type", "application/json"}}, body));
    ResponseView view;
    view.resize(700, 400);
    view.show();
    // Scrolling depends on the real height of the editor, so the window has to be laid out and
    // exposed before positions are set.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setExchange("r1", &exchange);
    QsciScintilla& editor = view.editor().scintilla();
    editor.setCursorPosition(250, 2);  // line 250 is "  {"
    // Set after the cursor, because moving the cursor scrolls it into view and would change a
    // first line chosen earlier. The check that follows makes sure that the editor accepted 230
    // before the test relies on it.
    editor.setFirstVisibleLine(230);
    ASSERT_EQ(editor.firstVisibleLine(), 230);

    view.setCurrentTab(ResponseView::Tab::Raw);
    EXPECT_EQ(view.editor().modelKey(), "response/r1/raw");
    EXPECT_EQ(editor.firstVisibleLine(), 0);
    view.setCurrentTab(ResponseView::Tab::Pretty);
    int line = 0, index = 0;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 250);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(editor.firstVisibleLine(), 230);

    // The same exchange again (the store reports every change) leaves the position alone.
    editor.setFirstVisibleLine(100);
    view.setExchange("r1", &exchange);
    EXPECT_EQ(editor.firstVisibleLine(), 100);
}

// Each tab copies its own text and has its own tooltip and notice. The dialog service is declared
// before the view, so it is destroyed after the view that holds a pointer to it.
TEST_F(ResponseViewTest, copyPutsTheTabTextOnTheClipboardAndConfirms) {
    test::ScriptedDialogService dialogs;
    ResponseView view;
    view.setDialogService(&dialogs);
    view.resize(700, 400);
    view.show();
    const model::Exchange exchange = jsonAsPlainText();
    view.setExchange("r1", &exchange);
    auto* copy = view.findChild<QToolButton*>(QStringLiteral("responseCopy"));
    struct CopyCase {
        ResponseView::Tab tab;
        QString text;
        QString tooltip;
        std::string notice;
    };
    const std::vector<CopyCase> cases = {
        {ResponseView::Tab::Pretty,
         QStringLiteral("{\n  \"id\": 7,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}"),
         QStringLiteral("Copy Response"), "Response copied"},
        {ResponseView::Tab::Raw, QStringLiteral(R"({"id":7,"tags":["a","b"]})"),
         QStringLiteral("Copy Response (raw)"), "Response (raw) copied"},
        {ResponseView::Tab::Headers, QStringLiteral("HTTP 200 OK\ncontent-type: text/plain"),
         QStringLiteral("Copy Headers"), "Headers copied"},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.notice);
        view.setCurrentTab(c.tab);
        EXPECT_EQ(copy->toolTip(), c.tooltip);
        // Without clearing, a click that copied nothing could pass on text left by an earlier
        // test. The notices, by contrast, pile up over the rows, so the last one is compared.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
        ASSERT_FALSE(dialogs.notices.empty());
        EXPECT_EQ(dialogs.notices.back().text, c.notice);
        EXPECT_EQ(dialogs.notices.back().kind, model::NoticeKind::Info);
    }
}

// Two conditions must hold for the button: a cURL function is set and the Sent tab is current. The
// test meets them one after the other and then takes the tab away again.
TEST_F(ResponseViewTest, curlButtonShowsOnTheSentTabOnceAFunctionIsSet) {
    test::ScriptedDialogService dialogs;
    ResponseView view;
    view.setDialogService(&dialogs);
    view.show();
    const model::Exchange exchange = jsonAsPlainText();
    view.setExchange("r1", &exchange);
    view.setCurrentTab(ResponseView::Tab::Sent);
    auto* curl = view.findChild<QToolButton*>(QStringLiteral("responseCurl"));
    EXPECT_FALSE(curl->isVisibleTo(&view));
    // Setting the function must update the button at once, since no tab change or new exchange
    // follows before the next check. The lambda uses the sent request's method and URL, so the
    // clipboard shows which request it was given.
    view.setCurlFunction(
        [](const model::SentRequest& sent) { return "curl -X " + sent.method + " " + sent.url; });
    ASSERT_TRUE(curl->isVisibleTo(&view));
    QTest::mouseClick(curl, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("curl -X POST http://localhost:8088/shop"));
    ASSERT_FALSE(dialogs.notices.empty());
    EXPECT_EQ(dialogs.notices.back().text, "cURL copied");
    view.setCurrentTab(ResponseView::Tab::Pretty);
    EXPECT_FALSE(curl->isVisibleTo(&view));
}

// A null exchange is valid input and means that there is no answer yet: the header is hidden and
// the page explains how to send. It must work both for a new view and after a response was shown.
TEST_F(ResponseViewTest, emptyStateNamesTheSendShortcut) {
    ResponseView view;
    view.show();
    view.setExchange("r1", nullptr);
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseEmpty"));
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("responseHeader"))->isVisibleTo(&view));
    EXPECT_EQ(labelText(view, "responseEmptyText"), QStringLiteral("No response yet."));
    EXPECT_EQ(labelText(view, "responseEmptySend"), QStringLiteral("sends the request."));
    QStringList keys;
    // The key labels share one object name, one label per key, so their number and order are
    // compared with the parts that formatKeys gives for this platform.
    for (QLabel* key : view.findChildren<QLabel*>(QStringLiteral("responseKey"))) keys << key->text();
    const std::vector<std::string> expected =
        model::formatKeys("Mod+Enter", model::currentPlatform(), model::Language::En);
    ASSERT_EQ(keys.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(keys[static_cast<qsizetype>(i)], QString::fromStdString(expected[i]));
    }
    // The loop above compares with formatKeys itself and would follow a mistake in it. The literal
    // text pins the result down for one platform.
    if (model::currentPlatform() == model::Platform::Linux) {
        EXPECT_EQ(keys.join(QLatin1Char('+')), QStringLiteral("Ctrl+Enter"));
    }

    // A response replaces the empty state; nothing again brings it back.
    const model::Exchange exchange = jsonAsPlainText();
    view.setExchange("r1", &exchange);
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseEditorPage"));
    view.setExchange("r1", nullptr);
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseEmpty"));
}

// Changes the language while a response is shown, with no new setExchange afterwards. Tab titles,
// tooltips, banners and the editor's text must all be renewed by the language change alone.
TEST_F(ResponseViewTest, followsTheLanguage) {
    ResponseView view;
    model::Exchange exchange = jsonAsPlainText();
    // The Authorization note is the translated part of the Sent text, and it appears when auth is
    // set. The unresolved name does the same for the banners.
    exchange.sent->auth = "Basic, user alice";
    exchange.unresolved = {"token"};
    view.setExchange("r1", &exchange);
    view.setCurrentTab(ResponseView::Tab::Sent);
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    auto* bar = view.findChild<QTabBar*>(QStringLiteral("responseTabs"));
    EXPECT_EQ(bar->tabText(0), QStringLiteral("Formatiert"));
    EXPECT_EQ(view.findChild<QToolButton*>(QStringLiteral("responseCopy"))->toolTip(),
              QStringLiteral("Gesendeter Request kopieren"));
    EXPECT_EQ(
        bannerTexts(view),
        std::vector<QString>{QStringLiteral("Nicht aufl\u00f6sbar, als Leertext gesendet: / ${token}")});
    // The sent text holds a translated note.
    EXPECT_NE(view.editor().value().find("beim Senden erg\u00e4nzt"), std::string::npos);
}

// The editor has the focus when a user reads a response, so the shortcut must reach the view from
// there. Counting the signals also catches a key press that is handled twice.
TEST_F(ResponseViewTest, sendShortcutInTheEditorAsksToSend) {
    ResponseView view;
    view.show();
    const model::Exchange exchange = jsonAsPlainText();
    view.setExchange("r1", &exchange);
    int asked = 0;
    QObject::connect(&view, &ResponseView::sendRequested, &view, [&] { ++asked; });
    QTest::keyClick(&view.editor().scintilla(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
}

// A JSON array of about the given size, on one line as servers send it.
std::string bigJson(std::size_t bytes, const std::string& marker) {
    std::string body = "[";
    // The size is tested before each element is added, so the result exceeds the wanted size by
    // less than one element and the closing bracket. The comma goes in front of all elements but
    // the first, which keeps the array valid JSON.
    for (int i = 0; body.size() < bytes; ++i) {
        body +=
            (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":")" + marker + R"("})";
    }
    return body + "]";
}

// Covers bodies too big to format at once: the status appears immediately, the text later. Results
// can arrive after the exchange has changed or the view has gone, and neither may have an effect.
TEST_F(ResponseViewTest, bigBodyIsFormattedInTheBackgroundAndAnOlderResultIsDropped) {
    ResponseView view;
    view.resize(700, 400);
    view.show();
    const model::Exchange first = withResponse(
        response(200, "OK", {{"content-type", "application/json"}}, bigJson(600 * 1024, "first")));
    const model::Exchange second = withResponse(
        response(200, "OK", {{"content-type", "application/json"}}, bigJson(300 * 1024, "second")));

    view.setExchange("r1", &first);
    EXPECT_TRUE(view.isFormatting());
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseFormatting"));
    EXPECT_EQ(labelText(view, "responseStatus"), QStringLiteral("200 OK"));
    // Replaces the exchange before events are handled, so the first job is still outstanding for
    // the view. Its text is about twice as long, which makes it likely to finish after the second.
    view.setExchange("r1", &second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isFormatting(); }, kTimeoutMs));
    // Both jobs are done and their results delivered: the first one's must not have replaced the second.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseEditorPage"));
    // Not EXPECT_EQ: a failure would print a diff of two megabyte texts.
    EXPECT_TRUE(view.editor().value() == soap::prettyBody(soap::BodyLanguage::Json, second.response->body))
        << "the editor does not show the second response";

    // The Raw tab of a big one-line body is prepared in the background too: shown in pieces with a
    // note, while copying takes the body as it came.
    view.setCurrentTab(ResponseView::Tab::Raw);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isFormatting(); }, kTimeoutMs));
    EXPECT_EQ(currentPage(view)->objectName(), QStringLiteral("responseEditorPage"));
    // splitLongLines gives no value when there is nothing to split. The check on it therefore
    // proves that the body really has a line over the limit and that the pieces are being tested.
    const auto pieces = soap::splitLongLines(second.response->body, ResponseView::maxShownLine);
    ASSERT_TRUE(pieces);
    EXPECT_TRUE(view.editor().value() == *pieces) << "the editor does not show the body in pieces";
    EXPECT_TRUE(view.currentText() == second.response->body) << "copying does not take the body as it came";
    // The note label of the hex view is used here as well, for the remark that long lines are
    // shown in pieces.
    EXPECT_FALSE(labelText(view, "responseHexNote").isEmpty());

    // A view that goes while its texts are prepared gets no result.
    auto gone = std::make_unique<ResponseView>();
    gone->setExchange("r2", &first);
    gone->setCurrentTab(ResponseView::Tab::Raw);
    EXPECT_TRUE(gone->isFormatting());
    // Destroys the view while its work is outstanding. Waiting for the pool and handling events
    // afterwards gives a late result its chance to arrive, which would touch a destroyed object if
    // it were still delivered.
    gone.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// An XML answer of about the given size on one line, sent as big as it came back.
model::Exchange bigXmlExchange(const std::string& marker, std::size_t bytes) {
    std::string body = "<list>";
    for (int i = 0; body.size() < bytes; ++i) {
        // The ü, ß and € take two, two and three bytes in UTF-8. A split or a load step that
        // counted bytes alone could cut through one of them and would change the text.
        body += "<item n=\"" + std::to_string(i) + "\"><name>Grüße " + marker + "</name><!-- € --></item>";
    }
    model::Exchange exchange = withResponse(response(200, "OK", {{"content-type", "text/xml"}}, body + "</list>"));
    exchange.sent->body = exchange.response->body;
    return exchange;
}

// What the editor shows for a text: long lines in pieces.
std::string shownText(const std::string& text) {
    // An empty result means that no line was too long, and then the text is shown as it is.
    return soap::splitLongLines(text, ResponseView::maxShownLine).value_or(text);
}

std::string documentBytes(CodeEditor& editor) {
    QsciScintilla& sci = editor.scintilla();
    const auto length = static_cast<std::size_t>(sci.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // The pointer leads into Scintilla's own buffer and holds just until the document changes, so
    // the bytes are copied into the string right away. The given length keeps zero bytes from
    // ending the copy early.
    return {static_cast<const char*>(sci.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER)), length};
}

// Loading into the editor is a second stage after formatting and takes several turns of the event
// loop. The test interrupts it twice from inside loadStarted, once by a tab switch and once by a
// new exchange, and checks that the final texts are complete and that the stopped Pretty load is
// not reported as shown.
TEST_F(ResponseViewTest, bigTextsLoadInTheBackgroundAndATabSwitchOrANewAnswerStopsTheLoad) {
    ResponseView view;
    view.resize(700, 400);
    view.show();
    // 2200 KiB is 2,252,800 bytes, just over the 2,097,152 of one turn, so there is a moment in
    // which the load has begun and is not finished.
    const model::Exchange first = bigXmlExchange("first", 2200 * 1024);
    // Above the most a turn loads (2 MiB), so that every load takes more than one turn.
    const model::Exchange second = bigXmlExchange("second", 2600 * 1024);
    // A copy taken before the view sees the exchange, used at the end to show that the view left
    // the original body unchanged.
    const std::string firstBody = first.response->body;
    std::vector<std::string> shownKeys;
    QObject::connect(&view, &ResponseView::contentShown, &view,
                     [&] { shownKeys.push_back(view.editor().modelKey()); });
    // Runs a step once the key's text is loading into the editor and not yet shown.
    const auto onceLoading = [&](const std::string& key, std::function<void()> step) {
        // Shared by the copies of the lambda that the connection keeps, and alive after
        // onceLoading returns. The flag makes the step run a single time although the connection
        // stays.
        auto done = std::make_shared<bool>(false);
        QObject::connect(&view.editor(), &CodeEditor::loadStarted, &view, [&view, key, step, done] {
            // Loads of other keys are ignored. The flag is set before the step runs, because the
            // step itself can start another load and bring the signal back here.
            if (*done || view.editor().modelKey() != key) return;
            *done = true;
            EXPECT_TRUE(view.editor().isLoading()) << key;
            step();
        });
    };

    // The Pretty text starts loading; a switch to Raw stops it and shows the body in pieces.
    onceLoading("response/r1/pretty", [&] { view.setCurrentTab(ResponseView::Tab::Raw); });
    view.setExchange("r1", &first);
    // Waiting for the Raw tab as well proves that the step ran: the switch is made there and
    // nowhere else at this point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentTab() == ResponseView::Tab::Raw && !view.isFormatting(); },
                                60000));
    EXPECT_EQ(view.editor().modelKey(), "response/r1/raw");
    EXPECT_TRUE(documentBytes(view.editor()) == shownText(firstBody)) << "Raw does not show the body in pieces";

    // Back on Pretty the load goes on and ends with the whole pretty text.
    view.setCurrentTab(ResponseView::Tab::Pretty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isFormatting(); }, 60000));
    EXPECT_TRUE(documentBytes(view.editor()) == shownText(soap::prettyBody(soap::BodyLanguage::Xml, firstBody)))
        << "Pretty does not show the whole pretty text";

    // A new answer while the Sent text loads stops that load; the new one's text follows.
    onceLoading("response/r1/sent", [&] {
        view.setExchange("r1", &second);
        // The stop has to take effect within setExchange itself, before any further event is
        // handled; otherwise pieces of the old text could still be added.
        EXPECT_FALSE(view.editor().isLoading());
    });
    view.setCurrentTab(ResponseView::Tab::Sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isFormatting() && view.editor().modelKey() == "response/r1/sent"; },
                                60000));
    // The second answer's pretty text may still be in work although Sent is shown. Finishing it
    // and delivering its result here means that the checks below see the final state.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_FALSE(view.isFormatting());
    EXPECT_TRUE(documentBytes(view.editor()) == shownText(soap::sentText(*second.sent)))
        << "Sent does not show the new answer's request";
    // No load that was stopped reported its text shown (the new answer's Sent text may be shown
    // twice: its pretty text, done meanwhile, renews every tab's text).
    shownKeys.erase(std::unique(shownKeys.begin(), shownKeys.end()), shownKeys.end());
    // Only neighbouring repeats were removed, so raw, pretty, sent, sent becomes the expected
    // three. A report from the stopped first load of Pretty would stand in front of raw and fail
    // the comparison.
    EXPECT_EQ(shownKeys, (std::vector<std::string>{"response/r1/raw", "response/r1/pretty", "response/r1/sent"}));

    // The stored texts are what came: copying takes them unchanged.
    EXPECT_TRUE(view.currentText() == soap::sentText(*second.sent));
    view.setCurrentTab(ResponseView::Tab::Raw);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isFormatting(); }, 60000));
    EXPECT_TRUE(view.currentText() == second.response->body) << "copying does not take the body as it came";
    EXPECT_TRUE(first.response->body == firstBody);
}

// Not a test: pictures of the view in the light and dark look, in English and German, for looking
// at them. Runs only when QUILLMAR_SNAPSHOT_DIR names a folder:
//   QUILLMAR_SNAPSHOT_DIR=/tmp/quillmar-snapshots build/dev/tests/ui/quillmar_ui_tests
//   --gtest_filter='ResponseViewSnapshots.*'
TEST(ResponseViewSnapshots, grabResponses) {
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    // Ends the test here as skipped, before the theme or language is touched.
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    auto& catalogue = model::MessageCatalogue::instance();

    model::Exchange json = withResponse(response(
        200, "OK",
        {{"content-type", "application/json; charset=utf-8"},
         {"content-length", "171"},
         {"server", "shop/1.4"},
         {"date", "Tue, 04 Mar 2025 09:12:44 GMT"}},
        R"({"id":4711,"customer":{"name":"Grünwald GmbH","city":"Köln"},"items":[{"sku":"ABC-00017","qty":3,)"
        R"("price":19.9},{"sku":"XYZ-00002","qty":1,"price":249}],"paid":true,"note":null})"));
    json.response->timeMs = 87;
    model::Exchange fault = soapFault();
    fault.response->timeMs = 312;
    model::Exchange binary;
    {
        std::string bytes =
            "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        while (bytes.size() < 1400) bytes += static_cast<char>((bytes.size() * 37) % 256);
        binary = withResponse(response(200, "OK", {{"content-type", "application/pdf"}}, bytes));
        binary.response->size = 48213;
        // Needed for the hex picture: without decoded bytes the view refuses the hex mode and
        // would show the summary again.
        binary.response->bodyBase64 = QByteArray::fromStdString(bytes).toBase64().toStdString();
        binary.response->timeMs = 64;
    }
    // Joins a 401 with unresolved names and a script error, so that one picture shows the
    // different kinds of warning banners together.
    model::Exchange warnings = unauthorized();
    warnings.unresolved = {"#Project#token"};
    warnings.expansionErrors = {"ReferenceError: customerId is not defined"};

    // Two looks times two languages times nine pictures give 36 files, with names such as
    // "response-fault-dark-de.png". Theme and language are set before each view is created.
    for (const bool dark : {false, true}) {
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            catalogue.setCurrentLanguage(language);
            const QString suffix = QStringLiteral("-%1-%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"),
                language == model::Language::De ? QStringLiteral("de") : QStringLiteral("en"));
            // Takes one picture with a view of its own. The prepare step comes after the exchange
            // because it picks a mode or tab of the response shown, and events are handled before
            // grabbing so that pending updates are in the picture. The parameter is generic since
            // each lambda passed has its own type.
            auto grab = [&](const QString& name, const model::Exchange* exchange, auto&& prepare) {
                ResponseView view;
                view.resize(760, 440);
                view.show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
                view.setExchange("snapshot-" + name.toStdString(), exchange);
                prepare(view);
                QCoreApplication::processEvents();
                view.grab().save(QDir(folder).filePath(name + suffix + QStringLiteral(".png")));
            };
            auto nothing = [](ResponseView&) {};
            grab(QStringLiteral("response-fault"), &fault, nothing);
            grab(QStringLiteral("response-json"), &json, nothing);
            grab(QStringLiteral("response-binary"), &binary, nothing);
            grab(QStringLiteral("response-hex"), &binary,
                 [](ResponseView& view) { view.setBinaryMode(ResponseView::BinaryMode::Hex); });
            grab(QStringLiteral("response-warnings"), &warnings, nothing);
            grab(QStringLiteral("response-headers"), &json,
                 [](ResponseView& view) { view.setCurrentTab(ResponseView::Tab::Headers); });
            const model::Exchange error = sendError();
            grab(QStringLiteral("response-error"), &error, nothing);
            const model::Exchange waiting = running();
            grab(QStringLiteral("response-running"), &waiting, nothing);
            grab(QStringLiteral("response-empty"), nullptr, nothing);
        }
    }
    // This test has no fixture to clean up after it, and both settings hold for the whole process.
    // German matches what the fixture's TearDown leaves behind.
    catalogue.setCurrentLanguage(model::Language::De);
    Theme::apply(*qApp, Theme::Mode::Light);
}

}  // namespace
}  // namespace quillmar::ui
