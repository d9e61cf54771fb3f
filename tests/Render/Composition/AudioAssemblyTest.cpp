/*
 * Checks how project audio becomes tracks, segments and gain envelopes on a timeline of 48000
 * ticks a second. The layout tests turn an extra track's start, length and loop flag into copies,
 * seams and a stop, and the gain and envelope tests build on that layout. The duck tests turn
 * stored or loaded speech into ranges that lower the gain. The insertion tests lay source spans or
 * files rendered at another speed. The last group runs these steps together on a composition whose
 * tracks start out empty, with its WAV files in a temporary bundle folder.
 */
#include "Render/Composition/AudioAssembly.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"
#include "Render/Audio/SpeedAudio.h"
#include "Render/CompositionAudioFiles.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

using Layout = AudioAssembly::ExtraTrackLayout;
using Copy = AudioAssembly::ExtraTrackLayout::Copy;

Clip recordingClip(double sourceStart, double sourceEnd)
{
    return Clip(sourceStart, sourceEnd, RecordingSource{});
}

Clip mediaClip(const QUuid& id, double sourceStart, double sourceEnd)
{
    return Clip(sourceStart, sourceEnd, MediaSource{id});
}

// Clips follow one another on the timeline in list order, whatever their source spans: two clips
// that each span [0, 4] play at [0, 4] and [4, 8].
Project projectWithRecording(std::vector<Clip> clips)
{
    Project project(QStringLiteral("Audio"));
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 1920, 1080), 60);
    project.clips = std::move(clips);
    return project;
}

// Each track starts with no segments and no mix input, so whatever a test later finds in them was
// put there by the call it checks.
Composition compositionOf(double seconds, std::vector<int> trackIDs = {})
{
    Composition composition;
    composition.duration = ticksFromSeconds(seconds);
    for (const int id : trackIDs) {
        composition.audioTracks.push_back(AudioTrack{id, {}, std::nullopt});
    }
    return composition;
}

// The order is kept, so comparing the result checks both which tracks there are and their order in
// the mix.
std::vector<int> trackIDs(const Composition& composition)
{
    std::vector<int> ids;
    for (const AudioTrack& track : composition.audioTracks) {
        ids.push_back(track.trackID);
    }
    return ids;
}

// Compares each point with exactly 0, without a tolerance. An envelope that has no points counts
// as silent too.
bool isSilent(const GainEnvelope& envelope)
{
    return std::all_of(envelope.points.begin(), envelope.points.end(),
                       [](const GainEnvelope::Point& p) { return p.g == 0; });
}

// ---- Extra track layout

struct AssemblyLayoutCase {
    const char* name;
    double start;
    double sourceSeconds;
    bool loop;
    double total;
    // Pairs of timeline start and length in seconds: {35, 25} plays from 35 to 60.
    std::vector<Copy> copies;
    // The end of every copy, the last one included, so a track that plays once still has one seam.
    std::vector<double> seams;
    // Differs from start only where a negative or NaN start has been replaced by 0; a start past
    // the end is kept as it is.
    double expectedStart;
    // Where the last copy ends. With no copies it is the start, but at most the total: 59.995
    // stays, while 70 becomes 60.
    double stop;
};

class ExtraTrackLayoutTest : public ::testing::TestWithParam<AssemblyLayoutCase> {};

TEST_P(ExtraTrackLayoutTest, LaysCopiesSeamsAndStop)
{
    const AssemblyLayoutCase& row = GetParam();
    const Layout layout = AudioAssembly::layoutExtraTrack(row.start, row.sourceSeconds, row.loop, row.total);
    // Seams are compared as exact doubles, so the literals in a row must come out bit for bit like
    // the sums in the layout. Start and stop below tolerate rounding in the last places.
    EXPECT_EQ(layout.copies, row.copies);
    EXPECT_EQ(layout.seams, row.seams);
    EXPECT_DOUBLE_EQ(layout.start, row.expectedStart);
    EXPECT_DOUBLE_EQ(layout.stop, row.stop);
    EXPECT_DOUBLE_EQ(layout.totalSeconds, row.total);
}

