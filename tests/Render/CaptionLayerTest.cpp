/*
 * Checks the two text overlays drawn on a frame, the keystroke pill and the captions, first as
 * pure calculations and then as painted pixels. Table-driven tests cover which label or caption
 * line is due at a given time and where the pill stands. The overlay fixtures then paint into a
 * small frame of one known colour and search it for pixels of a telling colour, so they depend on
 * colours and positions rather than on the exact shapes of letters. Each fixture holds a Project
 * that a test edits before calling draw, which wraps the current settings in a fresh RenderState.
 */
#include "Render/CaptionLayer.h"

#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace vorlen {
namespace {

using testing_pictures::boundsWhere;
using testing_pictures::filledPicture;
using testing_pictures::isRed;

// Pixel positions in the tests below are worked out from this size. With a padding of 10, for
// example, the last pill row at the bottom is 180 − 10 − 1 = 169.
const QSize kCaptionFrameSize(320, 180);

using Labels = std::vector<RenderState::KeyLabel>;

// Copies the project, so the state is a snapshot: later edits to the caller's project do not reach
// it, and a test that changes settings has to build a new state.
RenderState stateWith(const Project& project, Labels labels = {})
{
    RenderState state;
    state.project = std::make_shared<const Project>(project);
    state.keyLabels = std::make_shared<const Labels>(std::move(labels));
    return state;
}

// The thresholds leave a margin for blending at letter edges, and the limit on red keeps white
// pixels from counting as green.
bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 200 && qRed(pixel) < 60;
}

// ---- Which keystroke label shows, and how strongly

struct LabelTimingCase {
    const char* name;
    // Listed in order of time, each with its press time in seconds and its text.
    Labels labels;
    double duration;
    double src;
    std::optional<QString> expectedText; // none: no pill
    // Not looked at when no pill is expected; those rows simply carry 0.
    double expectedFade;
};

class KeystrokeTimingTest : public testing::TestWithParam<LabelTimingCase> {};

TEST_P(KeystrokeTimingTest, ShowsTheLatestLabelWhoseTimeHasCome)
{
    KeystrokeSettings settings;
    settings.duration = GetParam().duration;

    const auto pill = CaptionLayer::keystrokeAt(GetParam().labels, settings, GetParam().src);

    // Has to be fatal: the check below dereferences the expected text whenever a pill came back,
    // which is valid only if both sides agree that there is one.
    ASSERT_EQ(pill.has_value(), GetParam().expectedText.has_value());
    if (pill) {
        EXPECT_EQ(pill->text, *GetParam().expectedText);
        EXPECT_NEAR(pill->fade, GetParam().expectedFade, 1e-9);
    }
}

const Labels kOneLabel{{1.0, QStringLiteral("A")}};
// B is pressed 0.3 s after A, while A would still be showing, so the pair tests which of two live
// labels wins.
const Labels kTwoLabels{{1.0, QStringLiteral("A")}, {1.3, QStringLiteral("B")}};

