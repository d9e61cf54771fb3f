#include "Render/Audio/ClipTrackEnvelope.h"

#include "Core/Document/Project.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <cmath>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using Point = GainEnvelope::Point;

Clip envelopeRecordingClip(double sourceStart, double sourceEnd, double volume = 1.0)
{
    Clip clip(sourceStart, sourceEnd, RecordingSource{});
    clip.volume = volume;
    return clip;
}

Clip envelopeMediaClip(const QUuid& id, double sourceStart, double sourceEnd)
{
    return Clip(sourceStart, sourceEnd, MediaSource{id});
}

Project envelopeProjectWith(std::vector<Clip> clips)
{
    Project project(QStringLiteral("Envelope"));
    project.clips = std::move(clips);
    return project;
}

bool recordingOnly(const Clip& clip)
{
    return isRecording(clip.source);
}

bool mediaOnly(const Clip& clip)
{
    return !isRecording(clip.source);
}

GainEnvelope recordingTrack(const Project& project, double volume = 1.0,
                            const std::optional<DuckShape>& duck = std::nullopt)
{
    return clipTrackEnvelope(project, volume, duck, recordingOnly);
}

void expectClipEnvelopePoints(const GainEnvelope& envelope, const std::vector<Point>& expected)
{
    ASSERT_EQ(envelope.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(envelope.points[i].t, expected[i].t, 1e-9) << "point " << i;
        EXPECT_NEAR(envelope.points[i].g, expected[i].g, 1e-6) << "point " << i;
    }
}

TEST(ClipTrackEnvelopeTest, ProjectWithoutClipsIsOneSilentPoint)
{
    expectClipEnvelopePoints(recordingTrack(envelopeProjectWith({})), {{0, 0}});
}

TEST(ClipTrackEnvelopeTest, OneClipGetsMicroFadesAtTheTimelineEnds)
{
    expectClipEnvelopePoints(recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 10)})),
                             {{0, 0}, {0.01, 1}, {9.99, 1}, {10, 0}});
}

TEST(ClipTrackEnvelopeTest, ContinuousCutCrossfadesToTheMeanWithoutDip)
{
    // A clip split at 5 s with volumes 1 and 0.5: 4.99 → 1, 5 → (1 + 0.5) / 2, 5.01 → 0.5.
    const GainEnvelope envelope =
        recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 5, 1.0), envelopeRecordingClip(5, 10, 0.5)}));
    expectClipEnvelopePoints(envelope, {{0, 0}, {0.01, 1}, {4.99, 1}, {5, 0.75f}, {5.01, 0.5f}, {9.99, 0.5f}, {10, 0}});
}

TEST(ClipTrackEnvelopeTest, SourceJumpDipsToSilenceAtTheCut)
{
    // Source 0..5 then 8..13: a hard cut, micro-fades of 10 ms on each side.
    const GainEnvelope envelope =
        recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 5), envelopeRecordingClip(8, 13)}));
    expectClipEnvelopePoints(envelope, {{0, 0}, {0.01, 1}, {4.99, 1}, {5, 0}, {5.01, 1}, {9.99, 1}, {10, 0}});
}

TEST(ClipTrackEnvelopeTest, ShortClipMicroFadeIsAQuarterOfIt)
{
    // A 20 ms clip between hard cuts fades over 5 ms at each end.
    const Project project =
        envelopeProjectWith({envelopeRecordingClip(0, 1), envelopeRecordingClip(3, 3.02), envelopeRecordingClip(6, 7)});
    const GainEnvelope envelope = recordingTrack(project);
    EXPECT_NEAR(envelope.value(1.0025), 0.5, 1e-4); // halfway up the 5 ms fade-in
    EXPECT_NEAR(envelope.value(1.01), 1, 1e-4);
    EXPECT_NEAR(envelope.value(1.0175), 0.5, 1e-4); // halfway down the fade-out
}

struct ClipGainCase {
    const char* name;
    double t;
    float expected;
};

// Recording 0..5 at volume 1, a muted recording clip 5..8, a freeze clip 8..10, recording 20..25 at 0.8 with a
// fade-in of 4 s (shortened to half the clip, 2.5 s) and a fade-out of 1 s, then a media clip 15..16.
Project mixedProject()
{
    Clip muted = envelopeRecordingClip(5, 8);
    muted.muted = true;
    Clip freeze = envelopeRecordingClip(8, 8.033);
    freeze.freezeDuration = 2;
    Clip faded = envelopeRecordingClip(20, 25, 0.8);
    faded.fadeIn = 4;
    faded.fadeOut = 1;
    return envelopeProjectWith(
        {envelopeRecordingClip(0, 5), muted, freeze, faded, envelopeMediaClip(QUuid::createUuid(), 0, 1)});
}

class RecordingTrackGainTest : public testing::TestWithParam<ClipGainCase> {};