// A further copy is laid only while its start is below total − 0.01. In loopExactFit the third
// copy ends at 60, which is not below 59.99, so no empty fourth copy follows. The row names become
// part of the test names and must therefore be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExtraTrackLayoutTest,
    ::testing::Values(
        AssemblyLayoutCase{"playsOnceWithoutLoop", 5, 30, false, 60, {{5, 30}}, {35}, 5, 35},
        // 5 + 30 = 35, then 25 s are left: the second copy is cut there.
        AssemblyLayoutCase{"loopCutAtTimelineEnd", 5, 30, true, 60, {{5, 30}, {35, 25}}, {35, 60}, 5, 60},
        AssemblyLayoutCase{"loopExactFit", 0, 20, true, 60, {{0, 20}, {20, 20}, {40, 20}}, {20, 40, 60}, 0, 60},
        AssemblyLayoutCase{"singleCopyCutAtEnd", 0, 30, false, 10, {{0, 10}}, {10}, 0, 10},
        AssemblyLayoutCase{"negativeStartCountsAsZero", -3, 30, false, 60, {{0, 30}}, {30}, 0, 30},
        AssemblyLayoutCase{"nanStartCountsAsZero", kNaN, 30, false, 60, {{0, 30}}, {30}, 0, 30},
        // 59.995 is not below 60 − 0.01: nothing laid, the stop stays at the start.
        AssemblyLayoutCase{"startInsideEndMargin", 59.995, 30, true, 60, {}, {}, 59.995, 59.995},
        AssemblyLayoutCase{"startPastEnd", 70, 30, true, 60, {}, {}, 70, 60},
        // A loop whose copies stop within the margin: 0.99 + 0.5 × 2 = 1.99 ≥ 2 − 0.01.
        AssemblyLayoutCase{
            "loopStopsInsideMargin", 0.99, 0.5, true, 2, {{0.99, 0.5}, {1.49, 0.5}}, {1.49, 1.99}, 0.99, 1.99}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Extra track gain

struct GainCase {
    const char* name;
    bool loop;
    double t;
    // The side from which t is approached: false asks for the gain just before t, true for the
    // gain just after it. It matters at edges such as the start of the track or its end.
    bool after;
    // The gain with the volume already in it, so the body of the track gives 0.5 and not 1.
    float expected;
};

class ExtraTrackGainTest : public ::testing::TestWithParam<GainCase> {};

// A 60 s timeline with a 30 s file from 5 s at volume 0.5.
TEST_P(ExtraTrackGainTest, FollowsFadesSeamsAndClosingFade)
{
    const GainCase& row = GetParam();
    const Layout layout = AudioAssembly::layoutExtraTrack(5, 30, row.loop, 60);
    EXPECT_NEAR(AudioAssembly::extraTrackGain(layout, 0.5, std::nullopt, row.t, row.after), row.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExtraTrackGainTest,
    ::testing::Values(GainCase{"beforeStart", true, 4.0, true, 0}, GainCase{"startFromTheLeft", true, 5.0, false, 0},
                      GainCase{"startFromTheRight", true, 5.0, true, 0},
                      GainCase{"halfwayIntoFadeIn", true, 5.005, true, 0.25}, GainCase{"body", true, 20, true, 0.5},
                      // |34.995 − 35| / 0.01 = 0.5
                      GainCase{"seamDipBefore", true, 34.995, true, 0.25}, GainCase{"seamSilent", true, 35, true, 0},
                      GainCase{"seamDipAfter", true, 35.005, true, 0.25},
                      GainCase{"beforeClosingFade", true, 58.9, true, 0.5},
                      // (60 − 59.5) / 1.0 = 0.5 of the volume
                      GainCase{"closingFadeMidway", true, 59.5, true, 0.25},
                      GainCase{"timelineEnd", true, 60, false, 0}, GainCase{"onceFadeOut", false, 34.995, true, 0.25},
                      GainCase{"onceEnd", false, 35, false, 0}, GainCase{"onceAfterEnd", false, 35.5, true, 0},
                      GainCase{"onceBody", false, 20, false, 0.5}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExtraTrackGain, ClosingFadeOnlyOnTimelinesLongerThanOneAndAHalfSeconds)
{
    // The limit itself has no closing fade. With one, the gain at 1.0 would be (1.5 − 1.0) / 1.0 ×
    // 0.8 = 0.4 instead of 0.8.
    const Layout short15 = AudioAssembly::layoutExtraTrack(0, 30, false, 1.5);
    EXPECT_NEAR(AudioAssembly::extraTrackGain(short15, 0.8, std::nullopt, 1.0, true), 0.8, 1e-6);
    const Layout long16 = AudioAssembly::layoutExtraTrack(0, 30, false, 1.6);
    // (1.6 − 1.1) / 1.0 = 0.5
    EXPECT_NEAR(AudioAssembly::extraTrackGain(long16, 0.8, std::nullopt, 1.1, true), 0.4, 1e-6);
}

TEST(ExtraTrackGain, NegativeVolumeIsSilence)
{
    // Second 20 lies far from the start, the seam at 30 and the closing fade, so only the volume
    // can make the gain zero.
    const Layout layout = AudioAssembly::layoutExtraTrack(0, 30, true, 60);
    EXPECT_EQ(AudioAssembly::extraTrackGain(layout, -0.5, std::nullopt, 20, true), 0.0f);
    EXPECT_EQ(AudioAssembly::extraTrackGain(layout, kNaN, std::nullopt, 20, true), 0.0f);
}

TEST(ExtraTrackGain, DuckFactorLowersUnderSpeech)
{
    const Layout layout = AudioAssembly::layoutExtraTrack(0, 30, true, 60);
    const DuckShape duck({{10, 12}}, 0.7, 0.45);
    // Second 11 is in the middle of the speech, where the full dip applies: 0.5 × (1 − 0.7) =
    // 0.15. Second 20 is 8 s after the speech, and the volume is back.
    EXPECT_NEAR(AudioAssembly::extraTrackGain(layout, 0.5, duck, 11, true), 0.15, 1e-6);
    EXPECT_NEAR(AudioAssembly::extraTrackGain(layout, 0.5, duck, 20, true), 0.5, 1e-6);
}

// The envelope has to give the same gains as extraTrackGain does for this layout, since the mix
// reads the envelope. The tolerance is wider on the ramps, where a value falls between points.
TEST(ExtraTrackEnvelope, HoldsTheGainsAtFadesSeamsAndClosingFade)
{
    const Layout layout = AudioAssembly::layoutExtraTrack(5, 30, true, 60);
    const GainEnvelope envelope = AudioAssembly::extraTrackEnvelope(layout, 0.5, std::nullopt);
    EXPECT_NEAR(envelope.value(2), 0, 1e-6);
    EXPECT_NEAR(envelope.value(5.005), 0.25, 1e-4);
    EXPECT_NEAR(envelope.value(20), 0.5, 1e-6);
    EXPECT_NEAR(envelope.value(34.995), 0.25, 1e-4);
    EXPECT_NEAR(envelope.value(35), 0, 1e-4);
    EXPECT_NEAR(envelope.value(59.5), 0.25, 1e-4);
    // A second value on the closing fade shows that it falls in a straight line: (60 − 59.75) /
    // 1.0 × 0.5 = 0.125.
    EXPECT_NEAR(envelope.value(59.75), 0.125, 1e-4);
    EXPECT_NEAR(envelope.value(60), 0, 1e-6);
}

// The start is not below 59.99, so the layout has no copies. An envelope must still come out of
// it, and it must not rise at the start.
TEST(ExtraTrackEnvelope, StartInsideEndMarginIsSilentThroughout)
{
    const Layout layout = AudioAssembly::layoutExtraTrack(59.995, 30, true, 60);
    EXPECT_TRUE(isSilent(AudioAssembly::extraTrackEnvelope(layout, 0.5, std::nullopt)));
}

// ---- Duck shape

class DuckShapeFromProjectTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with a folder that
    // was never created.
    void SetUp() override { ASSERT_TRUE(bundle_.isValid()); }

    // Gives a loader that notes its call in the fixture and returns the given result. An empty
    // list means that the microphone was read and holds no speech; nullopt means that it could not
    // be read. The loader keeps a pointer to the fixture and must not outlive it.
    AudioAssembly::SpeechLoader countingLoader(std::optional<std::vector<TimeRange>> result)
    {
        return [this, result](const QString& microphone, const QString& cacheDir) {
            ++loads_;
            microphone_ = microphone;
            cacheDir_ = cacheDir;
            return result;
        };
    }

    QTemporaryDir bundle_;
    // Stays 0 as long as the loader is not called, which is how the tests show that no waveform
    // was read.
    int loads_ = 0;
    QString microphone_;
    QString cacheDir_;
};

// There is a microphone and no stored speech, which with ducking on would call the loader.
// Switched off, the result is nullopt, which is not the same as a shape without ranges.
TEST_F(DuckShapeFromProjectTest, NoShapeWithDuckingOff)
{
    Project project = projectWithRecording({recordingClip(0, 10)});
    project.recording->microphoneFile = QStringLiteral("mic.m4a");
    project.audio.ducking = false;
    EXPECT_EQ(AudioAssembly::duckShape(project, bundle_.path(), {}, countingLoader(std::vector<TimeRange>{})),
              std::nullopt);
    EXPECT_EQ(loads_, 0);
}

TEST_F(DuckShapeFromProjectTest, StoredSpeechIsSortedAndNoWaveformIsRead)
{
    Project project = projectWithRecording({recordingClip(0, 10)});
    project.recording->microphoneFile = QStringLiteral("mic.m4a");
    project.audio.ducking = true;
    project.audio.duckDip = 0.6;
    // Below the least release, so the shape must carry kLeastDuckRelease instead. The dip is taken
    // over unchanged, and the attack is a constant that the project does not set.
    project.audio.duckRelease = 0.005;
    const auto shape =
        AudioAssembly::duckShape(project, bundle_.path(), {{5, 6}, {1, 2}}, countingLoader(std::nullopt));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->ranges, (std::vector<TimeRange>{{1, 2}, {5, 6}}));
    EXPECT_DOUBLE_EQ(shape->dip, 0.6);
    EXPECT_DOUBLE_EQ(shape->attack, AudioAssembly::kDuckAttack);
    EXPECT_DOUBLE_EQ(shape->release, AudioAssembly::kLeastDuckRelease);
    EXPECT_EQ(loads_, 0);
}

TEST_F(DuckShapeFromProjectTest, WithoutStoredSpeechTheMicrophoneSpeechIsMappedOntoTheTimeline)
{
    // The timeline starts at recording second 2, so recording speech [3, 4] plays at [1, 2].
    Project project = projectWithRecording({recordingClip(2, 10)});
    project.recording->microphoneFile = QStringLiteral("mic.m4a");
    project.audio.ducking = true;
    const auto shape =
        AudioAssembly::duckShape(project, bundle_.path(), {}, countingLoader(std::vector<TimeRange>{{3, 4}}));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->ranges, (std::vector<TimeRange>{{1, 2}}));
    EXPECT_EQ(loads_, 1);
    // The project stores only a name relative to the bundle; the loader must receive the full
    // path, along with the cache folder of the same bundle.
    EXPECT_EQ(microphone_, QDir(bundle_.path()).filePath(QStringLiteral("mic.m4a")));
    EXPECT_EQ(cacheDir_, ProjectBundle::cacheFolderPath(bundle_.path()));
}

