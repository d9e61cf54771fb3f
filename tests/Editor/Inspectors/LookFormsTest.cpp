/*
 * Drives the look forms (screen, background, cursor, keystrokes and zoom) with real clicks, drags
 * and keys, and follows each change from the control to the model, the undo history and the saved
 * project. Controls are found by accessible name, so renaming one breaks its test. Undo counts are
 * read just before a gesture and compared just after it, because edits made in between would be
 * counted too. The colour panel is shared by the whole process, so the tests that open it hide it
 * again when done.
 */
#include "InspectorTestSupport.h"

#include "Design/ColorText.h"
#include "Design/Editor/EditorSwitch.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Editor/Inspectors/BackgroundInspector.h"
#include "Editor/Inspectors/ColorPanelBridge.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Inspectors/CursorInspector.h"
#include "Editor/Inspectors/KeystrokesInspector.h"
#include "Editor/Inspectors/ZoomInspector.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

namespace vorlen::inspector_tests {
namespace {

// Looks the slider up afresh in the form now showing. Null means that no visible slider has that
// name, which tests also use to show that a section is hidden.
ThinSlider* sliderNamed(InspectorHarness& harness, const QString& name)
{
    return findNamed<ThinSlider>(harness.panel->form(), name);
}

// Settles after the click so that sections can appear or vanish before the caller looks for them.
// A missing switch ends this helper but not the calling test.
void clickSwitch(InspectorHarness& harness, const QString& name)
{
    auto* toggle = findNamed<EditorSwitch>(harness.panel->form(), name);
    ASSERT_NE(toggle, nullptr) << name.toStdString();
    QTest::mouseClick(toggle, Qt::LeftButton);
    harness.settle();
}

// Covers the three ways this form acts on the project: a drag and the reset are one undo step
// each, and the crop button adds none.
TEST(LookFormsTest, ARadiusDragIsOneUndoStepAndReachesTheFile)
{
    InspectorHarness harness;
    harness.clickTab(InspectorTab::screen);
    const int before = harness.undoSteps();
    // A press, twelve moves and a release. The slider changes many times on the way, but the
    // history may grow by one entry only.
    dragSlider(sliderNamed(harness, QStringLiteral("Radius")), 0.2, 0.75);
    const double radius = harness.model().project().screen.radius;
    // The track spans 0 to 60, so 0.75 of it is 45. The tolerance of 1.5 absorbs the rounding of
    // the pointer to whole pixels.
    EXPECT_NEAR(radius, 0.75 * 60, 1.5);
    EXPECT_EQ(harness.undoSteps(), before + 1);
    // Compared with the value the model really took, not with 45, so the pixel rounding plays no
    // part in the check of the file.
    EXPECT_DOUBLE_EQ(harness.saved().screen.radius, radius);
    harness.model().undo();
    // One undo goes straight back to the default of 12, not to some value passed during the drag.
    EXPECT_DOUBLE_EQ(harness.model().project().screen.radius, 12);
    // The control follows the undo.
    EXPECT_NEAR(sliderNamed(harness, QStringLiteral("Radius"))->value(), 12, 1e-9);

    // The reset restores every setting but the crop, in one step.
    harness.model().edit(std::nullopt, [](Project& project) {
        // Border and shadow are moved off their defaults so that the reset has something to
        // restore, and the crop is set so that its survival can be seen.
        project.screen.crop = CGRectCodable{0.1, 0.1, 0.5, 0.5};
        project.screen.borderHex = QStringLiteral("#FF000080");
        project.screen.shadow = ShadowLevel::none;
    });
    auto* header = harness.panel->form()->findChild<InspectorHeader*>();
    ASSERT_NE(header, nullptr);
    // Counted after the preparing edit, so that the difference below belongs to the reset click
    // alone.
    const int steps = harness.undoSteps();
    QTest::mouseClick(header->resetButton(), Qt::LeftButton);
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    EXPECT_EQ(harness.model().project().screen.borderHex, QStringLiteral("#FFFFFF33"));
    EXPECT_EQ(harness.model().project().screen.shadow, ShadowLevel::medium);
    EXPECT_EQ(harness.model().project().screen.crop, (CGRectCodable{0.1, 0.1, 0.5, 0.5}));

    // The crop button is view state only.
    auto* crop = findNamed<DesignButton>(harness.panel->form(), QStringLiteral("Crop Screen…"));
    ASSERT_NE(crop, nullptr);
    QTest::mouseClick(crop, Qt::LeftButton);
    EXPECT_TRUE(harness.model().showCrop());
    EXPECT_EQ(crop->text(), QStringLiteral("Done Cropping"));
    // Still the count reached by the reset: opening the crop view added no step.
    EXPECT_EQ(harness.undoSteps(), steps + 1);
}

// Selection marks on the swatches must follow the project in both directions, after a click and
// after an undo or an edit made elsewhere.
TEST(LookFormsTest, BackgroundGoesToAGradientPresetAndBackWithUndo)
{
    InspectorHarness harness;
    harness.clickTab(InspectorTab::background);
    auto* form = qobject_cast<BackgroundInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    // Colour first, then a preset gradient by clicking its swatch.
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Color")), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.model().project().background.kind, BackgroundKind::color);
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Gradient")), Qt::LeftButton);
    harness.settle();
    // Index 2 is the third preset. It must differ from the first, which is the default, or the
    // click would change nothing and the undo below would take back something else.
    GradientSwatch* third = form->gradientCells().at(2);
    ASSERT_TRUE(third->isVisible());
    QTest::mouseClick(third, Qt::LeftButton);
    harness.settle();
    // The file is compared with the swatch's own preset id, so the test does not depend on which
    // preset sits third.
    EXPECT_EQ(harness.saved().background.gradientID, third->preset().id);
    EXPECT_TRUE(third->isSelected());
    EXPECT_FALSE(form->gradientCells().front()->isSelected());
    harness.model().undo();
    harness.settle();
    // One undo takes back the preset click, and the id returns to the default, whose swatch is the
    // first cell.
    EXPECT_EQ(harness.model().project().background.gradientID, QStringLiteral("bigsur"));
    EXPECT_TRUE(form->gradientCells().front()->isSelected());

    // The preset swatch of a lower-case colour is the one selected; the custom cell takes any other.
    harness.model().edit(std::nullopt, [](Project& project) {
        project.background.kind = BackgroundKind::color;
        // Lower case on purpose: comparing the text exactly would miss the preset in fourth place
        // and light the custom cell at the back instead.
        project.background.colorHex = QStringLiteral("#6497f9");
    });
    harness.settle();
    EXPECT_TRUE(form->colorCells().at(3)->isSelected());
    EXPECT_FALSE(form->colorCells().back()->isSelected());
}

// The colour panel's hex field, typed into as a person does: a full text, a short one and a wrong one.
TEST(LookFormsTest, TypedHexColoursGoThroughTheColourPanel)
{
    InspectorHarness harness;
    harness.clickTab(InspectorTab::background);
    auto* form = qobject_cast<BackgroundInspector*>(harness.panel->form());
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Color")), Qt::LeftButton);
    harness.settle();
    auto* custom = findNamed<DesignButton>(form, QStringLiteral("Custom color"));
    ASSERT_NE(custom, nullptr);
    QTest::mouseClick(custom, Qt::LeftButton, {}, custom->rect().center());
    // The dialog belongs to the shared bridge and not to the form, so it is fetched from there
    // after the click has opened it.
    QColorDialog* panel = ColorPanelBridge::shared().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Project colours taken from this panel carry no opacity, so the panel must not offer an alpha
    // control.
    EXPECT_FALSE(panel->testOption(QColorDialog::ShowAlphaChannel));
    // QColorDialog has no accessor for its hex field. The field is recognised by its text, which
    // starts with a hash sign, unlike the number fields beside it.
    QLineEdit* hexField = nullptr;
    for (QLineEdit* field : panel->findChildren<QLineEdit*>()) {
        if (field->text().startsWith(QLatin1Char('#'))) {
            hexField = field;
        }
    }
    ASSERT_NE(hexField, nullptr);
    const int before = harness.undoSteps();
    // Selecting everything first makes the typed text replace the old one. The keys go in one at a
    // time, so the field also sees each unfinished text on the way, and Return ends the entry.
    const auto type = [&](const QString& text) {
        hexField->selectAll();
        QTest::keyClicks(hexField, text);
        QTest::keyClick(hexField, Qt::Key_Return);
        harness.settle();
    };
    type(QStringLiteral("#12ab34"));
    EXPECT_EQ(harness.model().project().background.colorHex, QStringLiteral("#12AB34"));
    EXPECT_EQ(harness.model().project().background.kind, BackgroundKind::color);
    // The three-digit form doubles each digit, so #FFF is stored in the full six-digit form.
    type(QStringLiteral("#FFF"));
    EXPECT_EQ(harness.model().project().background.colorHex, QStringLiteral("#FFFFFF"));
    // The field reads as it is typed: letters that are no digits are refused, and a text that never reads as a
    // colour changes nothing.
    type(QStringLiteral("#zz9"));
    EXPECT_EQ(hexField->text(), QStringLiteral("#9"));
    EXPECT_EQ(harness.model().project().background.colorHex, QStringLiteral("#FFFFFF"));
    // Two digits are no colour either, so the white from the second entry stays.
    type(QStringLiteral("#12"));
    EXPECT_EQ(harness.model().project().background.colorHex, QStringLiteral("#FFFFFF"));
    // Reports less than a second apart are one step.
    EXPECT_EQ(harness.undoSteps(), before + 1);
    EXPECT_EQ(harness.saved().background.colorHex, QStringLiteral("#FFFFFF"));
    EXPECT_TRUE(form->colorCells().at(2)->isSelected());
    // Undo takes back the whole run of typed colours, not the click on the colour kind before it.
    harness.model().undo();
    // This is the colour from before the first entry. The kind is still colour because the click
    // that chose it came before the counted run and has its own step.
    EXPECT_EQ(harness.model().project().background.colorHex, QStringLiteral("#1C1C1E"));
    EXPECT_EQ(harness.model().project().background.kind, BackgroundKind::color);

    // Another client takes the panel over: picks reach only the newest.
    int first = 0;
    int second = 0;
    // Both clients open the panel with red and are not called for it; the one call counted below
    // comes from the change to blue.
    ColorPanelBridge::shared().open(Qt::red, [&first](const QColor&) { ++first; });
    ColorPanelBridge::shared().open(Qt::red, [&second](const QColor&) { ++second; });
    panel->setCurrentColor(Qt::blue);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // The panel is shared, so it would otherwise stay on screen for the tests that follow.
    panel->hide();
}

// A well's colour panel stays open when its form goes (another tab); what is picked then still reaches the project.
TEST(LookFormsTest, TheColourPanelOutlivesTheFormThatOpenedIt)
{
    InspectorHarness harness;
    harness.clickTab(InspectorTab::background);
    auto* well = findNamed<DesignButton>(harness.panel->form(), QStringLiteral("Custom gradient color 2"));
    ASSERT_NE(well, nullptr);
    QTest::mouseClick(well, Qt::LeftButton, {}, well->rect().center());
    // Switching tabs settles the events, deferred deletions included, so a form queued for
    // deletion is gone before the colour is picked.
    harness.clickTab(InspectorTab::cursor);
    QColorDialog* panel = ColorPanelBridge::shared().panel();
    ASSERT_NE(panel, nullptr);
    panel->setCurrentColor(Qt::green);
    const BackgroundSettings& background = harness.model().project().background;
    // Must stop the test when the size is wrong, since the next line indexes the second colour.
    ASSERT_EQ(background.customGradient.size(), 2U);
    // The well named "color 2" writes index 1. Picking a colour in it also moves the gradient from
    // a preset to the custom one.
    EXPECT_EQ(background.customGradient[1], QStringLiteral("#00FF00"));
    EXPECT_EQ(background.gradientID, QStringLiteral("custom"));
    panel->hide();
}

// Runs on a library over temporary folders, so the pictures are known. The library and the harness
// are declared before the form is created, and the form is deleted by hand before either goes.
TEST(LookFormsTest, WallpaperGridShowsTenPicksAndAddsTheUsersOwn)
{
    QTemporaryDir folders;
    // Creates the folder as well as naming it, so the two that get no pictures exist but are
    // empty.
    const auto folder = [&folders](const QString& name) {
        const QString path = folders.filePath(name);
        QDir().mkpath(path);
        return path;
    };
    // Eleven pictures of the desktop's and none of the user's.
    for (int index = 0; index < 11; ++index) {
        QImage picture(64, 36, QImage::Format_RGB32);
        // Hues from 0 to 300 in steps of 30 stay within the valid range and give each picture its
        // own colour.
        picture.fill(QColor::fromHsv(index * 30, 200, 200));
        ASSERT_TRUE(
            picture.save(QDir(folder(QStringLiteral("desktop"))).filePath(QStringLiteral("Wall %1.png").arg(index))));
    }
    WallpaperLibrary library(
        {folder(QStringLiteral("builtin")), folder(QStringLiteral("desktop")), folder(QStringLiteral("mine"))});
    InspectorHarness harness;
    // The kind is set before the form is built, so the wallpaper grid is there from the start.
    harness.model().edit(std::nullopt, [](Project& p) { p.background.kind = BackgroundKind::wallpaper; });
    // Built directly and not through the panel, so that it can be given this test's library. It
    // has no parent, hence the delete at the end.
    auto* form = new BackgroundInspector(harness.model(), harness.editor.dialogs, library);
    form->resize(326, 900);
    form->show();
    harness.settle();
    const std::size_t all = form->wallpapers().size();
    // Eleven is a lower bound. The real count is kept in `all` and used for the button's label and
    // for the full grid.
    ASSERT_GE(all, 11U);
    EXPECT_EQ(form->wallpaperCells().size(), 10U);
    auto* showAll = findNamed<DesignButton>(form, QStringLiteral("Show all %1").arg(all));
    ASSERT_NE(showAll, nullptr);
    QTest::mouseClick(showAll, Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(form->wallpaperCells().size(), all);
    // The pictures arrive off the main thread.
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(form->wallpaperCells().begin(), form->wallpaperCells().end(),
                           [](WallpaperThumb* cell) { return cell->image().has_value(); });
    }));
    // The last cell lies beyond the first ten, so it exists only because the whole list was
    // opened.
    WallpaperThumb* last = form->wallpaperCells().back();
    QTest::mouseClick(last, Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.saved().background.wallpaperID, last->wallpaper().id);
    EXPECT_TRUE(last->isSelected());

