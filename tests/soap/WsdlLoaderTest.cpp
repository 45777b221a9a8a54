/*
 * Loads a WSDL with the documents it refers to and checks URL normalization, the order of
 * references, the order and number of fetches, and the error texts. Most tests feed
 * loadWsdlDocuments from memory, either through a counting table behind fetcherFor or through
 * cacheFetcher; the last two read one corpus set through the native host, from disk and over
 * loopback HTTP. The loader sees just a FetchFunction in each case, so the same code path runs
 * whatever the source. Tests that compare literal English messages switch the shared catalogue to
 * English and then to German.
 */
#include "soap/WsdlLoader.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include "WsdlCorpus.h"

#include <map>
#include <memory>

namespace quillmar::soap {
namespace {

using test::await;

// Serves texts from a table and counts how often each URL was asked for.
struct RecordingServer {
    // Keyed by absolute URL, so a reference is found only if the loader has resolved it to exactly
    // this spelling.
    std::map<std::string, std::string> texts;
    // Requests that fail are counted too, because the counter is raised before the lookup.
    std::map<std::string, int> fetched;
};

// Both parameters are taken by value: the coroutine can still be running after the calling lambda
// has returned, and a reference to that lambda's url would then dangle.
QCoro::Task<Result<std::string>> serve(std::shared_ptr<RecordingServer> server, std::string url) {
    ++server->fetched[url];
    const auto it = server->texts.find(url);
    // This text becomes the second line of the loader's error, after the line that names the
    // document.
    if (it == server->texts.end()) co_return Error{"404 for " + url};
    co_return std::string(it->second);  // a plain lvalue would be moved out of the table
}

// The lambda is no coroutine itself; it hands its captured pointer to serve, whose frame then
// holds its own share of the server. The test keeps another share to read the counters.
FetchFunction fetcherFor(std::shared_ptr<RecordingServer> server) {
    return [server](std::string url) { return serve(server, std::move(url)); };
}

// The body goes inside an inline schema, so its references are resolved against the URL of the
// WSDL.
std::string wsdlImporting(const std::string& schemaBody) {
    return "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
           "xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
           "<types><xs:schema>" +
           schemaBody + "</xs:schema></types></definitions>";
}

// An empty body gives a valid schema without references, which ends a chain of includes.
std::string schemaReferencing(const std::string& body) {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>" + body + "</xs:schema>";
}

// Keeps the load order, so a comparison checks the sequence as well as the set of documents.
std::vector<std::string> urlsOf(const std::vector<LoadedDocument>& documents) {
    std::vector<std::string> urls;
    for (const auto& d : documents) urls.push_back(d.url);
    return urls;
}

TEST(WsdlLoaderTest, normalizesTypedLocations) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Surrounding blanks are trimmed and an existing scheme is kept as typed, even in capitals.
    // Drive and absolute paths become file URLs, with backslashes turned round and other
    // characters percent-encoded as UTF-8: a space gives %20 and ä, the bytes C3 A4, gives %C3%A4.
    const Case cases[] = {
        {"https://host/svc?wsdl", "https://host/svc?wsdl"},
        {"  HTTP://host/a.wsdl \n", "HTTP://host/a.wsdl"},
        {"C:\\svc\\a.wsdl", "file:///C:/svc/a.wsdl"},
        {"d:/Dienste/Bestellung ä.wsdl", "file:///d:/Dienste/Bestellung%20%C3%A4.wsdl"},
        {"/srv/wsdl/a b.wsdl", "file:///srv/wsdl/a%20b.wsdl"},
        {"file:///srv/a.wsdl", "file:///srv/a.wsdl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(normalizeLocation(c.input), c.expected);
    }
}

// The WSDL import stands after the types section but is listed first. The schema import without a
// schemaLocation and the import with an empty location name nothing to fetch and are left out.
TEST(WsdlLoaderTest, findsWsdlImportsBeforeSchemaReferences) {
    auto document = parseXml(
        "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
        "<types><xs:schema><xs:import namespace='urn:n'/><xs:include schemaLocation='inc.xsd'/>"
        "<xs:redefine schemaLocation='re.xsd'/><xs:element name='e'/></xs:schema></types>"
        "<import location='other.wsdl'/><import location=''/></definitions>");
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(referencedLocations(*document), (std::vector<std::string>{"other.wsdl", "inc.xsd", "re.xsd"}));
}

// The entry yields the batch types.xsd and more.xsd, and both of these lead to common.xsd in the
// next one. References back to types.xsd add nothing, so the cycle between types.xsd and
// common.xsd comes to an end.
TEST(WsdlLoaderTest, loadsBreadthFirstAndFetchesEachUrlOnce) {
    auto server = std::make_shared<RecordingServer>();
    server->texts["http://h/svc/a.wsdl"] =
        wsdlImporting("<xs:import schemaLocation='types.xsd'/><xs:include schemaLocation='more.xsd'/>");
    server->texts["http://h/svc/types.xsd"] = schemaReferencing("<xs:include schemaLocation='common.xsd'/>");
    server->texts["http://h/svc/more.xsd"] = schemaReferencing(
        "<xs:include schemaLocation='common.xsd'/><xs:include schemaLocation='types.xsd'/>");
    server->texts["http://h/svc/common.xsd"] =
        schemaReferencing("<xs:include schemaLocation='../svc/types.xsd'/>");

    auto loaded = await(loadWsdlDocuments("http://h/svc/a.wsdl", fetcherFor(server)));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(urlsOf(*loaded),
              (std::vector<std::string>{"http://h/svc/a.wsdl", "http://h/svc/types.xsd",
                                        "http://h/svc/more.xsd", "http://h/svc/common.xsd"}));
    // Both types.xsd and more.xsd name common.xsd in the same batch: fetched twice, kept once.
    EXPECT_EQ(server->fetched["http://h/svc/common.xsd"], 2);
    EXPECT_EQ(server->fetched["http://h/svc/types.xsd"], 1);
    // The loaded text is the served text unchanged. The comparison also needs the table entry to
    // be intact after serving.
    EXPECT_EQ(loaded->front().text, server->texts["http://h/svc/a.wsdl"]);
}

TEST(WsdlLoaderTest, reportsWhichDocumentFailed) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    auto server = std::make_shared<RecordingServer>();
    server->texts["http://h/a.wsdl"] = wsdlImporting("<xs:include schemaLocation='gone.xsd'/>");
    auto missing = await(loadWsdlDocuments("http://h/a.wsdl", fetcherFor(server)));
    ASSERT_FALSE(missing);
    // The URL named is that of the included schema, not of the entry, and the fetcher's own error
    // follows on a new line.
    EXPECT_EQ(missing.error(), "Loading failed: http://h/gone.xsd\n404 for http://h/gone.xsd");