TEST_P(RecordingTrackGainTest, FollowsTheClipRules)
{
    static const GainEnvelope envelope = recordingTrack(mixedProject());
    EXPECT_NEAR(envelope.value(GetParam().t), GetParam().expected, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingTrackGainTest,
                         testing::Values(ClipGainCase{"firstClip", 2.5, 1},
                                         ClipGainCase{"fadingIntoMuted", 4.995, 0.5f}, ClipGainCase{"muted", 6.5, 0},
                                         ClipGainCase{"freeze", 9, 0},
                                         // The faded clip spans 10..15: fade-in 2.5 s, so at 11.25 a half of 0.8.
                                         ClipGainCase{"fadeInHalf", 11.25, 0.4f},
                                         ClipGainCase{"fadeInDone", 12.5, 0.8f},
                                         ClipGainCase{"fadeOutHalf", 14.5, 0.4f},
                                         // Media clip 15..16 on the recording track.
                                         ClipGainCase{"mediaClipSilent", 15.5, 0}, ClipGainCase{"end", 16, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ClipTrackEnvelopeTest, MediaTrackSilencesRecordingClips)
{
    const GainEnvelope envelope = clipTrackEnvelope(mixedProject(), 1.0, std::nullopt, mediaOnly);
    EXPECT_NEAR(envelope.value(2.5), 0, 1e-6);
    EXPECT_NEAR(envelope.value(12.5), 0, 1e-6);
    EXPECT_NEAR(envelope.value(15.5), 1, 1e-6);
}

TEST(ClipTrackEnvelopeTest, TrackVolumeMultipliesAndGainIsClampedToFour)
{
    EXPECT_NEAR(recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 10, 0.5)}), 0.6).value(5), 0.3, 1e-6);
    EXPECT_NEAR(recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 10, 3.0)}), 2.0).value(5), 4, 1e-6);
    EXPECT_NEAR(recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 10)}), 0.0).value(5), 0, 1e-6);
}

TEST(ClipTrackEnvelopeTest, NonFiniteVolumesGiveSilenceNotNaN)
{
    const GainEnvelope nan = recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 10)}), std::nan(""));
    const GainEnvelope infinite = recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 10, INFINITY)}));
    for (const Point& p : nan.points) {
        EXPECT_EQ(p.g, 0.0f);
    }
    for (const Point& p : infinite.points) {
        EXPECT_TRUE(std::isfinite(p.g));
        EXPECT_LE(p.g, 4.0f);
    }
}

TEST(ClipTrackEnvelopeTest, DuckingLowersTheTrackAroundSpeech)
{
    // Speech 2..3, dip 0.7, release 0.4: at 2.5 the gain is 0.3, at 3.2 it is 0.65; the duck breakpoints put
    // points at the corners of the curve.
    const DuckShape duck({{2, 3}}, 0.7, 0.4);
    const GainEnvelope envelope = recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 10)}), 1.0, duck);
    EXPECT_NEAR(envelope.value(1.5), 1, 1e-6);
    EXPECT_NEAR(envelope.value(1.94), 0.65, 1e-6);
    EXPECT_NEAR(envelope.value(2.5), 0.3, 1e-6);
    EXPECT_NEAR(envelope.value(3.2), 0.65, 1e-6);
    EXPECT_NEAR(envelope.value(3.4), 1, 1e-6);
    for (const double corner : {1.88, 2.0, 3.0, 3.4}) {
        const bool found = std::any_of(envelope.points.begin(), envelope.points.end(),
                                       [&](const Point& p) { return std::abs(p.t - corner) < 1e-9; });
        EXPECT_TRUE(found) << corner;
    }
}

TEST(ClipTrackEnvelopeTest, ManyClipsStayCheapAndExact)
{
    // 2000 one-second clips in pairs: within a pair the source continues (a continuous cut), between pairs it
    // jumps (a hard cut). The envelope stays small (a few points per clip) and every clip's middle plays at its
    // volume.
    std::vector<Clip> clips;
    for (int i = 0; i < 2000; ++i) {
        const double start = 10.0 * (i - i % 2) + i % 2;
        clips.push_back(envelopeRecordingClip(start, start + 1.0, i % 3 == 0 ? 0.5 : 1.0));
    }
    const GainEnvelope envelope = recordingTrack(envelopeProjectWith(clips));
    EXPECT_LT(envelope.points.size(), 2000u * 8);
    EXPECT_NEAR(envelope.value(1), 0.75, 1e-6); // continuous: the mean of 0.5 and 1
    EXPECT_NEAR(envelope.value(2), 0, 1e-6);    // hard
    for (int i = 0; i < 2000; i += 97) {
        EXPECT_NEAR(envelope.value(i + 0.5), i % 3 == 0 ? 0.5 : 1.0, 1e-6) << i;
    }
}

TEST(ClipTrackEnvelopeTest, NegativeFreezeLengthFallsBackToAScan)
{
    // A hand-edited negative freeze length puts the layout out of order; the gain is still found by scanning.
    Clip broken = envelopeRecordingClip(5, 6);
    broken.freezeDuration = -3;
    const GainEnvelope envelope =
        recordingTrack(envelopeProjectWith({envelopeRecordingClip(0, 5), broken, envelopeRecordingClip(9, 20)}));
    for (const Point& p : envelope.points) {
        EXPECT_TRUE(std::isfinite(p.g));
        EXPECT_GE(p.g, 0.0f);
    }
    EXPECT_NEAR(envelope.value(1), 1, 1e-6);
}

