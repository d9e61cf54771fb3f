/*
 * Checks what an edit costs the preview: a new composition build, a redraw of the paused frame, or
 * a delayed reload of the shield pictures. Edits go through model.edit(), and settle() then lets
 * background work finish before builder and player counters are compared with values taken after
 * open(), which itself makes a build. The rebuild tests follow a finished build into the player,
 * covering playhead, playing state, pitch, mute and render size. Builds can overlap or fail, so
 * two tests check which result the model keeps.
 */
#include "Editor/Model/EditorFixtures.h"
#include "Render/RenderContext.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using Status = EditorPlayer::Status;

// Speech from 1 s to 3 s of the recording, loud enough for the speech finder.
Waveform editorSpeechWaveform()
{
    // The waveform holds 100 values per second, so indices 100 to 299 are the loud stretch.
    std::vector<float> mic(1000, 0.0F);
    for (int i = 100; i < 300; ++i) {
        mic[static_cast<std::size_t>(i)] = 0.8F;
    }
    return Waveform(mic, {});
}

// Builds a mask lasting one second, with the overlay and its redaction given the same span:
// editorMask(1) covers 1 to 2 in both, with a single key at 1. Callers may dereference redaction
// because it is set here.
Overlay editorMask(double sourceStart)
{
    Overlay mask(Overlay::Kind::blur, sourceStart, sourceStart + 1, QRectF(0.1, 0.1, 0.2, 0.1));
    mask.redaction = Redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("fp"), sourceStart,
                               sourceStart + 1, {RedactionKey{sourceStart, CGRectCodable(QRectF(0.1, 0.1, 0.2, 0.1))}});
    return mask;
}

// What an applied change costs: a new build of the composition, or only a fresh paused frame.
struct ApplyCase {
    const char* name;
    std::function<void(Project&)> change;
    bool rebuilds;
};

class EditorApplyTest : public testing::TestWithParam<ApplyCase> {};

TEST_P(EditorApplyTest, RebuildsOnlyForStructuralChanges)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    // Opening has already built once and may have refreshed, so only the differences from these
    // counts belong to the edit.
    const int builds = harness.builder.calls();
    const int refreshes = harness.player->frameRefreshes;
    model.edit(std::nullopt, GetParam().change);
    harness.settle();
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(harness.builder.calls() - builds, GetParam().rebuilds ? 1 : 0);
    // The two costs exclude each other: a change that rebuilds must not also ask for a frame
    // refresh, and one that does not rebuild must ask for exactly one.
    EXPECT_EQ(harness.player->frameRefreshes - refreshes, GetParam().rebuilds ? 0 : 1);
}

// Rows that alter clips, sound, media or the recording's size need a new composition; zooms,
// background and masks are only drawn differently. The media row shows that even an added entry no
// clip uses counts as structural.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorApplyTest,
    testing::Values(ApplyCase{"zoomOnly",
                              [](Project& project) {
                                  ZoomSegment zoom;
                                  zoom.start = 1;
                                  zoom.end = 2;
                                  project.zooms.push_back(zoom);
                              },
                              false},
                    ApplyCase{"clipSpeed", [](Project& project) { project.clips[0].speed = 2; }, true},
                    ApplyCase{"ducking", [](Project& project) { project.audio.ducking = true; }, true},
                    ApplyCase{"media", [](Project& project) { project.media.emplace_back(); }, true},
                    ApplyCase{"recordingSize", [](Project& project) { project.recording->pixelWidth = 1280; }, true},
                    ApplyCase{"lookOnly", [](Project& project) { project.background.padding = 0.2; }, false},
                    ApplyCase{"maskAdded", [](Project& project) { project.overlays.push_back(editorMask(1)); }, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EditorApplyTest, SpeechRangesFollowClipsAndDuckingRebuildsOnce)
{
    EditorHarness harness;
    // Must be set before open(), so that the model finds the waveform while loading and has speech
    // ranges to move.
    harness.waveform = editorSpeechWaveform();
    EditorModel& model = harness.open();
    ASSERT_TRUE(model.waveform());
    ASSERT_FALSE(model.renderContext()->speechRanges().empty());
    const double speechStart = model.renderContext()->speechRanges().front().lower;

    // Cutting the first second moves the speech one second earlier on the timeline.
    model.edit(std::nullopt, [](Project& project) { project.clips[0].sourceStart = 1; });
    harness.settle();
    // The finder may place the start slightly before 1 s. A start of 0.9 would move to −0.1, so
    // the expected value is held at 0.
    EXPECT_NEAR(model.renderContext()->speechRanges().front().lower, std::max(speechStart - 1, 0.0), 1e-9);

    const int builds = harness.builder.calls();
    model.edit(std::nullopt, [](Project& project) { project.audio.ducking = true; });
    harness.settle();
    // Ducking is switched on with speech ranges present, and the edit must still cost a single
    // build, not one for the setting and another for the ranges.
    EXPECT_EQ(harness.builder.calls() - builds, 1);
}

TEST(EditorApplyTest, WithoutWaveformSpeechRangesStayEmpty)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    // A speed change remaps clip times and rebuilds, which must also work when there is no speech
    // to map.
    model.edit(std::nullopt, [](Project& project) { project.clips[0].speed = 2; });
    harness.settle();
    EXPECT_TRUE(model.renderContext()->speechRanges().empty());
}

