// Opens a generated 5 MB XML response and a 5 MB JSON response in the response view's Pretty tab,
// on the offscreen platform, and times what the user waits for: from setExchange until the pretty
// text is in the editor and its visible part has been styled and painted. Each body is one line,
// as servers send them. Median of several rounds, each under a new request id (a first look) and
// again under the same id (the request sent once more).
//
// Goal: under 500 ms each. Reference measured in the same run: prettyBody alone on the same body,
// the formatting the view cannot avoid; the rest is the view's own cost. For context also
// `xmllint --format` and `python3 -m json.tool` on the same file, when installed.
// While a body loads, a 10 ms timer ticks; the longest gap between its ticks shows how long the
// window could not react. Last, for each body, switching to the Raw tab, where the body is one
// line of megabytes (shown broken into pieces), and back. Then the longest event-loop gap while every
// tab (Pretty, Raw, Header, Sent, the hex view) shows a big answer, on one line and on many lines:
// goal under 50 ms everywhere.
//
//   quillmar_response_view_bench [--size-mb N] [--rounds K]

#include "TickGaps.h"
#include "model/Messages.h"
#include "soap/ResponseText.h"
#include "ui/editor/CodeEditor.h"
#include "ui/request/ResponseView.h"
#include "ui/editor/Scintilla.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace quillmar;
using bench::TickGaps;

namespace {

constexpr double kGoalMs = 500.0;

std::string generatedXml(std::size_t bytes) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:o=\"urn:bench:orders\"><soap:Body>"
        "<o:listOrdersResponse>";
    for (int i = 0; body.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        body += "<o:order id=\"" + n + "\" status=\"shipped\"><o:customer><o:name>Kundin " + n +
                "</o:name><o:email>k" + n + "@example.org</o:email></o:customer><o:line sku=\"ABC-" + n +
                "\"><o:quantity>3</o:quantity><o:price currency=\"EUR\">19.90</o:price></o:line>"
                "<!-- checked --><o:note><![CDATA[fragile & <handle> with care]]></o:note></o:order>";
    }
    return body + "</o:listOrdersResponse></soap:Body></soap:Envelope>";
}

std::string generatedJson(std::size_t bytes) {
    std::string body = "{\"orders\":[";
    for (int i = 0; body.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        body += std::string(i ? "," : "") + "{\"id\":" + n +
                ",\"status\":\"shipped\",\"customer\":{\"name\":\"Kundin " + n + "\",\"email\":\"k" + n +
                "@example.org\"},\"lines\":[{\"sku\":\"ABC-" + n +
                "\",\"quantity\":3,\"price\":19.9,\"gift\":false,\"note\":null}]}";
    }
    return body + "],\"total\":" + std::to_string(bytes) + "}";
}

model::Exchange exchangeFor(const std::string& contentType, std::string body) {
    host::HttpResponse response;
    response.status = 200;
    response.statusText = "OK";
    response.headers = {{"content-type", contentType}};
    response.size = body.size();
    response.body = std::move(body);
    response.timeMs = 120;
    model::Exchange exchange;
    exchange.response = std::move(response);
    return exchange;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};


struct Measurement {
    double shownMs = 0;  // setExchange until the styled pretty text is painted
    double gapMs = 0;    // longest pause of the event loop meanwhile
};

// Shows the exchange and waits, in the event loop, until the editor has painted the pretty text
// with its visible lines styled.
Measurement showPretty(ui::ResponseView& view, const std::string& requestId, const model::Exchange& exchange,
                       PaintCounter& paints, TickGaps& gaps) {
    QsciScintilla& editor = view.editor().scintilla();
    const std::string key = "response/" + requestId + "/pretty";
    int paintsAtShow = -1;
    const QMetaObject::Connection shown =
        QObject::connect(&view, &ui::ResponseView::contentShown, &view, [&] {
            if (view.editor().modelKey() == key) paintsAtShow = paints.paints;
        });
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    view.setExchange(requestId, &exchange);
    while (paintsAtShow < 0 || paints.paints == paintsAtShow) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(shown);
    Measurement m;
    m.shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    gaps.stop();
    m.gapMs = gaps.longest;
    // The paint must have styled every visible line.
    const long lastVisible =
        editor.firstVisibleLine() + editor.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    const long visibleEnd =
        editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                             std::min(lastVisible, static_cast<long>(editor.lines() - 1)));
    const long styled = editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    if (styled < visibleEnd) {
        std::fprintf(stderr, "the visible part was not styled: up to %ld of %ld\n", styled, visibleEnd);
        std::exit(1);
    }
    return m;
}

// Switches to a tab and waits until the editor has painted it.
// Runs the change and waits until the view shows new content and has painted it.
template <typename Change>
Measurement measureShown(ui::ResponseView& view, PaintCounter& paints, TickGaps& gaps, Change change) {
    int paintsAtShow = -1;
    const QMetaObject::Connection shown = QObject::connect(&view, &ui::ResponseView::contentShown, &view,
                                                           [&] { paintsAtShow = paints.paints; });
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    change();
    while (paintsAtShow < 0 || paints.paints == paintsAtShow) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(shown);
    Measurement m;
    m.shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    gaps.stop();
    m.gapMs = gaps.longest;
    return m;
}