    // The document can now be fetched but is cut off inside its start tag, so the same load gets
    // past fetching and fails in parsing.
    server->texts["http://h/gone.xsd"] = "<xs:schema";
    auto broken = await(loadWsdlDocuments("http://h/a.wsdl", fetcherFor(server)));
    ASSERT_FALSE(broken);
    // rfind with position 0 matches only at the start, so this is a prefix test; the parser's own
    // detail after it is left open.
    EXPECT_EQ(broken.error().rfind("http://h/gone.xsd isn't valid XML: ", 0), 0u) << broken.error();
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

TEST(WsdlLoaderTest, servesOnlyCachedPartsByExactUrl) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    // The keys are normalized file URLs, while the loads below start from typed Windows paths. A
    // match therefore needs normalization before the lookup, and t.xsd must resolve against the
    // normalized URL.
    std::vector<CachedPart> parts{
        {"file:///C:/svc/a.wsdl", wsdlImporting("<xs:include schemaLocation='t.xsd'/>")},
        {"file:///C:/svc/t.xsd", schemaReferencing("")}};
    auto loaded = await(loadWsdlDocuments("C:\\svc\\a.wsdl", cacheFetcher(parts)));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->size(), 2u);

    auto other = await(loadWsdlDocuments("C:\\svc\\b.wsdl", cacheFetcher(parts)));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(),
              "Loading failed: file:///C:/svc/b.wsdl\nNot in the stored WSDL cache: file:///C:/svc/b.wsdl");
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

// A real WSDL set with imports and includes across sibling folders, read through the host.
TEST(WsdlLoaderTest, loadsTheCorpusSetWithImportsAcrossFolders) {
    const QString entry = QStringLiteral(
        QUILLMAR_SHARED_DIR "/corpus/wsdl/imposter-xsd-import-include-dirs/PetService/service.wsdl");
    if (!QFileInfo::exists(entry)) GTEST_SKIP() << "no corpus at " << entry.toStdString();
    auto created = host::NativeHost::create();
    ASSERT_TRUE(created) << created.error();
    host::NativeHost* host = created->get();
    const FetchFunction fetch = corpus::hostFetcher(host);
    // The canonical path has symbolic links and dot segments resolved, so the loader starts from
    // an absolute location.
    auto loaded = await(loadWsdlDocuments(QFileInfo(entry).canonicalFilePath().toStdString(), fetch));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->size(), 5u);
    // Each document found through a relative reference must have a file URL too, not just the
    // entry.
    for (const auto& document : *loaded) EXPECT_EQ(document.url.rfind("file:///", 0), 0u) << document.url;
}

// The same set served over HTTP on loopback: relative imports are fetched over the network.
TEST(WsdlLoaderTest, loadsTheCorpusSetOverHttp) {
    const QString folder =
        QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/wsdl/imposter-xsd-import-include-dirs");
    if (!QFileInfo::exists(folder)) GTEST_SKIP() << "no corpus at " << folder.toStdString();
    // The served root is the folder above PetService, because the references lead into sibling
    // folders that would otherwise be out of reach.
    test::TestHttpServer server({}, {}, QFileInfo(folder).canonicalFilePath().toStdString());
    ASSERT_TRUE(server.running());
    auto created = host::NativeHost::create();
    ASSERT_TRUE(created) << created.error();
    host::NativeHost* host = created->get();
    const FetchFunction fetch = corpus::hostFetcher(host);
    auto loaded = await(loadWsdlDocuments(server.url("/files/PetService/service.wsdl"), fetch));
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->size(), 5u);
    EXPECT_EQ(loaded->front().url, server.url("/files/PetService/service.wsdl"));
    // If a reference had been resolved to a local path, its URL would lack the server's prefix.
    for (const auto& document : *loaded)
        EXPECT_EQ(document.url.rfind(server.url("/files/"), 0), 0u) << document.url;
}

}  // namespace
}  // namespace quillmar::soap
