/*
 * Checks the pictures RenderArt makes (cursors, round marks, text and caption lines) and the cache
 * that holds them. Calls on an object, such as cursor, text, ring, disc and captionLine, are
 * judged by cacheKey, which tells a kept image from one painted anew, and by the entry count in
 * statsForTesting. The static drawText and drawCaption are called directly where size and ink
 * matter, and small helpers reduce a picture to alpha values or column counts. A test that counts
 * entries makes its own RenderArt, so the count starts from nothing; the one test on the shared
 * object resets it before and after.
 */
#include "Render/RenderArt.h"

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// A total over the whole picture grows with its area, so two sums can be compared only for images
// of equal size.
qint64 alphaSum(const QImage& image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += alphaAt(image, x, y);
        }
    }
    return sum;
}

// One row of the cursor table. Cursor images are square, so one side length is enough, and the hot
// spot is in image pixels from the top-left corner, with the padding around the shape included.
struct CursorCase {
    const char* name;
    CursorKind kind;
    const char* shape;
    double height;
    int expectedSide;
    double expectedHotX;
    double expectedHotY;
};

class RenderArtCursorTest : public testing::TestWithParam<CursorCase> {};

// h = 48 unless said: pad = 16.8, side = 48 + 33.6 = 81.6, truncated to 81.
TEST_P(RenderArtCursorTest, HasTheSideAndHotSpotOfItsShape)
{
    RenderArt art;
    const CursorCase& row = GetParam();
    const std::optional<RenderArt::CursorImage> cursor =
        art.cursor(QString::fromLatin1(row.shape), row.kind, row.height);
    // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
    // when it is empty.
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->image.size(), QSize(row.expectedSide, row.expectedSide));
    EXPECT_EQ(cursor->image.format(), QImage::Format_ARGB32_Premultiplied);
    // The side is cut to whole pixels but the hot spot keeps its fraction, hence a tolerance that
    // leaves no room for rounding.
    EXPECT_NEAR(cursor->hotSpot.x(), row.expectedHotX, 1e-9);
    EXPECT_NEAR(cursor->hotSpot.y(), row.expectedHotY, 1e-9);
}

// The kind wins over the shape name: the dot row asks for "ibeam" and still gets the dot's hot
// spot, 16.8 + 0.25 × 48 = 28.8. Heights go to the nearest even number before anything is derived,
// so 47.3 becomes 48 and gives the arrow row's numbers. The row name becomes part of the test
// name, so it has to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, RenderArtCursorTest,
    testing::Values(CursorCase{"arrow", CursorKind::macOS, "arrow", 48, 81, 20.64, 19.68}, // 16.8 + 0.08 h, + 0.06 h
                    CursorCase{"unknownShapeIsArrow", CursorKind::macOS, "crosshair", 48, 81, 20.64, 19.68},
                    CursorCase{"ibeam", CursorKind::macOS, "ibeam", 48, 81, 26.4, 40.8},       // + 0.2 h, + 0.5 h
                    CursorCase{"pointer", CursorKind::macOS, "pointer", 48, 81, 35.04, 19.68}, // + 0.38 h, + 0.06 h
                    CursorCase{"touch", CursorKind::touch, "arrow", 48, 81, 36.0, 36.0},       // + 0.4 h
                    CursorCase{"dot", CursorKind::dot, "ibeam", 48, 81, 28.8, 28.8},           // + 0.25 h
                    CursorCase{"roundsToEvenHeight", CursorKind::macOS, "arrow", 47.3, 81, 20.64, 19.68},
                    // h = 8 at least: pad 2.8, side 13.6 → 13, hot spot 2.8 + 0.64, 2.8 + 0.48.
                    CursorCase{"tinyHeightIsEight", CursorKind::macOS, "arrow", 3, 13, 3.44, 3.28}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RenderArtTest, ArrowIsDrawnUprightWithItsTipNearTheHotSpot)
{
    RenderArt art;
    const QImage arrow = art.cursor(QStringLiteral("arrow"), CursorKind::macOS, 48)->image;
    // Units are 2 px, origin (16.8, 16.8 − 0.6 for the flip about 81.6). Unit (5, 10) lies in the black inner
    // polygon: pixel (26.8, 36.2); unit (2.6, 5) on the white rim: pixel (22, 26.2).
    EXPECT_EQ(arrow.pixel(26, 36), qRgba(0, 0, 0, 255));
    EXPECT_EQ(arrow.pixel(22, 26), qRgba(255, 255, 255, 255));
    // Above the tip (unit y 0) nothing is drawn, shadow falls downwards.
    EXPECT_EQ(alphaAt(arrow, 22, 12), 0);
    // Right of the arrow, below its wing (unit (14, 16)): only the soft shadow.
    const int shadow = alphaAt(arrow, 44, 48);
    // Some alpha must be there, but less than half: a value near 255 would mean that the arrow
    // itself reaches this pixel.
    EXPECT_GT(shadow, 0);
    EXPECT_LT(shadow, 128);
}

