/*
 * Exercises the preview toolbar and the popovers and pickers it opens: labels, zoom slider,
 * command buttons, aspect menu, canvas settings and position grid. Controls are pressed through
 * their accessible action or the mouse, and the effect is read from the model, from the hooks
 * recorded in PreviewCalls or from the control itself. A recurring check is the undo count: a real
 * change to the project adds one step, while view state and picking the current value again add
 * none. Popovers are fetched from the toolbar at each opening, since closing one gives up its
 * pointer.
 */
#include "Editor/Preview/PreviewToolbar.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Preview/AspectMenu.h"
#include "Editor/Preview/CanvasPopover.h"
#include "Editor/Preview/GridPositionPicker.h"
#include "Editor/Preview/PreviewChromeButton.h"
#include "Editor/Preview/PreviewPopover.h"
#include "PreviewTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vorlen::preview_tests {
namespace {

// The toolbar belongs to the panel, so the reference holds only as long as the harness keeps that
// panel.
PreviewToolbar& toolbarOf(PreviewHarness& harness)
{
    return *harness.panel->toolbar();
}

TEST(PreviewToolbarTest, ZoomPercentText)
{
    EXPECT_EQ(PreviewToolbar::zoomPercentText(std::nullopt), QStringLiteral("Fit"));
    // 50.5 gives 50: a half is not rounded up.
    EXPECT_EQ(PreviewToolbar::zoomPercentText(0.505), QStringLiteral("50%"));
    EXPECT_EQ(PreviewToolbar::zoomPercentText(1.25), QStringLiteral("125%"));
    // Three steps of 1.25 from 1.0, then a fourth past the slider's end.
    EXPECT_EQ(PreviewToolbar::zoomPercentText(1.953125), QStringLiteral("195%"));
    EXPECT_EQ(PreviewToolbar::zoomPercentText(2.44140625), QStringLiteral("244%"));
    EXPECT_EQ(PreviewToolbar::zoomPercentText(0.1), QStringLiteral("10%"));
}

TEST(PreviewToolbarTest, SliderShowsTheZoomOrTheFitClampedToItsRange)
{
    PreviewHarness harness;
    PreviewToolbar& toolbar = toolbarOf(harness);
    EXPECT_EQ(toolbar.zoomPercentLabel()->text(), QStringLiteral("Fit"));
    harness.model().setPreviewFitScale(2.5);
    // With no zoom set the slider shows the fit, here 2.5, held at the slider's end of 2.0.
    EXPECT_DOUBLE_EQ(toolbar.zoomSlider()->value(), 2.0);
    harness.model().setPreviewZoom(2.44140625);
    // Only the handle is clamped. The model keeps 2.44140625, and the label reads the model, so it
    // shows 244%.
    EXPECT_DOUBLE_EQ(toolbar.zoomSlider()->value(), 2.0);
    EXPECT_EQ(toolbar.zoomPercentLabel()->text(), QStringLiteral("244%"));
    harness.model().setPreviewZoom(0.75);
    EXPECT_DOUBLE_EQ(toolbar.zoomSlider()->value(), 0.75);
}

TEST(PreviewToolbarTest, DraggingTheSliderLeavesFitAndMakesNoUndoStep)
{
    PreviewHarness harness;
    PreviewToolbar& toolbar = toolbarOf(harness);
    ThinSlider* slider = toolbar.zoomSlider();
    const int steps = harness.undoSteps();
    // Pressed near the left end and dragged past the middle to the right end, which stands for
    // 2.0. The moves in between must not add undo steps either.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(2, 10));
    QTest::mouseMove(slider, QPoint(slider->width() / 2, 10));
    QTest::mouseMove(slider, QPoint(slider->width() - 1, 10));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, 10));
    // Having a value at all means Fit was left; the ASSERT also guards the dereference below.
    ASSERT_TRUE(harness.model().previewZoom().has_value());
    EXPECT_NEAR(*harness.model().previewZoom(), 2.0, 0.05);
    EXPECT_EQ(harness.undoSteps(), steps);
    EXPECT_EQ(toolbar.zoomPercentLabel()->text(), PreviewToolbar::zoomPercentText(harness.model().previewZoom()));
}