// With ducking on there is a shape in each of these cases, and its empty ranges leave the gain
// alone. Without a microphone file the loader is not even asked, although it would have had a
// range to give.
TEST_F(DuckShapeFromProjectTest, ShapeWithoutRangesWhenNoSpeechCanBeHad)
{
    Project withoutMicrophone = projectWithRecording({recordingClip(0, 10)});
    withoutMicrophone.audio.ducking = true;
    const auto unheard =
        AudioAssembly::duckShape(withoutMicrophone, bundle_.path(), {}, countingLoader(std::vector<TimeRange>{{1, 2}}));
    ASSERT_TRUE(unheard);
    EXPECT_TRUE(unheard->ranges.empty());
    EXPECT_EQ(loads_, 0);

    // The copy keeps ducking on and gains only a microphone file, so this time the loader is
    // reached and its nullopt has to be absorbed.
    Project unreadable = withoutMicrophone;
    unreadable.recording->microphoneFile = QStringLiteral("mic.m4a");
    const auto unread = AudioAssembly::duckShape(unreadable, bundle_.path(), {}, countingLoader(std::nullopt));
    ASSERT_TRUE(unread);
    EXPECT_TRUE(unread->ranges.empty());
    // An empty loader counts like one that could not read the file: the shape is there and has no
    // ranges.
    EXPECT_EQ(AudioAssembly::duckShape(unreadable, bundle_.path(), {}, {})->ranges, std::vector<TimeRange>{});
}

