/*
 * Checks the collected system properties and environment against the running machine and against
 * variables the tests set. ScopedVariable changes the environment for the whole process, so
 * collectSystemInfo() has to be called while the guards are alive.
 */
#include "host/SystemInfo.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <optional>

namespace quillmar::host {
namespace {

// Sets or removes one environment variable for the length of a test.
class ScopedVariable {
public:
    // The name is kept as a pointer and must outlive the object; the tests pass literals. The old
    // value is copied, because setenv() may invalidate what getenv() returned.
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Removing is kept apart from restoring, so a variable that was unset does not come back as an
    // empty one.
    ~ScopedVariable() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SystemInfoTest, reportsThisPlatformsProperties) {
    const auto info = collectSystemInfo();
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // An exact count, so a new property needs a change here too.
    EXPECT_EQ(info.properties.size(), 8u);
    EXPECT_EQ(info.properties.at("os.name"), "Linux");
    EXPECT_EQ(info.properties.at("os.arch"), names.machine);
    EXPECT_EQ(info.properties.at("file.separator"), "/");
    EXPECT_EQ(info.properties.at("line.separator"), "\n");
    EXPECT_FALSE(info.properties.at("user.dir").empty());
    EXPECT_FALSE(info.properties.at("java.io.tmpdir").empty());
}

TEST(SystemInfoTest, fallsBackToWindowsStyleVariables) {
    // HOME has to be absent for the fallback to be visible.
    ScopedVariable home("HOME", std::nullopt);
    ScopedVariable profile("USERPROFILE", "/home/elsewhere");
    ScopedVariable user("USER", std::nullopt);
    ScopedVariable userName("USERNAME", "erika");
    const auto info = collectSystemInfo();
    EXPECT_EQ(info.properties.at("user.home"), "/home/elsewhere");
    EXPECT_EQ(info.properties.at("user.name"), "erika");
}

TEST(SystemInfoTest, leavesUnsetValuesEmptyAndListsTheEnvironment) {
    ScopedVariable home("HOME", std::nullopt);
    ScopedVariable profile("USERPROFILE", std::nullopt);
    ScopedVariable marker("QUILLMAR_TEST_MARKER", "a=b");
    const auto info = collectSystemInfo();
    EXPECT_EQ(info.properties.at("user.home"), "");
    // The value contains "=" itself, so an entry must be split at its first "=".
    EXPECT_EQ(info.env.at("QUILLMAR_TEST_MARKER"), "a=b");
    EXPECT_EQ(info.env.count("HOME"), 0u);
}

}  // namespace
}  // namespace quillmar::host