    // Two pictures of the user's, one of which cannot be read.
    QImage mine(40, 30, QImage::Format_RGB32);
    mine.fill(Qt::darkCyan);
    const QString good = folders.filePath(QStringLiteral("Beach.png"));
    ASSERT_TRUE(mine.save(good));
    // The fake dialog hands these paths back as the person's choice. Missing.png is never written,
    // so reading it has to fail.
    harness.editor.dialogs->files = QStringList{good, folders.filePath(QStringLiteral("Missing.png"))};
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Add your own wallpaper")), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(form->filter(), QStringLiteral("Mine"));
    // One failing file gives one alert and does not hold back the other: Beach.png is added, is
    // the single cell under Mine and becomes the background.
    ASSERT_EQ(harness.editor.dialogs->alerts.size(), 1U);
    EXPECT_TRUE(harness.editor.dialogs->alerts.front().startsWith(
        QStringLiteral("Couldn’t add “Missing.png” to My Wallpapers")));
    ASSERT_EQ(form->wallpaperCells().size(), 1U);
    EXPECT_EQ(harness.model().project().background.wallpaperID, form->wallpaperCells().front()->wallpaper().id);
    screenshot(*form, QStringLiteral("inspector-background-wallpapers"));
    delete form;
}

TEST(LookFormsTest, CursorTogglesHideTheirSectionsAndKeepValues)
{
    InspectorHarness harness;
    harness.clickTab(InspectorTab::cursor);
    // Held through the whole test, since the switches show and hide sections within this form and
    // do not replace it.
    QWidget* form = harness.panel->form();
    EXPECT_NE(sliderNamed(harness, QStringLiteral("Size")), nullptr);
    clickSwitch(harness, QStringLiteral("Show Cursor"));
    EXPECT_FALSE(harness.model().project().cursor.show);
    // Null because the lookup skips hidden widgets. The values behind the hidden controls stay in
    // the project.
    EXPECT_EQ(sliderNamed(harness, QStringLiteral("Size")), nullptr);
    EXPECT_EQ(findNamed<EditorSwitch>(form, QStringLiteral("Hide when idle")), nullptr);
    clickSwitch(harness, QStringLiteral("Show Cursor"));
    EXPECT_TRUE(harness.saved().cursor.show);

    // The delay shows only while hiding when idle.
    EXPECT_EQ(sliderNamed(harness, QStringLiteral("Delay")), nullptr);
    // The delay slider was missing while the switch was off and must appear after this single
    // click.
    clickSwitch(harness, QStringLiteral("Hide when idle"));
    EXPECT_NE(sliderNamed(harness, QStringLiteral("Delay")), nullptr);
    EXPECT_TRUE(harness.saved().cursor.hideWhenIdle);

    // The effect menu: the stock colours swap, the well hides for press.
    auto* effect = findNamed<DarkMenu>(form, QStringLiteral("Effect"));
    ASSERT_NE(effect, nullptr);
    // The entries are filled into a menu of the test's own and triggered directly, so no popup has
    // to open. They are picked by position, so index 2 must stay highlight and index 3 press.
    QMenu menu;
    effect->fillMenu(menu);
    menu.actions().at(2)->trigger();
    harness.settle();
    EXPECT_EQ(harness.model().project().cursor.clickEffect, ClickEffect::highlight);
    // The colour was never set by hand, so picking the effect brings that effect's stock colour
    // along.
    EXPECT_EQ(harness.model().project().cursor.clickColorHex, QStringLiteral("#FFD60A"));
    EXPECT_NE(findNamed<DesignButton>(form, QStringLiteral("Effect color")), nullptr);
    QMenu again;
    effect->fillMenu(again);
    again.actions().at(3)->trigger();
    harness.settle();
    EXPECT_EQ(findNamed<DesignButton>(form, QStringLiteral("Effect color")), nullptr);
    // Taken after the second pick. One undo returns to highlight and lowers the count by one, so a
    // pick is a single step.
    const int steps = harness.undoSteps();
    harness.model().undo();
    EXPECT_EQ(harness.model().project().cursor.clickEffect, ClickEffect::highlight);
    EXPECT_EQ(harness.undoSteps(), steps - 1);
}