// ---- Audio segment insertion

class InsertAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        source_ = audiofixtures::writeConstantWav(folder_.path(), QStringLiteral("voice.wav"), 2.0, 0.25f);
        // Only a path at this point: the folder is not created, so its existence after a call
        // tells whether anything was rendered into it.
        cacheDir_ = QDir(folder_.path()).filePath(QStringLiteral("cache"));
    }

    QTemporaryDir folder_;
    QString source_;
    QString cacheDir_;
    // Collects the segments of every call within a test, so a later call meets those laid by the
    // earlier ones.
    AudioTrack track_{kMicrophoneTrackID, {}, std::nullopt};
};

// A speed that differs from 1 by only 0.00005 counts as 1. The segment reads the source itself,
// from 0.5 s (tick 24000) for 1 s, and records the speed as exactly 1.0. No cache folder may
// appear.
TEST_F(InsertAudioTest, SpeedWithinToleranceLaysTheSourceSpan)
{
    ASSERT_TRUE(
        AudioAssembly::insertAudio(source_, 0.5, 1.5, 1.00005, PitchAlgorithm::varispeed, track_, 4800, cacheDir_));
    ASSERT_EQ(track_.segments.size(), 1u);
    EXPECT_EQ(track_.segments[0], (AudioSegment{source_, 24000, 48000, 4800, 1.0}));
    EXPECT_FALSE(QFileInfo::exists(cacheDir_));
}

