#include "Recorder/RecordingTrayItem.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(RecordingTrayItemTest, FollowsTheItemAndAClickStopsTheTake)
{
    RecordingStatusItem item;
    int clicks = 0;
    item.onClick = [&] { ++clicks; };
    RecordingTrayItem tray(item);
    EXPECT_FALSE(tray.isVisible());
    item.show();
    EXPECT_TRUE(tray.isVisible());
    item.update(75.4, true);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Stop Recording \u2014 01:15"));
    tray.click();
    EXPECT_EQ(clicks, 1);
    item.remove();
    EXPECT_FALSE(tray.isVisible());
    tray.detach();
    EXPECT_FALSE(bool(item.onChange));
}

} // namespace
} // namespace vorlen