// The first half uses the form's controls, the second calls the log's static functions on made-up
// events and needs no widget.
TEST(LookFormsTest, KeystrokeOptionsAndTheLog)
{
    Project project = recordedProject(10);
    InspectorHarness harness(project);
    harness.clickTab(InspectorTab::keystrokes);
    clickSwitch(harness, QStringLiteral("Show Keyboard Shortcuts"));
    EXPECT_FALSE(harness.saved().keystrokes.show);
    // Found although the shortcuts have just been switched off: unlike the cursor form, this one
    // keeps its options visible.
    auto* style = findNamed<OptionRow>(harness.panel->form(), QStringLiteral("Style"));
    ASSERT_NE(style, nullptr);
    const int before = harness.undoSteps();
    QTest::mouseClick(style->optionButton(0), Qt::LeftButton);
    QTest::mouseClick(style->optionButton(1), Qt::LeftButton);
    // Two clicks in quick succession stay two steps. Choices in an option row are not merged the
    // way typed colours are.
    EXPECT_EQ(harness.undoSteps(), before + 2);
    dragSlider(sliderNamed(harness, QStringLiteral("Size")), 0.1, 0.9);
    // The whole drag adds one more to the two clicks.
    EXPECT_EQ(harness.undoSteps(), before + 3);
    EXPECT_GT(harness.saved().keystrokes.size, 100);

    // The log: its filter and cap.
    std::vector<KeyEvent> keys;
    // 700 events with every even one a key press give 350 presses, so both lists are longer than
    // the cap of 300.
    for (int index = 0; index < 700; ++index) {
        KeyEvent event;
        event.t = index * 0.01;
        event.keyCode = 1;
        event.isDown = index % 2 == 0;
        keys.push_back(event);
    }
    EXPECT_EQ(KeystrokesInspector::listed(keys, 0).size(), 300U);
    const auto downs = KeystrokesInspector::listed(keys, 1);
    // The filter has to run before the cap. Cutting to 300 events first would leave only 150
    // presses of the alternating keys.
    EXPECT_EQ(downs.size(), 300U);
    EXPECT_TRUE(std::all_of(downs.begin(), downs.end(), [](const KeyEvent& e) { return e.isDown; }));
    EXPECT_TRUE(KeystrokesInspector::listed({}, 2).empty());
    KeyEvent save;
    save.keyCode = 1;
    save.modifiers = KeyEvent::commandMask;
    save.isDown = true;
    KeyEvent plain = save;
    plain.modifiers = 0;
    // Three equal shortcuts count once. The same key without its modifier is a different entry,
    // which makes two.
    EXPECT_EQ(KeystrokesInspector::uniqueCount({save, save, save, plain}), 2);
}

