/*
 * Checks the mixer by pulling interleaved stereo samples out of small compositions and comparing
 * them with the source files or with levels worked out by hand. The simpler tests lay segments
 * directly; the project tests let AudioAssembly add envelopes and extra tracks first, and the
 * mixer then plays the finished composition. Pulls may follow one another or jump, and seek counts
 * show which of them moved a reader. Files that are gone or cut short must end in silence and one
 * warning, and the last tests cover the step from float samples to sixteen bits.
 */
#include "Render/Composition/AudioMixer.h"

#include "Core/Document/Project.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MovieWriter.h"
#include "Render/Composition/AudioAssembly.h"
#include "Render/CompositionAudioFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

// One tick is one stereo frame, so the same numbers serve as timeline positions, frame counts and,
// after doubling, buffer sizes.
constexpr MediaTicks kSecond = 48000;

Composition compositionOf(MediaTicks duration, std::vector<AudioTrack> tracks)
{
    Composition composition;
    composition.duration = duration;
    composition.audioTracks = std::move(tracks);
    return composition;
}

// The left channel of frame `frame` of an interleaved stereo buffer.
float left(const std::vector<float>& samples, std::int64_t frame)
{
    return samples[static_cast<std::size_t>(frame * 2)];
}

// Every sample of a mono file as the reader gives it: the truth the mix is held to.
std::vector<float> samplesOf(const QString& path)
{
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A failure
    // therefore returns an empty vector explicitly, and callers should check the size before
    // indexing.
    Result<AudioReader> reader = AudioReader::open(path, 1);
    EXPECT_TRUE(reader.has_value());
    if (!reader) {
        return {};
    }
    Result<std::vector<float>> all = reader->readAll();
    EXPECT_TRUE(all.has_value());
    return all ? *all : std::vector<float>{};
}

// Pulls [start, start + frames) in pulls of `pull` frames, one after the other.
std::vector<float> pullInPieces(AudioMixer& mixer, MediaTicks start, std::int64_t frames, std::int64_t pull)
{
    std::vector<float> samples(static_cast<std::size_t>(frames * 2));
    // The last pull is shortened to what is left, so the writes stay inside the buffer even when
    // the frames are not a multiple of the pull. The offset is doubled because each frame holds
    // two samples.
    for (std::int64_t done = 0; done < frames; done += pull) {
        mixer.mix(start + done, std::min(pull, frames - done), samples.data() + done * 2);
    }
    return samples;
}

class AudioMixerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString path(const char* name) const { return QDir(folder_.path()).filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder_;
};

TEST_F(AudioMixerTest, CutsPlayTheirSourceFramesWithoutGapOrOverlap)
{
    const QString numbered = audiofixtures::writeNumberedWav(folder_.path(), QStringLiteral("numbered.wav"), kSecond);
    // Timeline: source [0, 12000) then, continuing, [12000, 24000); a cut to source 30000; a hole; source 100.
    const std::vector<AudioSegment> segments{{numbered, 0, 12000, 0, 1},
                                             {numbered, 12000, 12000, 12000, 1},
                                             {numbered, 30000, 6000, 24000, 1},
                                             {numbered, 100, 6000, 34000, 1}};
    const std::vector<float> source = samplesOf(numbered);
    ASSERT_EQ(source.size(), static_cast<std::size_t>(kSecond));
    // The track has no mix input and must then play at gain 1, which is what lets the test demand
    // exact equality with the source.
    AudioMixer mixer(compositionOf(40000, {AudioTrack{kSystemTrackID, segments, std::nullopt}}), 700);
    // Runs 2000 frames past the end of the composition at 40000. Those frames, like the hole from
    // 30000 to 34000, must be filled with silence.
    const std::vector<float> mixed = pullInPieces(mixer, 0, 42000, 1000);
    for (std::int64_t frame = 0; frame < 42000; ++frame) {
        float expected = 0;
        if (frame < 24000) {
            expected = source[frame];
        } else if (frame < 30000) {
            expected = source[30000 + frame - 24000];
        } else if (frame >= 34000 && frame < 40000) {
            expected = source[100 + frame - 34000];
        }
        // ASSERT ends the test at the first wrong frame; with EXPECT, a shift by one frame would
        // report thousands of failures.
        ASSERT_EQ(left(mixed, frame), expected) << "frame " << frame;
        ASSERT_EQ(mixed[static_cast<std::size_t>(frame * 2 + 1)], expected) << "frame " << frame;
    }
    // The continuing cut reads on; the two jumps in the source each seek once.
    EXPECT_EQ(mixer.seekCountForTesting(), 2);

    // A pull elsewhere on the timeline seeks, and still lands on the right frames.
    std::vector<float> again(4000);
    // The pull crosses the cut at 12000, but the source runs on there, so going back to 11000
    // costs one seek and the cut none.
    mixer.mix(11000, 2000, again.data());
    EXPECT_EQ(mixer.seekCountForTesting(), 3);
    for (std::int64_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(left(again, i), source[11000 + i]);
    }
    EXPECT_TRUE(mixer.warnings().isEmpty());
}