Measurement showTab(ui::ResponseView& view, ui::ResponseView::Tab tab, PaintCounter& paints, TickGaps& gaps) {
    return measureShown(view, paints, gaps, [&] { view.setCurrentTab(tab); });
}

Measurement showHex(ui::ResponseView& view, PaintCounter& paints, TickGaps& gaps) {
    return measureShown(view, paints, gaps, [&] { view.setBinaryMode(ui::ResponseView::BinaryMode::Hex); });
}

// The longest event-loop gap while each tab shows a big answer: from setExchange (Pretty) and on
// each switch to another tab. Goal: under 50 ms everywhere.
void reportTabGaps(ui::ResponseView& view, PaintCounter& paints, TickGaps& gaps, const char* title,
                   const std::string& id, model::Exchange exchange) {
    const Measurement pretty = showPretty(view, id, exchange, paints, gaps);
    const Measurement raw = showTab(view, ui::ResponseView::Tab::Raw, paints, gaps);
    const Measurement headers = showTab(view, ui::ResponseView::Tab::Headers, paints, gaps);
    const Measurement sent = showTab(view, ui::ResponseView::Tab::Sent, paints, gaps);
    const Measurement back = showTab(view, ui::ResponseView::Tab::Pretty, paints, gaps);
    std::printf("%s\n  longest event-loop gap (goal < 50 ms):", title);
    const std::pair<const char*, const Measurement*> tabs[] = {
        {"Pretty", &pretty}, {"Raw", &raw}, {"Header", &headers}, {"Sent", &sent}, {"Pretty again", &back}};
    for (const auto& [name, m] : tabs) std::printf("  %s %.1f ms", name, m->gapMs);
    std::printf("\n  shown after:                          ");
    for (const auto& [name, m] : tabs) std::printf("  %s %.0f ms", name, m->shownMs);
    std::printf("\n");
}