TEST(PreviewToolbarTest, ZoomButtonsRunTheCommands)
{
    PreviewHarness harness;
    pressAccessible(findAccessible(harness.panel.get(), QStringLiteral("Zoom Preview In")));
    QTest::mouseClick(toolbarOf(harness).zoomOutButton(), Qt::LeftButton);
    // The buttons do not zoom by themselves: they hand a command to the perform hook, which here
    // just records it. One is pressed through accessibility and the other by mouse, so both routes
    // are covered, and the order is kept.
    EXPECT_EQ(harness.calls.commands,
              (std::vector<EditorCommand>{EditorCommand::zoomPreviewIn, EditorCommand::zoomPreviewOut}));
    EXPECT_EQ(toolbarOf(harness).fullScreenButton()->toolTip(), QStringLiteral("Watch Full Screen (Esc to leave)"));
}

// One row: a preset, a panel width and the texts the aspect button should then carry, name first
// and ratio second where there is one.
struct AspectNameCase {
    const char* name;
    AspectPreset preset;
    int width;
    QStringList texts;
};

class PreviewAspectButtonTest : public testing::TestWithParam<AspectNameCase> {};

TEST_P(PreviewAspectButtonTest, NamesFollowTheWidth)
{
    const AspectNameCase& row = GetParam();
    Project project = recordedProject();
    // Set before the model opens, so the button has to be right from the start and not only after
    // an edit.
    project.canvas.preset = row.preset;
    PreviewHarness harness(project, QSize(row.width, 700));
    EXPECT_EQ(toolbarOf(harness).aspectButton()->texts(), row.texts);
}

