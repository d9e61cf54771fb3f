/*
 * Checks how a plan lays music, ducking and titles on a 30 fps frame grid, without writing any
 * file. audioPlanOf builds a project with one clip, and tables of rows then compare the pieces
 * from musicPieces and the envelopes from duckGain with frame numbers worked out by hand. The
 * title test makes its own project and reads the titles straight from the plan.
 */
#include "Export/Handoff/NLEPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vorlen {
namespace {

// One recording clip of `seconds` on a 1920 × 1080 canvas, planned at 30 fps.
NLEPlan audioPlanOf(double seconds, const std::vector<ExtraAudioTrack>& tracks = {})
{
    Project project(QStringLiteral("Audio"));
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 1920, 1080), seconds);
    project.clips.push_back(Clip(0, seconds, RecordingSource{}));
    project.audio.extraTracks = tracks;
    return NLEPlan::make(project, NLEOptions{});
}

// The volume is fixed at 0.3, the value that the piece test expects to find unchanged on every
// piece.
ExtraAudioTrack bedTrack(const QUuid& media, double start, bool loop)
{
    ExtraAudioTrack track;
    track.mediaID = media;
    track.start = start;
    track.loop = loop;
    track.volume = 0.3;
    return track;
}

// The part of a piece that differs between rows, in frames. The defaulted comparison lets whole
// lists be checked at once.
struct MusicPieceRow {
    std::int64_t start;
    std::int64_t frames;
    std::int64_t fadeOut;
    bool operator==(const MusicPieceRow&) const = default;
};

// Lets the test framework print a piece readably on failure, for example 60+105 fade 0.
std::ostream& operator<<(std::ostream& out, const MusicPieceRow& piece)
{
    return out << piece.start << "+" << piece.frames << " fade " << piece.fadeOut;
}

// Times go in as seconds, and the expected pieces are in frames.
struct MusicCase {
    const char* name;
    double timelineSeconds;
    double start;
    bool loop;
    std::optional<double> fileSeconds; // none: the file's length is unknown
    std::vector<MusicPieceRow> expected;
};

class NLEMusicPieces : public testing::TestWithParam<MusicCase> {};

TEST_P(NLEMusicPieces, LayTheTrackOnTheFrameGrid)
{
    const MusicCase& row = GetParam();
    const QUuid media = QUuid::createUuid();
    const NLEPlan plan = audioPlanOf(row.timelineSeconds, {bedTrack(media, row.start, row.loop)});
    std::map<QUuid, double> lengths;
    // An unknown length is passed on as a missing map entry, not as zero, and must give no pieces
    // at all.
    if (row.fileSeconds) {
        lengths[media] = *row.fileSeconds;
    }
    std::vector<MusicPieceRow> pieces;
    for (const NLEMusicPiece& piece : plan.musicPieces(lengths)) {
        EXPECT_EQ(piece.mediaID, media);
        EXPECT_EQ(piece.track, 0);
        EXPECT_EQ(piece.volume, 0.3);
        pieces.push_back({piece.start, piece.frames, piece.fadeOutFrames});
    }
    EXPECT_EQ(pieces, row.expected);
}

// A piece fades only when it touches the end of the timeline: playedOnce stops at frame 165 of 300
// and does not. In cutAtTheEnd the 150-frame file keeps 60 frames. A file of 0.05 s covers just
// one whole frame and yields nothing. The last row's final piece is 2 frames long, so its fade
// shrinks to 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, NLEMusicPieces,
    testing::Values(
        // 300 frames; a 3.5 s file is 105 frames, repeated from frame 60 until the end, which fades over 30.
        MusicCase{"loopingFrom2s", 10, 2, true, 3.5, {{60, 105, 0}, {165, 105, 0}, {270, 30, 30}}},
        MusicCase{"playedOnce", 10, 2, false, 3.5, {{60, 105, 0}}},
        MusicCase{"cutAtTheEnd", 10, 8, false, 5, {{240, 60, 30}}},
        // Before the start it begins at frame 0 with a whole first copy.
        MusicCase{"startsBeforeTheTimeline", 10, -1, true, 3.5, {{0, 105, 0}, {105, 105, 0}, {210, 90, 30}}},
        MusicCase{"startsAtTheEnd", 10, 10, true, 3.5, {}}, MusicCase{"fileTooShort", 10, 0, true, 0.05, {}},
        MusicCase{"lengthUnknown", 10, 0, true, std::nullopt, {}},
        // 1.5 s is no longer than the fade threshold: nothing fades.
        MusicCase{"shortTimelineHasNoFade", 1.5, 0, true, 3, {{0, 45, 0}}},
        // 0.999 s rounds down to 29 frames, not up to 30.
        MusicCase{"lengthRoundsDown", 2, 0, true, 0.999, {{0, 29, 0}, {29, 29, 0}, {58, 2, 2}}}),
    [](const auto& row) { return std::string(row.param.name); });

// The plain test can share the suite name with the rows above, since those run under the prefix
// Rows/.
TEST(NLEMusicPieces, TracksKeepTheirPlaceInTheProjectList)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // The middle track's id is not in the map of lengths, so it gives no piece, but the third
    // track must still report index 2.
    const NLEPlan plan = audioPlanOf(
        4, {bedTrack(first, 0, false), bedTrack(QUuid::createUuid(), 0, false), bedTrack(second, 1, false)});
    const std::vector<NLEMusicPiece> pieces = plan.musicPieces({{first, 1.0}, {second, 1.0}});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].track, 0);
    EXPECT_EQ(pieces[1].track, 2) << "the track without a known file still counts";
    EXPECT_EQ(pieces[1].start, 30);
}

