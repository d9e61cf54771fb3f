/*
 * Checks that overlapping captures of a scrolling page are joined into one tall image without gaps
 * or repeats. Most tests cut frames out of a generated page at known scroll positions, feed them
 * in order to one stitcher, and compare the joined rows with the page itself. The order matters,
 * because each frame is measured against the last accepted one. The last two tests skip the
 * images' joining and check the shift search and the row hashing directly.
 */
#include "Services/Screenshots/ScrollStitcher.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

namespace vorlen {
namespace {

// A long page of random grey blocks: every row differs from every other one.
QImage scrollStitcherNoisePage(int width, int height, quint32 seed = 7)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed gives the same page on every run, so a failure can be repeated.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < width; x += 8) {
            const int grey = random.bounded(256);
            // The bound clips the last block when the width is no multiple of 8: a 321 pixel row
            // ends in a block of one pixel, a 700 pixel row in one of four.
            for (int i = x; i < std::min(width, x + 8); ++i)
                row[i] = qRgb(grey, 255 - grey, grey / 2);
        }
    }
    return page;
}

// What the area shows with the page scrolled down by `top` rows, below a header that stays put.
QImage scrollStitcherView(const QImage& page, int top, int height, const QImage& header = {})
{
    QImage frame(page.width(), height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    // The header takes its height from the page part, so the frame keeps its size; a null header
    // has height 0 and the page starts at the top. The frame is not filled beforehand, so callers
    // must keep the copied rows inside the page.
    painter.drawImage(QPoint(0, header.height()), page.copy(0, top, page.width(), height - header.height()));
    if (!header.isNull())
        painter.drawImage(QPoint(0, 0), header);
    return frame;
}

// Compares pixel bytes row by row. Both images are brought to one 4-byte format first, so the
// stitcher may return another one. The width comes from the first image; the second must be at
// least as wide, and both must hold the rows asked for.
bool scrollStitcherSameRows(const QImage& a, int aTop, const QImage& b, int bTop, int rows)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rows; ++y)
        if (std::memcmp(left.constScanLine(aTop + y), right.constScanLine(bTop + y), size_t(left.width()) * 4) != 0)
            return false;
    return true;
}

TEST(ScrollStitcherTest, LimitIsNeverBelowOneHundredRows)
{
    for (const auto& [asked, kept] : std::vector<std::pair<int, int>>{{50, 100}, {0, 100}, {-5, 100}, {20000, 20000}})
        EXPECT_EQ(ScrollStitcher(asked).maxHeight(), kept) << asked;
}

struct ScrollStep {
    const char* name;
    // Negative when the page was scrolled back up.
    int shift;        // rows the content moved up between the two frames
    int expectedRows; // rows the second frame appends
};

TEST(ScrollStitcherTest, SecondFrameAppendsTheRowsThatScrolledIn)
{
    const QImage page = scrollStitcherNoisePage(320, 2000);
    // The frames are 600 rows high, so the overlap is 600 minus the shift. A shift of 576 leaves
    // 24 rows and still joins; 577 leaves 23 and is refused with 0.
    const std::vector<ScrollStep> steps{
        {"standstill", 0, 0},
        {"one row", 1, 1},
        {"forty rows", 40, 40},
        {"half the frame", 300, 300},
        {"overlap of exactly 24 rows", 600 - 24, 600 - 24},
        {"overlap of 23 rows", 600 - 23, 0},
        {"no overlap at all", 600, 0},
        {"scrolled back", -40, 0},
    };
    for (const ScrollStep& step : steps) {
        ScrollStitcher stitcher(20000);
        // Starting at 100 leaves page rows above the frame for the step that scrolls back to 60.
        const int start = 100;
        ASSERT_EQ(stitcher.add(scrollStitcherView(page, start, 600)), 600);
        EXPECT_EQ(stitcher.add(scrollStitcherView(page, start + step.shift, 600)), step.expectedRows) << step.name;
        EXPECT_EQ(stitcher.height(), 600 + step.expectedRows) << step.name;
        const QImage joined = *stitcher.makeImage();
        EXPECT_EQ(joined.size(), QSize(320, 600 + step.expectedRows)) << step.name;
        EXPECT_TRUE(scrollStitcherSameRows(joined, 0, page, start, joined.height())) << step.name;
    }
}

TEST(ScrollStitcherTest, SlowScrollInUnevenStepsRebuildsThePage)
{
    const QImage page = scrollStitcherNoisePage(700, 5000, 11);
    ScrollStitcher stitcher(20000);
    QRandomGenerator random(3);
    int top = 0;
    stitcher.add(scrollStitcherView(page, top, 480));
    while (top + 480 < page.height()) {
        // Now and then the same screen twice, as when a capture comes before the next scroll step.
        const int step = std::min(random.bounded(0, 480 - 24), page.height() - 480 - top);
        // A step is at most 455 rows, so at least 25 of the 480 overlap. The cap by the rows left
        // makes the last frame end exactly on the page's last row, which also ends the loop.
        top += step;
        stitcher.add(scrollStitcherView(page, top, 480));
    }
    EXPECT_EQ(stitcher.height(), page.height());
    EXPECT_TRUE(scrollStitcherSameRows(*stitcher.makeImage(), 0, page, 0, page.height()));
}

