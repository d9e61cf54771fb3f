#include "Render/Redactions.h"

#include "Core/Document/Project.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vorlen {
namespace {

using testing_pictures::changedArea;

// Every pixel different, fixed seed: any processing shows, and so does any shift of a patch.
QImage noisePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffffu));
        }
    }
    return picture;
}

// Left half rgb(200, 100, 50), right half rgb(50, 100, 200).
QImage halvesPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height, QColor(200, 100, 50));
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(50, 100, 200));
    return picture;
}

Overlay mask(double sourceStart, double sourceEnd, std::vector<RedactionKey> track,
             RedactionStyle style = RedactionStyle::blur, RedactionStatus status = RedactionStatus::pending)
{
    Overlay overlay(Overlay::Kind::blur, 0, 1, QRectF(0, 0, 1, 1));
    Redaction redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f"), sourceStart, sourceEnd,
                        std::move(track));
    redaction.style = style;
    redaction.status = status;
    overlay.redaction = redaction;
    return overlay;
}

Overlay mask(const QRectF& rect, RedactionStyle style = RedactionStyle::blur)
{
    return mask(0, 10, {RedactionKey{0, CGRectCodable(rect)}}, style);
}

Project redactionProjectWith(std::vector<Overlay> overlays)
{
    Project project(QStringLiteral("Masks"));
    project.overlays = std::move(overlays);
    return project;
}

void expectColorNear(QRgb actual, const QColor& expected, int tolerance, const char* where)
{
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance) << where;
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance) << where;
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance) << where;
    EXPECT_EQ(qAlpha(actual), 255) << where;
}

double variance(const QImage& picture)
{
    double sum = 0;
    double squares = 0;
    const int count = picture.width() * picture.height();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const double value = qGreen(picture.pixel(x, y));
            sum += value;
            squares += value * value;
        }
    }
    return squares / count - (sum / count) * (sum / count);
}

// Where the patch lands: the normalised rectangle measured from the top-left corner, widened outwards to whole
// pixels and clipped to the picture. A flipped y or a rounding inwards moves or shrinks the changed area.
struct PlacementCase {
    const char* name;
    QRectF rect;
    QRect expected;
};

class RedactionPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(RedactionPlacementTest, PatchCoversTheWidenedClippedRectangle)
{
    const QImage original = noisePicture(64, 36);
    QImage screen = original;
    Redactions::applyRedactions(screen, redactionProjectWith({mask(GetParam().rect, RedactionStyle::solid)}), 1.0);
    EXPECT_EQ(changedArea(original, screen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RedactionPlacementTest,
    testing::Values(
        // x 16…48, y 3.6…14.4 → rows 3 to 14 (not 21 to 32, which a flip from the bottom would give)
        PlacementCase{"upperBand", QRectF(0.25, 0.1, 0.5, 0.3), QRect(16, 3, 32, 12)},
        // x 0.64…1.28 → columns 0 and 1; y 35.64…36 → the last row
        PlacementCase{"subPixelCornerWidens", QRectF(0.01, 0.99, 0.01, 0.01), QRect(0, 35, 2, 1)},
        // x 48…80 is clipped at 64; y −3.6…7.2 at 0
        PlacementCase{"clippedAtTheEdges", QRectF(0.75, -0.1, 0.5, 0.3), QRect(48, 0, 16, 8)},
        // stored with a negative size: the same box as (0.25, 0.1, 0.5, 0.3)
        PlacementCase{"negativeSizeStandardized", QRectF(0.75, 0.4, -0.5, -0.3), QRect(16, 3, 32, 12)},
        PlacementCase{"whollyOutside", QRectF(1.2, 0.2, 0.3, 0.3), QRect()},
        PlacementCase{"zeroWidth", QRectF(0.5, 0.2, 0, 0.3), QRect()},
        PlacementCase{"notANumber", QRectF(std::nan(""), 0.2, 0.3, 0.3), QRect()},
        PlacementCase{"farOutside", QRectF(1e300, 0.2, 1e300, 0.3), QRect()}),
    [](const auto& row) { return std::string(row.param.name); });

// The window of a mask in source seconds, both ends inclusive with a microsecond of slack; a rejected mask is
// neither painted nor listed, a pending one is painted like an accepted one.
struct WindowCase {
    const char* name;
    RedactionStatus status;
    double src;
    bool active;
};

class RedactionWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(RedactionWindowTest, PaintsAndListsExactlyTheActiveMasks)
{
    const QRectF rect(0.25, 0.25, 0.5, 0.5);
    const Project project = redactionProjectWith(
        {mask(2.0, 3.0, {RedactionKey{2.0, CGRectCodable(rect)}}, RedactionStyle::blur, GetParam().status)});
    const QImage original = noisePicture(64, 36);
    QImage screen = original;
    Redactions::applyRedactions(screen, project, GetParam().src);
    const std::vector<QRectF> listed = Redactions::maskRects(project, GetParam().src);
    if (GetParam().active) {
        EXPECT_EQ(changedArea(original, screen), QRect(16, 9, 32, 18));
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0], rect);
    } else {
        EXPECT_EQ(screen, original);
        EXPECT_TRUE(listed.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RedactionWindowTest,
                         testing::Values(WindowCase{"atTheEnd", RedactionStatus::accepted, 3.0, true},
                                         WindowCase{"justAfterTheEnd", RedactionStatus::accepted, 3.000002, false},
                                         WindowCase{"withinSlackBeforeStart", RedactionStatus::accepted, 1.9999995,
                                                    true},
                                         WindowCase{"wellBefore", RedactionStatus::accepted, 1.5, false},
                                         WindowCase{"pending", RedactionStatus::pending, 2.5, true},
                                         WindowCase{"rejected", RedactionStatus::rejected, 2.5, false},
                                         WindowCase{"notANumber", RedactionStatus::accepted, std::nan(""), false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RedactionsTest, BetweenTwoKeysThePatchCoversBothPositions)
{
    // Key at 1 s over columns 0…16, key at 2 s over columns 32…48; at 1.5 s the union, 0…48.
    const Project project = redactionProjectWith({mask(
        0, 5,
        {RedactionKey{1, CGRectCodable(0, 0.25, 0.25, 0.25)}, RedactionKey{2, CGRectCodable(0.5, 0.25, 0.25, 0.25)}},
        RedactionStyle::solid)});
    const QImage original = noisePicture(64, 36);
    const auto changedAt = [&](double src) {
        QImage screen = original;
        Redactions::applyRedactions(screen, project, src);
        return changedArea(original, screen);
    };
    EXPECT_EQ(changedAt(0.5), QRect(0, 9, 16, 9));  // before the first key: the first key's box
    EXPECT_EQ(changedAt(1.5), QRect(0, 9, 48, 9));  // union, no interpolation
    EXPECT_EQ(changedAt(4.0), QRect(32, 9, 16, 9)); // after the last key: the last key's box
}

TEST(RedactionsTest, MasksOutsideTheFrameAreListedButPaintNothing)
{
    const QRectF outside(1.5, 0.2, 0.2, 0.2);
    const QRectF tooThin(0.5, 0.2, 0, 0.2);
    const Project project = redactionProjectWith({mask(outside), mask(tooThin)});
    QImage screen = noisePicture(64, 36);
    const qint64 keyBefore = screen.cacheKey();
    Redactions::applyRedactions(screen, project, 1.0);
    EXPECT_EQ(screen.cacheKey(), keyBefore); // not even detached
    EXPECT_EQ(Redactions::maskRects(project, 1.0), (std::vector<QRectF>{outside, tooThin}));
}

// Overlapping masks: the later lies on top and is made from the unmasked picture. Expected colours by hand:
//   solid over pure rgb(200, 100, 50): luma 117.645; saturation 0.6 → (167.06, 107.06, 77.06); −0.12 × 255
//   → (136, 76, 46).
//   solid over half that and half rgb(50, 100, 200): mean (125, 100, 125), luma 107.115 → (117.85, 102.85,
//   117.85) → (87, 72, 87). Made from the already masked left part it would come out near (64, 64, 97).
TEST(RedactionsTest, LaterMaskLiesOnTopAndSeesTheUnmaskedPicture)
{
    Overlay left = mask(QRectF(0, 0, 0.5, 1), RedactionStyle::solid);
    Overlay middle = mask(QRectF(0.25, 0, 0.5, 1), RedactionStyle::solid);
    const QColor leftColor(136, 76, 46);
    const QColor middleColor(87, 72, 87);

    QImage screen = halvesPicture(64, 36);
    Redactions::applyRedactions(screen, redactionProjectWith({left, middle}), 1.0);
    expectColorNear(screen.pixel(5, 20), leftColor, 1, "left only");
    expectColorNear(screen.pixel(20, 20), middleColor, 1, "overlap");
    expectColorNear(screen.pixel(40, 5), middleColor, 1, "middle only");
    expectColorNear(screen.pixel(60, 30), QColor(50, 100, 200), 0, "unmasked");

    // With the later mask excepted (the review list's second thumbnail), only the first is painted.
    QImage excepted = halvesPicture(64, 36);
    Redactions::applyRedactions(excepted, redactionProjectWith({left, middle}), 1.0, middle.id);
    expectColorNear(excepted.pixel(5, 20), leftColor, 1, "left only");
    expectColorNear(excepted.pixel(40, 5), QColor(50, 100, 200), 0, "excepted");
}

TEST(RedactionsTest, ScreenOfAnotherFormatIsStillMasked)
{
    QImage screen = halvesPicture(64, 36).convertToFormat(QImage::Format_RGB32);
    Redactions::applyRedactions(screen, redactionProjectWith({mask(QRectF(0, 0, 0.5, 1), RedactionStyle::solid)}), 1.0);
    EXPECT_EQ(screen.format(), QImage::Format_ARGB32_Premultiplied);
    expectColorNear(screen.pixel(5, 20), QColor(136, 76, 46), 1, "masked");
}

// Pixelate: cells of 1.4 × block anchored at the rectangle's lower-left corner. A 40 × 20 box has block
// max(20 ÷ 2.5, 6) = 8 and cells of 11.2: rows (from the box's bottom edge at 20) 8.8…20 hold rows 9 to 19, the
// cut cell rows 0 to 8; columns 0 to 10 then 11 to 21.
TEST(RedactedPatchTest, PixelateCellsStartAtTheLowerLeftCorner)
{
    const QImage picture = noisePicture(64, 36);
    const QRect box(10, 6, 40, 20);
    const QImage patch = Redactions::redactedPatch(picture, box, RedactionStyle::pixelate, 24);
    ASSERT_EQ(patch.size(), box.size());
    for (int y : {0, 8}) {
        EXPECT_EQ(patch.pixel(0, y), patch.pixel(10, 0)) << y;
    }
    for (int y : {9, 19}) {
        EXPECT_EQ(patch.pixel(0, y), patch.pixel(10, 9)) << y;
    }
    EXPECT_NE(patch.pixel(0, 8), patch.pixel(0, 9));
    EXPECT_NE(patch.pixel(10, 19), patch.pixel(11, 19));
    EXPECT_EQ(patch.pixel(11, 19), patch.pixel(21, 9));
    // The cell holds the mean of its own pixels of the box, not of some other part of the picture.
    int greenSum = 0;
    for (int y = 9; y < 20; ++y) {
        for (int x = 0; x < 11; ++x) {
            greenSum += qGreen(picture.pixel(box.x() + x, box.y() + y));
        }
    }
    EXPECT_NEAR(qGreen(patch.pixel(0, 19)), greenSum / 121.0, 1.0);
}

TEST(RedactedPatchTest, StrengthScalesTheBlurOnlyAboveTwentyFour)
{
    const QImage picture = noisePicture(64, 36);
    const QRect box(4, 4, 56, 28);
    const QImage weak = Redactions::redactedPatch(picture, box, RedactionStyle::blur, 0);
    const QImage normal = Redactions::redactedPatch(picture, box, RedactionStyle::blur, 24);
    const QImage strong = Redactions::redactedPatch(picture, box, RedactionStyle::blur, 48);
    const QImage notANumber = Redactions::redactedPatch(picture, box, RedactionStyle::blur, std::nan(""));
    EXPECT_EQ(weak, normal);
    EXPECT_EQ(notANumber, normal); // never left merely pixellated
    EXPECT_LT(variance(strong), variance(normal));
    EXPECT_EQ(Redactions::redactedPatch(picture, box, RedactionStyle::pixelate, 0),
              Redactions::redactedPatch(picture, box, RedactionStyle::pixelate, 96));
}

TEST(RedactedPatchTest, SolidIsTheDarkerGreyerMeanEverywhere)
{
    const QImage patch =
        Redactions::redactedPatch(halvesPicture(64, 36), QRect(0, 0, 20, 10), RedactionStyle::solid, 5);
    ASSERT_EQ(patch.size(), QSize(20, 10));
    expectColorNear(patch.pixel(0, 0), QColor(136, 76, 46), 1, "corner");
    EXPECT_EQ(patch.pixel(19, 9), patch.pixel(0, 0));
}

TEST(RedactedPatchTest, RectangleOutsideThePictureGivesNoPatch)
{
    const QImage picture = noisePicture(64, 36);
    EXPECT_TRUE(Redactions::redactedPatch(picture, QRect(60, 0, 8, 8), RedactionStyle::solid, 24).isNull());
    EXPECT_TRUE(Redactions::redactedPatch(picture, QRect(), RedactionStyle::solid, 24).isNull());
    EXPECT_TRUE(Redactions::redactedPatch(QImage(), QRect(0, 0, 4, 4), RedactionStyle::solid, 24).isNull());
}

// Masks live in recording time: after a speed change, a cut and a deletion, the frame that shows the masked
// recording second is still masked, wherever it now sits on the timeline, and no other frame is.
TEST(RedactionsTest, MaskFollowsTheRecordingThroughTimelineEdits)
{
    Project project(QStringLiteral("Edits"));
    project.clips = {Clip(0, 10, RecordingSource{})};
    const QRectF rect(0.1, 0.2, 0.3, 0.4);
    project.overlays = {mask(4, 6, {RedactionKey{4, CGRectCodable(rect)}})};
    project.syncRedactionTimes();

    project.setSpeed(2, project.clips[0].id);         // timeline 0…5
    ASSERT_TRUE(project.split(1.0));                  // cut at source 2
    project.deleteClips({project.clips[0].id}, true); // source 2…10 now plays from timeline 0 at 2×
    project.syncRedactionTimes();

    const auto masksAtTimeline = [&](double t) {
        const std::optional<ClipSourceTime> shown = project.sourceTime(t);
        return shown ? Redactions::maskRects(project, shown->time) : std::vector<QRectF>{};
    };
    EXPECT_EQ(masksAtTimeline(1.5), std::vector<QRectF>{rect}); // source 5
    EXPECT_TRUE(masksAtTimeline(0.5).empty());                  // source 3
    EXPECT_TRUE(masksAtTimeline(2.5).empty());                  // source 7
    // The overlay's own timeline span was recomputed and now reads 1…2.
    EXPECT_NEAR(project.overlays[0].start, 1.0, 1e-9);
    EXPECT_NEAR(project.overlays[0].end, 2.0, 1e-9);
}

} // namespace
} // namespace vorlen