TEST_F(InsertAudioTest, ChangedSpeedLaysTheRenderedFileCutToTheClipLength)
{
    ASSERT_TRUE(AudioAssembly::insertAudio(source_, 0.5, 1.5, 2.0, PitchAlgorithm::varispeed, track_, 100, cacheDir_));
    // Placed at 24100, exactly where the first segment ends (100 + 24000), so neither cuts the
    // other. A difference of 0.0002 is already outside the tolerance and needs a rendered file.
    ASSERT_TRUE(
        AudioAssembly::insertAudio(source_, 0.0, 1.0, 1.0002, PitchAlgorithm::varispeed, track_, 24100, cacheDir_));
    ASSERT_EQ(track_.segments.size(), 2u);
    const AudioSegment& fast = track_.segments[0];
    EXPECT_TRUE(fast.file.startsWith(QDir(cacheDir_).filePath(QStringLiteral("speed/"))));
    // The rendered file holds the chosen span alone and is read from its own beginning, not from
    // tick 24000 as the source would be.
    EXPECT_EQ(fast.sourceStart, 0);
    EXPECT_EQ(fast.duration, 24000); // 1 s of source at twice the speed
    EXPECT_EQ(fast.timelineStart, 100);
    EXPECT_DOUBLE_EQ(fast.speed, 2.0);
    const AudioSegment& slightly = track_.segments[1];
    EXPECT_NE(slightly.file, source_);
    EXPECT_EQ(slightly.duration, 47990); // round(48000 / 1.0002) = round(47990.4)
    EXPECT_EQ(slightly.timelineStart, 24100);
}

// The first span would cover ticks 0 to 96000. The second one starts at 48000, so the first is
// shortened to end there and the two do not overlap; the later one keeps its full 0.25 s.
TEST_F(InsertAudioTest, LaterClipCutsASpanReachingIntoIt)
{
    ASSERT_TRUE(AudioAssembly::insertAudio(source_, 0, 2, 1, PitchAlgorithm::varispeed, track_, 0, cacheDir_));
    ASSERT_TRUE(AudioAssembly::insertAudio(source_, 0.25, 0.5, 1, PitchAlgorithm::varispeed, track_, 48000, cacheDir_));
    ASSERT_EQ(track_.segments.size(), 2u);
    EXPECT_EQ(track_.segments[0].timelineEnd(), 48000);
    EXPECT_EQ(track_.segments[1].timelineStart, 48000);
    EXPECT_EQ(track_.segments[1].duration, 12000);
}