TEST_F(AudioMixerTest, SecondsPullsAbutToTheSample)
{
    const QString numbered = audiofixtures::writeNumberedWav(folder_.path(), QStringLiteral("numbered.wav"), kSecond);
    AudioMixer mixer(compositionOf(kSecond, {AudioTrack{kSystemTrackID, {{numbered, 0, kSecond, 0, 1}}, {}}}));
    std::vector<float> joined;
    // 1/3 s does not fall on a tick; the rounded edges still meet.
    for (int i = 0; i < 3; ++i) {
        const std::vector<float> piece = mixer.mix(i / 3.0, 1 / 3.0);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    // A frame dropped or repeated where two pieces meet would change this size; one lost at one
    // edge and doubled at another would show in the comparison below.
    ASSERT_EQ(joined.size(), static_cast<std::size_t>(kSecond * 2));
    const std::vector<float> source = samplesOf(numbered);
    for (std::int64_t frame = 0; frame < kSecond; ++frame) {
        ASSERT_EQ(left(joined, frame), source[frame]) << "frame " << frame;
    }
}

TEST_F(AudioMixerTest, SpeedChangedClipFillsItsTimelineLengthOnly)
{
    const QString tone =
        audiofixtures::writeWav(folder_.path(), QStringLiteral("tone.wav"), 2 * kSecond, 2,
                                [](std::int64_t n, int) { return static_cast<float>(0.5 * std::sin(n * 0.0576)); });
    AudioTrack track{kSystemTrackID, {}, std::nullopt};
    // One source second at twice the speed: half a second of timeline.
    ASSERT_TRUE(AudioAssembly::insertAudio(tone, 0.5, 1.5, 2.0, PitchAlgorithm::varispeed, track, 0, path("cache")));
    // The source has audio beyond the chosen second, so anything played after tick 24000 would be
    // heard in the second loop below.
    AudioMixer mixer(compositionOf(kSecond, {track}));
    const std::vector<float> mixed = mixer.mix(0.0, 1.0);
    double loudness = 0;
    // Stays 1000 frames away from both ends of the clip, where a rendering may differ. The tone
    // peaks at 0.5, and the limit of 0.3 leaves room for loss in the speed change.
    for (std::int64_t frame = 1000; frame < 23000; ++frame) {
        loudness = std::max(loudness, std::abs(double(left(mixed, frame))));
    }
    EXPECT_GT(loudness, 0.3);
    for (std::int64_t frame = 24000; frame < kSecond; ++frame) {
        ASSERT_EQ(left(mixed, frame), 0.0f) << "frame " << frame;
    }
}

// A 3 s recording with one clip over all of it.
Project recordedProject()
{
    Project project(QStringLiteral("Mix"));
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 1920, 1080), 3);
    project.clips = {Clip(0, 3, RecordingSource{})};
    return project;
}