TEST(RenderArtTest, NearbyHeightsShareOneEntryAndKindsAndShapesEachHaveTheirOwn)
{
    RenderArt art;
    // 47.3 and 48.9 both lie nearest to the even height 48, so the second call must find the first
    // one's entry.
    const QImage a = art.cursor(QStringLiteral("arrow"), CursorKind::macOS, 47.3)->image;
    const QImage b = art.cursor(QStringLiteral("arrow"), CursorKind::macOS, 48.9)->image;
    // Equal cache keys mean the same shared pixel data; comparing the images with == would also
    // pass for two separate paintings that look alike.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(art.statsForTesting().entries, 1);

    const QImage touch = art.cursor(QStringLiteral("arrow"), CursorKind::touch, 48)->image;
    const QImage dot = art.cursor(QStringLiteral("arrow"), CursorKind::dot, 48)->image;
    const QImage openHand = art.cursor(QStringLiteral("openHand"), CursorKind::macOS, 48)->image;
    // The image operators compare pixels, not identity, so this says that the two kinds really
    // look different.
    EXPECT_NE(touch, dot);
    EXPECT_EQ(openHand, a); // drawn as the arrow, kept under its own name
    EXPECT_NE(openHand.cacheKey(), a.cacheKey());
    // Arrow, touch, dot and openHand at height 48. The entry is chosen by the name asked for, not
    // by the shape that ends up drawn, so openHand counts although its pixels equal the arrow's.
    EXPECT_EQ(art.statsForTesting().entries, 4);
}

TEST(RenderArtTest, SharedCacheHandsOutTheSameImageUntilReset)
{
    RenderArt& art = RenderArt::shared();
    // The shared object outlives this test, so entries left by an earlier user could otherwise
    // answer the first request.
    art.resetForTesting();
    const RenderArt::TextStyle style(24);
    const QImage first = art.text(QStringLiteral("Cmd"), style).value();
    EXPECT_EQ(art.text(QStringLiteral("Cmd"), style)->cacheKey(), first.cacheKey());

    // Differs from the first style in its colour alone, so a cache key that left the colour out
    // would hand back the wrong image here.
    RenderArt::TextStyle red = style;
    red.textHex = QStringLiteral("#FF0000");
    EXPECT_NE(art.text(QStringLiteral("Cmd"), red)->cacheKey(), first.cacheKey());

    art.resetForTesting();
    // The same request as the first one, but after a reset it has to be painted again and so
    // carries a new key.
    EXPECT_NE(art.text(QStringLiteral("Cmd"), style)->cacheKey(), first.cacheKey());
    art.resetForTesting();
}