double toolMs(const QString& program, const QStringList& arguments) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return -1;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return -1;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void report(const char* what, const std::vector<Measurement>& fresh, const std::vector<Measurement>& again,
            double referenceMs, double wholeStyleMs, double toolReferenceMs, const char* tool) {
    std::vector<double> freshMs, againMs;
    double worstGap = 0;
    for (const auto& m : fresh) {
        freshMs.push_back(m.shownMs);
        worstGap = std::max(worstGap, m.gapMs);
    }
    for (const auto& m : again) {
        againMs.push_back(m.shownMs);
        worstGap = std::max(worstGap, m.gapMs);
    }
    const double first = median(freshMs);
    const double resent = median(againMs);
    std::printf("%s\n", what);
    std::printf("  prettyBody alone (reference)          %8.1f ms\n", referenceMs);
    std::printf(
        "  Pretty tab shown, new request         %8.1f ms  (goal < %.0f ms: %.2f of it; %.2f x the "
        "reference)\n",
        first, kGoalMs, first / kGoalMs, first / referenceMs);
    std::printf(
        "  Pretty tab shown, same request again  %8.1f ms  (goal < %.0f ms: %.2f of it; %.2f x the "
        "reference)\n",
        resent, kGoalMs, resent / kGoalMs, resent / referenceMs);
    std::printf("  longest event-loop gap meanwhile      %8.1f ms\n", worstGap);
    std::printf("  whole text styled (not waited for)   %8.1f ms\n", wholeStyleMs);
    if (toolReferenceMs >= 0)
        std::printf("  %-38s%8.1f ms  (context, other process)\n", tool, toolReferenceMs);
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    double sizeMb = 5;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--size-mb") == 0)
            sizeMb = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    QApplication app(argc, argv);
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    ui::Theme::apply(app, ui::Theme::Mode::Light);
    const auto bytes = static_cast<std::size_t>(sizeMb * 1024 * 1024);

    ui::ResponseView view;
    view.resize(1200, 800);
    view.show();
    PaintCounter paints;
    view.editor().scintilla().viewport()->installEventFilter(&paints);
    TickGaps gaps;
    QTemporaryDir directory;

    struct Kind {
        const char* name;
        const char* contentType;
        std::string body;
        soap::BodyLanguage language;
        const char* tool;
        QString program;
        QStringList arguments;
    };
    const QString xmlFile = directory.filePath(QStringLiteral("response.xml"));
    const QString jsonFile = directory.filePath(QStringLiteral("response.json"));
    std::vector<Kind> kinds = {
        {"XML",
         "text/xml; charset=utf-8",
         generatedXml(bytes),
         soap::BodyLanguage::Xml,
         "xmllint --format",
         QStringLiteral("xmllint"),
         {QStringLiteral("--format"), xmlFile}},
        {"JSON",
         "application/json",
         generatedJson(bytes),
         soap::BodyLanguage::Json,
         "python3 -m json.tool",
         QStringLiteral("python3"),
         {QStringLiteral("-m"), QStringLiteral("json.tool"), jsonFile}},
    };
    for (Kind& kind : kinds) {
        const QString file = kind.language == soap::BodyLanguage::Xml ? xmlFile : jsonFile;
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) return 1;
        out.write(kind.body.data(), static_cast<qint64>(kind.body.size()));
        out.close();

        std::vector<double> referenceRuns;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer clock;
            clock.start();
            const std::string pretty = soap::prettyBody(kind.language, kind.body);
            referenceRuns.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            if (pretty.size() <= kind.body.size()) return 1;  // it must have been formatted
        }

        std::vector<Measurement> fresh, again;
        std::vector<model::Exchange> exchanges;
        for (int r = 0; r < rounds; ++r) {
            // A different body each round, so that the view has something new to show.
            std::string body = kind.body;
            if (kind.language == soap::BodyLanguage::Xml) {
                body.insert(body.rfind("</o:listOrdersResponse>"),
                            "<o:round>" + std::to_string(r) + "</o:round>");
            } else {
                body.insert(body.size() - 1, ",\"round\":" + std::to_string(r));
            }
            model::Exchange exchange = exchangeFor(kind.contentType, std::move(body));
            exchange.response->timeMs = static_cast<std::uint64_t>(100 + r);
            exchanges.push_back(std::move(exchange));
        }
        for (int r = 0; r < rounds; ++r) {
            const std::string id = std::string(kind.name) + "-" + std::to_string(r);
            fresh.push_back(showPretty(view, id, exchanges[static_cast<std::size_t>(r)], paints, gaps));
        }
        const std::string sameId = std::string(kind.name) + "-again";
        for (int r = 0; r < rounds; ++r) {
            again.push_back(showPretty(view, sameId, exchanges[static_cast<std::size_t>(r)], paints, gaps));
        }
        const Measurement raw = showTab(view, ui::ResponseView::Tab::Raw, paints, gaps);
        const Measurement back = showTab(view, ui::ResponseView::Tab::Pretty, paints, gaps);
        QsciScintilla& editor = view.editor().scintilla();
        QElapsedTimer clock;
        clock.start();
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        const double wholeStyleMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        const double toolReference = toolMs(kind.program, kind.arguments);
        char title[160];
        std::snprintf(title, sizeof title, "%s response, %.1f MB on one line, %d rounds (median)", kind.name,
                      static_cast<double>(kind.body.size()) / (1024.0 * 1024.0), rounds);
        report(title, fresh, again, median(referenceRuns), wholeStyleMs, toolReference, kind.tool);
        std::printf("  switch to Raw (the body on one line)  %8.1f ms  (longest gap %.1f ms)\n", raw.shownMs,
                    raw.gapMs);
        std::printf("  and back to Pretty                    %8.1f ms  (longest gap %.1f ms)\n", back.shownMs,
                    back.gapMs);
    }

    // Every tab with big answers: one line of megabytes, and a long multi-line text, sent as big as
    // it came back.
    const auto withSent = [](model::Exchange exchange) {
        exchange.sent = model::SentRequest{"POST", "http://localhost/orders", {{"Content-Type", "text/xml"}},
                                           exchange.response->body, std::nullopt};
        return exchange;
    };
    const std::string oneLine = generatedXml(bytes);
    reportTabGaps(view, paints, gaps, "XML answer on one line, every tab", "tabs-one-line",
                  withSent(exchangeFor("text/xml", oneLine)));
    const std::string multiLine = soap::prettyBody(soap::BodyLanguage::Xml, generatedXml(bytes * 3));
    char title[160];
    std::snprintf(title, sizeof title, "XML answer of %.1f MB on many lines, every tab",
                  static_cast<double>(multiLine.size()) / (1024.0 * 1024.0));
    reportTabGaps(view, paints, gaps, title, "tabs-many-lines", withSent(exchangeFor("text/xml", multiLine)));

    // A binary answer shown as a hex dump (of its first 2 MiB, as the host keeps them).
    std::string binary(bytes, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) & 0xff);
    model::Exchange binaryExchange = exchangeFor("application/octet-stream", binary);
    const std::string kept = binary.substr(0, std::min<std::size_t>(binary.size(), 2 * 1024 * 1024));
    binaryExchange.response->bodyBase64 =
        QByteArray::fromRawData(kept.data(), static_cast<qsizetype>(kept.size())).toBase64().toStdString();
    gaps.start();
    view.setExchange("binary", &binaryExchange);
    QCoreApplication::processEvents();
    gaps.stop();
    const Measurement hex = showHex(view, paints, gaps);
    std::printf("Binary answer, hex view of 2 MiB\n  longest event-loop gap (goal < 50 ms):  hex %.1f ms"
                "  (shown after %.0f ms)\n",
                hex.gapMs, hex.shownMs);
    return 0;
}
