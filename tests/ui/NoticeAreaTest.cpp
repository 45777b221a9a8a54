/*
 * Checks how notices stack in the bottom right corner of a window and how they leave, each by its
 * own timer or by a click. notify returns a number that later finds the notice's card, and
 * notices() lists those still up, oldest first.
 */
#include "ui/shell/NoticeArea.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

using model::NoticeKind;
using namespace std::chrono_literals;


std::vector<int> ids(const NoticeArea& area) {
    std::vector<int> result;
    for (const NoticeArea::Notice& notice : area.notices()) result.push_back(notice.id);
    return result;
}

class NoticeAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The area is a member and also a child of the window. Declared second, it is destroyed first
    // and takes itself out of the window, which would otherwise delete it.
    QWidget window;
    NoticeArea area{&window};
};

TEST_F(NoticeAreaTest, keepsTheRealDurationsUntilTestsShortenThem) {
    EXPECT_EQ(area.duration(NoticeKind::Info), std::chrono::milliseconds(model::kInfoNoticeMs));
    EXPECT_EQ(area.duration(NoticeKind::Error), std::chrono::milliseconds(model::kErrorNoticeMs));
}

TEST_F(NoticeAreaTest, aSecondNoticeJoinsTheFirstAndEachLeavesOnItsOwnTimer) {
    // The error stays 300 ms longer than the info, so there is a time when only the second notice
    // is left.
    area.setDurations(100ms, 400ms);
    EXPECT_FALSE(area.isVisible());
    EXPECT_EQ(area.notify("Saved"), 1);
    EXPECT_EQ(area.notify("Could not save", NoticeKind::Error), 2);
    EXPECT_EQ(ids(area), (std::vector<int>{1, 2}));
    EXPECT_TRUE(area.isVisible());
    ASSERT_NE(area.card(1), nullptr);
    ASSERT_NE(area.card(2), nullptr);
    EXPECT_TRUE(area.card(1)->isVisible());
    EXPECT_TRUE(area.card(2)->isVisible());
    // Stacked, oldest on top, in the bottom right corner.
    EXPECT_LT(area.card(1)->geometry().bottom(), area.card(2)->geometry().top());
    // A rectangle's bottom right is its last pixel, hence the extra 1: in a window of 800 by 600
    // it is 799 and 599 less the margin.
    EXPECT_EQ(area.mapTo(&window, area.card(2)->geometry().bottomRight()),
              QPoint(window.width() - NoticeArea::kMargin - 1, window.height() - NoticeArea::kMargin - 1));

    ASSERT_TRUE(QTest::qWaitFor([&] { return area.notices().size() == 1; }, kTimeoutMs));
    EXPECT_EQ(ids(area), (std::vector<int>{2}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.notices().empty(); }, kTimeoutMs));
    EXPECT_FALSE(area.isVisible());
    // Numbers are not used again, even when no notice is left.
    EXPECT_EQ(area.notify("Again"), 3);
}

TEST_F(NoticeAreaTest, aClickDismissesOneNotice) {
    area.notify("one");
    area.notify("two");
    area.notify("three", NoticeKind::Error);
    QTest::mouseClick(area.card(2), Qt::LeftButton);
    EXPECT_EQ(ids(area), (std::vector<int>{1, 3}));
    // After the click the place in the list and the number differ: index 1 now holds notice 3.
    EXPECT_EQ(area.notices()[1].text, "three");
    EXPECT_EQ(area.notices()[1].kind, NoticeKind::Error);
}

TEST_F(NoticeAreaTest, followsTheCornerWhenTheWindowResizes) {
    area.notify("Saved");
    window.resize(500, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(500, 400); }, kTimeoutMs));
    // A card's geometry is relative to the area, so it is mapped to the window before it is
    // compared.
    const QRect card = QRect(area.mapTo(&window, area.card(1)->geometry().topLeft()), area.card(1)->size());
    EXPECT_EQ(card.right(), 500 - NoticeArea::kMargin - 1);
    EXPECT_EQ(card.bottom(), 400 - NoticeArea::kMargin - 1);
    EXPECT_LE(card.width(), NoticeArea::kMaxWidth);
}

}  // namespace
}  // namespace quillmar::ui