struct HardCutCase {
    const char* name;
    Clip a;
    Clip b;
    bool expected;
};

Clip with(Clip clip, void (*change)(Clip&))
{
    change(clip);
    return clip;
}

class HardCutTest : public testing::TestWithParam<HardCutCase> {};

TEST_P(HardCutTest, DecidesWhetherTheSourceContinues)
{
    EXPECT_EQ(isHardCut(GetParam().a, GetParam().b), GetParam().expected);
}

const QUuid kMediaA = QUuid::fromString(QStringLiteral("{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"));
const QUuid kMediaB = QUuid::fromString(QStringLiteral("{6BA7B811-9DAD-11D1-80B4-00C04FD430C8}"));

INSTANTIATE_TEST_SUITE_P(
    Rows, HardCutTest,
    testing::Values(
        HardCutCase{"splitClip", envelopeRecordingClip(0, 5), envelopeRecordingClip(5, 9), false},
        HardCutCase{"gapWithinTolerance", envelopeRecordingClip(0, 5), envelopeRecordingClip(5.0015, 9), false},
        HardCutCase{"sourceJump", envelopeRecordingClip(0, 5), envelopeRecordingClip(5.003, 9), true},
        HardCutCase{"recordingThenMedia", envelopeRecordingClip(0, 5), envelopeMediaClip(kMediaA, 5, 9), true},
        HardCutCase{"sameMedia", envelopeMediaClip(kMediaA, 0, 5), envelopeMediaClip(kMediaA, 5, 9), false},
        HardCutCase{"otherMedia", envelopeMediaClip(kMediaA, 0, 5), envelopeMediaClip(kMediaB, 5, 9), true},
        HardCutCase{"speedChange", envelopeRecordingClip(0, 5),
                    with(envelopeRecordingClip(5, 9), [](Clip& c) { c.speed = 1.5; }), true},
        HardCutCase{"tinySpeedChange", envelopeRecordingClip(0, 5),
                    with(envelopeRecordingClip(5, 9), [](Clip& c) { c.speed = 1.00005; }), false},
        HardCutCase{"freezeAfter", envelopeRecordingClip(0, 5),
                    with(envelopeRecordingClip(5, 5.03), [](Clip& c) { c.freezeDuration = 1; }), true},
        HardCutCase{"mutedAfter", envelopeRecordingClip(0, 5),
                    with(envelopeRecordingClip(5, 9), [](Clip& c) { c.muted = true; }), true},
        HardCutCase{"bothMuted", with(envelopeRecordingClip(0, 5), [](Clip& c) { c.muted = true; }),
                    with(envelopeRecordingClip(5, 9), [](Clip& c) { c.muted = true; }), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SpeechTimelineRangesTest, MapsRecordingSpeechThroughClips)
{
    // Speech 10..12 s of the recording; a clip of source 9..11 at speed 2 placed at 0 shows 10..11 at 0.5..1.
    Clip fast = envelopeRecordingClip(9, 11);
    fast.speed = 2;
    EXPECT_EQ(speechTimelineRanges(envelopeProjectWith({fast}), {{10, 12}}), (std::vector<TimeRange>{{0.5, 1}}));
}

TEST(SpeechTimelineRangesTest, ConcatenatesPerSpeechRangeAndSkipsFreezeAndMedia)
{
    // Clips: recording 0..4 (timeline 0..4), freeze (4..5), media (5..7), recording 10..14 (7..11).
    Clip freeze = envelopeRecordingClip(2, 2.03);
    freeze.freezeDuration = 1;
    const Project project = envelopeProjectWith(
        {envelopeRecordingClip(0, 4), freeze, envelopeMediaClip(kMediaA, 0, 2), envelopeRecordingClip(10, 14)});
    // Speech 11..12 maps to 8..9 through the last clip; speech 1..3 maps to 1..3 through the first (the freeze clip
    // shows source 2 but is skipped). Output follows the speech order, unsorted.
    EXPECT_EQ(speechTimelineRanges(project, {{11, 12}, {1, 3}, {20, 21}}), (std::vector<TimeRange>{{8, 9}, {1, 3}}));
}

TEST(SpeechTimelineRangesTest, ZeroSpeedConvertsAsTheSlowestSpeed)
{
    Clip stopped = envelopeRecordingClip(0, 1);
    stopped.speed = 0;
    const std::vector<TimeRange> ranges = speechTimelineRanges(envelopeProjectWith({stopped}), {{0, 0.5}});
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_DOUBLE_EQ(ranges[0].lower, 0);
    EXPECT_DOUBLE_EQ(ranges[0].upper, 50); // 0.5 source seconds at 0.01
}

} // namespace
} // namespace vorlen