// 1049 and 1050 pin the boundary: one point decides between the short name and the full one.
// Automatic and custom have no fixed ratio, so their list holds the name alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, PreviewAspectButtonTest,
    testing::Values(AspectNameCase{"wideCompact", AspectPreset::youtube, 1049, {"Wide", "16:9"}},
                    AspectNameCase{"wideFull", AspectPreset::youtube, 1050, {"YouTube / Desktop", "16:9"}},
                    AspectNameCase{"autoHasNoRatio", AspectPreset::automatic, 1200, {"Auto"}},
                    AspectNameCase{"customHasNoRatio", AspectPreset::custom, 1200, {"Custom Size"}},
                    AspectNameCase{"customCompact", AspectPreset::custom, 900, {"Custom"}},
                    AspectNameCase{"verticalCompact", AspectPreset::reels, 900, {"Vertical", "9:16"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PreviewToolbarTest, CompactLayoutDropsTheWords)
{
    PreviewHarness harness(recordedProject(), QSize(1200, 700));
    PreviewToolbar& toolbar = toolbarOf(harness);
    EXPECT_EQ(toolbar.canvasButton()->texts(), QStringList{QStringLiteral("Canvas")});
    EXPECT_EQ(toolbar.cropButton()->texts(), QStringList{QStringLiteral("Crop")});
    // The slider gives up width as well, from 70 to 40, when the panel goes from 1200 to 1000.
    EXPECT_EQ(toolbar.zoomSlider()->width(), 70);
    screenshot(*harness.panel, QStringLiteral("preview-toolbar-full"));
    harness.panel->resize(1000, 700);
    QCoreApplication::processEvents();
    // Empty text lists leave the buttons without words in the compact layout.
    EXPECT_TRUE(toolbar.canvasButton()->texts().isEmpty());
    EXPECT_TRUE(toolbar.cropButton()->texts().isEmpty());
    EXPECT_TRUE(toolbar.thumbnailButton()->texts().isEmpty());
    EXPECT_EQ(toolbar.zoomSlider()->width(), 40);
    screenshot(*harness.panel, QStringLiteral("preview-toolbar-compact"));
}

TEST(PreviewToolbarTest, CropTogglesViewStateOnly)
{
    PreviewHarness harness;
    // Kept as one pointer for both presses, since the same button switches cropping on and off.
    QWidget* crop = findAccessible(harness.panel.get(), QStringLiteral("Crop"));
    const int steps = harness.undoSteps();
    pressAccessible(crop);
    EXPECT_TRUE(harness.model().showCrop());
    EXPECT_TRUE(accessibleChecked(crop));
    // The accent colour is the visible sign that cropping is on, next to the accessible checked
    // state.
    EXPECT_EQ(toolbarOf(harness).cropButton()->look().content, Theme::accent());
    pressAccessible(crop);
    EXPECT_FALSE(harness.model().showCrop());
    // Two toggles and no new step: cropping mode is a matter of the view and is not stored as an
    // edit.
    EXPECT_EQ(harness.undoSteps(), steps);
}

TEST(PreviewToolbarTest, ThumbnailRecordsThePlayheadAsOneStepAndSaves)
{
    // 20 s long, so that 12.5 s lies inside the project and the seek lands exactly there.
    PreviewHarness harness(recordedProject(20));
    harness.model().seek(12.5, true);
    const int steps = harness.undoSteps();
    QTest::mouseClick(toolbarOf(harness).thumbnailButton(), Qt::LeftButton);
    EXPECT_EQ(harness.model().project().thumbnailTime, std::optional<double>(12.5));
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    // Recording the time and saving the picture are separate effects: the first goes into the
    // project, the second through the saveThumbnail hook.
    EXPECT_EQ(harness.calls.thumbnails, 1);
    // The same time again: saved again, no new step.
    QTest::mouseClick(toolbarOf(harness).thumbnailButton(), Qt::LeftButton);
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    EXPECT_EQ(harness.calls.thumbnails, 2);
    // A single undo gets back to no thumbnail time, as the second press added no step.
    harness.model().undo();
    EXPECT_FALSE(harness.model().project().thumbnailTime.has_value());
}

TEST(PreviewToolbarTest, AspectPopoverOpensPicksAndCloses)
{
    PreviewHarness harness;
    PreviewToolbar& toolbar = toolbarOf(harness);
    QWidget* button = findAccessible(harness.panel.get(), QStringLiteral("Aspect"));
    // Ties the accessible name to the toolbar's own button. The ASSERT stops here when the lookup
    // found nothing.
    ASSERT_EQ(button, toolbar.aspectButton());
    EXPECT_EQ(accessibleValue(button), QStringLiteral("YouTube / Desktop 16:9"));
    pressAccessible(button);
    EXPECT_TRUE(harness.panel->showAspect());
    ASSERT_NE(toolbar.aspectPopover(), nullptr);
    EXPECT_TRUE(toolbar.aspectPopover()->isVisible());
    // The button keeps a fill for as long as its popover is open; the check after the pick sees it
    // removed.
    EXPECT_EQ(toolbar.aspectButton()->look().fill, std::optional<QColor>(Theme::controlBG()));
    auto* menu = qobject_cast<AspectMenu*>(toolbar.aspectPopover()->content());
    ASSERT_NE(menu, nullptr);
    screenshot(*toolbar.aspectPopover(), QStringLiteral("preview-aspect-menu"));
    // The menu marks the project's current preset and no other of the two looked at.
    EXPECT_TRUE(accessibleChecked(menu->presetRow(AspectPreset::youtube)));
    EXPECT_FALSE(accessibleChecked(menu->presetRow(AspectPreset::square)));

    const int steps = harness.undoSteps();
    pressAccessible(findAccessible(menu, QStringLiteral("LinkedIn / Feed")));
    EXPECT_EQ(harness.model().project().canvas.preset, AspectPreset::square);
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    // A pick closes the popover, clears the panel's flag and drops the pointer before the press
    // returns, with no wait in between.
    EXPECT_FALSE(harness.panel->showAspect());
    EXPECT_EQ(toolbar.aspectPopover(), nullptr);
    EXPECT_FALSE(toolbar.aspectButton()->look().fill.has_value());
    EXPECT_EQ(toolbar.aspectButton()->texts(), (QStringList{"LinkedIn / Feed", "1:1"}));

    // The current preset again: no step, and the popover still closes.
    pressAccessible(button);
    // The first menu belonged to the popover that has closed, so the content is asked for again
    // instead of using the old pointer.
    menu = qobject_cast<AspectMenu*>(toolbar.aspectPopover()->content());
    pressAccessible(menu->presetRow(AspectPreset::square));
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    EXPECT_FALSE(harness.panel->showAspect());
}

TEST(PreviewToolbarTest, PopoverDismissedFromOutsideClearsItsFlag)
{
    PreviewHarness harness;
    PreviewToolbar& toolbar = toolbarOf(harness);
    pressAccessible(toolbar.canvasButton());
    ASSERT_NE(toolbar.canvasPopover(), nullptr);
    EXPECT_TRUE(accessibleChecked(toolbar.canvasButton()));
    // Closes the popover directly, not through the button, as happens when it is dismissed from
    // outside. The toolbar has to notice and bring the flag and the checked state back in line.
    toolbar.canvasPopover()->close();
    EXPECT_FALSE(harness.panel->showCanvas());
    EXPECT_FALSE(accessibleChecked(toolbar.canvasButton()));
    // The flag clears at once, but the pointer may follow later, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return toolbar.canvasPopover() == nullptr; }));
}

// One row of typed text and the number read from it; no value means that the text is refused.
struct SizeFieldCase {
    const char* name;
    const char* text;
    std::optional<std::int64_t> expected;
};

class PreviewSizeFieldTest : public testing::TestWithParam<SizeFieldCase> {};

TEST_P(PreviewSizeFieldTest, Reads)
{
    // fromUtf8 matters for the row that is not plain ASCII, which must reach the reader as real
    // characters.
    EXPECT_EQ(AspectMenu::readSizeField(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Reading and limiting are separate: 0 reads as 0 here and is raised to the smallest size later,
// in customSize(). Twenty nines exceed what 64 bits can hold and are refused, not wrapped or cut
// to the largest number.
INSTANTIATE_TEST_SUITE_P(
    Rows, PreviewSizeFieldTest,
    testing::Values(SizeFieldCase{"plain", "1280", 1280}, SizeFieldCase{"pxSuffix", "1280px", 1280},
                    SizeFieldCase{"spacedSuffix", " 720 px ", 720}, SizeFieldCase{"upperSuffix", "720PX", 720},
                    // A decimal or a sign is not a size (not 125 or 300).
                    SizeFieldCase{"decimal", "12.5", std::nullopt}, SizeFieldCase{"negative", "-300", std::nullopt},
                    SizeFieldCase{"empty", "", std::nullopt}, SizeFieldCase{"letters", "wide", std::nullopt},
                    SizeFieldCase{"twentyNines", "99999999999999999999", std::nullopt},
                    SizeFieldCase{"fullWidthDigits", "\xEF\xBC\x91\xEF\xBC\x92", std::nullopt},
                    SizeFieldCase{"zero", "0", 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PreviewToolbarTest, CustomSizeAppliesClampedAndRefusesNonsense)
{
    PreviewHarness harness;
    pressAccessible(toolbarOf(harness).aspectButton());
    auto* menu = qobject_cast<AspectMenu*>(toolbarOf(harness).aspectPopover()->content());
    ASSERT_NE(menu, nullptr);
    // The stored custom size, whatever the preset.
    EXPECT_EQ(menu->widthField()->text(), QStringLiteral("1920"));
    EXPECT_EQ(menu->heightField()->text(), QStringLiteral("1080"));

    const int steps = harness.undoSteps();
    menu->widthField()->setText(QStringLiteral("wide"));
    // Unreadable text disables the button, and Return must not get round that: the popover stays
    // open and no step is made.
    EXPECT_FALSE(menu->setButton()->isEnabled());
    QTest::keyClick(menu->widthField(), Qt::Key_Return);
    EXPECT_TRUE(harness.panel->showAspect());
    EXPECT_EQ(harness.undoSteps(), steps);

    menu->widthField()->setText(QStringLiteral("0"));
    menu->heightField()->clear();
    // Typed key by key, unlike setText, so the field also has to accept the space and the letters
    // as they come.
    QTest::keyClicks(menu->heightField(), QStringLiteral("10000 px"));
    EXPECT_TRUE(menu->setButton()->isEnabled());
    // Both values are limited to 16 to 8192: 0 becomes 16 and 10000 becomes 8192.
    EXPECT_EQ(menu->customSize(), (std::pair<std::int64_t, std::int64_t>(16, 8192)));
    QTest::keyClick(menu->heightField(), Qt::Key_Return);
    const CanvasSettings& canvas = harness.model().project().canvas;
    EXPECT_EQ(canvas.preset, AspectPreset::custom);
    EXPECT_EQ(canvas.customWidth, 16);
    EXPECT_EQ(canvas.customHeight, 8192);
    // Preset, width and height change together in one step, so one undo takes all three back.
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    EXPECT_FALSE(harness.panel->showAspect());

    // Picking a preset keeps the custom size, which the fields show next time.
    pressAccessible(toolbarOf(harness).aspectButton());
    menu = qobject_cast<AspectMenu*>(toolbarOf(harness).aspectPopover()->content());
    // The custom size is current now, so the preset the project began with is no longer marked.
    EXPECT_FALSE(accessibleChecked(menu->presetRow(AspectPreset::youtube)));
    pressAccessible(menu->presetRow(AspectPreset::youtube));
    pressAccessible(toolbarOf(harness).aspectButton());
    menu = qobject_cast<AspectMenu*>(toolbarOf(harness).aspectPopover()->content());
    EXPECT_EQ(menu->widthField()->text(), QStringLiteral("16"));
    EXPECT_EQ(menu->heightField()->text(), QStringLiteral("8192"));
    // The fields still hold 16 and 8192, so pressing the button without typing goes back to the
    // custom size.
    QTest::mouseClick(menu->setButton(), Qt::LeftButton);
    EXPECT_EQ(harness.model().project().canvas.preset, AspectPreset::custom);
}

TEST(PreviewToolbarTest, CanvasPopoverMakesOneStepPerPickAndFollowsUndo)
{
    PreviewHarness harness;
    pressAccessible(toolbarOf(harness).canvasButton());
    auto* popover = qobject_cast<CanvasPopover*>(toolbarOf(harness).canvasPopover()->content());
    ASSERT_NE(popover, nullptr);
    screenshot(*toolbarOf(harness).canvasPopover(), QStringLiteral("preview-canvas-popover"));
    GridPositionPicker* picker = popover->positionPicker();
    EXPECT_TRUE(accessibleChecked(popover->fittingTile(CanvasFitting::fit)));
    EXPECT_TRUE(accessibleChecked(picker->cellButton(GridPosition::center)));
    // Three cells plus 8 each way, as in the size hint checked in the grid picker test, makes
    // these cells 30 × 20.
    EXPECT_EQ(picker->size(), QSize(98, 68));

    const int steps = harness.undoSteps();
    pressAccessible(popover->fittingTile(CanvasFitting::fit)); // already current: no step
    pressAccessible(findAccessible(popover, QStringLiteral("Centre")));
    EXPECT_EQ(harness.undoSteps(), steps);

    QTest::mouseClick(popover->fittingTile(CanvasFitting::fill), Qt::LeftButton);
    QTest::mouseClick(popover->fittingTile(CanvasFitting::stretch), Qt::LeftButton);
    QTest::mouseClick(picker->cellButton(GridPosition::topLeft), Qt::LeftButton);
    // Three picks, three steps. Unlike the aspect menu, this popover stays open after a pick, so
    // several settings can be tried in a row.
    EXPECT_EQ(harness.undoSteps(), steps + 3);
    EXPECT_TRUE(harness.panel->showCanvas());
    EXPECT_TRUE(accessibleChecked(popover->fittingTile(CanvasFitting::stretch)));
    EXPECT_TRUE(accessibleChecked(picker->cellButton(GridPosition::topLeft)));

    // Undo runs on the model while the popover is open, and its controls must follow. The steps
    // come back in reverse: first the position, then stretch to fill, then fill to fit.
    harness.model().undo();
    EXPECT_TRUE(accessibleChecked(picker->cellButton(GridPosition::center)));
    EXPECT_FALSE(accessibleChecked(picker->cellButton(GridPosition::topLeft)));
    harness.model().undo();
    EXPECT_TRUE(accessibleChecked(popover->fittingTile(CanvasFitting::fill)));
    harness.model().undo();
    EXPECT_TRUE(accessibleChecked(popover->fittingTile(CanvasFitting::fit)));
}

TEST(PreviewToolbarTest, GridPickerCellsAndGlyphs)
{
    GridPositionPicker picker(GridPosition::bottomRight, QSizeF(84, 30), true);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The enum runs row by row from the top left, so row 2, column 1 is 7. The cast from 0
            // to 8 further down relies on that order.
            EXPECT_EQ(static_cast<int>(GridPositionPicker::positionAt(row, column)), 3 * row + column);
        }
    }
    EXPECT_EQ(GridPositionPicker::symbolName(GridPosition::center), QStringLiteral("square.dashed"));
    EXPECT_EQ(GridPositionPicker::symbolName(GridPosition::topLeft), QStringLiteral("arrow.up.left"));
    EXPECT_EQ(GridPositionPicker::symbolName(GridPosition::bottom), QStringLiteral("arrow.down"));
    for (int raw = 0; raw < 9; ++raw) {
        // Every position needs a glyph the symbol set knows, otherwise its cell would have nothing
        // to draw.
        EXPECT_TRUE(Symbols::isKnown(GridPositionPicker::symbolName(static_cast<GridPosition>(raw))));
    }
    // The picker only reports: the owner writes the value back.
    std::vector<GridPosition> picked;
    QObject::connect(&picker, &GridPositionPicker::positionPicked,
                     [&picked](GridPosition position) { picked.push_back(position); });
    QTest::mouseClick(picker.cellButton(GridPosition::left), Qt::LeftButton);
    EXPECT_EQ(picked, std::vector<GridPosition>{GridPosition::left});
    // Still the value given at construction: a click sends the signal and leaves the selection
    // alone.
    EXPECT_EQ(picker.selection(), GridPosition::bottomRight);
    // Three cells plus 8 in all for the rest: 3 × 84 + 8 = 260 wide and 3 × 30 + 8 = 98 high.
    EXPECT_EQ(picker.sizeHint(), QSize(3 * 84 + 8, 3 * 30 + 8));
    screenshot(picker, QStringLiteral("preview-grid-picker-arrows"));
}

} // namespace
} // namespace vorlen::preview_tests