class AudioMixerProjectTest : public AudioMixerTest {
protected:
    // The base class must run first, because it checks the folder that both files are written
    // into. Both files hold 0.5, so a level is 0.5 times the sum of the gains.
    void SetUp() override
    {
        AudioMixerTest::SetUp();
        system_ = audiofixtures::writeConstantWav(folder_.path(), QStringLiteral("system.wav"), 3, 0.5f);
        microphone_ = audiofixtures::writeConstantWav(folder_.path(), QStringLiteral("mic.wav"), 3, 0.5f);
    }

    // Tracks 3 and 4 each play their file over the 3 s timeline, with the mix inputs of the project.
    Composition composition(const std::vector<TimeRange>& speech = {}) const
    {
        Composition built =
            compositionOf(3 * kSecond, {AudioTrack{kSystemTrackID, {{system_, 0, 3 * kSecond, 0, 1}}, {}},
                                        AudioTrack{kMicrophoneTrackID, {{microphone_, 0, 3 * kSecond, 0, 1}}, {}}});
        // The tracks have to be in place before this call, which gives them their mix inputs. The
        // project is read now: a test must set its audio values before it asks for the
        // composition, and ask again after changing them.
        AudioAssembly::assemble(built, project_, folder_.path(), speech);
        return built;
    }

    QString system_;
    QString microphone_;
    Project project_ = recordedProject();
};