TEST_F(InsertAudioTest, EmptySpanLaysNothingAndRenderFailureIsAnError)
{
    // Speed 2 would normally call for a rendering, but an empty span succeeds before that matters.
    // A NaN end is treated as an empty span too.
    EXPECT_TRUE(AudioAssembly::insertAudio(source_, 1, 1, 2, PitchAlgorithm::varispeed, track_, 0, cacheDir_));
    EXPECT_TRUE(AudioAssembly::insertAudio(source_, 1, kNaN, 1, PitchAlgorithm::varispeed, track_, 0, cacheDir_));
    EXPECT_TRUE(track_.segments.empty());
    const QString missing = QDir(folder_.path()).filePath(QStringLiteral("gone.wav"));
    // Here a rendering is needed and its source does not exist. The call reports this by returning
    // false and leaves the track as it was.
    EXPECT_FALSE(AudioAssembly::insertAudio(missing, 0, 1, 2, PitchAlgorithm::varispeed, track_, 0, cacheDir_));
    EXPECT_TRUE(track_.segments.empty());
}

// ---- Extra tracks and mix inputs

class ExtraTracksTest : public ::testing::Test {
protected:
    // The media folder has to exist before addMusic writes its first file into it.
    void SetUp() override
    {
        ASSERT_TRUE(bundle_.isValid());
        ASSERT_TRUE(QDir(bundle_.path()).mkpath(QStringLiteral("media")));
    }

    // A media item for a constant-valued file of `seconds` in the bundle's media folder.
    QUuid addMusic(const QString& name, double seconds)
    {
        audiofixtures::writeConstantWav(QDir(bundle_.path()).filePath(QStringLiteral("media")), name, seconds, 0.5f);
        MediaItem item(name, QStringLiteral("media/") + name, MediaItem::Kind::audio);
        project_.media.push_back(item);
        return item.id;
    }

    // The reference points into the vector and may dangle after the next addEntry, which can move
    // the entries. Set the fields right away, as the tests do.
    ExtraAudioTrack& addEntry(const QUuid& mediaID)
    {
        project_.audio.extraTracks.emplace_back(mediaID);
        return project_.audio.extraTracks.back();
    }

    QTemporaryDir bundle_;
    Project project_ = projectWithRecording({recordingClip(0, 2)});
};

// Track numbers are 10 plus the position of the entry in the project: 10, 11 and 12. The entry
// whose media item is gone leaves 11 unused instead of moving the third entry up, and the warning
// carries its ID. One media item may serve several entries.
TEST_F(ExtraTracksTest, SkippedEntriesKeepTheirNumbersAndAreNamed)
{
    const QUuid music = addMusic(QStringLiteral("bed.wav"), 0.5);
    const QUuid removed = QUuid::createUuid();
    addEntry(music);
    addEntry(removed);
    addEntry(music);
    Composition composition = compositionOf(2, {kSystemTrackID});
    AudioAssembly::addExtraTracks(composition, project_, bundle_.path(), std::nullopt);
    EXPECT_EQ(trackIDs(composition), (std::vector<int>{kSystemTrackID, 10, 12}));
    ASSERT_EQ(composition.warnings.items().size(), 1u);
    EXPECT_EQ(composition.warnings.items()[0].kind, RenderWarning::Kind::missingMediaItem);
    EXPECT_EQ(composition.warnings.items()[0].subject, uuidText(removed));
}