TEST(RenderArtTest, BudgetDropsTheLeastRecentlyUsedImage)
{
    // A 256 px mark holds 256 × 256 × 4 = 262 144 bytes: two fit in 600 000, three do not.
    RenderArt art(600'000);
    // Only the key is kept, as a number to compare with after the image has been dropped from the
    // cache.
    const qint64 first = art.ring(256, QStringLiteral("#FFFFFF"))->cacheKey();
    art.ring(256, QStringLiteral("#FF0000"));
    art.disc(256, QStringLiteral("#FF0000"), 0.5);

    // The third image would bring the total to 786 432 bytes, so the oldest goes and 524 288
    // remain. The count is read before the next call, which adds an image again.
    EXPECT_EQ(art.statsForTesting().entries, 2);
    EXPECT_NE(art.ring(256, QStringLiteral("#FFFFFF"))->cacheKey(), first); // painted anew
}

TEST(RenderArtTest, MarksAreRoundAndColoured)
{
    RenderArt art;
    const QImage disc = art.disc(255.6, QStringLiteral("#FF0000"), 0.5).value(); // d rounds to 256
    ASSERT_EQ(disc.size(), QSize(256, 256));
    const QColor centre = disc.pixelColor(128, 128);
    // Opacity 0.5 of 255 is 127.5, hence 128 with one step of tolerance.
    EXPECT_NEAR(centre.alpha(), 128, 1);
    EXPECT_EQ(centre.red(), 255);
    // The corner pixel is about 178 px from the centre, well outside the radius of 128.
    EXPECT_EQ(alphaAt(disc, 2, 2), 0);

    // Stroke centred on the circle inset by 0.05 d = 12.8 px, 0.06 d = 15.36 px wide: rows 5.12 to 20.48.
    const QImage ring = art.ring(256, QStringLiteral("#00FF0080")).value();
    // The middle is open, and row 2 lies above the band's upper edge at 5.12, so both are clear.
    // Row 13, probed next, lies well inside the band, where the alpha is the 80 (hexadecimal) at
    // the end of the colour text, 128.
    EXPECT_EQ(alphaAt(ring, 128, 128), 0);
    EXPECT_EQ(alphaAt(ring, 128, 2), 0);
    const QColor band = ring.pixelColor(128, 13);
    EXPECT_EQ(band.green(), 255);
    EXPECT_NEAR(band.alpha(), 128, 1);

    // A requested diameter of 2 is raised to 8, the smallest mark made.
    EXPECT_EQ(art.ring(2, QStringLiteral("#FFFFFF"))->size(), QSize(8, 8));
}

TEST(RenderArtTest, TextGrowsWithItsLengthAndFontSize)
{
    RenderArt art;
    const QSize shortSmall = art.text(QStringLiteral("Ab"), RenderArt::TextStyle(20))->size();
    const QSize longSmall = art.text(QStringLiteral("Abcdef"), RenderArt::TextStyle(20))->size();
    const QSize shortLarge = art.text(QStringLiteral("Ab"), RenderArt::TextStyle(40))->size();
    EXPECT_GT(longSmall.width(), shortSmall.width());
    EXPECT_EQ(longSmall.height(), shortSmall.height());
    EXPECT_GT(shortLarge.width(), shortSmall.width());
    EXPECT_GT(shortLarge.height(), shortSmall.height());
    // Font height (about 1.2 em) plus 0.2 em above and below.
    EXPECT_GT(shortSmall.height(), 20 + 8);
    EXPECT_LT(shortSmall.height(), 2 * 20);

    // Empty text still gives an image, and as tall as one with letters: the height comes from the
    // font, not from the ink.
    EXPECT_EQ(art.text(QString(), RenderArt::TextStyle(20))->height(), shortSmall.height());
}

TEST(RenderArtTest, LinesJoinedByLineFeedStayOnOneLine)
{
    const RenderArt::TextStyle style(20);
    const QImage joined = *RenderArt::drawText({QStringLiteral("ab"), QStringLiteral("cd")}, 0, style, std::nullopt);
    const QImage single = *RenderArt::drawText({QStringLiteral("abcd")}, std::nullopt, style, std::nullopt);
    // A second line would show as extra height. The width may exceed that of "abcd", since
    // whatever stands at the join can take up room of its own.
    EXPECT_EQ(joined.height(), single.height());
    EXPECT_GE(joined.width(), single.width());
}

TEST(RenderArtTest, PillFillsTheImageWithItsPaddingAndCastsNoShadow)
{
    RenderArt::TextStyle style(20);
    style.textHex = QStringLiteral("#000000");
    const RenderArt::PillStyle pill{QStringLiteral("#FF0000"), 0, 30, 6};
    const QImage plain = *RenderArt::drawText({QStringLiteral("x")}, std::nullopt, style, std::nullopt);
    const QImage withPill = *RenderArt::drawText({QStringLiteral("x")}, std::nullopt, style, pill);

    // Padding 30 a side instead of 0.2 × 20 = 4: 52 px wider at most one pixel of rounding either way.
    EXPECT_NEAR(withPill.width() - plain.width(), 52, 1);
    // The padding band is pure pill colour, corners included (radius 0).
    for (const QPoint probe : {QPoint(0, 0), QPoint(10, withPill.height() / 2), QPoint(withPill.width() - 1, 0),
                               QPoint(withPill.width() - 1, withPill.height() - 1)}) {
        EXPECT_EQ(withPill.pixel(probe), qRgba(255, 0, 0, 255)) << probe.x() << "," << probe.y();
    }
    // The glyph in the middle is black on the pill.
    bool sawBlack = false;
    // Skips the 30 px of padding on both sides. An exact match needs a pixel the glyph covers
    // fully, as a blended edge pixel would be a dark red.
    for (int x = 30; x < withPill.width() - 30; ++x) {
        sawBlack = sawBlack || withPill.pixel(x, withPill.height() / 2) == qRgba(0, 0, 0, 255);
    }
    EXPECT_TRUE(sawBlack);

    // The style had its shadow on until here, so equal pictures show that a pill suppresses the
    // shadow whatever the style asks for.
    style.shadow = false;
    EXPECT_EQ(*RenderArt::drawText({QStringLiteral("x")}, std::nullopt, style, pill), withPill);
}

TEST(RenderArtTest, RoundedPillLeavesItsCornersClear)
{
    const RenderArt::PillStyle pill{QStringLiteral("#0000FF"), 100, 12, 6}; // radius cut to half the height
    const QImage image = *RenderArt::drawText({QStringLiteral("word")}, std::nullopt, RenderArt::TextStyle(20), pill);
    EXPECT_EQ(alphaAt(image, 0, 0), 0);
    // Row 1 at half the width is on the straight top edge, above the letters, so it shows the
    // plain pill colour.
    EXPECT_EQ(image.pixel(image.width() / 2, 1), qRgba(0, 0, 255, 255));
}

TEST(RenderArtTest, ShadowOnlyWithoutPillAndWhenAsked)
{
    RenderArt::TextStyle style(30);
    const QImage shadowed = *RenderArt::drawText({QStringLiteral("Hi")}, std::nullopt, style, std::nullopt);
    style.shadow = false;
    const QImage bare = *RenderArt::drawText({QStringLiteral("Hi")}, std::nullopt, style, std::nullopt);
    // The shadow must fit into the existing padding without enlarging the image; the alpha sums
    // and the row by row comparison below rely on equal sizes.
    ASSERT_EQ(shadowed.size(), bare.size());
    EXPECT_GT(alphaSum(shadowed), alphaSum(bare));
    // 8 rows up from the bottom lies below the baseline (padding 6 + the descent), where "Hi" has no ink and
    // only the shadow, 1.2 px down and blurred with sigma 2.7, reaches.
    qint64 bottomShadow = 0;
    for (int x = 0; x < bare.width(); ++x) {
        EXPECT_EQ(alphaAt(bare, x, bare.height() - 8), 0);
        // Summed over the row, because the blurred shadow may be faint or absent in single
        // columns.
        bottomShadow += alphaAt(shadowed, x, shadowed.height() - 8);
    }
    EXPECT_GT(bottomShadow, 0);
}

TEST(RenderArtTest, FontsArePinned)
{
    RenderArt::TextStyle style(18);
    // QFont::family() returns the family that was asked for, so this checks the request and not
    // which fonts are installed.
    EXPECT_EQ(RenderArt::font(style).family(), QStringLiteral("Inter"));
    EXPECT_EQ(RenderArt::font(style).weight(), QFont::DemiBold);
    style.mono = true;
    EXPECT_EQ(RenderArt::font(style).family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(RenderArtTest, ColourTextsOfOtherLengthsAreWhite)
{
    EXPECT_EQ(RenderArt::rgba(QStringLiteral("#FF0000")), QColor(255, 0, 0));
    // Surrounding spaces, lower case and a missing # are accepted. With eight digits the alpha
    // comes last, 80 being 128, unlike Qt's own #AARRGGBB order.
    EXPECT_EQ(RenderArt::rgba(QStringLiteral(" 00ff0080 ")), QColor(0, 255, 0, 128));
    EXPECT_EQ(RenderArt::rgba(QStringLiteral("#fff")), QColor(Qt::white));
    EXPECT_EQ(RenderArt::rgba(QString()), QColor(Qt::white));
}

TEST(RenderArtTest, ManyThreadsAskAtOnce)
{
    RenderArt art;
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The threads run the same requests in the same order, so they often want the same missing
        // entry at once. The object and the counter are captured by reference and have to outlive
        // the threads, which the joins below ensure.
        threads.emplace_back([&art, &failures] {
            for (int i = 0; i < 20; ++i) {
                // Heights 16, 18 … 54 are even already, so rounding merges none of them and they
                // make 20 separate entries.
                const bool ok = art.cursor(QStringLiteral("pointer"), CursorKind::macOS, 16 + 2 * i).has_value() &&
                                art.text(QString::number(i), RenderArt::TextStyle(14)).has_value() &&
                                art.ring(64 + i, QStringLiteral("#FFFFFF")).has_value();
                failures += ok ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // 20 cursors, 20 texts and 20 rings. The 480 requests must leave one entry for each distinct
    // input, with no duplicates from racing threads.
    EXPECT_EQ(art.statsForTesting().entries, 60);
}

// Columns holding at least one pixel of exactly `colour`.
int columnsWith(const QImage& image, QRgb colour)
{
    // Blended edge pixels don't match, so this measures solid ink. A column counts once however
    // many matches it holds, as the inner loop ends at the first.
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y) {
            found = image.pixel(x, y) == colour;
        }
        count += found ? 1 : 0;
    }
    return count;
}

TEST(RenderArtCaptionTest, EmptyLineIsAsTallAsTheFontPlusPadding)
{
    RenderArt::TextStyle style(30);
    const QImage empty =
        *RenderArt::drawCaption({}, std::nullopt, style, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const QImage words = *RenderArt::drawCaption({QStringLiteral("Hello"), QStringLiteral("there")}, 0, style,
                                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // An empty word list must not collapse, so a caption keeps its height when there is nothing to
    // show.
    EXPECT_EQ(empty.height(), words.height());
    EXPECT_GT(empty.height(), 30 + 18); // font height above 30 plus 0.3 × 30 twice
    EXPECT_LT(empty.width(), words.width());
}

TEST(RenderArtCaptionTest, SpokenWordsTakeTheSpokenColourOnlyWhenBothAreGiven)
{
    RenderArt::TextStyle style(30);
    style.shadow = false;
    const QStringList words{QStringLiteral("aa"), QStringLiteral("bb"), QStringLiteral("cc"), QStringLiteral("dd")};
    const QRgb red = qRgba(255, 0, 0, 255);
    const QRgb white = qRgba(255, 255, 255, 255);
    // The last argument is the index of the last spoken word, itself included: 2 colours "aa bb
    // cc" and leaves "dd" white, while 0 colours "aa" alone.
    const QImage upToTwo =
        *RenderArt::drawCaption(words, std::nullopt, style, std::nullopt, std::nullopt, QStringLiteral("#FF0000"), 2);
    const QImage upToZero =
        *RenderArt::drawCaption(words, std::nullopt, style, std::nullopt, std::nullopt, QStringLiteral("#FF0000"), 0);
    const QImage noColour =
        *RenderArt::drawCaption(words, std::nullopt, style, std::nullopt, std::nullopt, std::nullopt, 2);
    // Three spoken words against one, of similar widths, so the red columns should roughly triple;
    // twice as many leaves room for differing letters.
    EXPECT_GT(columnsWith(upToTwo, red), 2 * columnsWith(upToZero, red));
    EXPECT_GT(columnsWith(upToTwo, white), 0);
    EXPECT_EQ(columnsWith(noColour, red), 0);
    // The red ink of "aa bb cc" lies left of all white ink of "dd".
    int lastRed = 0;
    // Starts at the width, past the last column, so that any white pixel lowers it. Without white
    // ink the final comparison would hold by itself, which is why white columns are checked for
    // above.
    int firstWhite = upToTwo.width();
    for (int x = 0; x < upToTwo.width(); ++x) {
        for (int y = 0; y < upToTwo.height(); ++y) {
            lastRed = upToTwo.pixel(x, y) == red ? x : lastRed;
            firstWhite = upToTwo.pixel(x, y) == white ? std::min(firstWhite, x) : firstWhite;
        }
    }
    EXPECT_LT(lastRed, firstWhite);
}

TEST(RenderArtCaptionTest, WordPillBacksOnlyAWordThatExists)
{
    RenderArt::TextStyle style(30);
    const QStringList words{QStringLiteral("one"), QStringLiteral("two")};
    const RenderArt::PillStyle wordPill{QStringLiteral("#00FF00"), 4, 6, 4};
    const QRgb green = qRgba(0, 255, 0, 255);
    const QImage first = *RenderArt::drawCaption(words, 0, style, std::nullopt, wordPill, std::nullopt, std::nullopt);
    // Two words have the indices 0 and 1, so 2 names no word. The result must equal, pixel for
    // pixel, a caption drawn with no index and no word pill.
    const QImage beyond = *RenderArt::drawCaption(words, 2, style, std::nullopt, wordPill, std::nullopt, std::nullopt);
    const QImage none =
        *RenderArt::drawCaption(words, std::nullopt, style, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The pill shows above, below and between the letters, so nearly its whole width counts as
    // green columns.
    EXPECT_GT(columnsWith(first, green), 20);
    EXPECT_LT(columnsWith(first, green), first.width() / 2 + 6); // the first word's half, and its padding
    EXPECT_EQ(beyond, none);
}

TEST(RenderArtCaptionTest, CachedByEveryInput)
{
    RenderArt art;
    const RenderArt::TextStyle style(20);
    const QStringList words{QStringLiteral("a"), QStringLiteral("b")};
    const qint64 plain =
        art.captionLine(words, 0, style, std::nullopt, std::nullopt, std::nullopt, std::nullopt)->cacheKey();
    EXPECT_EQ(art.captionLine(words, 0, style, std::nullopt, std::nullopt, std::nullopt, std::nullopt)->cacheKey(),
              plain);
    EXPECT_NE(art.captionLine(words, 1, style, std::nullopt, std::nullopt, std::nullopt, std::nullopt)->cacheKey(),
              plain);
    // Joined by a space, the two words would read just like this single one; the cache key has to
    // keep the word boundaries to tell them apart.
    EXPECT_NE(art.captionLine({QStringLiteral("a b")}, 0, style, std::nullopt, std::nullopt, std::nullopt, std::nullopt)
                  ->cacheKey(),
              plain);
    // Index 0, index 1 and the single word "a b"; the repeated first request added nothing.
    EXPECT_EQ(art.statsForTesting().entries, 3);
}

} // namespace
} // namespace vorlen