struct LevelCase {
    const char* name;
    double systemVolume;
    bool systemMuted;
    double micVolume;
    bool micMuted;
    float expected; // both files hold 0.5
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second test base.
class MixLevelTest : public AudioMixerProjectTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(MixLevelTest, SumsTracksAtTheirVolumes)
{
    const LevelCase& row = GetParam();
    project_.audio.systemVolume = row.systemVolume;
    project_.audio.systemMuted = row.systemMuted;
    project_.audio.micVolume = row.micVolume;
    project_.audio.micMuted = row.micMuted;
    AudioMixer mixer(composition());
    const std::vector<float> mixed = mixer.mix(1.0, 0.5);
    EXPECT_NEAR(left(mixed, 100), row.expected, 1e-6);
    // Index 201 is the right channel of frame 100, which must match the left one checked above.
    EXPECT_NEAR(mixed[201], row.expected, 1e-6);
}

// Each level is 0.5 times the sum of the volumes that are not muted. For systemHalf that is 0.5 ×
// 0.5 + 0.5 × 1 = 0.75; for microphoneLouder it is 0.5 × 3 = 1.5, which shows that the mix is not
// clipped at 1.
INSTANTIATE_TEST_SUITE_P(Rows, MixLevelTest,
                         ::testing::Values(LevelCase{"bothFull", 1, false, 1, false, 1.0f},
                                           LevelCase{"systemHalf", 0.5, false, 1, false, 0.75f},
                                           LevelCase{"systemMuted", 1, true, 1, false, 0.5f},
                                           LevelCase{"bothMuted", 1, true, 1, true, 0.0f},
                                           LevelCase{"microphoneLouder", 0, false, 3, false, 1.5f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AudioMixerProjectTest, DucksSystemAudioUnderSpeechButNotTheMicrophone)
{
    project_.audio.ducking = true;
    project_.audio.duckDip = 0.7;
    // With the microphone muted, the level measured below is that of the system track alone.
    project_.audio.micMuted = true;
    AudioMixer ducked(composition({{1.0, 2.0}}));
    const std::vector<float> mixed = ducked.mix(0.0, 3.0);
    EXPECT_NEAR(left(mixed, 24000), 0.5, 1e-5);   // 0.5 s: before the attack
    EXPECT_NEAR(left(mixed, 45120), 0.325, 1e-3); // 0.94 s: halfway down the 0.12 s attack, 1 − 0.7 / 2
    EXPECT_NEAR(left(mixed, 72000), 0.15, 1e-5);  // 1.5 s: 0.5 × (1 − 0.7)
    EXPECT_NEAR(left(mixed, 120000), 0.5, 1e-5);  // 2.5 s: released

    project_.audio.micMuted = false;
    project_.audio.systemMuted = true;
    // The changed mutes take effect only in a new composition and a new mixer. At 1.5 s, in the
    // middle of the speech, the full 0.5 shows that the microphone is not lowered.
    AudioMixer microphoneOnly(composition({{1.0, 2.0}}));
    EXPECT_NEAR(left(microphoneOnly.mix(1.5, 0.01), 0), 0.5, 1e-5);
}

TEST_F(AudioMixerProjectTest, ExtraTrackLoopsWithSeamDipsAndClosingFade)
{
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("media")));
    audiofixtures::writeConstantWav(QDir(folder_.path()).filePath(QStringLiteral("media")), QStringLiteral("bed.wav"),
                                    0.5, 0.5f);
    MediaItem bed(QStringLiteral("bed"), QStringLiteral("media/bed.wav"), MediaItem::Kind::audio);
    project_.media = {bed};
    project_.audio.extraTracks = {ExtraAudioTrack(bed.id)};
    // Nothing else is set, so the start at 0 and the looping come from the defaults of the entry.
    // The 0.5 s file gives four copies on the 2 s timeline.
    project_.audio.extraTracks[0].volume = 1;
    project_.audio.systemMuted = true;
    project_.audio.micMuted = true;
    Composition built = compositionOf(2 * kSecond, {});
    AudioAssembly::assemble(built, project_, folder_.path(), {});
    AudioMixer mixer(built);
    // A pull of 480 frames is as long as one side of a seam dip. Frame 24240 lies in the middle of
    // a pull, so its 0.25 comes out only if the gain changes frame by frame and not once per pull.
    const std::vector<float> mixed = pullInPieces(mixer, 0, 2 * kSecond, 480);
    EXPECT_NEAR(left(mixed, 12000), 0.5, 1e-5);   // 0.25 s
    EXPECT_NEAR(left(mixed, 24000), 0.0, 1e-5);   // the seam at 0.5 s dips to silence
    EXPECT_NEAR(left(mixed, 24240), 0.25, 1e-4);  // 0.505 s: halfway back up
    EXPECT_NEAR(left(mixed, 47760), 0.25, 1e-4);  // 0.995 s: halfway down to the next seam
    EXPECT_NEAR(left(mixed, 60000), 0.375, 1e-4); // 1.25 s: a quarter into the closing fade over 1 … 2 s
    EXPECT_NEAR(left(mixed, 72000), 0.0, 1e-4);   // 1.5 s: the last seam
    EXPECT_NEAR(left(mixed, 84000), 0.125, 1e-4); // 1.75 s: (2 − 1.75) × 0.5
    EXPECT_NEAR(left(mixed, 2 * kSecond - 1), 0.0, 1e-4);
    EXPECT_EQ(mixer.seekCountForTesting(), 3); // back to the file's start at each of the three seams
}

// The missing file is found while the composition is built, so the warning is in the composition
// before a mixer exists. The level 1.0 is the 0.5 of the system track plus the 0.5 of the
// microphone.
TEST_F(AudioMixerProjectTest, MissingMusicFileIsAWarningAndSilence)
{
    MediaItem bed(QStringLiteral("bed"), QStringLiteral("media/gone.wav"), MediaItem::Kind::audio);
    project_.media = {bed};
    project_.audio.extraTracks = {ExtraAudioTrack(bed.id)};
    Composition built = composition();
    ASSERT_EQ(built.warnings.items().size(), 1u);
    EXPECT_EQ(built.warnings.items()[0].kind, RenderWarning::Kind::missingMediaFile);
    AudioMixer mixer(built);
    EXPECT_NEAR(left(mixer.mix(1.0, 0.1), 0), 1.0, 1e-6); // the recording still plays
}

TEST_F(AudioMixerProjectTest, FileGoneAfterTheBuildPlaysAsSilenceWithAWarning)
{
    const Composition built = composition();
    // Removed only after the composition was built, so the build had nothing to report and the
    // mixer is the first to meet the missing file.
    ASSERT_TRUE(QFile::remove(system_));
    AudioMixer mixer(built);
    const std::vector<float> mixed = mixer.mix(1.0, 0.5);
    EXPECT_NEAR(left(mixed, 0), 0.5, 1e-6); // the microphone alone
    ASSERT_EQ(mixer.warnings().items().size(), 1u);
    EXPECT_EQ(mixer.warnings().items()[0].kind, RenderWarning::Kind::unreadableAudio);
    EXPECT_EQ(mixer.warnings().items()[0].subject, system_);
    // A second pull over the same missing file must not add a second warning.
    mixer.mix(1.5, 0.5);
    EXPECT_EQ(mixer.warnings().items().size(), 1u);
}

// A second of stereo AAC at 0.5 in an M4A with its index at the front, so it still opens once cut short.
QString writeConstantM4a(const QString& path)
{
    // Only the audio codec is chosen, with no video stream. The samples go in between open and
    // finish, and the file is ready to be read once finish has succeeded.
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    MovieWriter writer;
    const std::vector<float> samples(static_cast<std::size_t>(kSecond * 2), 0.5f);
    EXPECT_TRUE(writer.open(path, settings));
    EXPECT_TRUE(writer.appendAudio(samples.data(), kSecond));
    EXPECT_TRUE(writer.finish());
    return path;
}

struct CutShortCase {
    const char* name;
    bool isM4a;              // else a WAV
    MediaTicks segmentEnd;   // the segment plays the file's [0, segmentEnd) from tick 0
    MediaTicks fileDuration; // what the build measured; 0: not measured
    bool cutInHalf;          // after the composition was made
    // Whether the mixer is expected to warn; the audible part is the same in either case.
    bool isUnreadable;
};

class AudioMixerCutShortTest : public AudioMixerTest, public ::testing::WithParamInterface<CutShortCase> {};

// A warning is due when the audio stops before both the end of the segment and the length the file
// is known to have. A segment that merely asks for more than an intact file holds is filled with
// silence and gives no warning.
TEST_P(AudioMixerCutShortTest, AudioEndingInsideThePartInUseIsUnreadable)
{
    const CutShortCase& row = GetParam();
    const QString file = row.isM4a
                             ? writeConstantM4a(path("cut.m4a"))
                             : audiofixtures::writeConstantWav(folder_.path(), QStringLiteral("cut.wav"), 1, 0.5f);
    AudioSegment segment{file, 0, row.segmentEnd, 0, 1};
    segment.fileDuration = row.fileDuration;
    const Composition composition = compositionOf(2 * kSecond, {AudioTrack{kSystemTrackID, {segment}, {}}});
    if (row.cutInHalf) {
        // Done between building the composition and creating the mixer, so the measured length in
        // the segment still describes the whole file.
        ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() / 2));
        ASSERT_TRUE(AudioReader::open(file).has_value()); // it still opens: only reading finds the cut
    }
    AudioMixer mixer(composition, 1000);
    const std::vector<float> mixed = mixer.mix(0.0, 2.0);
    // Frame 6000 lies before the cut and inside the shortest segment, which has 9600 frames. The
    // wide tolerance is there for AAC, which does not give back exactly 0.5.
    EXPECT_NEAR(left(mixed, 6000), 0.5, 1e-2); // what is there still plays
    EXPECT_EQ(left(mixed, 2 * kSecond - 1), 0.0f);
    if (row.isUnreadable) {
        ASSERT_EQ(mixer.warnings().items().size(), 1u);
        EXPECT_EQ(mixer.warnings().items()[0].kind, RenderWarning::Kind::unreadableAudio);
        EXPECT_EQ(mixer.warnings().items()[0].subject, file);
    } else {
        EXPECT_TRUE(mixer.warnings().isEmpty());
    }
}

