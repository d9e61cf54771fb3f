/*
 * Builds compositions from small projects and checks the laid-out result tick by tick: which
 * source range each segment reads, where it lands on the timeline, which tracks exist, and which
 * warnings or errors come back. Several tests walk a table of cases: each case takes a project
 * from the shared bundle, changes it, builds it, and compares flattened segments with numbers
 * worked out by hand. Clips are written in seconds, while results are in ticks at 48000 a second.
 * The expected numbers depend on the bundle's media lengths: the screen file lasts 2 s and the
 * camera file 1 s.
 */
#include "Render/Composition/CompositionBuilder.h"
#include "Platform/Vision/PersonSegmenter.h"

#include "Render/CompositionFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorlen {
namespace {

using fixtures::CompositionBundle;

// Holds only the four times of a video segment, so a table row can spell out an expected segment
// as four numbers. The file and clip index are dropped; a test that cares about them must look at
// the segment itself.
struct Seg {
    MediaTicks sourceStart = 0;
    MediaTicks sourceDuration = 0;
    MediaTicks timelineStart = 0;
    MediaTicks timelineDuration = 0;
    // Compares all four members, which lets EXPECT_EQ work on whole vectors of segments. There is
    // no tolerance: a segment that is one tick off fails.
    bool operator==(const Seg&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the same
// namespace as Seg. Without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, const Seg& seg)
{
    return out << "{src " << seg.sourceStart << "+" << seg.sourceDuration << " at " << seg.timelineStart << "+"
               << seg.timelineDuration << "}";
}

// A missing track and a track without segments both give an empty list. A test that must tell the
// two apart has to check videoTrack() for null as well, as the camera test does.
std::vector<Seg> segmentsOf(const Composition& composition, int trackID)
{
    std::vector<Seg> result;
    if (const VideoTrack* track = composition.videoTrack(trackID)) {
        for (const VideoSegment& segment : track->segments) {
            result.push_back(
                {segment.sourceStart, segment.sourceDuration, segment.timelineStart, segment.timelineDuration});
        }
    }
    return result;
}

// A clip whose source range lies outside its file still has a span here, though it has no segment.
// Comparing spans and segments separately is therefore what shows that a gap in the picture still
// takes up time.
std::vector<std::pair<MediaTicks, MediaTicks>> spansOf(const Composition& composition)
{
    std::vector<std::pair<MediaTicks, MediaTicks>> spans;
    for (const ClipSpan& span : composition.clipSpans) {
        spans.emplace_back(span.timelineStart, span.timelineDuration);
    }
    return spans;
}

// Frame n of the 30 fps screen starts at tick 1600 n.
constexpr MediaTicks kFrame = 1600;

TEST(CompositionBuilderTest, LaysScreenSegmentsAcrossCutsSpeedsAndFreezes)
{
    // The screen segments and the clip spans are given separately because they differ wherever a
    // clip asks for more source than the file has.
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        std::vector<Seg> screen;
        std::vector<std::pair<MediaTicks, MediaTicks>> spans;
        MediaTicks duration;
    };
    // 0.0004 s is about 19 ticks, far below one frame. The expected result is the same as without
    // this clip: it gets no span either, so the next clip still starts at 48000.
    const auto tiny = CompositionBundle::clip(0.5, 0.5004);
    // Example of clamping: a clip of 1.5 to 3.0 s has only 0.5 s of screen left, so its segment
    // reads 72000+24000, but its span keeps the full 72000 ticks and the next clip starts there.
    // At double speed the span is 1.5 / 2 = 0.75 s, or 36000 ticks, and the segment 0.5 / 2 = 0.25
    // s, or 12000. Stretching the segment to fill the span would play it at the wrong speed.
    const std::vector<Case> cases{
        {"no clips", {}, {}, {}, 0},
        {"a cut and a double speed clip",
         {CompositionBundle::clip(0, 1), CompositionBundle::clip(1.5, 2.0, 2)},
         {{0, 48000, 0, 48000}, {72000, 24000, 48000, 12000}},
         {{0, 48000}, {48000, 12000}},
         60000},
        {"a 0.4 ms clip is skipped and moves nothing",
         {CompositionBundle::clip(0, 1), tiny, CompositionBundle::clip(1.5, 2.0, 2)},
         {{0, 48000, 0, 48000}, {72000, 24000, 48000, 12000}},
         {{0, 48000}, {48000, 12000}},
         60000},
        {"half speed", {CompositionBundle::clip(0.5, 1.0, 0.5)}, {{24000, 24000, 0, 48000}}, {{0, 48000}}, 48000},
        {"a freeze at the screen end holds its last frame",
         {CompositionBundle::freeze(2.0, 1.0)},
         {{96000 - kFrame, kFrame, 0, 48000}},
         {{0, 48000}},
         48000},
        {"a freeze mid-take holds one frame from its start",
         {CompositionBundle::clip(0, 0.5), CompositionBundle::freeze(0.25, 0.5)},
         {{0, 24000, 0, 24000}, {12000, kFrame, 24000, 24000}},
         {{0, 24000}, {24000, 24000}},
         48000},
        {"an end past the screen end is clamped and leaves a gap",
         {CompositionBundle::clip(1.5, 3.0), CompositionBundle::clip(0, 0.5)},
         {{72000, 24000, 0, 24000}, {0, 24000, 72000, 24000}},
         {{0, 72000}, {72000, 24000}},
         96000},
        {"a clamped span at double speed is scaled by the speed, not to the clip",
         {CompositionBundle::clip(1.5, 3.0, 2)},
         {{72000, 24000, 0, 12000}},
         {{0, 36000}},
         36000},
        {"a clip wholly past the screen end lays nothing yet takes its time",
         {CompositionBundle::clip(2.5, 3.0), CompositionBundle::clip(0, 0.5)},
         {{0, 24000, 24000, 24000}},
         {{0, 24000}, {24000, 24000}},
         48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto composition = CompositionBundle::shared().build(CompositionBundle::project(c.clips));
        // A failed ASSERT leaves the whole test body, not just this case, so value() below is
        // reached only for a successful build.
        ASSERT_TRUE(composition) << fixtures::describe(composition.error());
        EXPECT_EQ(segmentsOf(composition.value(), kScreenTrackID), c.screen);
        EXPECT_EQ(spansOf(composition.value()), c.spans);
        EXPECT_EQ(composition.value().duration, c.duration);
        // The instruction has to cover the composition from its first tick to its last, even with
        // no clips, where both durations are 0.
        EXPECT_EQ(composition.value().instruction.start, 0);
        EXPECT_EQ(composition.value().instruction.duration, c.duration);
    }
}

// Dividing by a speed of 0 would give an infinite length, and dividing by -1 a negative one. Both
// speeds are treated as 0.01 in the two places that divide, the clip's own length and the clamped
// segment's length.
TEST(CompositionBuilderTest, ZeroOrNegativeSpeedsLayNoEndlessSegment)
{
    // The clip's length counts such speeds as 0.01; the clamped span must not become infinitely long.
    for (const double speed : {0.0, -1.0}) {
        SCOPED_TRACE(speed);
        const auto composition =
            CompositionBundle::shared().build(CompositionBundle::project({CompositionBundle::clip(1.9, 2.5, speed)}));
        ASSERT_TRUE(composition);
        // The clip asks for 2.5 - 1.9 = 0.6 s of source, which lasts 60 s at a speed of 0.01.
        EXPECT_EQ(composition.value().duration, ticksFromSeconds(0.6 / 0.01));
        const auto screen = segmentsOf(composition.value(), kScreenTrackID);
        ASSERT_EQ(screen.size(), 1u);
        // Only 0.1 s of the screen file remains after 1.9 s, so the segment lasts 10 s of the
        // clip's 60 s. If the two lengths used different lower limits for the speed, this value
        // and the one above would no longer agree.
        EXPECT_EQ(screen[0].timelineDuration, ticksFromSeconds(0.1 / 0.01));
    }
}

// The offset is the screen time at which the camera file begins, so camera time is screen time
// minus offset. The tests cover a camera that begins late, ends early, or is absent for the whole
// clip.
TEST(CompositionBuilderTest, PlacesTheCameraByItsOffset)
{
    struct Case {
        const char* name;
        double offset;
        Clip clip;
        std::vector<Seg> camera;
    };
    // With no offset, a clip of 0.25 to 1.5 s gets camera only up to the file's end at 1 s, which
    // is 36000 ticks. With an offset of 0.5 s, the first half second of a clip from 0 has no
    // camera; at double speed that wait shrinks to 0.25 s, or 12000 ticks. A freeze at screen time
    // 1.0 with that offset holds the camera frame at 0.5 s, tick 24000.
    const std::vector<Case> cases{
        {"no offset", 0, CompositionBundle::clip(0.25, 1.5), {{12000, 36000, 0, 36000}}},
        {"the camera starts after the clip", 0.5, CompositionBundle::clip(0, 1.0), {{0, 24000, 24000, 24000}}},
        {"the same at double speed", 0.5, CompositionBundle::clip(0, 1.0, 2), {{0, 24000, 12000, 12000}}},
        {"a camera span of 0.02 s or less is left out", 0.99, CompositionBundle::clip(0, 1.0), {}},
        {"a freeze before the camera starts has no camera", 0.5, CompositionBundle::freeze(0.2, 1.0), {}},
        {"a freeze inside the camera file holds one camera frame",
         0.5,
         CompositionBundle::freeze(1.0, 1.0),
         {{24000, kFrame, 0, 48000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = CompositionBundle::project({c.clip});
        // The project gets a camera only once this file name is set; the offset alone adds no
        // track.
        project.recording->cameraFile = QStringLiteral("camera.mov");
        project.recording->cameraOffset = c.offset;
        const auto composition = CompositionBundle::shared().build(project);
        ASSERT_TRUE(composition) << fixtures::describe(composition.error());
        // The track exists even in the cases that lay no camera segment. Whether there is a track
        // depends on the file, not on the clips, so the instruction can name the same source
        // tracks in every case.
        ASSERT_NE(composition.value().videoTrack(kCameraTrackID), nullptr);
        EXPECT_EQ(segmentsOf(composition.value(), kCameraTrackID), c.camera);
        EXPECT_EQ(composition.value().instruction.cameraTrackID, std::optional<int>(kCameraTrackID));
        EXPECT_EQ(composition.value().instruction.requiredSourceTrackIDs, (std::vector<int>{1, 2}));
    }
}

// Track IDs are fixed by role and not handed out in order: 1 is the screen, 2 the camera, 3 system
// audio, 4 the microphone and 5 the audio of media clips. A file that lacks the needed kind of
// stream leaves its track out without failing the build.
TEST(CompositionBuilderTest, AddsTracksOnlyForSourcesThatCanFillThem)
{
    struct Case {
        const char* name;
        // Changes a project that already has one screen clip of 1 s, so each case states only what
        // it adds.
        std::function<void(Project&)> setUp;
        std::vector<int> video;
        std::vector<int> audio;
    };
    // Refers to the item by ID alone. The item must also be in project.media, or the clip cannot
    // be resolved and lays nothing.
    const auto mediaClip = [](const MediaItem& item) { return Clip(0, 0.5, MediaSource{item.id}); };
    const std::vector<Case> cases{
        {"screen only", [](Project&) {}, {1}, {}},
        {"camera", [](Project& p) { p.recording->cameraFile = QStringLiteral("camera.mov"); }, {1, 2}, {}},
        {"a camera file without video",
         [](Project& p) { p.recording->cameraFile = QStringLiteral("mic.wav"); },
         {1},
         {}},
        {"system audio and microphone",
         [](Project& p) {
             p.recording->systemAudioFile = QStringLiteral("system.wav");
             p.recording->microphoneFile = QStringLiteral("mic.wav");
         },
         {1},
         {3, 4}},
        {"a system file without audio",
         [](Project& p) { p.recording->systemAudioFile = QStringLiteral("silent.mov"); },
         {1},
         {}},
        {"a media clip with audio",
         [&](Project& p) {
             // Both the item and a clip using it are needed for track 5; the case further down
             // with an unused item expects no track.
             p.media = {CompositionBundle::clipItem()};
             p.clips.push_back(mediaClip(CompositionBundle::clipItem()));
         },
         {1},
         {5}},
        {"a media item with audio no clip uses",
         [](Project& p) { p.media = {CompositionBundle::toneItem()}; },
         {1},
         {}},
        {"everything",
         [&](Project& p) {
             p.recording->cameraFile = QStringLiteral("camera.mov");
             p.recording->systemAudioFile = QStringLiteral("system.wav");
             p.recording->microphoneFile = QStringLiteral("mic.wav");
             p.media = {CompositionBundle::toneItem()};
             p.clips.push_back(mediaClip(CompositionBundle::toneItem()));
         },
         {1, 2},
         {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = CompositionBundle::project({CompositionBundle::clip(0, 1)});
        c.setUp(project);
        const auto composition = CompositionBundle::shared().build(project);
        ASSERT_TRUE(composition) << fixtures::describe(composition.error());
        // The IDs are collected in stored order, so these comparisons check the order of the
        // tracks as well as their presence.
        std::vector<int> video;
        for (const VideoTrack& track : composition.value().videoTracks) {
            video.push_back(track.trackID);
        }
        std::vector<int> audio;
        for (const AudioTrack& track : composition.value().audioTracks) {
            audio.push_back(track.trackID);
        }
        EXPECT_EQ(video, c.video);
        EXPECT_EQ(audio, c.audio);
        // The instruction lists video tracks only, so adding audio must not change it.
        EXPECT_EQ(composition.value().instruction.requiredSourceTrackIDs, c.video);
    }
}

TEST(CompositionBuilderTest, LaysAudioOfPlayingClipsOnly)
{
    Clip muted = CompositionBundle::clip(1.0, 1.5);
    muted.muted = true;
    Project project =
        CompositionBundle::project({CompositionBundle::clip(0.25, 0.75), CompositionBundle::freeze(0.5, 0.5), muted,
                                    CompositionBundle::clip(1.5, 3.0)});
    project.recording->systemAudioFile = QStringLiteral("system.wav");
    const auto composition = CompositionBundle::shared().build(project);
    ASSERT_TRUE(composition) << fixtures::describe(composition.error());
    const AudioTrack* system = composition.value().audioTrack(kSystemTrackID);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->segments.size(), 2u);
    // The first clip starts at 0.25 s of the source, which is tick 12000, and plays for 0.5 s.
    EXPECT_EQ(system->segments[0].sourceStart, 12000);
    EXPECT_EQ(system->segments[0].duration, 24000);
    EXPECT_EQ(system->segments[0].timelineStart, 0);
    // After the freeze and the muted clip; cut at the end of the file.
    EXPECT_EQ(system->segments[1].sourceStart, 72000);
    // The clip asks for audio from 1.5 to 3.0 s, but the file ends at 2 s, which leaves 0.5 s.
    EXPECT_EQ(system->segments[1].duration, 24000);
    // Three half-second clips come before it: 3 x 24000 = 72000. A value of 24000 here would mean
    // that the silent clips had been closed up.
    EXPECT_EQ(system->segments[1].timelineStart, 72000);
    EXPECT_TRUE(system->mix.has_value());
}

// Recording clips and media clips share the screen track, so one track can read from several
// files. The timeline is: recording at 0, picture item at 24000, audio-only item at 48000, frozen
// picture item at 72000.
TEST(CompositionBuilderTest, MediaClipsShowTheirPictureAndLayTheirAudio)
{
    Project project = CompositionBundle::project({CompositionBundle::clip(0, 0.5)});
    project.media = {CompositionBundle::clipItem(), CompositionBundle::toneItem()};
    project.clips.push_back(Clip(0.25, 0.75, MediaSource{CompositionBundle::clipItem().id}));
    project.clips.push_back(Clip(0, 0.5, MediaSource{CompositionBundle::toneItem().id}));
    Clip frozen(0.5, 0.5, MediaSource{CompositionBundle::clipItem().id});
    // The freeze length replaces the clip's own range, which is empty here, and sets its time on
    // the timeline: 0.25 s is 12000 ticks.
    frozen.freezeDuration = 0.25;
    project.clips.push_back(frozen);

    const auto composition = CompositionBundle::shared().build(project);
    ASSERT_TRUE(composition) << fixtures::describe(composition.error());
    const VideoTrack* screen = composition.value().videoTrack(kScreenTrackID);
    ASSERT_NE(screen, nullptr);
    // Four clips give three segments because the audio-only item has no picture to lay.
    ASSERT_EQ(screen->segments.size(), 3u);
    EXPECT_TRUE(screen->segments[1].file.endsWith(QStringLiteral("media/clip.mov")));
    EXPECT_EQ(segmentsOf(composition.value(), kScreenTrackID)[1], (Seg{12000, 24000, 24000, 24000}));
    // The audio-only item leaves a gap in the picture; the frozen clip holds one recording frame's length.
    EXPECT_EQ(segmentsOf(composition.value(), kScreenTrackID)[2], (Seg{24000, kFrame, 72000, 12000}));
    // The index counts clips in the project, not segments on the track. This is the third segment
    // but the fourth clip, so the two numbers differ after any clip that lays no picture.
    EXPECT_EQ(screen->segments[2].clipIndex, 3);

    const AudioTrack* media = composition.value().audioTrack(kMediaAudioTrackID);
    ASSERT_NE(media, nullptr);
    // The two segments come from different files on one track. The frozen clip would be a third,
    // but a freeze is silent.
    ASSERT_EQ(media->segments.size(), 2u);
    EXPECT_EQ(media->segments[0].timelineStart, 24000);
    EXPECT_EQ(media->segments[1].timelineStart, 48000);
    EXPECT_TRUE(media->segments[1].file.endsWith(QStringLiteral("media/tone.wav")));
}

// A clip that points to a missing item does not fail the build. It leaves a gap of its own length
// and one warning, and the clip after it still starts at 48000 rather than 24000.
TEST(CompositionBuilderTest, ReportsAClipWhoseMediaItemIsGone)
{
    const QUuid gone = QUuid::createUuid();
    Project project = CompositionBundle::project(
        {CompositionBundle::clip(0, 0.5), Clip(0, 0.5, MediaSource{gone}), CompositionBundle::clip(0.5, 1.0)});
    const auto composition = CompositionBundle::shared().build(project);
    ASSERT_TRUE(composition) << fixtures::describe(composition.error());
    EXPECT_EQ(segmentsOf(composition.value(), kScreenTrackID),
              (std::vector<Seg>{{0, 24000, 0, 24000}, {24000, 24000, 48000, 24000}}));
    ASSERT_EQ(composition.value().warnings.items().size(), 1u);
    const RenderWarning& warning = composition.value().warnings.items().front();
    EXPECT_EQ(warning.kind, RenderWarning::Kind::missingMediaItem);
    // The warning names the item by its bare ID, since there is no item left from which to take a
    // file name.
    EXPECT_EQ(warning.subject, gone.toString(QUuid::WithoutBraces));
}

// Without the segmentation model, turning background removal on changes no pixel: the render says so.
TEST(CompositionBuilderTest, WarnsThatTheCameraBackgroundStaysWithoutTheModel)
{
    for (const bool removeBackground : {false, true}) {
        Project project = CompositionBundle::project({CompositionBundle::clip(0, 1.0)});
        project.recording->cameraFile = QStringLiteral("camera.mov");
        project.camera.removeBackground = removeBackground;
        const auto composition = CompositionBundle::shared().build(project);
        ASSERT_TRUE(composition) << fixtures::describe(composition.error());
        const std::vector<RenderWarning>& warnings = composition.value().warnings.items();
        // The result depends on the machine: with the model present no warning is due in either
        // round, and without it only the round that asks for removal gets one.
        if (!removeBackground || PersonSegmenter::isModelAvailable()) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings.front().kind, RenderWarning::Kind::backgroundNotRemoved);
        EXPECT_EQ(warnings.front().subject, QStringLiteral("camera.mov"));
        EXPECT_TRUE(warnings.front().message.contains(QStringLiteral("background removal is not available")));
    }
}

// The rate is rounded to a whole number and is at least 1: 23.5 becomes 24, while 0.4 and 0 become
// 1. Each side of the size goes down to an even number, never up, so 1919.6 becomes 1918 and not
// 1920, and 3.9 becomes 2.
TEST(CompositionBuilderTest, FixesFrameRateAndRenderSize)
{
    struct Case {
        double frameRate;
        QSizeF renderSize;
        int wholeRate;
        QSize size;
    };
    const std::vector<Case> cases{
        {29.97, {1921, 1081}, 30, {1920, 1080}}, {59.94, {1919.6, 1081}, 60, {1918, 1080}},
        {23.5, {1281.7, 721}, 24, {1280, 720}},  {0.4, {2, 3.9}, 1, {2, 2}},
        {0, {320, 180}, 1, {320, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameRate);
        const auto composition =
            CompositionBundle::shared().build(CompositionBundle::project(), c.renderSize, c.frameRate);
        ASSERT_TRUE(composition) << fixtures::describe(composition.error());
        EXPECT_EQ(composition.value().frameRate, c.wholeRate);
        EXPECT_EQ(composition.value().renderSize, c.size);
    }
}

// Bad numbers must be caught before they are turned into integers, because converting NaN,
// infinity or an out-of-range double to int is undefined in C++. A rate of 3e9 is finite but above
// the largest 32-bit int, 2147483647.
TEST(CompositionBuilderTest, RefusesWhatCannotBeBuilt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(Project&)> setUp;
        double frameRate;
        QSizeF renderSize;
        Error::Code code;
        QString messagePart;
    };
    // The cases with a bad rate or size leave the project valid, so only that number can cause the
    // refusal.
    const auto none = [](Project&) {};
    const std::vector<Case> cases{
        {"no recording",
         [](Project& p) { p.recording.reset(); },
         30,
         {320, 180},
         Error::Code::notFound,
         QStringLiteral("Project has no recording")},
        {"NaN frame rate", none, nan, {320, 180}, Error::Code::invalidArgument, QStringLiteral("frame rate")},
        {"infinite frame rate", none, inf, {320, 180}, Error::Code::invalidArgument, QStringLiteral("frame rate")},
        {"frame rate beyond 32 bits",
         none,
         3e9,
         {320, 180},
         Error::Code::invalidArgument,
         QStringLiteral("frame rate")},
        {"NaN width", none, 30, {nan, 180}, Error::Code::invalidArgument, QStringLiteral("render size")},
        {"infinite height", none, 30, {320, inf}, Error::Code::invalidArgument, QStringLiteral("render size")},
        {"empty size", none, 30, {0, 0}, Error::Code::invalidArgument, QStringLiteral("render size")},
        {"negative size", none, 30, {-3.5, 180}, Error::Code::invalidArgument, QStringLiteral("render size")},
        {"absurd size", none, 30, {1e12, 180}, Error::Code::invalidArgument, QStringLiteral("render size")},
        {"missing screen file",
         [](Project& p) { p.recording->screenFile = QStringLiteral("gone.mov"); },
         30,
         {320, 180},
         Error::Code::notFound,
         QStringLiteral("gone.mov")},
        {"a screen path out of the bundle",
         [](Project& p) { p.recording->screenFile = QStringLiteral("../outside.mov"); },
         30,
         {320, 180},
         Error::Code::invalidArgument,
         QString()},
        {"a missing microphone file",
         [](Project& p) { p.recording->microphoneFile = QStringLiteral("no.wav"); },
         30,
         {320, 180},
         Error::Code::notFound,
         QStringLiteral("no.wav")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = CompositionBundle::project({CompositionBundle::clip(0, 1)});
        c.setUp(project);
        const auto composition = CompositionBundle::shared().build(project, c.renderSize, c.frameRate);
        ASSERT_FALSE(composition);
        // For a missing media file only the message is compared, which has to contain the file
        // name. The error code is compared in the other cases, including the project without a
        // recording.
        if (c.code != Error::Code::notFound || c.messagePart.contains(QStringLiteral("recording"))) {
            EXPECT_EQ(composition.error().code, c.code);
        }
        EXPECT_TRUE(composition.error().message.contains(c.messagePart)) << composition.error().message.toStdString();
    }
}

// Calls the builder directly to pass the null. The project, folder, size and rate are the usual
// valid ones, so the context alone is left to cause the error.
TEST(CompositionBuilderTest, RefusesANullContext)
{
    const Project project = CompositionBundle::project();
    const auto composition =
        CompositionBuilder::build(project, CompositionBundle::shared().path(), nullptr, QSizeF(320, 180), 30);
    ASSERT_FALSE(composition);
    EXPECT_EQ(composition.error().code, Error::Code::invalidArgument);
}

} // namespace
} // namespace vorlen
