/*
 * Drives the shared full-screen preview window from a panel's toolbar button and checks what it
 * shows, how it closes and what it leaves alone. The tests build a PreviewHarness, open the window
 * through openFrom, then send keys, mouse events or frames to the window, the panel or another
 * widget. PreviewFullScreen::shared() outlives a single test, so the fixture closes it afterwards.
 * Closing may take a few turns of the event loop, which is why the tests poll until window() is
 * null before they check what follows.
 */
#include "Editor/Preview/PreviewFullScreen.h"
#include "Core/Document/TimeText.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Symbols.h"
#include "Editor/Preview/PlayerSurface.h"
#include "Editor/Preview/PreviewToolbar.h"
#include "PreviewTestSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

namespace vorlen::preview_tests {
namespace {

class PreviewFullScreenTest : public testing::Test {
protected:
    // Runs after the test body's harness is gone, also when an ASSERT ended the body early, so a
    // window left open cannot leak into the next test.
    void TearDown() override
    {
        PreviewFullScreen::shared().close();
        waitUntil([] { return PreviewFullScreen::shared().window() == nullptr; });
    }

    // Waits until the window really is full screen, because tests that leave that state must have
    // entered it first. The button is found by its accessible name, so its wording is tested along
    // the way.
    static PreviewFullScreenWindow* openFrom(PreviewHarness& harness)
    {
        pressAccessible(findAccessible(harness.panel.get(), QStringLiteral("Watch Full Screen (Esc to leave)")));
        PreviewFullScreenWindow* window = PreviewFullScreen::shared().window();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(waitUntil([window] { return window->isFullScreen(); }));
        return window;
    }
};

// A widget that counts the key presses that reach it.
class KeyCounter final : public QWidget {
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape alone is counted; other keys stop here without a trace.
        if (event->key() == Qt::Key_Escape) {
            ++escapes;
        }
    }
};

TEST_F(PreviewFullScreenTest, OpensFullScreenWithTheSameFramesAndLeavesOnEscape)
{
    PreviewHarness harness;
    QImage frame(32, 18, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(200, 50, 10));
    // Shown before the window exists, so the window has to pick up the latest frame on opening
    // rather than wait for the next one.
    harness.panel->frameSink().showFrame(frame, 2.0);

    PreviewFullScreenWindow* window = openFrom(harness);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), harness.model().project().name);
    EXPECT_TRUE(PreviewFullScreen::shared().hasKeyWatch());
    // The surface shows the frame the panel shows, and the next ones too.
    EXPECT_EQ(window->surface()->frame(), frame);
    harness.panel->frameSink().showFrame(frame, 3.0);
    // One showFrame call must feed both surfaces: opening the window does not take the frames away
    // from the panel.
    EXPECT_DOUBLE_EQ(window->surface()->frameSeconds(), 3.0);
    EXPECT_DOUBLE_EQ(harness.panel->surface()->frameSeconds(), 3.0);
    const QImage picture = screenshot(*window, QStringLiteral("preview-full-screen"));
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 4)), QColor(200, 50, 10));

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return PreviewFullScreen::shared().window() == nullptr; }));
    // The key watch lasts no longer than the window, otherwise Escape would still be caught with
    // nothing to close.
    EXPECT_FALSE(PreviewFullScreen::shared().hasKeyWatch());
    // The panel goes on showing frames.
    harness.panel->frameSink().showFrame(frame, 4.0);
    EXPECT_DOUBLE_EQ(harness.panel->surface()->frameSeconds(), 4.0);
}

TEST_F(PreviewFullScreenTest, EscapeOutsideFullScreenCloses)
{
    PreviewHarness harness;
    PreviewFullScreenWindow* window = openFrom(harness);
    // Full screen is left here without any key press. The window must then close instead of
    // staying behind as an ordinary one.
    window->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(waitUntil([] { return PreviewFullScreen::shared().window() == nullptr; }));
}

TEST_F(PreviewFullScreenTest, EscapeElsewherePassesOn)
{
    PreviewHarness harness;
    KeyCounter editor;
    editor.show();
    openFrom(harness);
    // The key goes to another widget while the window is open: the watch has to let it through and
    // the window has to stay.
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(editor.escapes, 1);
    EXPECT_NE(PreviewFullScreen::shared().window(), nullptr);
    PreviewFullScreen::shared().close();
    ASSERT_TRUE(waitUntil([] { return PreviewFullScreen::shared().window() == nullptr; }));
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(editor.escapes, 2);
}

