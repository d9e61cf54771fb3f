/*
 * Drives the area selection through plain geometry calls and through sequences of press, drag and
 * release, without a real screen. A press picks the display and the kind of drag, each drag
 * recomputes the rectangle from the pointer, and the release decides whether it is kept.
 * Coordinates are shared by all displays and y grows upward, so the top edge of a rectangle is its
 * maximum y and QRectF's y is the bottom edge. The later tests cover snapping, restoring, aspects
 * and hovering.
 */
#include "Services/Recorder/AreaSelectionModel.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// The visible frame equals the whole frame, so no expected value has to allow for a strip reserved
// by the system.
DisplayInfo display(std::uint32_t id, const QRectF& frame)
{
    DisplayInfo shown;
    shown.id = id;
    shown.frame = frame;
    shown.visibleFrame = frame;
    return shown;
}

WindowInfo window(std::uint32_t id, const QRectF& frame)
{
    WindowInfo listed;
    listed.id = id;
    listed.frame = frame;
    return listed;
}

// The two displays touch at x = 1280, so an area can cross from one to the other without a gap.
const DisplayInfo kLeft = display(1, QRectF(0, 0, 1280, 720));
const DisplayInfo kRight = display(2, QRectF(1280, 0, 1280, 720));

TEST(AreaSelectionModelGeometry, RatioReadsTwoNumbersWithAPositiveSecond)
{
    // Empty parts are skipped, which is why ":3:2" still reads as 3 / 2 while "1:1:1" has one
    // number too many. A second number of 0 is refused, as it would be the divisor.
    const std::vector<std::pair<QString, std::optional<double>>> cases = {
        {QStringLiteral("16:9"), 16.0 / 9.0}, {QStringLiteral("9:16"), 9.0 / 16.0}, {QStringLiteral("free"), {}},
        {QStringLiteral("4:0"), {}},          {QStringLiteral("1:1:1"), {}},        {QStringLiteral(":3:2"), 1.5},
        {QStringLiteral("a:2"), {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AreaSelectionModel::ratio(text), expected) << text.toStdString();
    }
}

TEST(AreaSelectionModelGeometry, ResizeFlipsKeepsEightPointsAndHoldsTheAspectAtCorners)
{
    const QRectF bounds(0, 0, 1280, 720);
    // The edges are x 100 to 300 and y 100 to 200. In the calls below, handle 7 is the left edge,
    // 3 the right edge, 4 the bottom-right corner and 5 the bottom edge. For the corner, the
    // pointer at x 500 makes the width 400, so 2:1 needs a height of 200 and the bottom edge goes
    // to 0, although the pointer is at y 50.
    const QRectF original(100, 100, 200, 100);
    // The left handle dragged past the right edge flips the rectangle.
    EXPECT_EQ(AreaSelectionModel::resized(original, 7, QPointF(400, 150), std::nullopt, bounds),
              QRectF(300, 100, 100, 100));
    // Never below 8 x 8.
    EXPECT_EQ(AreaSelectionModel::resized(original, 3, QPointF(101, 150), std::nullopt, bounds).size(), QSizeF(8, 100));
    // The bottom-right corner with 2:1 keeps the top edge (y upward: the maximum).
    EXPECT_EQ(AreaSelectionModel::resized(original, 4, QPointF(500, 50), 2.0, bounds), QRectF(100, 0, 400, 200));
    // An edge handle ignores the aspect.
    EXPECT_EQ(AreaSelectionModel::resized(original, 5, QPointF(150, 50), 2.0, bounds), QRectF(100, 50, 200, 150));
}

// One press, one drag and the release on the left display, from an empty model or a restored selection.
struct DragCase {
    const char* name;
    QString aspect;
    // Empty means that the model starts without a selection.
    std::optional<QRectF> restored;
    bool showsControls;
    QPointF pressed;
    QPointF draggedTo;
    AreaSelectionModel::DragKind expectedKind;
    // The rectangle while the pointer is still down. A drag that ends too small has one as well,
    // and loses it on release.
    std::optional<QRectF> expectedRect;
    AreaSelectionModel::DragEnd expectedEnd;
};

class AreaSelectionDragTest : public testing::TestWithParam<DragCase> {};

TEST_P(AreaSelectionDragTest, PressDragAndReleaseGiveTheSelection)
{
    const DragCase& row = GetParam();
    // The window list is empty, so no edge can attract the pointer and the expected rectangles
    // follow from the pointer alone.
    AreaSelectionModel model({kLeft, kRight}, {}, row.aspect);
    if (row.restored) {
        ASSERT_TRUE(model.restore(*row.restored, row.showsControls));
    }
    model.press(kLeft, row.pressed);
    EXPECT_EQ(model.dragKind(), row.expectedKind);
    EXPECT_TRUE(model.drag(row.draggedTo));
    // Has to be read before the release: the 4 by 3 rectangle of the tiny drag exists only until
    // then.
    EXPECT_EQ(model.rect(), row.expectedRect);
    EXPECT_EQ(model.release(), row.expectedEnd);
    EXPECT_EQ(model.dragKind(), AreaSelectionModel::DragKind::none);
    // Moving and resizing end as "other" and keep their rectangle just as drawing does; only
    // tooSmall clears it and leaves nothing to commit.
    const bool isKept = row.expectedEnd != AreaSelectionModel::DragEnd::tooSmall;
    EXPECT_EQ(model.rect(), isKept ? row.expectedRect : std::nullopt);
    EXPECT_EQ(model.isCommittable(), isKept && row.expectedRect.has_value());
}

using Kind = AreaSelectionModel::DragKind;
using End = AreaSelectionModel::DragEnd;
const QString kFree = QStringLiteral("free");
// Spans x 100 to 300 and y 100 to 200, so a press at (200, 150) hits its centre, and one at (305,
// 195) is 5 points off the top-right corner in each direction.
const QRectF kShown(100, 100, 200, 100);

// In the top-right handle row the press is 5 points off the handle, yet the edges land on the
// pointer itself: 400 - 100 by 250 - 100. Keeping the grab offset would give 295 by 155 instead.
INSTANTIATE_TEST_SUITE_P(
    Rows, AreaSelectionDragTest,
    testing::Values(
        DragCase{"drawsFree",
                 kFree,
                 {},
                 false,
                 {100, 100},
                 {300, 250},
                 Kind::creating,
                 QRectF(100, 100, 200, 150),
                 End::drawn},
        // 160 wide at 16:9 is 90 high, hanging below the press when the pointer went down: 400 - 90.
        DragCase{"drawsWithTheAspectDownward",
                 QStringLiteral("16:9"),
                 {},
                 false,
                 {100, 400},
                 {260, 100},
                 Kind::creating,
                 QRectF(100, 310, 160, 90),
                 End::drawn},
        // The pointer stops at the display's corner: 1280 - 1200 by 720 - 600.
        DragCase{"drawsOnlyOnItsDisplay",
                 kFree,
                 {},
                 false,
                 {1200, 600},
                 {1400, 800},
                 Kind::creating,
                 QRectF(1200, 600, 80, 120),
                 End::drawn},
        DragCase{"dropsATinyDrag",
                 kFree,
                 {},
                 false,
                 {100, 100},
                 {104, 103},
                 Kind::creating,
                 QRectF(100, 100, 4, 3),
                 End::tooSmall},
        // Moved by 1000 points, stopped at the right edge: 1280 - 200.
        DragCase{"movesInsideTheDisplay",
                 kFree,
                 kShown,
                 true,
                 {200, 150},
                 {1200, 150},
                 Kind::moving,
                 QRectF(1080, 100, 200, 100),
                 End::other},
        // The top-right handle is centred on (300, 200); it takes the right and top edges to the pointer.
        DragCase{"resizesByTheTopRightHandle",
                 kFree,
                 kShown,
                 true,
                 {305, 195},
                 {400, 250},
                 Kind::resizing,
                 QRectF(100, 100, 300, 150),
                 End::other},
        // 16:9 at the bottom-right corner: 200 wide, 112.5 high under the top edge at 200, made whole: 87..200.
        DragCase{"resizesACornerWithTheAspect",
                 QStringLiteral("16:9"),
                 kShown,
                 true,
                 {300, 100},
                 {300, 90},
                 Kind::resizing,
                 QRectF(100, 87, 200, 113),
                 End::other},
        // Without its controls a selection is drawn anew, even from inside it.
        DragCase{"drawsAgainOverAnUnfinishedSelection",
                 kFree,
                 kShown,
                 false,
                 {200, 150},
                 {250, 170},
                 Kind::creating,
                 QRectF(200, 150, 50, 20),
                 End::drawn}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AreaSelectionModel, DrawingSnapsToWindowEdgesButNotWithAnAspect)
{
    const std::vector<WindowInfo> windows = {window(9, QRectF(400, 300, 200, 100))};
    AreaSelectionModel free({kLeft}, windows, QStringLiteral("free"));
    free.press(kLeft, QPointF(100, 100));
    // 6 points short of the window's left edge, 7 of its bottom edge: both snap.
    free.drag(QPointF(394, 293));
    EXPECT_EQ(free.rect(), QRectF(100, 100, 300, 200));
    // 10 points away: no snap.
    free.drag(QPointF(390, 290));
    // Measured from the press again, 390 - 100 by 290 - 100, so the earlier snap leaves no trace.
    EXPECT_EQ(free.rect(), QRectF(100, 100, 290, 190));

    AreaSelectionModel square({kLeft}, windows, QStringLiteral("1:1"));
    square.press(kLeft, QPointF(100, 100));
    square.drag(QPointF(394, 293));
    // The width of 294 sets the height as well. A snap to the window's left edge would have made
    // both 300.
    EXPECT_EQ(square.rect(), QRectF(100, 100, 294, 294));
}

TEST(AreaSelectionModel, APressElsewhereMovesTheSelectionToThatDisplay)
{
    AreaSelectionModel model({kLeft, kRight}, {}, QStringLiteral("free"));
    ASSERT_TRUE(model.restore(kShown, true));
    // The addresses are compared: display() points into the model's own list, not at the constant
    // passed in.
    EXPECT_EQ(model.display(), &model.displays().front());
    EXPECT_TRUE(model.press(kRight, QPointF(1400, 100)));
    // The press alone drops the old selection and its controls, before any drag.
    EXPECT_FALSE(model.rect());
    EXPECT_FALSE(model.showsControls());
    EXPECT_EQ(model.screenID(), std::optional<std::uint32_t>(2));
    model.drag(QPointF(1200, 300));
    // The pointer at x 1200 is over the left display, so it is held at 1280: 1400 - 1280 wide and
    // 300 - 100 high.
    EXPECT_EQ(model.rect(), QRectF(1280, 100, 120, 200)) << "held on the right display";
}

TEST(AreaSelectionModel, RestoreNeedsADisplayHoldingTheWholeArea)
{
    AreaSelectionModel model({kLeft, kRight}, {}, QStringLiteral("free"));
    // The area runs from x 1200 to 1400 and crosses the shared edge at 1280. A refused restore
    // leaves the model without a selection.
    EXPECT_FALSE(model.restore(QRectF(1200, 100, 200, 100), true)) << "across both displays";
    EXPECT_FALSE(model.rect());
    EXPECT_TRUE(model.restore(QRectF(1300, 100, 200, 100), true));
    ASSERT_NE(model.display(), nullptr);
    EXPECT_EQ(model.display()->id, 2u);
    EXPECT_TRUE(model.showsControls());
}

TEST(AreaSelectionModel, AnAspectFitsTheSelectionAroundItsCentreAndFreeKeepsIt)
{
    AreaSelectionModel model({kLeft}, {}, QStringLiteral("free"));
    model.setAspect(QStringLiteral("16:9"));
    EXPECT_FALSE(model.rect()) << "no selection to fit";
    ASSERT_TRUE(model.restore(QRectF(100, 100, 400, 400), true));
    // The model already holds 16:9 from the first call, and restoring does not fit the area, so
    // this must work even when the aspect has not changed.
    model.setAspect(QStringLiteral("16:9"));
    // 400 wide is 225 high, centred on y 300: 187.5 to 412.5, widened to whole points.
    ASSERT_TRUE(model.rect());
    EXPECT_EQ(model.rect()->width(), 400);
    EXPECT_NEAR(model.rect()->center().y(), 300, 1);
    // Widening to whole points gives 187 to 413, a height of 226, hence the tolerance of 1. The
    // width needs no rounding and is compared exactly.
    EXPECT_NEAR(model.rect()->height(), 225, 1);
    const QRectF fitted = *model.rect();
    model.setAspect(QStringLiteral("free"));
    // Going back to free does not bring back the 400 by 400 area.
    EXPECT_EQ(model.rect(), fitted);
    EXPECT_EQ(model.aspect(), QStringLiteral("free"));
}

TEST(AreaSelectionModel, HoverReportsOnlyAChangeOfWindow)
{
    AreaSelectionModel model({kLeft}, {window(9, QRectF(400, 300, 200, 100))}, QStringLiteral("free"));
    EXPECT_FALSE(model.hover(QPointF(10, 10))) << "no window before, none now";
    EXPECT_TRUE(model.hover(QPointF(450, 350)));
    ASSERT_TRUE(model.hoveredWindow());
    EXPECT_EQ(model.hoveredWindow()->id, 9u);
    EXPECT_FALSE(model.hover(QPointF(460, 360)));
    // The first argument is the position in the window list, not the id 9. The window now starts
    // at x 700, so the next hover at the unchanged point (460, 360) finds nothing under it and
    // reports a change.
    model.moveWindow(0, QRectF(700, 300, 200, 100));
    EXPECT_TRUE(model.hover(QPointF(460, 360)));
    EXPECT_FALSE(model.hoveredWindow());
}

} // namespace
} // namespace vorlen