TEST(ScrollStitcherTest, FramesThatDoNotJoinLeaveTheReferenceAtTheLastAcceptedOne)
{
    const QImage page = scrollStitcherNoisePage(320, 2000);
    ScrollStitcher stitcher(20000);
    stitcher.add(scrollStitcherView(page, 200, 400));
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 150, 400)), 0);  // back up
    EXPECT_EQ(stitcher.add(scrollStitcherNoisePage(321, 400)), 0);   // another width
    // Had the frame at 150 become the reference, this would append 110 rows and repeat 50 already
    // joined.
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 260, 400)), 60); // measured from 200
    EXPECT_TRUE(scrollStitcherSameRows(*stitcher.makeImage(), 0, page, 200, 460));
}

TEST(ScrollStitcherTest, HeaderThatStaysPutJoinsWhenItIsSmall)
{
    const QImage page = scrollStitcherNoisePage(320, 2000);
    QImage header(320, 30, QImage::Format_ARGB32_Premultiplied);
    header.fill(QColor(20, 90, 200));
    ScrollStitcher stitcher(20000);
    stitcher.add(scrollStitcherView(page, 0, 600, header));
    // The fixed header spoils 30 of the 520 overlapping rows, about 5.8 %; in the next frame it is
    // 30 of 480, about 6.3 %. Both stay within the 8 % a shift may miss.
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 80, 600, header)), 80);
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 200, 600, header)), 120);
    const QImage joined = *stitcher.makeImage();
    // The header once, at the top, then the page without a gap or a repeat.
    EXPECT_TRUE(scrollStitcherSameRows(joined, 0, header, 0, 30));
    EXPECT_TRUE(scrollStitcherSameRows(joined, 30, page, 0, 570 + 200));
}

TEST(ScrollStitcherTest, HeaderTallerThanTheMismatchAllowanceStopsTheJoin)
{
    // 60 fixed rows of 600 are 10 % of every overlap: more than the 8 % a shift may miss.
    const QImage page = scrollStitcherNoisePage(320, 2000);
    QImage header(320, 60, QImage::Format_ARGB32_Premultiplied);
    header.fill(QColor(20, 90, 200));
    ScrollStitcher stitcher(20000);
    stitcher.add(scrollStitcherView(page, 0, 600, header));
    // At the true shift of 80 the overlap is 520 rows and the header spoils 60 of them, about 11.5
    // %.
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 80, 600, header)), 0);
}

TEST(ScrollStitcherTest, LimitCutsTheLastBandAndRefusesMore)
{
    const QImage page = scrollStitcherNoisePage(200, 2000);
    ScrollStitcher stitcher(620);
    stitcher.add(scrollStitcherView(page, 0, 600));
    // 600 rows are taken, so the limit of 620 leaves room for 20 of the 40 that scrolled in.
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 40, 600)), 20);
    EXPECT_TRUE(stitcher.isFull());
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 80, 600)), 0);
    const QImage joined = *stitcher.makeImage();
    EXPECT_EQ(joined.height(), 620);
    // The upper 20 of the 40 new rows.
    EXPECT_TRUE(scrollStitcherSameRows(joined, 0, page, 0, 620));
}

TEST(ScrollStitcherTest, FirstFrameIsKeptWholeEvenAboveTheLimit)
{
    const QImage page = scrollStitcherNoisePage(100, 2000);
    ScrollStitcher stitcher(500);
    // Before any frame was added there is no image, rather than an empty one.
    EXPECT_EQ(stitcher.makeImage(), std::nullopt);
    const QImage first = scrollStitcherView(page, 0, 900);
    EXPECT_EQ(stitcher.add(first), 900);
    EXPECT_TRUE(stitcher.isFull());
    EXPECT_EQ(stitcher.add(scrollStitcherView(page, 10, 900)), 0);
    EXPECT_EQ(*stitcher.makeImage(), first);
}

TEST(ScrollStitcherTest, RepetitiveContentResolvesToTheSmallestShift)
{
    // Stripes of period 12: shifts 12, 24, … match equally well.
    std::vector<std::uint64_t> previous(200);
    for (size_t i = 0; i < previous.size(); ++i)
        previous[i] = i % 12;
    // The same stripes moved up, with 12 new rows below them.
    std::vector<std::uint64_t> next(previous.begin() + 12, previous.end());
    // These values lie outside 0 to 11, so no stripe can match them.
    for (std::uint64_t i = 0; i < 12; ++i)
        next.push_back(1000 + i);
    // Standing still would also match 188 of 200 rows, but shift 12 matches its whole overlap and
    // must win over it; 24 fits as perfectly and loses for being larger.
    EXPECT_EQ(ScrollStitcher::scrollOffset(previous, next, 24), 12);
}

TEST(ScrollStitcherTest, OnlyTheSampledColumnsOfAWideFrameCount)
{
    QImage a = scrollStitcherNoisePage(1024, 64);
    // The copy shares its pixels until the non-const scanLine() below detaches it, so the red
    // column reaches b and not a.
    QImage b = a;
    // Nearest sampling of 1024 columns to 256 reads every fourth column from 0; column 1 is never read.
    for (int y = 0; y < b.height(); ++y)
        reinterpret_cast<QRgb*>(b.scanLine(y))[1] = qRgb(255, 0, 0);
    EXPECT_EQ(ScrollStitcher::rowHashes(a), ScrollStitcher::rowHashes(b));
    EXPECT_TRUE(ScrollStitcher::rowHashes(QImage()).empty());
}

} // namespace
} // namespace vorlen