// start and frames place the item on the timeline, while the expected points count from the item's
// own start: an item at frame 63 has its first point at 0.
struct DuckCase {
    const char* name;
    std::int64_t start;
    std::int64_t frames;
    std::vector<NLEGainPoint> expected;
};

class NLEDuckGain : public testing::TestWithParam<DuckCase> {};

TEST_P(NLEDuckGain, FollowsTheShapeInsideTheItem)
{
    NLEPlan plan = audioPlanOf(10);
    // Speech 2 s to 3 s at dip 0.5: falls from 1.88 s (frame 56.4), back up by 3.3 s (frame 99).
    plan.duck = DuckShape({TimeRange{2, 3}}, 0.5, 0.3);
    // The sizes are compared with a fatal check first, so the loop cannot index past the shorter
    // list.
    const std::vector<NLEGainPoint> gain = plan.duckGain(GetParam().start, GetParam().frames);
    ASSERT_EQ(gain.size(), GetParam().expected.size());
    for (size_t i = 0; i < gain.size(); ++i) {
        EXPECT_EQ(gain[i].frame, GetParam().expected[i].frame) << i;
        EXPECT_NEAR(gain[i].factor, GetParam().expected[i].factor, 1e-9) << i;
    }
}

// An item that stays at full level gets an empty list, not a flat envelope. In endsInTheRelease
// the item runs from frame 75 to 96: speech ends at frame 90, which is 15 within the item, and the
// level at its end is 0.5 + 0.5 × 0.2 / 0.3 = 5/6.
INSTANTIATE_TEST_SUITE_P(
    Rows, NLEDuckGain,
    testing::Values(DuckCase{"emptyItem", 60, 0, {}}, DuckCase{"farFromSpeech", 150, 60, {}},
                    // Wholly inside the dip: its two ends only.
                    DuckCase{"insideTheDip", 63, 21, {{0, 0.5}, {21, 0.5}}},
                    DuckCase{"acrossTheWholeDip", 0, 300, {{0, 1}, {56, 1}, {60, 0.5}, {90, 0.5}, {99, 1}, {300, 1}}},
                    // The item ends at 3.2 s, two thirds up the 0.3 s release.
                    DuckCase{"endsInTheRelease", 75, 21, {{0, 0.5}, {15, 0.5}, {21, 5.0 / 6}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NLEDuckGain, NoShapeNoEnvelope)
{
    EXPECT_TRUE(audioPlanOf(10).duckGain(0, 300).empty());
}

TEST(NLEPlanTitles, TextOverlaysBecomeTitlesAfterCaptionsOfTheSameFrame)
{
    Project project(QStringLiteral("Titles"));
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 1920, 1080), 4);
    project.clips.push_back(Clip(0, 4, RecordingSource{}));
    // The caption and the text overlay both start at 1 s, frame 30, so their order in the plan
    // shows which kind goes first.
    project.captions.segments.push_back(CaptionSegment(1, 2, QStringLiteral("Said"), {}));
    Overlay text(Overlay::Kind::text, 1, 9, QRectF(0.25, 0.5, 0.5, 0.2));
    text.text = QStringLiteral("Shown");
    text.fontSize = 64;
    text.colorHex = QStringLiteral("#FF0000");
    project.overlays.push_back(text);
    // Neither of these two overlays may become a title. A blur has no text, and the other spans
    // frames 119.7 to 120.3, which leaves no whole frame before the timeline ends at 120.
    project.overlays.push_back(Overlay(Overlay::Kind::blur, 0, 2, QRectF(0, 0, 1, 1)));
    project.overlays.push_back(Overlay(Overlay::Kind::text, 3.99, 4.01, QRectF(0, 0, 1, 1)));
    NLEOptions options;
    options.resolution = ExportResolution::p720;
    const NLEPlan plan = NLEPlan::make(project, options);

    ASSERT_EQ(plan.titles.size(), 2u);
    EXPECT_EQ(plan.titles[0].kind, NLETitle::Kind::caption);
    const NLETitle& title = plan.titles[1];
    EXPECT_EQ(title.kind, NLETitle::Kind::text);
    EXPECT_EQ(title.start, 30);
    EXPECT_EQ(title.end, 120) << "cut at the end of the timeline";
    EXPECT_EQ(title.text, QStringLiteral("Shown"));
    // 720p of a 1080 canvas: k = 2/3, unit 1, so 64 pt become 42.67 px; the centre is at (0.5, 0.6) of 1280 × 720.
    EXPECT_NEAR(title.fontSize, 64.0 * 2 / 3, 1e-9);
    // The rectangle's centre is 0.25 + 0.5 / 2 = 0.5 across and 0.5 + 0.2 / 2 = 0.6 down, which
    // gives 640 and 432 pixels.
    EXPECT_EQ(title.center, QPointF(640, 432));
    EXPECT_EQ(title.colorHex, QStringLiteral("#FF0000"));
    EXPECT_TRUE(title.enabled);
}

} // namespace
} // namespace vorlen