// In ticks the start 0.3 s is 14400 and each full copy adds 24000, giving 38400, 62400 and 86400.
// The last copy gets the rest, 96000 − 86400 = 9600. If a start did not equal the end before it,
// there would be a gap or an overlap.
TEST_F(ExtraTracksTest, LoopedCopiesAbutToTheSample)
{
    const QUuid music = addMusic(QStringLiteral("bed.wav"), 0.5);
    addEntry(music).start = 0.3;
    Composition composition = compositionOf(2);
    AudioAssembly::addExtraTracks(composition, project_, bundle_.path(), std::nullopt);
    ASSERT_EQ(composition.audioTracks.size(), 1u);
    const AudioTrack& track = composition.audioTracks[0];
    const QString file = QDir(bundle_.path()).filePath(QStringLiteral("media/bed.wav"));
    // From 0.3 s: copies at 0.3, 0.8, 1.3 and a last one cut at 2.0 after 0.2 s; each knows the file's 0.5 s.
    EXPECT_EQ(track.segments, (std::vector<AudioSegment>{{file, 0, 24000, 14400, 1.0, 24000},
                                                         {file, 0, 24000, 38400, 1.0, 24000},
                                                         {file, 0, 24000, 62400, 1.0, 24000},
                                                         {file, 0, 9600, 86400, 1.0, 24000}}));
    ASSERT_TRUE(track.mix);
    EXPECT_EQ(track.mix->enhancement, std::nullopt);
    // 0.55 s is the middle of the first copy, clear of its fades and before the closing fade,
    // which starts at 1.0 s on this 2 s timeline.
    EXPECT_NEAR(track.mix->envelope.value(0.55), 0.4, 1e-4); // the default volume
    EXPECT_NEAR(track.mix->envelope.value(0.8), 0, 1e-4);    // a seam
}

// A file that does not exist and a path that leads out of the bundle are both skipped, with the
// stored path as the subject of the warning. The third entry is still laid and keeps its number
// 12.
TEST_F(ExtraTracksTest, MissingOrEscapingFileIsAWarningNotAFailure)
{
    MediaItem gone(QStringLiteral("gone"), QStringLiteral("media/gone.wav"), MediaItem::Kind::audio);
    MediaItem outside(QStringLiteral("outside"), QStringLiteral("../elsewhere.wav"), MediaItem::Kind::audio);
    // This replaces the whole media list, so it must come before addMusic, which appends to it.
    project_.media = {gone, outside};
    addEntry(gone.id);
    addEntry(outside.id);
    addEntry(addMusic(QStringLiteral("bed.wav"), 0.5));
    Composition composition = compositionOf(2);
    AudioAssembly::addExtraTracks(composition, project_, bundle_.path(), std::nullopt);
    EXPECT_EQ(trackIDs(composition), (std::vector<int>{12}));
    ASSERT_EQ(composition.warnings.items().size(), 2u);
    EXPECT_EQ(composition.warnings.items()[0].kind, RenderWarning::Kind::missingMediaFile);
    EXPECT_EQ(composition.warnings.items()[0].subject, QStringLiteral("media/gone.wav"));
    EXPECT_EQ(composition.warnings.items()[1].subject, QStringLiteral("../elsewhere.wav"));
}

// A file of 0.04 s is too short to be laid, yet its track is still added under its number. Having
// no mix input sets it apart from the track in the next test.
TEST_F(ExtraTracksTest, TooShortFileLeavesAnEmptyTrackWithoutMixInput)
{
    addEntry(addMusic(QStringLiteral("blip.wav"), 0.04));
    Composition composition = compositionOf(2);
    AudioAssembly::addExtraTracks(composition, project_, bundle_.path(), std::nullopt);
    ASSERT_EQ(trackIDs(composition), (std::vector<int>{10}));
    EXPECT_TRUE(composition.audioTracks[0].segments.empty());
    EXPECT_EQ(composition.audioTracks[0].mix, std::nullopt);
}

// 1.995 is not below 2 − 0.01, so no copy is laid. The file itself is usable, and the track
// therefore gets an envelope, which is zero throughout.
TEST_F(ExtraTracksTest, StartInsideEndMarginGetsAnEmptyTrackWithSilentMixInput)
{
    addEntry(addMusic(QStringLiteral("bed.wav"), 0.5)).start = 1.995;
    Composition composition = compositionOf(2);
    AudioAssembly::addExtraTracks(composition, project_, bundle_.path(), std::nullopt);
    ASSERT_EQ(composition.audioTracks.size(), 1u);
    EXPECT_TRUE(composition.audioTracks[0].segments.empty());
    ASSERT_TRUE(composition.audioTracks[0].mix);
    EXPECT_TRUE(isSilent(composition.audioTracks[0].mix->envelope));
}