// The project holds one automatic and one manual zoom, so a drag of the common intensity shows
// which of them it touches.
TEST(LookFormsTest, AZoomDragRescalesOnlyAutomaticZoomsInOneStep)
{
    Project project = recordedProject(10);
    ZoomSegment automatic(1, 3, 1.5, FollowCursorFocus{});
    automatic.isAuto = true;
    ZoomSegment manual(5, 7, 2.0, FollowCursorFocus{});
    project.zooms = {automatic, manual};
    InspectorHarness harness(project);
    harness.clickTab(InspectorTab::zoom);
    const int before = harness.undoSteps();
    dragSlider(sliderNamed(harness, QStringLiteral("Zoom")), 0.2, 0.6);
    EXPECT_EQ(harness.undoSteps(), before + 1);
    const Project saved = harness.saved();
    // The automatic zoom takes the intensity exactly, while the manual one keeps its 2.0. Undo
    // then brings back 1.5.
    EXPECT_DOUBLE_EQ(saved.zooms[0].scale, saved.autoZoom.intensity);
    EXPECT_DOUBLE_EQ(saved.zooms[1].scale, 2.0);
    harness.model().undo();
    EXPECT_DOUBLE_EQ(harness.model().project().zooms[0].scale, 1.5);

    // The segment's own form: a scale drag makes it manual; delete clears the selection.
    harness.model().setSelection(ZoomSelection{automatic.id});
    harness.settle();
    auto* form = qobject_cast<ZoomInspector*>(harness.panel->form());
    ASSERT_NE(form->segmentEditor(), nullptr);
    dragSlider(sliderNamed(harness, QStringLiteral("Scale")), 0.1, 0.5);
    // Once a scale is set by hand the segment counts as manual, so a later drag of the common
    // intensity leaves it alone.
    EXPECT_FALSE(harness.model().project().zooms[0].isAuto);
    auto* remove = findNamed<DesignButton>(form, QStringLiteral("Delete Zoom"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    harness.settle();
    // The manual zoom remains. The form object stays as well, and only its segment editor goes
    // with the selection.
    EXPECT_EQ(harness.model().project().zooms.size(), 1U);
    EXPECT_EQ(harness.model().selection(), EditorSelection{});
    EXPECT_EQ(form->segmentEditor(), nullptr);
}

// Channels are cut off, not rounded: 0.5 of 255 is 127.5 and gives 7F, and 0.999 gives 254.7 and
// so FE, where rounding would give 80 and FF. Opacity is dropped, and an invalid colour reads as
// black.
TEST(LookFormsTest, ColourTextIsTruncatedSRGBWithoutOpacity)
{
    EXPECT_EQ(hexString(Qt::white), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(hexString(Qt::black), QStringLiteral("#000000"));
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5F, 0.999F, 0)), QStringLiteral("#7FFE00"));
    EXPECT_EQ(hexString(QColor::fromRgbF(1, 0, 0, 0.3F)), QStringLiteral("#FF0000"));
    EXPECT_EQ(hexString(QColor()), QStringLiteral("#000000"));
}

} // namespace
} // namespace vorlen::inspector_tests
