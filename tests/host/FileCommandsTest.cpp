/*
 * Tests the host's text file commands on real files in a temporary directory that is new for each
 * test. Files are prepared and inspected directly through Qt or POSIX calls, so the command under
 * test is not used to check itself. The commands are coroutines, and await turns each into a plain
 * result holding a value or an error text. Several tests list the directory afterwards, because a
 * write that goes through a temporary file must not leave it behind.
 */
#include "host/NativeHost.h"
#include "support/Await.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quillmar::host {
namespace {

using test::await;

class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
    }

    std::string path(const std::string& name) const { return directory.path().toStdString() + "/" + name; }

    // An ASSERT in a helper leaves just the helper, not the calling test; gtest allows it here
    // because the return type is void.
    void writeBytes(const std::string& name, const std::string& bytes) {
        QFile file(QString::fromStdString(path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    std::string readBytes(const std::string& name) {
        QFile file(QString::fromStdString(path(name)));
        // The marker keeps a file that cannot be opened apart from an empty one, which gives an
        // empty string.
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll().toStdString();
    }

    // Hidden entries are included so that a leftover temporary file with a leading dot would show
    // up too.
    QStringList entries() const {
        return QDir(directory.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir directory;
    std::unique_ptr<NativeHost> host;
};

TEST_F(FileCommandsTest, readsUtf8TextAndKeepsTheByteOrderMark) {
    // The literal is split before the e because a hex escape takes in all hex digits that follow:
    // \x9Fe would be read as one escape.
    writeBytes("a.yaml",
               "\xEF\xBB\xBFname: Gr\xC3\xBC\xC3\x9F"
               "e\r\n");
    auto text = await(host->read_text_file(path("a.yaml")));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text,
              "\xEF\xBB\xBFname: Gr\xC3\xBC\xC3\x9F"
              "e\r\n");
}

TEST_F(FileCommandsTest, refusesFilesThatAreNotUtf8OrMissing) {
    // 0xE4 opens a three-byte UTF-8 sequence, but the s after it is no continuation byte, so
    // strict decoding must fail.
    writeBytes("latin1.txt", "K\xE4se");
    auto latin1 = await(host->read_text_file(path("latin1.txt")));
    ASSERT_FALSE(latin1);
    EXPECT_EQ(latin1.error(), path("latin1.txt") + ": stream did not contain valid UTF-8");

    auto missing = await(host->read_text_file(path("nothing.txt")));
    ASSERT_FALSE(missing);
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(missing.error().rfind(path("nothing.txt") + ": ", 0), 0u);
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

TEST_F(FileCommandsTest, writesExactBytesAndReplacesExistingFiles) {
    ASSERT_TRUE(await(host->write_text_file(path("p.yaml"), "first\n")));
    ASSERT_TRUE(await(host->write_text_file(path("p.yaml"), "zweite\nFassung \xC3\xA4\r\n")));
    EXPECT_EQ(readBytes("p.yaml"), "zweite\nFassung \xC3\xA4\r\n");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("p.yaml")}) << "no temporary file is left behind";
}

TEST_F(FileCommandsTest, keepsPermissionsOfTheReplacedFile) {
    writeBytes("p.yaml", "old");
    // Mode 0640 differs from the usual 0644 and 0600 of newly created files, so a replacement that
    // kept its own mode would be noticed.
    ASSERT_EQ(::chmod(path("p.yaml").c_str(), 0640), 0);
    ASSERT_TRUE(await(host->write_text_file(path("p.yaml"), "new")));
    struct stat info {};
    ASSERT_EQ(::stat(path("p.yaml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FileCommandsTest, writesThroughASymbolicLink) {
    writeBytes("real.yaml", "old");
    ASSERT_TRUE(
        QFile::link(QString::fromStdString(path("real.yaml")), QString::fromStdString(path("link.yaml"))));
    ASSERT_TRUE(await(host->write_text_file(path("link.yaml"), "new")));
    EXPECT_EQ(readBytes("real.yaml"), "new");
    // Renaming a new file onto the link's own path would put a regular file in its place and leave
    // real.yaml with the old text.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path("link.yaml"))).isSymLink());
}

TEST_F(FileCommandsTest, leavesReadOnlyFilesAndTheirDirectoryAlone) {
    writeBytes("locked.yaml", "keep me");
    // A rename needs write permission on the directory, not on the file it replaces, so read-only
    // mode alone would not stop a replacement.
    ASSERT_EQ(::chmod(path("locked.yaml").c_str(), 0444), 0);
    auto result = await(host->write_text_file(path("locked.yaml"), "lost"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(path("locked.yaml") + ": ", 0), 0u) << result.error();
    EXPECT_EQ(readBytes("locked.yaml"), "keep me");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("locked.yaml")});
}

TEST_F(FileCommandsTest, doesNotCreateMissingDirectories) {
    auto result = await(host->write_text_file(path("new/p.yaml"), "x"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(path("new/p.yaml") + ": ", 0), 0u) << result.error();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("new"))));
}

TEST_F(FileCommandsTest, failedRenameRemovesTheTemporaryFile) {
    ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("taken")));
    writeBytes("taken/inside", "x");
    // A plain file cannot be renamed onto a directory, so the write fails at its last step, when
    // the temporary file already exists.
    auto result = await(host->write_text_file(path("taken"), "x"));
    ASSERT_FALSE(result);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("taken")});
}

}  // namespace
}  // namespace quillmar::host
