/*
 * Pins down the geometry behind arranging windows: flipping a rectangle's vertical origin,
 * collecting the edges a frame may snap to, and snapping to them. The functions work on plain
 * rectangles, so no real screen or window is needed. The order of the collected edges is part of
 * what is checked.
 */
#include "Services/Recorder/WindowArranger.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using WindowArranger::Guide;

TEST(WindowArrangerTest, TopLeftBasedFlipsAboutTheScreenHeight)
{
    // The new y is height - y - rectangle height: 1080 - 200 - 100 = 780, and with no screen 0 -
    // 20 - 40 = -60.
    EXPECT_EQ(WindowArranger::topLeftBased(QRectF(100, 200, 300, 100), 1080), QRectF(100, 780, 300, 100));
    // No screen: a height of 0.
    EXPECT_EQ(WindowArranger::topLeftBased(QRectF(10, 20, 30, 40), 0), QRectF(10, -60, 30, 40));
}

TEST(WindowArrangerTest, GuideEdgesListTheVisibleFrameTheSelectionAndTheWindowsInOrder)
{
    const QRectF screen(0, 0, 1000, 800);
    const QRectF visible(0, 40, 1000, 740);
    const QRectF selection(100, 100, 200, 100);
    const WindowArranger::Edges edges =
        WindowArranger::guideEdges(screen, visible, &selection, {QRectF(500, 300, 100, 50)});
    // The visible frame and the selection each give start, centre and end, but a window only its
    // two sides (500 and 600, no 550). The screen's height, 800, is added to ys alone. The
    // repeated 500 stays in the list.
    EXPECT_EQ(edges.xs, (std::vector<double>{0, 500, 1000, 100, 200, 300, 500, 600}));
    EXPECT_EQ(edges.ys, (std::vector<double>{40, 410, 780, 800, 100, 150, 200, 300, 350}));
    const WindowArranger::Edges bare = WindowArranger::guideEdges(screen, visible, nullptr, {});
    EXPECT_EQ(bare.xs.size(), 3u);
    EXPECT_EQ(bare.ys.size(), 4u);
}

// One row of the snapping table. An empty xs or ys leaves that axis unsnapped and without a guide.
// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct ArrangerSnapCase {
    const char* name;
    QRectF frame;
    std::vector<double> xs;
    std::vector<double> ys;
    QRectF expected;
    std::vector<Guide> guides;
};

class WindowArrangerSnapTest : public testing::TestWithParam<ArrangerSnapCase> {};

TEST_P(WindowArrangerSnapTest, SnapsTheNearestEdgeWithinTheDistanceAndKeepsTheSize)
{
    const ArrangerSnapCase& c = GetParam();
    // The reach of 24 is inclusive. Left, centre and right compete on x, and the smallest move
    // shifts the whole frame: in "centreNearer" the centre is 10 + 970 / 2 = 495, so the frame
    // moves by 5 to x = 15.
    const WindowArranger::Snapped snapped = WindowArranger::snap(c.frame, {c.xs, c.ys}, 24);
    EXPECT_EQ(snapped.frame, c.expected);
    EXPECT_EQ(snapped.guides, c.guides);
}

// Guides of a visible frame 0…1000 wide (centre 500).
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowArrangerSnapTest,
    testing::Values(
        // Left edge 10 from 0, centre 5 from 500: the nearer centre wins.
        ArrangerSnapCase{"centreNearer",
                         QRectF(10, 300, 970, 100),
                         {0, 500, 1000},
                         {},
                         QRectF(15, 300, 970, 100),
                         {Guide{true, 500}}},
        // Both 10 away: the left edge, the earlier candidate, wins.
        ArrangerSnapCase{
            "tieKeepsLeft", QRectF(10, 300, 960, 100), {0, 500, 1000}, {}, QRectF(0, 300, 960, 100), {Guide{true, 0}}},
        ArrangerSnapCase{"outOfReach", QRectF(100, 300, 200, 100), {0, 1000}, {0}, QRectF(100, 300, 200, 100), {}},
        // A shared edge listed twice changes nothing; the vertical guide comes first.
        ArrangerSnapCase{"bothAxes",
                         QRectF(612, 390, 200, 100),
                         {600, 600},
                         {500, 500},
                         QRectF(600, 400, 200, 100),
                         {Guide{true, 600}, Guide{false, 500}}},
        ArrangerSnapCase{
            "exactlyAtTheDistance", QRectF(24, 0, 100, 50), {0}, {}, QRectF(0, 0, 100, 50), {Guide{true, 0}}}),
    [](const testing::TestParamInfo<ArrangerSnapCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorlen
