/*
 * Checks the time arithmetic of a composition against hand-worked tables. Seconds become whole
 * ticks, 48000 to the second; durations and frame indices become frame counts and frame start
 * ticks; and a tick is looked up in clip spans and in a track's segments. Compositions are filled
 * in directly, so no media file is opened.
 */
#include "Render/Composition/Composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorlen {
namespace {

TEST(CompositionTest, ConvertsSecondsToTicks)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Ticks round to the nearest, on both sides of zero: 0.6 of a tick gives 1, 0.4 gives 0. NaN
    // gives 0.
    const std::vector<std::pair<double, MediaTicks>> cases{
        {0, 0},           {1.0, 48000},       {1.0 / 30, 1600}, {-0.5, -24000},
        {0.6 / 48000, 1}, {-0.6 / 48000, -1}, {0.4 / 48000, 0}, {std::nan(""), 0},
    };
    for (const auto& [seconds, ticks] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(ticksFromSeconds(seconds), ticks);
    }
    // Infinity clamps to a finite tick count, symmetric about zero.
    EXPECT_GT(ticksFromSeconds(inf), 0);
    EXPECT_TRUE(std::isfinite(secondsFromTicks(ticksFromSeconds(inf))));
    EXPECT_EQ(ticksFromSeconds(-inf), -ticksFromSeconds(inf));
    // Two clamped values still add without overflow.
    EXPECT_GT(ticksFromSeconds(inf) + ticksFromSeconds(1e300), 0);
}

TEST(CompositionTest, CountsAndPlacesFrames)
{
    struct Case {
        int frameRate;
        MediaTicks duration;
        std::int64_t frameCount;
        std::vector<std::pair<std::int64_t, MediaTicks>> times;
    };
    // A partly covered last frame still counts: 48001 ticks at 30 fps need 31 frames. At 7 fps a
    // frame is 6857.14 ticks, so times must come from the index; adding up a rounded 6857 would
    // put frame 7 at 47999. Indices at or past the count still get a time.
    const std::vector<Case> cases{
        {30, 48000, 30, {{0, 0}, {1, 1600}, {29, 46400}, {30, 48000}}},
        {30, 48001, 31, {}},
        {30, 0, 0, {}},
        {7, 48000, 7, {{1, 6857}, {3, 20571}, {7, 48000}, {8, 54857}}},
        {1, 120000, 3, {{2, 96000}}},
        {60, 799, 1, {{1, 800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameRate);
        Composition composition;
        composition.frameRate = c.frameRate;
        composition.duration = c.duration;
        EXPECT_EQ(composition.frameCount(), c.frameCount);
        for (const auto& [index, tick] : c.times) {
            EXPECT_EQ(composition.frameTime(index), tick) << index;
        }
    }
}

TEST(CompositionTest, FindsSegmentsAndClipsByTime)
{
    // Each segment lists its source start and length, then its timeline start and length, then its
    // clip.
    VideoTrack track{kScreenTrackID,
                     {VideoSegment{QStringLiteral("/a.mov"), 0, 48000, 0, 24000, 0},
                      VideoSegment{QStringLiteral("/a.mov"), 96000, 1600, 48000, 48000, 2}}};
    Composition composition;
    composition.clipSpans = {{0, 0, 24000}, {1, 24000, 24000}, {2, 48000, 48000}};
    composition.videoTracks = {track};

    struct Case {
        MediaTicks t;
        std::int64_t segmentClip; // the clip of the segment found; -1 for none
        std::int64_t clip;
    };
    // Ranges include their start and exclude their end, so 24000 already belongs to clip 1, which
    // has a span but no segment.
    const std::vector<Case> cases{
        {-1, -1, -1},   {0, 0, 0},     {23999, 0, 0}, {24000, -1, 1},
        {47999, -1, 1}, {48000, 2, 2}, {95999, 2, 2}, {96000, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const VideoSegment* segment = composition.videoTrack(kScreenTrackID)->segmentAt(c.t);
        EXPECT_EQ(segment ? segment->clipIndex : -1, c.segmentClip);
        const ClipSpan* span = composition.clipSpanAt(c.t);
        EXPECT_EQ(span ? span->clipIndex : -1, c.clip);
    }
    // Double speed squeezes two source seconds into one; a freeze spreads one frame over its length.
    EXPECT_DOUBLE_EQ(track.segments[0].sourceSeconds(12000), 0.5);
    // Halfway through the freeze, 800 of its 1600 source ticks have passed.
    EXPECT_DOUBLE_EQ(track.segments[1].sourceSeconds(48000 + 24000), 2.0 + 800.0 / 48000);
    EXPECT_EQ(composition.videoTrack(kCameraTrackID), nullptr);
    EXPECT_EQ(composition.audioTrack(kSystemTrackID), nullptr);
}

} // namespace
} // namespace vorlen