TEST(EditorApplyTest, AddedExtraTrackShowsTheAudioLaneAndRemovalKeepsIt)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    ASSERT_FALSE(model.visibleLanes().contains("audio"));
    model.edit(std::nullopt, [](Project& project) { project.audio.extraTracks.emplace_back(); });
    // Read without settle(): the lane has to appear as part of the edit itself.
    EXPECT_TRUE(model.visibleLanes().contains("audio"));
    model.edit(std::nullopt, [](Project& project) { project.audio.extraTracks.clear(); });
    // Emptying the track list does not hide the lane again, so visibility cannot be derived from
    // the current tracks alone.
    EXPECT_TRUE(model.visibleLanes().contains("audio"));
}

TEST(EditorApplyTest, MaskChangesRefreshShieldPicturesOnceAfterABurst)
{
    Project project = recordedProject();
    project.overlays.push_back(editorMask(1));
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.loadShieldThumbnails();
    // The first load has to finish here, or it would be counted as one caused by the edits below.
    harness.settle();
    ASSERT_EQ(model.shieldThumbnails().size(), 1u);
    const int loads = harness.shieldLoads;

    for (int i = 0; i < 5; ++i) {
        // Each pass gives a different start, 2.00 to 2.04, so every edit is a real change to the
        // mask.
        model.edit(std::nullopt, [i](Project& project) { project.overlays[0].redaction->sourceStart = 2 + i * 0.01; });
        harness.clock->advance(0.02);
    }
    // The last edit is 0.02 s old, so this stops 0.01 s before its wait is over. Counted from the
    // first edit it would be 0.07 s past the end, so a timer that is not restarted by each edit
    // fails the next check.
    harness.clock->advance(EditorModel::kShieldRefreshSeconds - 0.03);
    harness.settle();
    EXPECT_EQ(harness.shieldLoads, loads);
    // Now 0.01 s beyond the wait that began with the last edit: the five edits together cause one
    // load.
    harness.clock->advance(0.02);
    harness.settle();
    EXPECT_EQ(harness.shieldLoads, loads + 1);
    EXPECT_EQ(model.shieldThumbnails().size(), 1u);
}

TEST(EditorRebuildTest, KeepsThePlayheadInsideAShorterTimeline)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.seek(9, true);
    model.edit(std::nullopt, [](Project& project) { project.clips[0].speed = 2; });
    harness.settle();
    // Double speed shortens 10 s to 5 s, which leaves the playhead at 9 outside. It is put just
    // before the new end, by an exact seek.
    EXPECT_DOUBLE_EQ(model.currentTime(), 5 - EditorModel::kRebuildEndMargin);
    ASSERT_FALSE(harness.player->seeks.empty());
    EXPECT_DOUBLE_EQ(harness.player->seeks.back().tolerance, 0);
}

TEST(EditorRebuildTest, RebuildWhilePlayingPlaysOn)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    harness.player->report(Status::playing);
    harness.player->tick(3);
    // The timeline becomes 10 / 1.25 = 8 s long, so the playhead at 3 still fits and must not
    // move.
    model.edit(std::nullopt, [](Project& project) { project.clips[0].speed = 1.25; });
    harness.settle();
    EXPECT_DOUBLE_EQ(model.currentTime(), 3);
    // Playing was reported by the player and not requested with togglePlay(), so a recorded play
    // rate shows that the rebuild resumed playback.
    ASSERT_FALSE(harness.player->playRates.empty());
    EXPECT_FLOAT_EQ(harness.player->playRates.back(), 1.0F);
}

TEST(EditorRebuildTest, OnlyTheNewestOfTwoBuildsReachesThePlayer)
{
    // Both builds must be under way at once, on a machine of one core too.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(threads, 2));
    // Declared before the harness, so it is destroyed after it and the pool keeps its extra thread
    // until the harness is gone. The pool is shared by the whole process, so the old limit has to
    // come back even when an assertion returns early.
    const auto restore = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
    EditorHarness harness;
    EditorModel& model = harness.open();
    const int replacements = harness.player->replacements;
    harness.builder.hold();
    // Calls are numbered from 0, so the current count is the index that the next build will get.
    const int first = harness.builder.calls();
    // The project's name marks the build: one beginning with "fail" makes this builder report an
    // error, and the name also identifies the call below.
    model.edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("fail first"); });
    model.rebuild(true);
    model.edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("second"); });
    model.rebuild(true);
    ASSERT_TRUE(editor_fixtures::waitUntil([&] { return harness.builder.calls() >= first + 2; }));
    // The two workers may reach the builder in either order: the older build is known by its project.
    int older = first;
    while (older < harness.builder.calls() &&
           harness.builder.call(older).project.name != QStringLiteral("fail first")) {
        ++older;
    }
    // If no call carries the name, the search ends at calls(), which is not a valid index to
    // release.
    ASSERT_LT(older, harness.builder.calls());
    // Every other build goes through, including any the model starts on its own meanwhile (a late background result
    // can ask for one), so the newest of them reaches the player.
    ASSERT_TRUE(editor_fixtures::waitUntil([&] {
        // Runs again on each poll, so builds that began since the last one are released too. The
        // wait ends once the player has a new item and only the older build is still held.
        for (int index = first; index < harness.builder.calls(); ++index) {
            if (index != older) {
                harness.builder.release(index);
            }
        }
        return harness.player->replacements > replacements && harness.builder.inside() == 1;
    }));
    // Lets results already queued for this thread arrive before the count is taken, so that a late
    // replacement is not blamed on the older build.
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    const int afterNewest = harness.player->replacements;
    // The older, failing build ends last and changes nothing.
    harness.builder.release(older);
    harness.settle();
    EXPECT_EQ(harness.player->replacements, afterNewest);
    EXPECT_FALSE(model.buildError());
}