TEST_F(ExtraTracksTest, TrackMixesFollowVolumesMutesDuckingAndEnhancement)
{
    const QUuid video = QUuid::createUuid();
    project_.clips = {recordingClip(0, 4), mediaClip(video, 0, 4)}; // timeline [0, 4] and [4, 8]
    project_.audio.systemVolume = 0.5;
    // Volumes above 1 are allowed and reach the envelope uncapped.
    project_.audio.micVolume = 2;
    project_.audio.ducking = true;
    project_.audio.duckDip = 0.7;
    project_.audio.enhance = true;
    project_.audio.enhancement = AudioEnhancement::studio;
    Composition composition = compositionOf(8, {kSystemTrackID, kMicrophoneTrackID, kMediaAudioTrackID});
    // The first range falls on the recording clip and the second on the media clip, so ducking and
    // the silence of the system track during media can be told apart.
    AudioAssembly::assemble(composition, project_, bundle_.path(), {{1, 2}, {5, 6}});
    const AudioTrack& system = composition.audioTracks[0];
    const AudioTrack& microphone = composition.audioTracks[1];
    const AudioTrack& media = composition.audioTracks[2];
    // The checks below dereference the mix inputs, so the test has to stop here if one is missing.
    ASSERT_TRUE(system.mix && microphone.mix && media.mix);
    EXPECT_NEAR(system.mix->envelope.value(0.5), 0.5, 1e-4);
    EXPECT_NEAR(system.mix->envelope.value(1.5), 0.15, 1e-4); // 0.5 × (1 − 0.7) under speech
    EXPECT_NEAR(system.mix->envelope.value(5.5), 0, 1e-4);    // a media clip plays there
    EXPECT_EQ(system.mix->enhancement, std::nullopt);
    EXPECT_NEAR(microphone.mix->envelope.value(1.5), 2, 1e-4); // never ducked
    EXPECT_EQ(microphone.mix->enhancement, AudioEnhancement::studio);
    EXPECT_NEAR(media.mix->envelope.value(1.5), 0, 1e-4);
    EXPECT_NEAR(media.mix->envelope.value(5.5), 1, 1e-4); // track volume 1, never ducked
    EXPECT_EQ(media.mix->enhancement, std::nullopt);

    project_.audio.systemMuted = true;
    project_.audio.enhance = false;
    Composition muted = compositionOf(8, {kSystemTrackID, kMicrophoneTrackID});
    // Called alone, with the duck shape as an argument: nullopt means no ducking even though the
    // project still has it switched on. A muted track keeps its mix input, with an envelope of
    // zeros.
    AudioAssembly::setTrackMixes(muted, project_, std::nullopt);
    ASSERT_TRUE(muted.audioTracks[0].mix);
    EXPECT_TRUE(isSilent(muted.audioTracks[0].mix->envelope));
    EXPECT_EQ(muted.audioTracks[1].mix->enhancement, std::nullopt);
}

// The timeline length comes from the composition, 3 s, and not from the 2 s clip of the project.
// The extra track goes behind the tracks that are already there. At 1.25 s it is ducked to 1 × (1
// − 0.5); by 2.5 s the duck is released, and only the closing fade lowers it.
TEST_F(ExtraTracksTest, AssembleDucksExtraTracksAndKeepsMixOrder)
{
    project_.audio.ducking = true;
    project_.audio.duckDip = 0.5;
    addEntry(addMusic(QStringLiteral("bed.wav"), 3.0)).volume = 1;
    Composition composition = compositionOf(3, {kSystemTrackID, kMediaAudioTrackID});
    AudioAssembly::assemble(composition, project_, bundle_.path(), {{1, 1.5}});
    EXPECT_EQ(trackIDs(composition), (std::vector<int>{kSystemTrackID, kMediaAudioTrackID, 10}));
    const AudioTrack& bed = composition.audioTracks[2];
    ASSERT_TRUE(bed.mix);
    EXPECT_NEAR(bed.mix->envelope.value(0.5), 1, 1e-4);
    EXPECT_NEAR(bed.mix->envelope.value(1.25), 0.5, 1e-4);
    // The closing fade of the 3 s timeline: (3 − 2.5) / 1.0.
    EXPECT_NEAR(bed.mix->envelope.value(2.5), 0.5, 1e-4);
}

} // namespace
} // namespace vorlen
