#include "Render/OverlayLayer.h"

#include "PictureFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vorlen {
namespace {

using testing_pictures::boundsWhere;
using testing_pictures::filledPicture;
using testing_pictures::isRed;
using testing_pictures::writePNG;

const QSize kOverlayFrameSize(200, 100);

Overlay overlayOf(Overlay::Kind kind, const QRectF& rect)
{
    return Overlay(kind, 0, 10, rect);
}

// One-pixel columns, black on even x and white on odd x: any blur turns them grey.
QImage stripedFrame(QSize size)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            frame.setPixel(x, y, x % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return frame;
}

bool isGrey(QRgb pixel)
{
    return qRed(pixel) > 60 && qRed(pixel) < 195;
}

// ---- Text

struct TextPlacementCase {
    const char* name;
    QRectF rect;
    QPointF expectedCentre; // rect centre × (320, 180)
};

class OverlayTextPlacementTest : public testing::TestWithParam<TextPlacementCase> {};

TEST_P(OverlayTextPlacementTest, CentresTheTextOnTheBox)
{
    const QSize size(320, 180);
    QImage frame = filledPicture(size, Qt::black);
    Overlay overlay = overlayOf(Overlay::Kind::text, GetParam().rect);
    overlay.text = QStringLiteral("Hi there");
    overlay.fontSize = 20;
    overlay.backgroundHex = QStringLiteral("#FF0000FF");

    OverlayLayer(std::nullopt).applyOverlay(frame, overlay, size, 1.0);

    const QRect pill = boundsWhere(frame, isRed);
    ASSERT_FALSE(pill.isEmpty());
    EXPECT_NEAR((pill.left() + pill.right() + 1) / 2.0, GetParam().expectedCentre.x(), 1.0);
    EXPECT_NEAR((pill.top() + pill.bottom() + 1) / 2.0, GetParam().expectedCentre.y(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OverlayTextPlacementTest,
    testing::Values(TextPlacementCase{"topLeft", QRectF(0.05, 0.1, 0.2, 0.2), QPointF(48, 36)},
                    TextPlacementCase{"topRight", QRectF(0.75, 0.1, 0.2, 0.2), QPointF(272, 36)},
                    TextPlacementCase{"bottomRight", QRectF(0.7, 0.7, 0.25, 0.2), QPointF(264, 144)},
                    // Drawn at its own size, not squeezed into the box.
                    TextPlacementCase{"narrowBoxSpills", QRectF(0.5, 0.5, 0.01, 0.01), QPointF(161.6, 90.9)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OverlayTextTest, SizesTheTextInUnits)
{
    const QSize size(640, 360);
    Overlay overlay = overlayOf(Overlay::Kind::text, QRectF(0.4, 0.4, 0.2, 0.2));
    overlay.fontSize = 20;
    overlay.backgroundHex = QStringLiteral("#FF0000");
    const OverlayLayer layer(std::nullopt);

    QImage single = filledPicture(size, Qt::black);
    layer.applyOverlay(single, overlay, size, 1.0);
    QImage doubled = filledPicture(size, Qt::black);
    layer.applyOverlay(doubled, overlay, size, 2.0);

    const QRect small = boundsWhere(single, isRed);
    const QRect large = boundsWhere(doubled, isRed);
    ASSERT_FALSE(small.isEmpty());
    EXPECT_NEAR(large.height(), 2 * small.height(), 2);
    EXPECT_NEAR(large.width(), 2 * small.width(), 3);
}

TEST(OverlayTextTest, DrawsNoPillWithoutABackground)
{
    QImage frame = filledPicture(kOverlayFrameSize, QColor(0, 0, 255));
    Overlay overlay = overlayOf(Overlay::Kind::text, QRectF(0.3, 0.3, 0.4, 0.4));
    overlay.fontSize = 30;
    overlay.colorHex = QStringLiteral("#FF0000");
    overlay.backgroundHex.reset();

    OverlayLayer(std::nullopt).applyOverlay(frame, overlay, kOverlayFrameSize, 1.0);

    // Red glyphs on the blue frame; between them the blue shows, shaded only by the text's shadow (a pill of
    // the default "#000000AA" would leave blue 85 there).
    EXPECT_FALSE(boundsWhere(frame, isRed).isEmpty());
    const QRect glyphs = boundsWhere(frame, [](QRgb pixel) { return qRed(pixel) > 100; });
    int between = 0;
    int blueSum = 0;
    int shaded = 0;
    for (int y = glyphs.top(); y <= glyphs.bottom(); ++y) {
        for (int x = glyphs.left(); x <= glyphs.right(); ++x) {
            const QRgb pixel = frame.pixel(x, y);
            if (qRed(pixel) < 20) {
                ++between;
                blueSum += qBlue(pixel);
                shaded += qBlue(pixel) < 250 ? 1 : 0;
            }
        }
    }
    ASSERT_GT(between, 0);
    EXPECT_GT(blueSum / between, 150);
    EXPECT_GT(shaded, 0);
}

// ---- Blur

TEST(OverlayBlurTest, BlursOnlyInsideTheBoxWithRoundedCorners)
{
    QImage frame = stripedFrame(kOverlayFrameSize);
    const QImage before = frame;
    Overlay overlay = overlayOf(Overlay::Kind::blur, QRectF(0.2, 0.2, 0.4, 0.5)); // pixels (40, 20, 80, 50)
    overlay.blurRadius = 3;

    OverlayLayer(std::nullopt).applyOverlay(frame, overlay, kOverlayFrameSize, 1.0);

    EXPECT_TRUE(isGrey(frame.pixel(80, 45)));
    EXPECT_TRUE(isGrey(frame.pixel(41, 45)));
    // Just outside each side of the box.
    for (const QPoint outside : {QPoint(39, 45), QPoint(120, 45), QPoint(80, 19), QPoint(80, 70)}) {
        EXPECT_EQ(frame.pixel(outside), before.pixel(outside)) << outside.x() << "," << outside.y();
    }
    // The corner pixel lies outside a 12-pixel rounding.
    EXPECT_EQ(frame.pixel(40, 20), before.pixel(40, 20));
}

TEST(OverlayBlurTest, KeepsSquareCornersForRadiiOfHalfAPixelOrLess)
{
    QImage frame = stripedFrame(kOverlayFrameSize);
    Overlay overlay = overlayOf(Overlay::Kind::blur, QRectF(0.2, 0.2, 0.4, 0.5));
    overlay.blurRadius = 75; // sigma 3 at unit 0.04, whose corner radius is 0.48

    OverlayLayer(std::nullopt).applyOverlay(frame, overlay, kOverlayFrameSize, 0.04);

    EXPECT_TRUE(isGrey(frame.pixel(40, 20)));
}

TEST(OverlayBlurTest, BlursTheVisiblePartOfABoxReachingOutOfTheFrame)
{
    QImage frame = stripedFrame(kOverlayFrameSize);
    const QImage before = frame;
    Overlay overlay = overlayOf(Overlay::Kind::blur, QRectF(0.9, -0.2, 0.5, 0.5)); // pixels (180, -20, 100, 50)
    overlay.blurRadius = 3;

    OverlayLayer(std::nullopt).applyOverlay(frame, overlay, kOverlayFrameSize, 1.0);

    // The cut edges stay straight: the rounded corners lie outside the frame.
    EXPECT_TRUE(isGrey(frame.pixel(181, 0)));
    EXPECT_TRUE(isGrey(frame.pixel(199, 0)));
    EXPECT_TRUE(isGrey(frame.pixel(199, 29)));
    EXPECT_EQ(frame.pixel(170, 5), before.pixel(170, 5));
    EXPECT_EQ(frame.pixel(190, 30), before.pixel(190, 30));
}

// ---- Highlight

constexpr int kDimmedWhite = 115; // white under black at alpha 0.55 (140 of 255): 255 × 115 ÷ 255

TEST(OverlayHighlightTest, DarkensEverythingOutsideTheRoundedBox)
{
    QImage frame = filledPicture(kOverlayFrameSize, Qt::white);
    const Overlay overlay = overlayOf(Overlay::Kind::highlight, QRectF(0.25, 0.2, 0.5, 0.6)); // (50, 20, 100, 60)

    OverlayLayer(std::nullopt).applyOverlay(frame, overlay, kOverlayFrameSize, 1.0);

    struct Probe {
        QPoint at;
        int expectedRed;
    };
    const Probe probes[] = {
        {QPoint(10, 10), kDimmedWhite},  // above and left
        {QPoint(100, 10), kDimmedWhite}, // above
        {QPoint(100, 90), kDimmedWhite}, // below
        {QPoint(30, 50), kDimmedWhite},  // left
        {QPoint(170, 50), kDimmedWhite}, // right
        {QPoint(100, 50), 255},          // inside
        {QPoint(50, 50), 255},           // inside, on the left edge
        {QPoint(149, 50), 255},          // inside, on the right edge
        {QPoint(50, 20), kDimmedWhite},  // the corners are rounded (radius 12)
        {QPoint(149, 79), kDimmedWhite},
    };
    for (const Probe& probe : probes) {
        EXPECT_NEAR(qRed(frame.pixel(probe.at)), probe.expectedRed, 1) << probe.at.x() << "," << probe.at.y();
    }
}

TEST(OverlayHighlightTest, DarkensTheWholeFrameWhenTheBoxIsOutOfSight)
{
    QImage frame = filledPicture(kOverlayFrameSize, Qt::white);
    const Overlay overlay = overlayOf(Overlay::Kind::highlight, QRectF(2, 2, 0.1, 0.1));

    OverlayLayer(std::nullopt).applyOverlay(frame, overlay, kOverlayFrameSize, 1.0);

    EXPECT_EQ(boundsWhere(frame, [](QRgb pixel) { return std::abs(qRed(pixel) - kDimmedWhite) > 1; }), QRect());
}

// ---- Image

// A project bundle "Demo.vorlen" in a temporary folder, holding a 20 × 40 red picture "media/pic.png", with a
// second red picture "outside.png" next to the bundle.
class OverlayImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        bundle_ = root_.filePath(QStringLiteral("Demo.vorlen"));
        ASSERT_TRUE(QDir().mkpath(bundle_ + QStringLiteral("/media")));
        picture_ = writePNG(bundle_ + QStringLiteral("/media"), QStringLiteral("pic.png"),
                            filledPicture(QSize(20, 40), Qt::red));
        outside_ = writePNG(root_.path(), QStringLiteral("outside.png"), filledPicture(QSize(20, 40), Qt::red));
    }

    // The picture path drawn into the box (0.25, 0.25, 0.5, 0.5) of a blue 200 × 100 frame at unit 1.
    QImage draw(const OverlayLayer& layer, const QString& imagePath, RenderWarnings* warnings = nullptr) const
    {
        QImage frame = filledPicture(kOverlayFrameSize, QColor(0, 0, 255));
        Overlay overlay = overlayOf(Overlay::Kind::image, QRectF(0.25, 0.25, 0.5, 0.5));
        overlay.imagePath = imagePath;
        layer.applyOverlay(frame, overlay, kOverlayFrameSize, 1.0, warnings);
        return frame;
    }

    QTemporaryDir root_;
    QString bundle_;
    QString picture_;
    QString outside_;
};

TEST_F(OverlayImageTest, FitsThePictureInsideTheBoxWithRoundedCorners)
{
    // The box is (50, 25, 100, 50); the 20 × 40 picture (never enlarged by decoding) is scaled by
    // min(100 ÷ 20, 50 ÷ 40) = 1.25 to 25 × 50 and centred: x from 87.5 to 112.5, y from 25 to 75.
    const QImage frame = draw(OverlayLayer(bundle_), QStringLiteral("media/pic.png"));

    EXPECT_TRUE(isRed(frame.pixel(100, 50)));
    EXPECT_TRUE(isRed(frame.pixel(88, 50)));
    EXPECT_TRUE(isRed(frame.pixel(111, 50)));
    // The frame shows at the sides of a portrait picture in a landscape box.
    EXPECT_EQ(frame.pixel(80, 50), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(120, 50), qRgb(0, 0, 255));
    // The half-covered column on the left edge is half picture, half frame.
    EXPECT_NEAR(qRed(frame.pixel(87, 50)), 128, 3);
    EXPECT_NEAR(qBlue(frame.pixel(87, 50)), 128, 3);
    // Corner radius 10: the corner pixel shows mostly the frame.
    EXPECT_GT(qBlue(frame.pixel(88, 25)), 200);
}

TEST_F(OverlayImageTest, ReadsAnAbsolutePathWhateverTheBundle)
{
    RenderWarnings warnings;
    EXPECT_TRUE(isRed(draw(OverlayLayer(std::nullopt), outside_, &warnings).pixel(100, 50)));
    EXPECT_TRUE(isRed(draw(OverlayLayer(bundle_), outside_, &warnings).pixel(100, 50)));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(OverlayImageTest, KeepsThePictureAfterTheFirstFrame)
{
    const OverlayLayer layer(bundle_);
    ASSERT_TRUE(isRed(draw(layer, QStringLiteral("media/pic.png")).pixel(100, 50)));
    ASSERT_TRUE(QFile::remove(picture_));

    EXPECT_TRUE(isRed(draw(layer, QStringLiteral("media/pic.png")).pixel(100, 50)));
}

TEST_F(OverlayImageTest, DrawsNothingWithoutAPath)
{
    RenderWarnings warnings;
    QImage frame = filledPicture(kOverlayFrameSize, QColor(0, 0, 255));
    Overlay overlay = overlayOf(Overlay::Kind::image, QRectF(0.25, 0.25, 0.5, 0.5));
    OverlayLayer(bundle_).applyOverlay(frame, overlay, kOverlayFrameSize, 1.0, &warnings);

    EXPECT_EQ(frame, filledPicture(kOverlayFrameSize, QColor(0, 0, 255)));
    EXPECT_TRUE(warnings.isEmpty());
}

struct RefusedPictureCase {
    const char* name;
    const char* storedPath;
    bool withBundle;
};

class OverlayRefusedPictureTest : public OverlayImageTest, public testing::WithParamInterface<RefusedPictureCase> {
protected:
    void SetUp() override
    {
        OverlayImageTest::SetUp();
        const QString media = bundle_ + QStringLiteral("/media/");
        ASSERT_TRUE(QFile::link(outside_, media + QStringLiteral("link.png")));
        // A header announcing 70000 × 70000 pixels with no pixels behind it.
        QFile huge(media + QStringLiteral("huge.ppm"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("P6\n70000 70000\n255\n");
        huge.close();
        QFile broken(media + QStringLiteral("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("\x89PNG\r\n\x1a\nnot a picture");
        broken.close();
    }
};

TEST_P(OverlayRefusedPictureTest, LeavesTheFrameAloneAndWarnsOnce)
{
    const OverlayLayer layer(GetParam().withBundle ? std::optional<QString>(bundle_) : std::nullopt);
    const QString storedPath = QString::fromUtf8(GetParam().storedPath);
    const QImage untouched = filledPicture(kOverlayFrameSize, QColor(0, 0, 255));
    RenderWarnings warnings;

    EXPECT_EQ(draw(layer, storedPath, &warnings), untouched);
    EXPECT_EQ(draw(layer, storedPath, &warnings), untouched); // and again on the next frame

    ASSERT_EQ(warnings.items().size(), 1u);
    EXPECT_EQ(warnings.items()[0].kind, RenderWarning::Kind::missingOverlayImage);
    EXPECT_EQ(warnings.items()[0].subject, storedPath);
    EXPECT_TRUE(warnings.items()[0].message.contains(storedPath));
}

INSTANTIATE_TEST_SUITE_P(Rows, OverlayRefusedPictureTest,
                         testing::Values(RefusedPictureCase{"climbsOutOfTheBundle", "../outside.png", true},
                                         RefusedPictureCase{"climbsOutAfterADetour", "media/../../outside.png", true},
                                         RefusedPictureCase{"linksOutOfTheBundle", "media/link.png", true},
                                         RefusedPictureCase{"relativeWithoutBundle", "media/pic.png", false},
                                         RefusedPictureCase{"missingFile", "media/missing.png", true},
                                         RefusedPictureCase{"absurdSize", "media/huge.ppm", true},
                                         RefusedPictureCase{"notAPicture", "media/broken.png", true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