TEST_F(PreviewFullScreenTest, SecondOpenRaisesAndAnotherEditorReplaces)
{
    PreviewHarness first;
    PreviewFullScreenWindow* window = openFrom(first);
    // A QPointer turns null when its object is destroyed, so the wait at the end proves that the
    // first window was deleted and not just hidden.
    QPointer<PreviewFullScreenWindow> kept(window);
    pressAccessible(first.panel->toolbar()->fullScreenButton());
    EXPECT_EQ(PreviewFullScreen::shared().window(), window);

    PreviewHarness second;
    // Both editors are alive here; the shared window must change over to the second one's model.
    PreviewFullScreenWindow* other = openFrom(second);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(other->model(), second.editor.model.get());
    ASSERT_TRUE(waitUntil([&kept] { return kept.isNull(); }));
}

TEST_F(PreviewFullScreenTest, OpeningAndClosingLeavePlaybackAlone)
{
    PreviewHarness harness;
    harness.model().togglePlay();
    // Copies taken after playback began, so the comparison below sees just what opening and
    // closing did to the player.
    const auto rates = harness.editor.player->playRates;
    const int pauses = harness.editor.player->pauses;
    const auto seeks = harness.editor.player->seeks.size();
    openFrom(harness);
    PreviewFullScreen::shared().close();
    ASSERT_TRUE(waitUntil([] { return PreviewFullScreen::shared().window() == nullptr; }));
    EXPECT_EQ(harness.editor.player->playRates, rates);
    EXPECT_EQ(harness.editor.player->pauses, pauses);
    EXPECT_EQ(harness.editor.player->seeks.size(), seeks);
    EXPECT_TRUE(harness.model().isPlaying());
}

TEST_F(PreviewFullScreenTest, ControlsPlayScrubAndMute)
{
    // With 10 s of recording the scrubber's middle stands for 5 s.
    PreviewHarness harness(recordedProject(10));
    PreviewFullScreenWindow* window = openFrom(harness);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(harness.model().isPlaying());
    EXPECT_EQ(accessibleName(window->playButton()), QStringLiteral("Pause"));
    pressAccessible(window->playButton());
    EXPECT_FALSE(harness.model().isPlaying());

    const int steps = harness.undoSteps();
    // Emptied so that the first entry is the drag's own first seek.
    harness.editor.player->seeks.clear();
    ThinSlider* scrubber = window->scrubber();
    const int y = scrubber->height() / 2;
    QTest::mousePress(scrubber, Qt::LeftButton, {}, QPoint(scrubber->width() / 4, y));
    QTest::mouseMove(scrubber, QPoint(scrubber->width() / 2, y));
    QTest::mouseRelease(scrubber, Qt::LeftButton, {}, QPoint(scrubber->width() / 2, y));
    const auto& seeks = harness.editor.player->seeks;
    // Press, move and release give a seek each. The ASSERT also guards front() and back(), which
    // need a list that is not empty.
    ASSERT_GE(seeks.size(), 3U);
    EXPECT_GT(seeks.front().tolerance, 0); // loose while dragging
    EXPECT_EQ(seeks.back().tolerance, 0);  // exact where it let go
    EXPECT_NEAR(harness.model().currentTime(), 5.0, 0.3);
    // Scrubbing moves the playhead and is no edit, so the undo history stays as it was.
    EXPECT_EQ(harness.undoSteps(), steps);
    EXPECT_TRUE(window->timeLabel()->text().startsWith(formatTime(harness.model().currentTime(), true)));

    pressAccessible(window->muteButton());
    EXPECT_TRUE(harness.model().timelineMuted());
    EXPECT_TRUE(harness.editor.player->muted);
    EXPECT_EQ(window->muteButton()->symbol(), QStringLiteral("speaker.slash.fill"));
}

TEST_F(PreviewFullScreenTest, ClosingThePanelClosesItsFullScreen)
{
    PreviewHarness harness;
    openFrom(harness);
    // The window hangs on its panel: destroying the panel has to close it. The harness destructor
    // resets the panel again, which does nothing on an empty pointer.
    harness.panel.reset();
    ASSERT_TRUE(waitUntil([] { return PreviewFullScreen::shared().window() == nullptr; }));
}

} // namespace
} // namespace vorlen::preview_tests
