/*
 * Checks how the preview sizes, centres and scrolls the canvas, and what it stacks on top of it. A
 * table of cases feeds PreviewGeometry::compute directly, while most panel tests bring a real
 * panel's area to 1000 × 600, change the model or push frames, and read back rectangles, scroll
 * ranges and pixels. Layout settles in the event loop, so processEvents comes between a change and
 * the reading. The harness fixes the backing factor at 2, which makes zoom 1.0 half a point per
 * canvas pixel.
 */
#include "Editor/Preview/PlayerSurface.h"
#include "Editor/Preview/PreviewArea.h"
#include "Editor/Preview/PreviewGeometry.h"
#include "PreviewTestSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace vorlen::preview_tests {
namespace {

// One row of inputs for compute and the results expected from it. An empty expectedDisplayed
// stands for a geometry that cannot be drawn.
struct GeometryCase {
    const char* name;
    QSizeF canvas;
    QSizeF area;
    // No value means fit to the room; a value is device pixels per canvas pixel, so it is halved
    // at backing factor 2 to give points.
    std::optional<double> zoom;
    QSizeF expectedDisplayed;
    std::optional<double> expectedFitZoom; // at backing factor 2
};

class PreviewGeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(PreviewGeometryTest, DisplayedSizeAndFitZoom)
{
    const GeometryCase& row = GetParam();
    const PreviewGeometry geometry = PreviewGeometry::compute(row.canvas, row.area, 2.0, row.zoom);
    // A `{}` in the table makes an invalid QSizeF, which counts as empty, so those rows check
    // isDrawable() instead of a size.
    if (row.expectedDisplayed.isEmpty()) {
        EXPECT_FALSE(geometry.isDrawable());
    } else {
        EXPECT_NEAR(geometry.displayedSize.width(), row.expectedDisplayed.width(), 1e-9);
        EXPECT_NEAR(geometry.displayedSize.height(), row.expectedDisplayed.height(), 1e-9);
    }
    const std::optional<double> fit = geometry.fitZoom(2.0);
    // Presence is compared first and ends the test on a mismatch, so both values exist when they
    // are dereferenced below.
    ASSERT_EQ(fit.has_value(), row.expectedFitZoom.has_value());
    if (fit) {
        EXPECT_NEAR(*fit, *row.expectedFitZoom, 1e-9);
    }
}

// The room is the area less 40 in width and 24 in height: 1000 × 600 leaves 960 × 576. In
// zoomedBeyondRoom, zoom 2 at backing 2 is one point per pixel, so the canvas shows at 1920 × 1080
// while its fit zoom stays 1.0. The lambda turns each row's name into the test's suffix, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, PreviewGeometryTest,
                         testing::Values(
                             // F = min(576 / 1080, 960 / 1920) = 0.5; fit zoom 0.5 × 2.
                             GeometryCase{"fitWide", {1920, 1080}, {1000, 600}, std::nullopt, {960, 540}, 1.0},
                             // Zoom 1 at backing 2: half a point per canvas pixel, whatever the room; the fit stays the
                             // room's, min(176 / 1080, 260 / 1920) × 2.
                             GeometryCase{
                                 "actualSizeSmallRoom", {1920, 1080}, {300, 200}, 1.0, {960, 540}, (260.0 / 1920) * 2},
                             GeometryCase{"zoomedBeyondRoom", {1920, 1080}, {1000, 600}, 2.0, {1920, 1080}, 1.0},
                             // Height bound: (600 − 24) / 1920 = 0.3; 1080 × 0.3 = 324.
                             GeometryCase{"fitTall", {1080, 1920}, {1000, 600}, std::nullopt, {324, 576}, 0.6},
                             // Room under 40 × 24: nothing to draw and nothing to store.
                             GeometryCase{"roomTooSmall", {1920, 1080}, {30, 20}, std::nullopt, {}, std::nullopt},
                             GeometryCase{"zeroCanvas", {0, 0}, {1000, 600}, std::nullopt, {}, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// Makes the preview area `areaSize` by sizing the panel around it (toolbar 44 + transport 56).
void sizeAreaTo(PreviewHarness& harness, QSize areaSize)
{
    harness.panel->resize(areaSize.width(), areaSize.height() + 44 + 56);
    QCoreApplication::processEvents();
    // An ASSERT in a helper leaves just the helper, not the calling test; it also requires the
    // helper to return void.
    ASSERT_EQ(harness.panel->area()->size(), areaSize);
}

TEST(PreviewPanelTest, FitCentresTheCanvasAndReportsTheFitZoom)
{
    PreviewHarness harness;
    sizeAreaTo(harness, QSize(1000, 600));
    // The space left over is split evenly: (1000 − 960) / 2 = 20 and (600 − 540) / 2 = 30.
    EXPECT_EQ(harness.panel->area()->canvasRect(), QRect(20, 30, 960, 540));
    // 960 / 1920 is half a point per canvas pixel, times the backing factor 2.
    EXPECT_DOUBLE_EQ(harness.model().previewFitScale(), 1.0);
    const QScrollArea* scroll = harness.panel->area()->scrollArea();
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A maximum of 0 means there is nothing to scroll: a fitted canvas never overflows its area.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // The panel's own canvasRect is in panel coordinates, so the same rectangle sits lower by the
    // toolbar's 44.
    EXPECT_EQ(harness.panel->canvasRect(), QRect(20, 30 + 44, 960, 540));
}

TEST(PreviewPanelTest, ZoomBeyondTheRoomScrollsAndSmallerStaysCentred)
{
    PreviewHarness harness;
    sizeAreaTo(harness, QSize(1000, 600));
    harness.model().setPreviewZoom(2.0); // 1920 × 1080 points at backing 2
    QCoreApplication::processEvents();
    const QScrollArea* scroll = harness.panel->area()->scrollArea();
    // 1920 × 1080 points do not go into 1000 × 600, so both directions need a scroll range.
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(harness.panel->area()->canvasRect().size(), QSize(1920, 1080));

    harness.model().setPreviewZoom(0.5); // 480 × 270
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // Centred again: (1000 − 480) / 2 = 260 and (600 − 270) / 2 = 165, with no scroll offset left
    // from the larger zoom.
    EXPECT_EQ(harness.panel->area()->canvasRect(), QRect(260, 165, 480, 270));
    // The fit zoom stays that of the room, not of the zoomed canvas.
    EXPECT_DOUBLE_EQ(harness.model().previewFitScale(), 1.0);
}

TEST(PreviewPanelTest, TooSmallAreaKeepsTheLastFitZoom)
{
    PreviewHarness harness;
    sizeAreaTo(harness, QSize(1000, 600));
    ASSERT_DOUBLE_EQ(harness.model().previewFitScale(), 1.0);
    // Leaves an area 20 high, less than the 24 of margin, so no geometry can be drawn. The model
    // must keep its last fit zoom instead of taking over an empty result.
    harness.panel->resize(1000, 44 + 56 + 20);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(harness.model().previewFitScale(), 1.0);
    EXPECT_TRUE(harness.panel->area()->canvasRect().isEmpty());
}

TEST(PreviewPanelTest, CanvasChangeRefitsAndTheOverlayFollowsTheCanvas)
{
    PreviewHarness harness;
    sizeAreaTo(harness, QSize(1000, 600));
    auto* overlay = new QWidget;
    harness.panel->setCanvasOverlay(overlay);
    // The overlay's parent is the widget that scrolls inside the viewport, so the overlay moves
    // along with the canvas instead of staying fixed over the area.
    EXPECT_EQ(overlay->parentWidget()->parentWidget(), harness.panel->area()->scrollArea()->viewport());
    EXPECT_EQ(QRect(overlay->mapTo(harness.panel->area(), QPoint()), overlay->size()),
              harness.panel->area()->canvasRect());

    // Changes the canvas while the panel keeps its size, so the refit has to come from the model's
    // change and not from a resize.
    harness.model().edit(std::nullopt, [](Project& project) { project.canvas.preset = AspectPreset::square; });
    QCoreApplication::processEvents();
    // A square canvas (1920 × 1920) in 1000 × 600: F = 576 / 1920 = 0.3.
    EXPECT_EQ(overlay->size(), QSize(576, 576));
    EXPECT_DOUBLE_EQ(harness.model().previewFitScale(), 0.6);
    // Scale for the overlay's editors: its width over the canvas width.
    EXPECT_DOUBLE_EQ(overlay->width() / harness.model().canvasSize().width(), 0.3);

    harness.model().setPreviewZoom(1.0);
    QCoreApplication::processEvents();
    // 1920 canvas pixels at zoom 1 and backing 2 are 960 points; the overlay is resized along with
    // the canvas.
    EXPECT_EQ(overlay->size(), QSize(960, 960));
    // Above the surface and the poster.
    const QObjectList& stack = overlay->parentWidget()->children();
    // Qt paints sibling widgets in the order of their parent's child list, so the last child is on
    // top.
    EXPECT_EQ(stack.last(), overlay);

    // A replaced overlay is deleted.
    QPointer<QWidget> first(overlay);
    harness.panel->setCanvasOverlay(new QWidget);
    // Checked without running the event loop, so the old overlay has to be gone by the time
    // setCanvasOverlay returns.
    EXPECT_TRUE(first.isNull());
}

TEST(PreviewPanelTest, FramesLandOnTheDisplayedCanvas)
{
    PreviewHarness harness;
    sizeAreaTo(harness, QSize(1000, 600));
    // 192 × 108 has the canvas's 16:9 shape, so the frame must fill the canvas right into its
    // corners.
    QImage frame(192, 108, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(255, 0, 0));
    harness.panel->frameSink().showFrame(frame, 1.5);
    EXPECT_EQ(harness.panel->surface()->framesShown(), 1);
    EXPECT_DOUBLE_EQ(harness.panel->surface()->frameSeconds(), 1.5);

    const QImage picture = screenshot(*harness.panel, QStringLiteral("preview-fit-frame"));
    const QRect canvas = harness.panel->canvasRect();
    // QRect::bottomRight() is the last pixel inside the rectangle, not one past it, so a step of
    // one pixel further out has to miss the canvas.
    for (const QPoint inside : {canvas.topLeft(), canvas.center(), canvas.bottomRight()}) {
        EXPECT_EQ(QColor(picture.pixel(inside)), QColor(255, 0, 0)) << inside.x() << "," << inside.y();
    }
    for (const QPoint outside : {canvas.topLeft() - QPoint(1, 1), canvas.bottomRight() + QPoint(1, 1)}) {
        EXPECT_NE(QColor(picture.pixel(outside)), QColor(255, 0, 0)) << outside.x() << "," << outside.y();
    }

    // A frame of another shape keeps its aspect, on black.
    QImage tall(50, 100, QImage::Format_ARGB32_Premultiplied);
    tall.fill(QColor(0, 255, 0));
    harness.panel->frameSink().showFrame(tall, 2.0);
    // 50 × 100 scaled to the height of 540 is 270 wide and sits in the middle of the 960. The
    // centre is therefore green, while the point near the top left corner falls on the black
    // beside it.
    const QImage second = harness.panel->grab().toImage();
    EXPECT_EQ(QColor(second.pixel(canvas.center())), QColor(0, 255, 0));
    EXPECT_EQ(QColor(second.pixel(canvas.topLeft() + QPoint(2, 2))), QColor(Qt::black));
}

TEST(PreviewPanelTest, FrameHubPassesFramesOnAndGivesTheLatestToLateSurfaces)
{
    // Declared before the surfaces and so destroyed after them; `first` is still attached when the
    // test ends.
    PreviewFrameHub hub;
    PlayerSurface first;
    first.attach(&hub);
    QImage frame(4, 4, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::blue);
    hub.showFrame(frame, 3.0);
    PlayerSurface late;
    late.attach(&hub);
    late.attach(&hub); // the same hub again changes nothing
    // One frame, not two: attaching hands over the latest frame once, and attaching to the same
    // hub again does not replay it.
    EXPECT_EQ(late.framesShown(), 1);
    EXPECT_DOUBLE_EQ(late.frameSeconds(), 3.0);
    hub.showFrame(frame, 4.0);
    EXPECT_EQ(first.framesShown(), 2);
    EXPECT_EQ(late.framesShown(), 2);
    // Null detaches: the frame at 5.0 must no longer reach this surface, and the hub must have
    // forgotten it.
    late.attach(nullptr);
    hub.showFrame(frame, 5.0);
    EXPECT_EQ(late.framesShown(), 2);
    EXPECT_FALSE(hub.isAttached(&late));
}

TEST(PreviewPanelTest, BuildErrorIsShownOverTheArea)
{
    Project project = recordedProject();
    // The project's name is what makes the build fail here; renaming it further down lets the next
    // build succeed.
    project.name = QStringLiteral("failing take");
    PreviewHarness harness(project);
    ASSERT_TRUE(harness.model().buildError().has_value());
    QLabel* notice = harness.panel->area()->errorNotice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Build failed for failing take"));
    EXPECT_EQ(findAccessible(harness.panel.get(), QStringLiteral("Build error")), notice);
    const QRect area = harness.panel->area()->rect();
    // Integer centres may differ by one pixel when the widths are not both odd or both even.
    EXPECT_LE(std::abs(notice->geometry().center().x() - area.center().x()), 1);
    EXPECT_LT(notice->height(), 2 * notice->fontMetrics().height() + 16); // one line with its padding
    screenshot(*harness.panel, QStringLiteral("preview-build-error"));

    // A build that works again takes the notice away.
    harness.model().edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("take"); });
    // The rename is followed by an explicit rebuild, and settle() lets it finish before the error
    // is read again.
    harness.model().rebuild(true);
    harness.editor.settle();
    EXPECT_FALSE(harness.model().buildError().has_value());
    EXPECT_FALSE(notice->isVisible());
}

TEST(PreviewPanelTest, PosterFrameSitsBetweenSurfaceAndOverlay)
{
    {
        // In a scope of its own, so this harness is gone before the second one is built. Without
        // snapshot mode the poster stays hidden.
        PreviewHarness windowed;
        EXPECT_FALSE(windowed.panel->area()->posterView()->isVisible());
    }
    // Snapshot mode renders a poster (the fake renderer's frame at 0 s is black).
    PreviewHarness harness(recordedProject(), QSize(1000, 700), true);
    // The poster arrives some time after opening, so it is waited for before its view is looked
    // at.
    ASSERT_TRUE(waitUntil([&] { return harness.model().posterFrame().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness.panel->area()->posterView()->isVisible());
    EXPECT_EQ(harness.panel->area()->posterView()->geometry(), harness.panel->surface()->geometry());
    QImage red(16, 9, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // Red goes to the surface under the black poster. A black centre proves that the poster covers
    // the frame.
    harness.panel->frameSink().showFrame(red, 0);
    const QImage picture = harness.panel->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(harness.panel->canvasRect().center())), QColor(Qt::black));

    auto* overlay = new QWidget;
    harness.panel->setCanvasOverlay(overlay);
    const QObjectList& stack = overlay->parentWidget()->children();
    // The position in the child list is the stacking order, so a lower index lies further down.
    const auto index = [&stack](QObject* child) { return stack.indexOf(child); };
    EXPECT_LT(index(harness.panel->surface()), index(harness.panel->area()->posterView()));
    EXPECT_LT(index(harness.panel->area()->posterView()), index(overlay));
}

TEST(PreviewPanelTest, WidthIsTrackedFrom1200)
{
    EditorHarness editor;
    editor.open();
    // Built without PreviewHarness, which would resize the panel to 1200 itself and so hide the
    // value it starts with.
    PreviewPanel panel(*editor.model);
    EXPECT_DOUBLE_EQ(panel.panelWidth(), 1200);
    EXPECT_FALSE(panel.isCompact());
    // One below 1050, the narrowest width with the full layout, so the panel has to turn compact.
    panel.resize(1049, 600);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(panel.panelWidth(), 1049);
    EXPECT_TRUE(panel.isCompact());
}

} // namespace
} // namespace vorlen::preview_tests