TEST(EditorRebuildTest, FailedBuildKeepsThePreviousCompositionUntilTheNextSuccess)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    // Holding this pointer keeps the old composition alive, so a new one cannot reuse its address
    // and the comparisons below are reliable.
    const std::shared_ptr<const Composition> previous = model.built();
    ASSERT_TRUE(previous);
    model.edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("fail now"); });
    model.rebuild(true);
    harness.settle();
    EXPECT_EQ(model.buildError(), QStringLiteral("Build failed for fail now"));
    // A failure sets the error but leaves both the composition and the player's item in place; the
    // next success clears the error and replaces the composition.
    EXPECT_EQ(model.built(), previous);
    EXPECT_TRUE(harness.player->hasCurrentItem());

    model.edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("fine"); });
    model.rebuild(true);
    harness.settle();
    EXPECT_FALSE(model.buildError());
    EXPECT_NE(model.built(), previous);
}

TEST(EditorRebuildTest, NewItemKeepsPitchExceptAtNormalSpeed)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    ASSERT_TRUE(harness.player->item());
    EXPECT_EQ(harness.player->item()->pitchAlgorithm, PitchAlgorithm::varispeed);
    model.setPlaybackRate(1.5F);
    EXPECT_EQ(harness.player->item()->pitchAlgorithm, PitchAlgorithm::spectral);
    // The rebuild gives the player a new item, which must receive the algorithm for the current
    // rate, 1.5, and not the one used at normal speed. The item is therefore fetched again for
    // each check.
    model.rebuild(true);
    harness.settle();
    EXPECT_EQ(harness.player->item()->pitchAlgorithm, PitchAlgorithm::spectral);
    model.setPlaybackRate(1.0F);
    EXPECT_EQ(harness.player->item()->pitchAlgorithm, PitchAlgorithm::varispeed);
}

TEST(EditorRebuildTest, BuildIsMutedAndSizedByTheModel)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.setTimelineMuted(true);
    model.setPreviewQuality(PreviewQuality::half);
    model.rebuild(true);
    harness.settle();
    EXPECT_TRUE(harness.player->muted);
    // Half quality halves each side, 1920 × 1080 to 960 × 540. The last call is the one made after
    // the setting changed.
    EXPECT_EQ(harness.builder.call(harness.builder.calls() - 1).renderSize, QSizeF(960, 540));
}

TEST(EditorRebuildTest, PausedEditsRedrawTheFrameButPlayingOnesDoNot)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const int refreshes = harness.player->frameRefreshes;
    harness.player->report(Status::playing);
    model.edit(std::nullopt, [](Project& project) { project.background.padding = 0.3; });
    EXPECT_EQ(harness.player->frameRefreshes, refreshes);
    harness.player->report(Status::paused);
    model.edit(std::nullopt, [](Project& project) { project.background.padding = 0.4; });
    // Exactly one more than at the start: the edit made during playback is not caught up on
    // pausing, and pausing adds no refresh of its own.
    EXPECT_EQ(harness.player->frameRefreshes, refreshes + 1);
}

TEST(EditorRebuildTest, PosterFramesOnlyInSnapshotMode)
{
    {
        EditorHarness harness;
        EditorModel& model = harness.open();
        model.seek(5, true);
        harness.settle();
        EXPECT_FALSE(model.posterFrame());
    }
    // The second argument switches on snapshot mode, where a poster exists as soon as the model is
    // open and is drawn anew after a seek.
    EditorHarness harness(recordedProject(), true);
    EditorModel& model = harness.open();
    ASSERT_TRUE(model.posterFrame());
    model.seek(5, true);
    harness.settle();
    ASSERT_TRUE(model.posterFrame());
    // The stand-in renderer paints blue in proportion to the time: 5 s of 10 is half.
    EXPECT_NEAR(model.posterFrame()->pixelColor(0, 0).blueF(), 0.5, 0.01);
}

} // namespace
} // namespace vorlen