// In cutPastThePartInUse the segment needs 9600 frames and about 24000 are left, so the cut goes
// unnoticed. In segmentPastTheMeasuredEnd the segment asks for 96000, but the file was measured at
// 48000 and delivers all of them, so nothing is missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, AudioMixerCutShortTest,
    ::testing::Values(
        // A cut WAV measures short when opened again: only the build's measure shows what is missing.
        CutShortCase{"wavMeasuredByTheBuild", false, kSecond, kSecond, true, true},
        // An M4A keeps its stated length, so the reader's own measure is enough.
        CutShortCase{"m4aMeasuredOnOpening", true, kSecond, 0, true, true},
        CutShortCase{"cutPastThePartInUse", false, kSecond / 5, kSecond, true, false},
        CutShortCase{"intactFileShorterThanItsSegment", false, 2 * kSecond, 0, false, false},
        CutShortCase{"intactM4aShorterThanItsSegment", true, 2 * kSecond, 0, false, false},
        CutShortCase{"segmentPastTheMeasuredEnd", false, 2 * kSecond, kSecond, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Two tracks play the same file and add up to 2 × 0.75 = 1.5, beyond the range of sixteen bits.
// The limit is applied in convertToInt16 and not in the mixer, and a value past it must stay at
// the end of the range instead of wrapping to the other sign.
TEST_F(AudioMixerTest, LoudSumSaturatesAtSixteenBits)
{
    const QString loud = audiofixtures::writeConstantWav(folder_.path(), QStringLiteral("loud.wav"), 0.1, 0.75f);
    const QString low = audiofixtures::writeConstantWav(folder_.path(), QStringLiteral("low.wav"), 0.1, -0.75f);
    const MediaTicks length = 4800;
    AudioMixer positive(compositionOf(length, {AudioTrack{kSystemTrackID, {{loud, 0, length, 0, 1}}, {}},
                                               AudioTrack{kMicrophoneTrackID, {{loud, 0, length, 0, 1}}, {}}}));
    AudioMixer negative(compositionOf(length, {AudioTrack{kSystemTrackID, {{low, 0, length, 0, 1}}, {}},
                                               AudioTrack{kMicrophoneTrackID, {{low, 0, length, 0, 1}}, {}}}));
    const std::vector<float> up = positive.mix(0.0, 0.01);
    const std::vector<float> down = negative.mix(0.0, 0.01);
    EXPECT_NEAR(up[10], 1.5f, 1e-3); // the float mix keeps the headroom
    std::vector<std::int16_t> upInt(up.size());
    std::vector<std::int16_t> downInt(down.size());
    ASSERT_EQ(convertToInt16(up, upInt), up.size());
    ASSERT_EQ(convertToInt16(down, downInt), down.size());
    EXPECT_EQ(upInt[10], 32767);
    EXPECT_EQ(downInt[10], -32768);
}

// The scale is 32768, so 0.5 becomes 16384, while 1.0 would be 32768 and is held at 32767. NaN
// becomes 0.
TEST(ConvertToInt16, SaturatesAndStopsAtTheShorterBuffer)
{
    const std::vector<float> samples{
        0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
    // One slot fewer than there are samples: the call returns 8 and the ninth sample is left out.
    // The filling of 7 would show any slot that was not written.
    std::vector<std::int16_t> converted(8, 7);
    EXPECT_EQ(convertToInt16(samples, converted), 8u);
    EXPECT_EQ(converted, (std::vector<std::int16_t>{0, 16384, -16384, 32767, -32768, 32767, -32768, 0}));
}

} // namespace
} // namespace vorlen
