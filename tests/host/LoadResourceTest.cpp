/*
 * Tests loading a resource as text from a URL, either from a local file or over HTTP. File tests
 * write exact bytes into a temporary directory and pass the matching file URL; HTTP tests start
 * their own loopback server. Unlike the plain HTTP command, a status outside the 200s is an error
 * here, because the caller wants the document or a reason why there is none.
 */
#include "host/NativeHost.h"
#include "host/ResourceCommand.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace quillmar::host {
namespace {

using test::await;

class LoadResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
        ASSERT_TRUE(directory.isValid());
    }

    // Writes the bytes and returns the file's URL. Full encoding matters for names such as "with
    // space.wsdl", whose space becomes %20 and must be decoded again on loading.
    std::string fileUrl(const std::string& name, const std::string& bytes) {
        const QString path = directory.path() + QStringLiteral("/") + QString::fromStdString(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
    }

    Result<std::string> load(const std::string& url) { return await(host->load_resource(url)); }

    std::unique_ptr<NativeHost> host;
    QTemporaryDir directory;
};

TEST_F(LoadResourceTest, readsFileUrlsWithByteOrderMarks) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // The UTF-16 rows give their length, 2 bytes of mark plus 4 characters of 2 bytes, because the
    // text contains NULs. A byte order mark selects the decoding and is removed. Without one the
    // bytes are read as UTF-8, where the lone E4 becomes the replacement character and loading
    // still succeeds.
    const std::vector<Case> cases = {
        {"plain.wsdl", "<definitions/>", "<definitions/>"},
        {"utf16le.wsdl", std::string("\xFF\xFE<\0a\0/\0>\0", 10), "<a/>"},
        {"utf16be.wsdl", std::string("\xFE\xFF\0<\0a\0/\0>", 10), "<a/>"},
        {"utf8bom.wsdl", "\xEF\xBB\xBF<a/>", "<a/>"},
        {"latin1.wsdl", "<a>\xE4</a>", "<a>\xEF\xBF\xBD</a>"},
        {"with space.wsdl", "x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = load(fileUrl(c.name, c.bytes));
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, c.expected);
    }
}

TEST_F(LoadResourceTest, reportsUnreadableFilesWithTheSystemText) {
    auto text = load("file://" + directory.path().toStdString() + "/missing.xsd");
    ASSERT_FALSE(text);
    // Just the system's reason is returned, so a caller that names the address itself does not
    // show it twice.
    EXPECT_EQ(text.error().find(directory.path().toStdString()), std::string::npos)
        << "the path is not repeated";
    EXPECT_NE(text.error().find("No such file or directory"), std::string::npos) << text.error();
}

TEST_F(LoadResourceTest, refusesBadAddresses) {
    auto relative = load("service.wsdl");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().rfind("Ungültige Adresse service.wsdl: ", 0), 0u) << relative.error();

    // A file URL with a foreign host names no local path, so it is refused outright.
    auto remoteFile = load("file://fileserver/share/a.wsdl");
    ASSERT_FALSE(remoteFile);
    EXPECT_EQ(remoteFile.error(), "Ungültiger Dateipfad: file://fileserver/share/a.wsdl");

    // Other schemes reach the HTTP client, and its own refusal is passed on.
    auto ftp = load("ftp://127.0.0.1/a.wsdl");
    ASSERT_FALSE(ftp);
    EXPECT_EQ(ftp.error().rfind("Ungültiger Request: ", 0), 0u) << ftp.error();
}

TEST_F(LoadResourceTest, fetchesOverHttpAndDecodesByCharset) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    // The hex spells <a>, the Latin-1 byte E4 and </a>; the charset parameter makes it ä.
    auto text = load(server.url("/body?hex=3c613ee43c2f613e&ct=text/xml;charset=iso-8859-1"));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "<a>\xC3\xA4</a>");
}

TEST_F(LoadResourceTest, failsOnStatusOutsideTwoHundreds) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    const std::string url = server.url("/status/500");
    auto text = load(url);
    ASSERT_FALSE(text);
    // The message joins the URL, the status and the standard reason phrase.
    EXPECT_EQ(text.error(), url + " lieferte HTTP 500 Internal Server Error");
    auto notFound = load(server.url("/nowhere"));
    ASSERT_FALSE(notFound);
    EXPECT_EQ(notFound.error(), server.url("/nowhere") + " lieferte HTTP 404 Not Found");
}

TEST_F(LoadResourceTest, timesOutOnServersThatDoNotAnswer) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    auto text =
        await(loadResource(host->httpClient(), server.url("/delay/2000"), std::chrono::milliseconds(300)));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().rfind("Zeitüberschreitung: ", 0), 0u) << text.error();
}

}  // namespace
}  // namespace quillmar::host