// With age = src − press time, the fade is the smaller of age ÷ 0.12 and (duration − age) × 4,
// capped at 1. The start is inclusive and the end exclusive: at age 0 there is a pill with fade 0,
// at age 1.5 of 1.5 there is none. Halfway in, 0.06 ÷ 0.12 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeystrokeTimingTest,
    testing::Values(LabelTimingCase{"noLabels", {}, 1.5, 1.0, std::nullopt, 0},
                    LabelTimingCase{"beforeTheFirstLabel", kOneLabel, 1.5, 0.99, std::nullopt, 0},
                    LabelTimingCase{"atThePressTransparent", kOneLabel, 1.5, 1.0, QStringLiteral("A"), 0},
                    LabelTimingCase{"halfwayIn", kOneLabel, 1.5, 1.06, QStringLiteral("A"), 0.5},
                    LabelTimingCase{"fullAfterFadeIn", kOneLabel, 1.5, 1.5, QStringLiteral("A"), 1},
                    // age 1.4: 0.1 s left of 0.25 s of fading out
                    LabelTimingCase{"fadingOut", kOneLabel, 1.5, 2.4, QStringLiteral("A"), 0.4},
                    LabelTimingCase{"goneAtItsDuration", kOneLabel, 1.5, 2.5, std::nullopt, 0},
                    // age 0.1: fading in gives 0.1 ÷ 0.12, fading out (0.2 − 0.1) × 4 = 0.4
                    LabelTimingCase{"shortDurationOverlapsTheFades", kOneLabel, 0.2, 1.1, QStringLiteral("A"), 0.4},
                    // the newer label starts over from transparent: 0.05 ÷ 0.12
                    LabelTimingCase{"newerLabelReplacesOlder", kTwoLabels, 1.5, 1.35, QStringLiteral("B"), 0.05 / 0.12},
                    LabelTimingCase{"olderLabelBeforeTheNewer", kTwoLabels, 1.5, 1.2, QStringLiteral("A"), 1}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Where the pill stands

struct PillRectCase {
    const char* name;
    VerticalPosition position;
    HorizontalAlign align;
    // Multiplies the size and the padding, but not the text width, which is passed in already
    // measured: at unit 2 the width is 50 + 0.6 × 80 = 98, not 148.
    double unit;
    double textWidth;
    QRectF expected; // frame 320 × 180, size 40, padding 10
};

class KeystrokePillRectTest : public testing::TestWithParam<PillRectCase> {};

TEST_P(KeystrokePillRectTest, PlacesThePillByPositionAndAlign)
{
    KeystrokeSettings settings;
    settings.size = 40;
    settings.padding = 10;
    settings.position = GetParam().position;
    settings.align = GetParam().align;

    EXPECT_EQ(CaptionLayer::keystrokePillRect(settings, kCaptionFrameSize, GetParam().unit, GetParam().textWidth),
              GetParam().expected);
}

// The offsets follow from the pill's own size: centred x is (320 − 74)/2 = 123, trailing x is 320
// − 10 − 74 = 236, and the bottom row's y is 180 − 10 − 40 = 130.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeystrokePillRectTest,
    testing::Values(
        // width max(40, 50 + 0.6 × 40) = 74
        PillRectCase{"leadingBottom", VerticalPosition::bottom, HorizontalAlign::leading, 1, 50, {10, 130, 74, 40}},
        PillRectCase{"centerTop", VerticalPosition::top, HorizontalAlign::center, 1, 50, {123, 10, 74, 40}},
        PillRectCase{"trailingBottom", VerticalPosition::bottom, HorizontalAlign::trailing, 1, 50, {236, 130, 74, 40}},
        // 10 + 24 is narrower than high: a square pill
        PillRectCase{
            "narrowTextTrailingTop", VerticalPosition::top, HorizontalAlign::trailing, 1, 10, {270, 10, 40, 40}},
        // h 80, margin 20, width max(80, 50 + 48)
        PillRectCase{"unitTwo", VerticalPosition::top, HorizontalAlign::leading, 2, 50, {20, 20, 98, 80}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- The pill on the frame

class KeystrokeOverlayTest : public testing::Test {
protected:
    // Size and padding match the placement table, so with a unit of 1 the pill is 40 high and
    // stands 10 from its edges. The flat style at full opacity gives a fill whose colour can be
    // predicted.
    KeystrokeOverlayTest() : project_(QStringLiteral("Keys"))
    {
        project_.keystrokes.size = 40;
        project_.keystrokes.padding = 10;
        project_.keystrokes.style = KeystrokeStyle::flat;
        project_.keystrokes.opacity = 1;
    }

    // The one label is pressed at 1.0, so src 1.5 is an age of 0.5, past the fade in and well
    // before the fade out. Painting goes to a copy, which leaves the base unchanged for comparison
    // afterwards.
    QImage draw(const QImage& base, double src)
    {
        QImage frame = base;
        CaptionLayer::keystrokeOverlay(frame, stateWith(project_, {{1.0, QStringLiteral("K")}}), src, kCaptionFrameSize,
                                       1.0, art_);
        return frame;
    }

    Project project_;
    RenderArt art_;
};

TEST_F(KeystrokeOverlayTest, StandsInTheCornerItIsAskedFor)
{
    struct Row {
        VerticalPosition position;
        HorizontalAlign align;
    };
    // Two opposite corners are enough to touch all four edges of the frame once.
    for (const Row row : {Row{VerticalPosition::bottom, HorizontalAlign::trailing},
                          Row{VerticalPosition::top, HorizontalAlign::leading}}) {
        project_.keystrokes.position = row.position;
        project_.keystrokes.align = row.align;
        const QImage frame = draw(filledPicture(kCaptionFrameSize, Qt::white), 1.5);

        const QRect pill = boundsWhere(frame, [](QRgb pixel) { return pixel != qRgb(255, 255, 255); });
        ASSERT_FALSE(pill.isEmpty());
        EXPECT_EQ(pill.height(), 40);
        if (row.position == VerticalPosition::bottom) {
            // QRect's bottom and right name the last pixel inside, hence 130 + 40 − 1 = 169 and
            // 320 − 10 − 1 = 309.
            EXPECT_EQ(pill.bottom(), 169);
            EXPECT_EQ(pill.right(), 309);
        } else {
            EXPECT_EQ(pill.top(), 10);
            EXPECT_EQ(pill.left(), 10);
        }
    }
}

TEST_F(KeystrokeOverlayTest, FlatFillFollowsTheOpacity)
{
    struct Row {
        double opacity;
        int expectedRed; // fill 0.1 × 255 ≈ 26 at alpha 0.5 + 0.5 × min(opacity, 1), or 0.5 below 0, over white
    };
    // Fixes the left edge at x 10, so that the sampled pixel at x 14 lies inside the pill and
    // before the text however wide the font draws the letter.
    project_.keystrokes.align = HorizontalAlign::leading;
    // The rows at 3 and −1 check the clamping: they must look like 1 and 0. At opacity 0 the fill
    // still has alpha 0.5, which over white gives 0.5 × 26 + 0.5 × 255 ≈ 140.
    for (const Row row : {Row{1, 26}, Row{3, 26}, Row{0, 140}, Row{-1, 140}}) {
        project_.keystrokes.opacity = row.opacity;
        const QImage frame = draw(filledPicture(kCaptionFrameSize, Qt::white), 1.5);
        // Left of the text, inside the pill (left edge 10, centre 150).
        EXPECT_NEAR(qRed(frame.pixel(14, 150)), row.expectedRed, 2) << row.opacity;
    }
}

TEST_F(KeystrokeOverlayTest, FadesInFromThePress)
{
    project_.keystrokes.align = HorizontalAlign::leading;
    const QImage white = filledPicture(kCaptionFrameSize, Qt::white);

    // Whole frames are compared, so at fade 0 not a single pixel may change. The same holds before
    // the press and, with the default duration, from 2.5 on.
    EXPECT_EQ(draw(white, 1.0), white);
    EXPECT_EQ(draw(white, 0.9), white);
    EXPECT_NEAR(qRed(draw(white, 1.06).pixel(14, 150)), 140, 2); // half strength: 26 and 255 evenly mixed
    EXPECT_EQ(draw(white, 2.5), white);
}

TEST_F(KeystrokeOverlayTest, GlassBlursTheFrameBeneathAndDrawsARim)
{
    project_.keystrokes.style = KeystrokeStyle::glass;
    project_.keystrokes.opacity = 0; // no tint: the backdrop shows as it is

    QImage stripes(kCaptionFrameSize, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < kCaptionFrameSize.width(); ++x) {
        for (int y = 0; y < kCaptionFrameSize.height(); ++y) {
            // Columns alternate every pixel, so a blurred backdrop averages to about 127.5,
            // whereas an unblurred one would show 0 or 255, far outside the tolerance of 12.
            stripes.setPixel(x, y, x % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    const QImage blurred = draw(stripes, 1.5);
    const QRgb inside = blurred.pixel(150, 150); // left of the centred text
    EXPECT_NEAR(qRed(inside), 128, 12);

    // Blurring plain black gives black again, so whatever is lit in the result was drawn by the
    // pill itself: its rim and its text.
    const QImage black = filledPicture(kCaptionFrameSize, Qt::black);
    const QImage rimmed = draw(black, 1.5);
    // The rim, "#FFFFFF33" over black, runs along the pill's top edge at y 130; inside it stays black.
    EXPECT_NEAR(qRed(rimmed.pixel(160, 130)), 0x33, 3);
    EXPECT_EQ(qRed(rimmed.pixel(160, 129)), 0);
    const QRect pill = boundsWhere(rimmed, [](QRgb pixel) { return qRed(pixel) > 0; });
    // Four pixels in from the leftmost lit column, at the pill's middle row, is past the rim and
    // still before the text.
    EXPECT_NEAR(qRed(rimmed.pixel(pill.left() + 4, 150)), 0, 2);
}

// ---- Caption words and lines

TEST(CaptionWordsTest, SpreadsTheTextsWordsEvenly)
{
    // Two spaces between the first words: the empty piece is dropped.
    const CaptionSegment segment(10, 12, QStringLiteral("alpha  beta gamma"), {});

    const std::vector<CaptionWord> words = CaptionLayer::captionWords(segment);

    // Fatal on purpose: the loop indexes two arrays of three entries by the number of words
    // returned and would read past their ends if there were more.
    ASSERT_EQ(words.size(), 3u);
    // The segment's two seconds are shared equally, 2/3 s a word regardless of its length, and
    // each word starts where the one before it ends.
    const double expected[][2] = {{10.0, 10.0 + 2.0 / 3}, {10.0 + 2.0 / 3, 10.0 + 4.0 / 3}, {10.0 + 4.0 / 3, 12.0}};
    const char* texts[] = {"alpha", "beta", "gamma"};
    for (size_t index = 0; index < words.size(); ++index) {
        EXPECT_EQ(words[index].text, QString::fromUtf8(texts[index]));
        EXPECT_NEAR(words[index].start, expected[index][0], 1e-9);
        EXPECT_NEAR(words[index].end, expected[index][1], 1e-9);
    }
}

// Words that carry their own times win over the segment's text and come back unchanged, including
// the gap from 1 to 1.5. Empty and blank text yields an empty list rather than one empty word.
TEST(CaptionWordsTest, KeepsTimedWordsAndFindsNoneInBlankText)
{
    const std::vector<CaptionWord> timed{{0, 1, QStringLiteral("one")}, {1.5, 2, QStringLiteral("two")}};
    EXPECT_EQ(CaptionLayer::captionWords(CaptionSegment(0, 2, QStringLiteral("ignored text"), timed)), timed);
    EXPECT_TRUE(CaptionLayer::captionWords(CaptionSegment(0, 2, QString(), {})).empty());
    EXPECT_TRUE(CaptionLayer::captionWords(CaptionSegment(0, 2, QStringLiteral("   "), {})).empty());
}

// Words "w0" … "w<count − 1>", word i from start + i to start + i + 1.
CaptionSegment numberedSegment(double start, int count, const QString& prefix = QStringLiteral("w"))
{
    std::vector<CaptionWord> words;
    for (int index = 0; index < count; ++index) {
        words.push_back(CaptionWord{start + index, start + index + 1, prefix + QString::number(index)});
    }
    // The text stays empty because the words carry the content, and the segment ends exactly when
    // its last word does. Rows rely on this to place the moment of lingering.
    return CaptionSegment(start, start + count, QString(), words);
}

struct CaptionLineCase {
    const char* name;
    std::vector<CaptionSegment> segments;
    // The words are cut into consecutive groups of this size; values below 1 count as 1.
    std::int64_t maxWordsPerLine;
    double src;
    // Holds the words of the line and the position of the active one within that line, not within
    // the segment.
    std::optional<CaptionLayer::CaptionLine> expected;
};

class CaptionLineTest : public testing::TestWithParam<CaptionLineCase> {};

TEST_P(CaptionLineTest, PicksTheSegmentLineAndActiveWord)
{
    CaptionTrack track;
    track.segments = GetParam().segments;
    track.maxWordsPerLine = GetParam().maxWordsPerLine;

    // Compares the optionals as a whole, so an unexpected line and a missing one both fail here.
    EXPECT_EQ(CaptionLayer::captionLineAt(track, GetParam().src), GetParam().expected);
}

using Line = CaptionLayer::CaptionLine;

// Starts at 5 but its first word only at 5.5.
const CaptionSegment kLateFirstWord(5, 8, QString(),
                                    {{5.5, 6, QStringLiteral("late")}, {6, 8, QStringLiteral("words")}});

// The active word is the last one whose start has come, start included, or the first if none has.
// At 8.5 that is w8; lines of six put it in the second line, w6 to w11, at position 8 − 6 = 2. At
// 13.5 it is w13, which is position 1 in the short third line starting at w12. In the overlap row
// a1 starts exactly at 6 and is already active.
INSTANTIATE_TEST_SUITE_P(
    Rows, CaptionLineTest,
    testing::Values(
        CaptionLineCase{"noSegments", {}, 6, 1, std::nullopt},
        CaptionLineCase{"beforeTheSegment", {numberedSegment(2, 3)}, 6, 1.9, std::nullopt},
        CaptionLineCase{"firstWordBeforeItStarts", {kLateFirstWord}, 6, 5.2, Line{{"late", "words"}, 0}},
        CaptionLineCase{"lastStartedWord", {numberedSegment(2, 3)}, 6, 3.5, Line{{"w0", "w1", "w2"}, 1}},
        // ends at 5; shown until 5.15 with its last word active
        CaptionLineCase{"lingersAfterTheEnd", {numberedSegment(2, 3)}, 6, 5.1, Line{{"w0", "w1", "w2"}, 2}},
        CaptionLineCase{"goneAfterLingering", {numberedSegment(2, 3)}, 6, 5.2, std::nullopt},
        // both hold 6; the one listed first wins though it starts later
        CaptionLineCase{"overlapKeepsListOrder",
                        {numberedSegment(5, 3, QStringLiteral("a")), numberedSegment(4, 4, QStringLiteral("b"))},
                        6,
                        6,
                        Line{{"a0", "a1", "a2"}, 1}},
        CaptionLineCase{"zeroWordsPerLineMeansOne", {numberedSegment(0, 3)}, 0, 1.5, Line{{"w1"}, 0}},
        CaptionLineCase{"negativeWordsPerLineMeansOne", {numberedSegment(0, 3)}, -4, 2.5, Line{{"w2"}, 0}},
        CaptionLineCase{
            "secondLineOfSix", {numberedSegment(0, 14)}, 6, 8.5, Line{{"w6", "w7", "w8", "w9", "w10", "w11"}, 2}},
        CaptionLineCase{"shortLastLine", {numberedSegment(0, 14)}, 6, 13.5, Line{{"w12", "w13"}, 1}},
        CaptionLineCase{"blankTextWithoutWords", {CaptionSegment(0, 2, QStringLiteral("  "), {})}, 6, 1, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- The caption on the frame

class CaptionOverlayTest : public testing::Test {
protected:
    // Two equal words of one second each, so time 0.5 falls in the first and 1.5 in the second.
    // Text is pure green and highlight pure red, which lets isGreen and isRed tell the two apart
    // in the painted frame.
    CaptionOverlayTest() : project_(QStringLiteral("Captions"))
    {
        project_.captions.segments = {
            CaptionSegment(0, 2, QString(), {{0, 1, QStringLiteral("mmmm")}, {1, 2, QStringLiteral("mmmm")}})};
        project_.captions.fontSize = 20;
        project_.captions.textHex = QStringLiteral("#00FF00");
        project_.captions.highlightHex = QStringLiteral("#FF0000");
    }

    // Starts from black, so any red or green found afterwards was painted by the overlay.
    QImage draw(double src)
    {
        QImage frame = filledPicture(kCaptionFrameSize, Qt::black);
        CaptionLayer::captionOverlay(frame, stateWith(project_), src, kCaptionFrameSize, 1.0, art_);
        return frame;
    }

    Project project_;
    RenderArt art_;
};

TEST_F(CaptionOverlayTest, StandsCentredAtTheBottomOrTheTop)
{
    // The boxed style fills its box with the highlight colour, so the bounds of the red pixels are
    // the bounds of the box.
    project_.captions.style = CaptionStyle::boxed;

    project_.captions.position = VerticalPosition::bottom;
    const QRect bottom = boundsWhere(draw(0.5), isRed);
    ASSERT_FALSE(bottom.isEmpty());
    // Adding 1 turns the inclusive right pixel into the outer edge; a box over columns 150 to 169
    // then has its centre at 160 and not at 159.5.
    EXPECT_NEAR((bottom.left() + bottom.right() + 1) / 2.0, 160, 1);
    EXPECT_NEAR(bottom.bottom() + 1, 180 - 0.07 * 180, 1); // 167.4

    project_.captions.position = VerticalPosition::top;
    const QRect top = boundsWhere(draw(0.5), isRed);
    ASSERT_FALSE(top.isEmpty());
    EXPECT_NEAR((top.left() + top.right() + 1) / 2.0, 160, 1);
    EXPECT_NEAR(top.top(), 0.07 * 180, 1); // 12.6
    EXPECT_EQ(top.size(), bottom.size());
}

// The fixture asks for green text, so a frame without green shows that this style does not use the
// text colour.
TEST_F(CaptionOverlayTest, BoxedTextIsDarkWhateverTheTextColour)
{
    project_.captions.style = CaptionStyle::boxed;
    const QImage frame = draw(0.5);

    EXPECT_FALSE(boundsWhere(frame, isRed).isEmpty());
    EXPECT_TRUE(boundsWhere(frame, isGreen).isEmpty());
    const QRect box = boundsWhere(frame, isRed);
    EXPECT_FALSE(boundsWhere(frame.copy(box), [](QRgb pixel) { return qRed(pixel) < 40; }).isEmpty());
}

// A word is active at 0.5 here too, yet no red may appear: this style uses neither a box nor a
// highlight.
TEST_F(CaptionOverlayTest, PlainTextHasNoBox)
{
    project_.captions.style = CaptionStyle::plain;
    const QImage frame = draw(0.5);

    EXPECT_FALSE(boundsWhere(frame, isGreen).isEmpty());
    EXPECT_TRUE(boundsWhere(frame, isRed).isEmpty());
}

// The two styles differ at 1.5: the pill moves on and leaves the first word, while karaoke keeps
// every word red once it has been spoken.
TEST_F(CaptionOverlayTest, MarksTheActiveWord)
{
    struct Row {
        CaptionStyle style;
        double src;
        bool expectRedLeft;
        bool expectRedRight;
    };
    const Row rows[] = {
        {CaptionStyle::highlightPill, 0.5, true, false}, // the pill behind the first word
        {CaptionStyle::highlightPill, 1.5, false, true}, // behind the second
        {CaptionStyle::karaoke, 0.5, true, false},       // the first word spoken
        {CaptionStyle::karaoke, 1.5, true, true},        // both spoken
    };
    for (const Row& row : rows) {
        project_.captions.style = row.style;
        const QImage frame = draw(row.src);
        // The line "mmmm mmmm" is centred on x 160; each half holds one word and the margin of its pill.
        const bool redLeft = !boundsWhere(frame.copy(0, 0, 150, 180), isRed).isEmpty();
        // The twenty columns from 150 to 169 belong to neither half, so colour near the gap
        // between the words cannot count for the wrong side.
        const bool redRight = !boundsWhere(frame.copy(170, 0, 150, 180), isRed).isEmpty();
        EXPECT_EQ(redLeft, row.expectRedLeft) << int(row.style) << " at " << row.src;
        EXPECT_EQ(redRight, row.expectRedRight) << int(row.style) << " at " << row.src;
    }
}

// The last word ends at 2 and a caption lingers for 0.15 s, so at 2.2 nothing is due and the frame
// must come back identical.
TEST_F(CaptionOverlayTest, LeavesTheFrameAloneWithoutACaption)
{
    EXPECT_EQ(draw(2.2), filledPicture(kCaptionFrameSize, Qt::black));
}

} // namespace
} // namespace vorlen
