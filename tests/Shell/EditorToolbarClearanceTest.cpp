/*
 * Checks where clearedFrame() puts an editor's frame so that the toolbar does not cover it, for a
 * bar at the bottom of the screen and one at its top.
 */
#include "Shell/EditorToolbarClearance.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

struct ClearanceCase {
    const char* name;
    QRect frame;
    QRect expected;
};

// A 1920 × 1080 screen with the bar along its bottom.
TEST(EditorToolbarClearanceTest, AnEditorUnderTheBarMovesUpThenShortensAndOthersStay)
{
    const QRect available(0, 0, 1920, 1080);
    const QRect bar(444, 970, 1032, 96);
    // The last row an editor may cover. QRect counts rows inclusively, so a frame 800 high that
    // ends here starts at end - 799, and one that fills the room from row 0 is end + 1 high.
    const int end = bar.top() - EditorToolbarClearance::kGap - 1;
    const ClearanceCase cases[] = {
        {"clear above the bar", QRect(100, 100, 1600, 700), QRect(100, 100, 1600, 700)},
        {"beside the bar", QRect(0, 500, 400, 580), QRect(0, 500, 400, 580)},
        {"moves up and keeps its height", QRect(160, 300, 1600, 800), QRect(160, end - 799, 1600, 800)},
        {"taller than the room: shortened from the top", QRect(160, 40, 1600, 1000), QRect(160, 0, 1600, end + 1)},
    };
    for (const ClearanceCase& each : cases) {
        EXPECT_EQ(EditorToolbarClearance::clearedFrame(each.frame, bar, available), each.expected) << each.name;
    }
    // No room above a bar at the top: the frame stays.
    EXPECT_EQ(EditorToolbarClearance::clearedFrame(QRect(0, 0, 1600, 900), QRect(444, 4, 1032, 96), available),
              QRect(0, 0, 1600, 900));
}

} // namespace
} // namespace vorlen
