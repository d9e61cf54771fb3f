#include "Services/Recording/EventNormalizer.h"

#include <gtest/gtest.h>

#include <variant>

namespace vorlen {
namespace {

using namespace EventNormalizer;

// The captured area: 1000 × 500 points with its bottom left at (100, 200), so its top edge is y = 700.
const QRectF kArea(100, 200, 1000, 500);

CaptureTimeline pausedTimeline()
{
    CaptureTimeline timeline(100.0);
    timeline.pause(105);
    timeline.resume(107);
    return timeline;
}

RawCursor cursorAt(double t, QPointF point = QPointF(600, 450))
{
    return RawCursor{t, point, kArea, QStringLiteral("arrow")};
}

RawClick clickAt(double t, bool isDown = true, QRectF rect = kArea)
{
    return RawClick{t, QPointF(350, 575), rect, 0, isDown};
}

TEST(EventNormalizerTest, NormalisesFromTheTopLeft)
{
    EXPECT_EQ(normalize(QPointF(600, 450), kArea), QPointF(0.5, 0.5));
    EXPECT_EQ(normalize(QPointF(100, 700), kArea), QPointF(0, 0));
    EXPECT_EQ(normalize(QPointF(1100, 200), kArea), QPointF(1, 1));
    // Outside the area: not clamped; 10 points left of the area is −0.01.
    EXPECT_DOUBLE_EQ(normalize(QPointF(90, 450), kArea).x(), -0.01);
    EXPECT_EQ(normalize(QPointF(600, 450), QRectF(100, 200, 0, 500)), QPointF(0, 0));
}

TEST(EventNormalizerTest, WithoutStartNothingIsKept)
{
    const CaptureTimeline noStart;
    const RecordingEvents events = build({cursorAt(101)}, {clickAt(101)}, {RawKey{101, 4, "h", 0, true}}, noStart, 10);
    EXPECT_EQ(events, RecordingEvents{});
    EXPECT_TRUE(zoomSegments({{101, 103}}, noStart, 0.3, 1.5).empty());
    EXPECT_TRUE(
        secureFieldRedactions({RawSecureField{101, QRectF(200, 400, 100, 20), kArea}}, noStart, 10, 0.2, 0.6).empty());
}

TEST(EventNormalizerTest, CursorSamplesFollowTheTimelineAndStayIncreasing)
{
    const RecordingEvents events =
        build({cursorAt(99), cursorAt(101), cursorAt(101), cursorAt(100.5), cursorAt(104.99996), cursorAt(105),
               cursorAt(106), cursorAt(107), cursorAt(108, QPointF(350, 575))},
              {}, {}, pausedTimeline(), std::nullopt);
    ASSERT_EQ(events.cursor.size(), 3u);
    EXPECT_EQ(events.cursor[0], (CursorSample{1.0, 0.5, 0.5, QStringLiteral("arrow")}));
    // 4.99996 is stored as 5.0, so the sample at host 107 (recording 5.0) would repeat that time: it is dropped.
    EXPECT_EQ(events.cursor[1].t, 5.0);
    EXPECT_EQ(events.cursor[2], (CursorSample{6.0, 0.25, 0.25, QStringLiteral("arrow")}));
    for (std::size_t i = 1; i < events.cursor.size(); ++i) {
        EXPECT_GT(events.cursor[i].t, events.cursor[i - 1].t);
    }
}

TEST(EventNormalizerTest, StoredCursorTimesStrictlyIncreaseAtTheRoundingLimit)
{
    // Samples 0.03 ms apart: every unrounded time is later than the one before, but several round alike.
    std::vector<RawCursor> samples;
    for (int i = 0; i < 40; ++i) {
        samples.push_back(cursorAt(101 + 0.00003 * i));
    }
    const RecordingEvents events = build(samples, {}, {}, pausedTimeline(), std::nullopt);
    ASSERT_GE(events.cursor.size(), 2u);
    for (std::size_t i = 1; i < events.cursor.size(); ++i) {
        EXPECT_GT(events.cursor[i].t, events.cursor[i - 1].t) << "sample " << i;
    }
    EXPECT_EQ(events.cursor.front().t, 1.0);
    EXPECT_EQ(events.cursor.back().t, 1.0012);
}

TEST(EventNormalizerTest, ClicksAndKeysAreSortedStablyAndLimitedByDuration)
{
    CaptureTimeline timeline(100.0);
    const RecordingEvents events =
        build({},
              {clickAt(103), clickAt(102, true), clickAt(102, false), clickAt(110.0009), clickAt(110.0011),
               clickAt(104, true, QRectF(0, 0, 0, 10))},
              {RawKey{104, 4, "h", 0x20000, true}, RawKey{102, 4, "h", 0, true}, RawKey{102, 4, "h", 0, false}},
              timeline, 10.0);
    ASSERT_EQ(events.clicks.size(), 5u);
    EXPECT_EQ(events.clicks[0], (ClickEvent{2.0, 0.25, 0.25, 0, true}));
    EXPECT_EQ(events.clicks[1], (ClickEvent{2.0, 0.25, 0.25, 0, false}));
    EXPECT_EQ(events.clicks[2].t, 3.0);
    EXPECT_EQ(events.clicks[3], (ClickEvent{4.0, 0, 0, 0, true})); // an empty area gives 0, 0
    EXPECT_EQ(events.clicks[4].t, 10.0009);                        // kept: within the 1 ms slack
    ASSERT_EQ(events.keys.size(), 3u);
    EXPECT_TRUE(events.keys[0].isDown);
    EXPECT_FALSE(events.keys[1].isDown);
    EXPECT_EQ(events.keys[2], (KeyEvent{4.0, 4, "h", 0x20000, true}));
}

TEST(EventNormalizerTest, ZoomHolds)
{
    const CaptureTimeline plain(100.0);
    // 0.4 s with a 0.3 s minimum leaves 0.1 s: too short.
    EXPECT_TRUE(zoomSegments({{101, 101.4}}, plain, 0.3, 1.5).empty());
    const std::vector<ZoomSegment> zooms = zoomSegments({{102.5, 104}, {101, 101.2}}, plain, 0.5, 2.0);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(zooms[0].start, 3.0);
    EXPECT_DOUBLE_EQ(zooms[0].end, 4.0);
    EXPECT_EQ(zooms[0].scale, 2.0);
    EXPECT_TRUE(std::holds_alternative<FollowCursorFocus>(zooms[0].focus));
    EXPECT_EQ(zooms[0].easeIn, 0.6);
    EXPECT_EQ(zooms[0].easeOut, 0.6);
    EXPECT_FALSE(zooms[0].isAuto);

    // Ends inside the pause: the end moves to where the pause sits (recording 5).
    const std::vector<ZoomSegment> intoPause = zoomSegments({{103, 106}}, pausedTimeline(), 0.3, 1.5);
    ASSERT_EQ(intoPause.size(), 1u);
    EXPECT_NEAR(intoPause[0].start, 3.3, 1e-9);
    EXPECT_DOUBLE_EQ(intoPause[0].end, 5.0);
    EXPECT_TRUE(zoomSegments({{105.1, 106.9}}, pausedTimeline(), 0.3, 1.5).empty());
}

// A 200 × 20 point field whose top left sits at the area's (200, 100) point: fractions (0.1, 0.2, 0.2, 0.04).
RawSecureField fieldAt(double t, double width = 200)
{
    return RawSecureField{t, QRectF(300, 580, width, 20), kArea};
}

TEST(EventNormalizerTest, SecureFieldSightingsBecomeMasks)
{
    const CaptureTimeline timeline(100.0);
    std::vector<RawSecureField> sightings;
    for (int k = 0; k <= 5; ++k) {
        sightings.push_back(fieldAt(102.0 + 0.2 * k));
    }
    const std::vector<Redaction> masks = secureFieldRedactions(sightings, timeline, 10, 0.2, 0.6);
    ASSERT_EQ(masks.size(), 1u);
    const Redaction& mask = masks[0];
    EXPECT_EQ(mask.kind, SecretKind::secureField);
    EXPECT_EQ(mask.preview, "Password field");
    EXPECT_EQ(mask.fingerprint, "secure-field-0");
    EXPECT_FALSE(mask.label);
    EXPECT_EQ(mask.status, RedactionStatus::accepted);
    EXPECT_EQ(mask.style, RedactionStyle::solid);
    EXPECT_EQ(mask.origin, Redaction::Origin::recording);
    EXPECT_NEAR(mask.sourceStart, 1.8, 1e-9);
    EXPECT_NEAR(mask.sourceEnd, 3.2, 1e-9);
    ASSERT_EQ(mask.track.size(), 6u);
    // Grown by 0.004 on every side.
    EXPECT_EQ(mask.track[0].rect, CGRectCodable(0.196, 0.196, 0.208, 0.048));

    EXPECT_DOUBLE_EQ(secureFieldRedactions(sightings, timeline, 3.1, 0.2, 0.6)[0].sourceEnd, 3.1);
}

TEST(EventNormalizerTest, SecureFieldTracksSplitOnGapsAndSizeChanges)
{
    const CaptureTimeline timeline(100.0);
    const std::vector<Redaction> apart = secureFieldRedactions({fieldAt(102), fieldAt(102.8)}, timeline, 10, 0.2, 0.6);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[1].fingerprint, "secure-field-1");
    // 30 points wider is 0.03 of the area: a new mask.
    EXPECT_EQ(secureFieldRedactions({fieldAt(102), fieldAt(102.2, 230)}, timeline, 10, 0.2, 0.6).size(), 2u);

    // Wholly outside the area: nothing; partly outside: cut at the area's edge.
    const RawSecureField outside{102, QRectF(2000, 580, 200, 20), kArea};
    EXPECT_TRUE(secureFieldRedactions({outside}, timeline, 10, 0.2, 0.6).empty());
    const RawSecureField partly{102, QRectF(1000, 580, 200, 20), kArea};
    const std::vector<Redaction> cut = secureFieldRedactions({partly}, timeline, 10, 0.2, 0.6);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].track[0].rect, CGRectCodable(0.896, 0.196, 0.104, 0.048));
}

} // namespace
} // namespace vorlen
