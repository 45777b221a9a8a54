/*
 * Checks that text survives conversion between UTF-8 and QString: 16 bytes become 12 characters.
 */
#include "ui/common/UiText.h"

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

TEST(UiTextTest, convertsUtf8BothWays) {
    const std::string text = "Größe › ${x}";
    EXPECT_EQ(utf8(qs(text)), text);
    EXPECT_EQ(qs(text).size(), 12);
}

}  // namespace
}  // namespace quillmar::ui
