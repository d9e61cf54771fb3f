#include "Editor/Preview/PreviewTransportBar.h"
#include "Core/Document/TimeText.h"
#include "Editor/Preview/PreviewChromeButton.h"
#include "PreviewTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

namespace vorlen::preview_tests {
namespace {

PreviewTransportBar& transportOf(PreviewHarness& harness)
{
    return *harness.panel->transport();
}

// The menu's (or a submenu's) item titled `text`; fails the test when there is none.
QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* inner = menuItem(action->menu(), text)) {
                return inner;
            }
        }
    }
    return nullptr;
}

// Toggles or picks a menu item as a click on it would.
void choose(QMenu* menu, const QString& text)
{
    QAction* action = menuItem(menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
}

bool itemChecked(QMenu* menu, const QString& text)
{
    QAction* action = menuItem(menu, text);
    return action != nullptr && action->isChecked();
}

Project projectWithSpeeds(std::initializer_list<double> speeds, bool withFreeze)
{
    Project project = recordedProject(10);
    project.clips.clear();
    double start = 0;
    for (const double speed : speeds) {
        Clip clip(start, start + 2, RecordingSource{});
        clip.speed = speed;
        project.clips.push_back(clip);
        start += 2;
    }
    if (withFreeze) {
        Clip freeze(1, 1, RecordingSource{});
        freeze.freezeDuration = 3;
        project.clips.push_back(freeze);
    }
    return project;
}

TEST(PreviewTransportTest, RateLabels)
{
    EXPECT_EQ(PreviewTransportBar::rateLabel(0.5), QStringLiteral("0.5×"));
    EXPECT_EQ(PreviewTransportBar::rateLabel(1), QStringLiteral("1×"));
    EXPECT_EQ(PreviewTransportBar::rateLabel(1.5), QStringLiteral("1.5×"));
    EXPECT_EQ(PreviewTransportBar::rateLabel(2), QStringLiteral("2×"));
    EXPECT_EQ(PreviewTransportBar::rateLabel(0.25), QStringLiteral("0.25×"));
}

struct VideoSpeedCase {
    const char* name;
    std::vector<double> speeds;
    bool withFreeze;
    std::optional<double> expected;
};

class PreviewVideoSpeedTest : public testing::TestWithParam<VideoSpeedCase> {};

TEST_P(PreviewVideoSpeedTest, SharedRoundedSpeed)
{
    const VideoSpeedCase& row = GetParam();
    Project project = recordedProject();
    project.clips.clear();
    for (const double speed : row.speeds) {
        Clip clip(0, 2, RecordingSource{});
        clip.speed = speed;
        project.clips.push_back(clip);
    }
    if (row.withFreeze) {
        Clip freeze(1, 1, RecordingSource{});
        freeze.freezeDuration = 3;
        freeze.speed = 0.5;
        project.clips.push_back(freeze);
    }
    EXPECT_EQ(PreviewTransportBar::videoSpeed(project), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, PreviewVideoSpeedTest,
                         testing::Values(VideoSpeedCase{"roundsToOne", {1.004, 0.996}, false, 1.0},
                                         VideoSpeedCase{"differentSpeeds", {1.0, 1.5}, false, std::nullopt},
                                         VideoSpeedCase{"freezeIgnored", {2.0}, true, 2.0},
                                         VideoSpeedCase{"onlyFreeze", {}, true, std::nullopt},
                                         VideoSpeedCase{"noClips", {}, false, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PreviewTransportTest, LanesMenuStartsWithTheDefaultsAndSwitchesLanes)
{
    PreviewHarness harness;
    QMenu* lanes = transportOf(harness).lanesMenu();
    for (const char* on : {"Captions", "Zoom", "Camera", "Keys", "Markers", "Secret Shield"}) {
        EXPECT_TRUE(itemChecked(lanes, QString::fromUtf8(on))) << on;
    }
    EXPECT_FALSE(itemChecked(lanes, QStringLiteral("Overlays")));
    EXPECT_FALSE(itemChecked(lanes, QStringLiteral("Audio")));
    EXPECT_EQ(accessibleOf(transportOf(harness).lanesButton())->role(), QAccessible::ButtonMenu);
    choose(lanes, QStringLiteral("Overlays"));
    EXPECT_TRUE(harness.model().visibleLanes().contains(QStringLiteral("overlays")));
    choose(lanes, QStringLiteral("Secret Shield"));
    EXPECT_FALSE(harness.model().visibleLanes().contains(QStringLiteral("shield")));
    harness.model().setVisibleLanes({QStringLiteral("audio")});
    EXPECT_TRUE(itemChecked(lanes, QStringLiteral("Audio")));
    EXPECT_FALSE(itemChecked(lanes, QStringLiteral("Captions")));
}

TEST(PreviewTransportTest, LanesButtonShowsItsTextAbove1000)
{
    PreviewHarness harness(recordedProject(), QSize(1000, 700));
    EXPECT_TRUE(transportOf(harness).lanesButton()->texts().isEmpty());
    harness.panel->resize(1001, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(transportOf(harness).lanesButton()->texts(), QStringList{QStringLiteral("Timelines")});
}

TEST(PreviewTransportTest, TransportButtonsDriveThePlayer)
{
    PreviewHarness harness;
    PreviewTransportBar& transport = transportOf(harness);
    QWidget* play = findAccessible(harness.panel.get(), QStringLiteral("Play"));
    ASSERT_EQ(play, transport.playButton());
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(harness.editor.player->playRates, std::vector<float>{1.0F});
    EXPECT_TRUE(harness.model().isPlaying());
    EXPECT_EQ(accessibleName(play), QStringLiteral("Pause"));
    pressAccessible(play);
    EXPECT_FALSE(harness.model().isPlaying());

    pressAccessible(findAccessible(harness.panel.get(), QStringLiteral("Jump to Start")));
    pressAccessible(findAccessible(harness.panel.get(), QStringLiteral("Jump to End")));
    EXPECT_EQ(harness.calls.commands, (std::vector<EditorCommand>{EditorCommand::jumpStart, EditorCommand::jumpEnd}));
}

TEST(PreviewTransportTest, TimesShowHundredths)
{
    PreviewHarness harness(recordedProject(75.5));
    PreviewTransportBar& transport = transportOf(harness);
    EXPECT_EQ(transport.durationLabel()->text(), formatTime(75.5, true));
    EXPECT_EQ(transport.durationLabel()->text(), QStringLiteral("1:15.50"));
    harness.model().seek(12.25, true);
    EXPECT_EQ(transport.currentTimeLabel()->text(), QStringLiteral("0:12.25"));
    screenshot(transport, QStringLiteral("preview-transport"));
}

TEST(PreviewTransportTest, AddMenuRunsTheAddOperations)
{
    PreviewHarness harness;
    QMenu* add = transportOf(harness).addMenu();
    choose(add, QStringLiteral("Zoom at Playhead"));
    choose(add, QStringLiteral("Text"));
    choose(add, QStringLiteral("Blur Region"));
    choose(add, QStringLiteral("Spotlight"));
    choose(add, QStringLiteral("Marker"));
    choose(add, QStringLiteral("Freeze Frame (5s)"));
    choose(add, QStringLiteral("Side by side"));
    choose(add, QStringLiteral("Media…"));
    EXPECT_EQ(harness.calls.zooms, 1);
    EXPECT_EQ(harness.calls.overlays,
              (std::vector<Overlay::Kind>{Overlay::Kind::text, Overlay::Kind::blur, Overlay::Kind::highlight}));
    EXPECT_EQ(harness.calls.markers, 1);
    EXPECT_EQ(harness.calls.commands, std::vector<EditorCommand>{EditorCommand::freezeFrame});
    EXPECT_EQ(harness.calls.scenes, std::vector<CameraScene::Layout>{CameraScene::Layout::sideBySide});
    EXPECT_EQ(harness.calls.imports, 1);
}

// The window's own hooks: a highlight and a camera scene have no command, so they go to the model's adds.
TEST(PreviewTransportTest, StandardActionsAddAHighlightAndASceneToTheModel)
{
    PreviewHarness harness;
    const PreviewActions actions = PreviewActions::standard(harness.model());
    const int steps = harness.undoSteps();
    actions.addOverlay(Overlay::Kind::highlight);
    ASSERT_EQ(harness.model().project().overlays.size(), 1u);
    EXPECT_EQ(harness.model().project().overlays.front().kind, Overlay::Kind::highlight);
    actions.setSceneAtPlayhead(CameraScene::Layout::sideBySide);
    ASSERT_EQ(harness.model().project().scenes.size(), 1u);
    EXPECT_EQ(harness.model().project().scenes.front().layout, CameraScene::Layout::sideBySide);
    EXPECT_EQ(harness.undoSteps(), steps + 2);
}

TEST(PreviewTransportTest, VideoSpeedIsOneEditOfEveryNonFreezeClip)
{
    PreviewHarness harness(projectWithSpeeds({1.0, 1.5}, true));
    QMenu* preview = transportOf(harness).previewMenu();
    for (const char* label : {"0.5×", "1×", "1.5×", "2×"}) {
        EXPECT_FALSE(menuItem(preview, QString::fromUtf8(label))->isChecked()) << label;
    }
    const int steps = harness.undoSteps();
    // The first "2×" is the video speed; the preview speed comes later in the menu.
    choose(preview, QStringLiteral("2×"));
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    for (const Clip& clip : harness.model().project().clips) {
        EXPECT_DOUBLE_EQ(clip.speed, clip.freezeDuration ? 1.0 : 2.0);
    }
    EXPECT_TRUE(menuItem(preview, QStringLiteral("2×"))->isChecked());
    // Choosing the checked speed again (which unchecks the item) changes nothing and keeps it checked.
    choose(preview, QStringLiteral("2×"));
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    EXPECT_TRUE(menuItem(preview, QStringLiteral("2×"))->isChecked());
}

TEST(PreviewTransportTest, VideoSpeedOfOnlyFreezeFramesChangesNothing)
{
    Project project = projectWithSpeeds({}, true);
    project.clips.push_back(project.clips.front());
    project.clips.back().id = QUuid::createUuid();
    PreviewHarness harness(project);
    const int steps = harness.undoSteps();
    choose(transportOf(harness).previewMenu(), QStringLiteral("0.5×"));
    EXPECT_EQ(harness.undoSteps(), steps);
}

TEST(PreviewTransportTest, PreviewSpeedBadge)
{
    PreviewHarness harness;
    PreviewTransportBar& transport = transportOf(harness);
    EXPECT_FALSE(transport.speedBadge()->isVisible());
    QMenu* preview = transport.previewMenu();
    // The preview speeds are the last four items.
    QList<QAction*> actions = preview->actions();
    actions.back()->trigger(); // 2×
    EXPECT_FLOAT_EQ(harness.model().playbackRate(), 2.0F);
    actions[actions.size() - 4]->trigger(); // 0.5×
    EXPECT_FLOAT_EQ(harness.model().playbackRate(), 0.5F);
    EXPECT_TRUE(transport.speedBadge()->isVisible());
    EXPECT_EQ(transport.speedBadge()->text(), QStringLiteral("0.5× preview"));
    EXPECT_EQ(transport.speedBadge()->toolTip(),
              QStringLiteral("Preview playback only — exports play at the video's own speed. Change it under "
                             "Preview → Video speed."));
    EXPECT_TRUE(actions[actions.size() - 4]->isChecked());
    screenshot(transport, QStringLiteral("preview-transport-badge"));
    // The clips keep their speed.
    EXPECT_DOUBLE_EQ(harness.model().project().clips.front().speed, 1.0);
    actions[actions.size() - 3]->trigger(); // 1×
    EXPECT_FALSE(transport.speedBadge()->isVisible());
}

TEST(PreviewTransportTest, LoopAsksForAnOutPointOnlyWhenSwitchedOnWithoutOne)
{
    PreviewHarness harness;
    QMenu* preview = transportOf(harness).previewMenu();
    choose(preview, QStringLiteral("Loop In/Out"));
    EXPECT_TRUE(harness.model().loopInOut());
    EXPECT_EQ(harness.model().statusMessage(),
              std::optional<QString>(QStringLiteral("Set an Out point to loop — playback loops from In to Out")));
    EXPECT_TRUE(itemChecked(preview, QStringLiteral("Loop In/Out")));
    harness.model().setStatusMessage(std::nullopt);
    choose(preview, QStringLiteral("Loop In/Out"));
    EXPECT_FALSE(harness.model().loopInOut());
    EXPECT_FALSE(harness.model().statusMessage().has_value());

    harness.model().edit(std::nullopt, [](Project& project) { project.outPoint = 5; });
    choose(preview, QStringLiteral("Loop In/Out"));
    EXPECT_TRUE(harness.model().loopInOut());
    EXPECT_FALSE(harness.model().statusMessage().has_value());
}

TEST(PreviewTransportTest, MuteReachesThePlayerAtOnce)
{
    PreviewHarness harness;
    harness.model().togglePlay();
    choose(transportOf(harness).previewMenu(), QStringLiteral("Mute Preview"));
    EXPECT_TRUE(harness.model().timelineMuted());
    EXPECT_TRUE(harness.editor.player->muted);
    choose(transportOf(harness).previewMenu(), QStringLiteral("Mute Preview"));
    EXPECT_FALSE(harness.editor.player->muted);
}

TEST(PreviewTransportTest, NewQualityRebuildsKeepingTheTimeAndTheSameOneDoesNot)
{
    PreviewHarness harness;
    QMenu* quality = transportOf(harness).qualityMenu();
    EXPECT_TRUE(itemChecked(quality, QStringLiteral("Auto")));
    EXPECT_FALSE(menuItem(quality, QStringLiteral("Preview quality"))->isEnabled());
    harness.model().seek(4.0, true);
    const int builds = harness.editor.builder.calls();
    choose(quality, QStringLiteral("Auto"));
    harness.editor.settle();
    EXPECT_EQ(harness.editor.builder.calls(), builds);
    choose(quality, QStringLiteral("Half"));
    harness.editor.settle();
    EXPECT_EQ(harness.model().previewQuality(), PreviewQuality::half);
    EXPECT_EQ(harness.editor.builder.calls(), builds + 1);
    EXPECT_DOUBLE_EQ(harness.model().currentTime(), 4.0);
    EXPECT_TRUE(itemChecked(quality, QStringLiteral("Half")));
    EXPECT_FALSE(itemChecked(quality, QStringLiteral("Auto")));
}

} // namespace
} // namespace vorlen::preview_tests
