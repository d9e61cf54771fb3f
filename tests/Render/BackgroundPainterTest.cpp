/*
 * Paints backgrounds of each kind at small sizes and checks single pixels, whole pictures or the
 * warnings that come back. Gradient and colour tests need no files and compare paint() with the
 * lower-level linear() and mesh() or with exact pixel values. The picture and wallpaper tests use
 * a fixture with temporary folders and its own wallpaper library, write their input there, and
 * call reload() on the library after adding wallpapers. Where a picture cannot be used, the tests
 * expect a fixed substitute to be painted and, if something had been asked for, one entry in
 * RenderWarnings.
 */
#include "Render/BackgroundPainter.h"

#include "PictureFiles.h"

#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vorlen {
namespace {

using testing_pictures::LibraryFolders;
using testing_pictures::writePNG;

// A 16:9 canvas small enough to work out by hand: its centre is at (32, 18) and half its diagonal
// is √(32² + 18²) = 36.7 pixels.
const QSize kPaintSize(64, 36);

// Red minus blue of the un-premultiplied pixel: positive where the first colour of a red → blue gradient wins.
int redOverBlue(const QImage& image, QPoint at)
{
    const QRgb pixel = image.pixel(at);
    return qRed(pixel) - qBlue(pixel);
}

// Compares the stored 32-bit values directly, so the picture must have 32 bits per pixel and the
// expected value must be premultiplied. Going through pixel() would divide by alpha and could hide
// a rounding difference. A picture without pixels gives true.
bool allPixelsAre(const QImage& image, quint32 premultiplied)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != premultiplied) {
                return false;
            }
        }
    }
    return true;
}

// The tolerance applies to each channel on its own, alpha included, so an opaque expectation also
// rejects a see-through pixel.
bool isNear(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
           std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

BackgroundSettings settingsOf(BackgroundKind kind)
{
    BackgroundSettings settings;
    settings.kind = kind;
    return settings;
}

// ---- Linear gradients

struct DirectionCase {
    const char* name;
    double angle;
    QPoint firstColourPixel;  // where red (the first colour) should win
    QPoint secondColourPixel; // where blue should win
};

class LinearGradientDirectionTest : public testing::TestWithParam<DirectionCase> {};

TEST_P(LinearGradientDirectionTest, RunsFromTheFirstColourToTheSecond)
{
    const DirectionCase& row = GetParam();
    const QImage image =
        BackgroundPainter::linear({QStringLiteral("#FF0000"), QStringLiteral("#0000FF")}, row.angle, kPaintSize);
    ASSERT_EQ(image.size(), kPaintSize);
    // The end points lie half a diagonal (36.7 px) from the centre, so even the edge pixels are not pure: at the
    // bottom centre for angle 0 the mix is 26 % of the way, red 188 against blue 67.
    EXPECT_GT(redOverBlue(image, row.firstColourPixel), 100);
    EXPECT_LT(redOverBlue(image, row.secondColourPixel), -100);
}

INSTANTIATE_TEST_SUITE_P(Rows, LinearGradientDirectionTest,
                         testing::Values(DirectionCase{"angle0BottomToTop", 0, {32, 35}, {32, 0}},
                                         DirectionCase{"angle90LeftToRight", 90, {0, 18}, {63, 18}},
                                         DirectionCase{"angle135TopLeftToBottomRight", 135, {0, 0}, {63, 35}},
                                         DirectionCase{"angle180TopToBottom", 180, {32, 0}, {32, 35}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BackgroundPainterTest, CustomGradientUsesTwoColoursAtTheSetAngle)
{
    BackgroundSettings settings = settingsOf(BackgroundKind::gradient);
    settings.gradientID = QStringLiteral("custom");
    settings.customGradient = {QStringLiteral("#FF0000"), QStringLiteral("#0000FF"), QStringLiteral("#00FF00")};
    settings.gradientAngle = 90;
    const QImage painted = BackgroundPainter::paint(settings, kPaintSize, QString());
    // The third colour is not used.
    EXPECT_EQ(painted,
              BackgroundPainter::linear({QStringLiteral("#FF0000"), QStringLiteral("#0000FF")}, 90, kPaintSize));

    // A single colour leaves nothing to blend and fills the canvas evenly.
    settings.customGradient = {QStringLiteral("#336699")};
    EXPECT_TRUE(allPixelsAre(BackgroundPainter::paint(settings, kPaintSize, QString()), 0xFF336699));

    // With no colours at all the result is opaque black, not a transparent or null picture.
    settings.customGradient.clear();
    EXPECT_TRUE(allPixelsAre(BackgroundPainter::paint(settings, kPaintSize, QString()), 0xFF000000));
}

// ---- Mesh gradients

GradientPreset redSpotOnBlack(double x, double y)
{
    return GradientPreset{QStringLiteral("test"),
                          QStringLiteral("Test"),
                          {QStringLiteral("#000000"), QStringLiteral("#000000")},
                          135,
                          {{QStringLiteral("#FF0000"), x, y, 0.3}}};
}

TEST(BackgroundPainterTest, MeshPlacesSpotsFromTheTopLeftAndTurnsThemClockwise)
{
    const QSize square(64, 64);
    const QImage upright = BackgroundPainter::mesh(redSpotOnBlack(0.25, 0.25), square, 0);
    EXPECT_GT(qRed(upright.pixel(16, 16)), 150);
    // A vertical axis that ran upwards would put the spot here, at row 48.
    EXPECT_LT(qRed(upright.pixel(16, 48)), 40);
    EXPECT_LT(qRed(upright.pixel(48, 16)), 40);

    // A quarter turn clockwise takes the top-left spot to the top right.
    const QImage turned = BackgroundPainter::mesh(redSpotOnBlack(0.25, 0.25), square, 90);
    // Relative to the centre (32, 32) the spot lies at (−16, −16). Turned clockwise with y running
    // down, that becomes (16, −16), which is pixel (48, 16). The other direction would give (16,
    // 48).
    EXPECT_GT(qRed(turned.pixel(48, 16)), 150);
    EXPECT_LT(qRed(turned.pixel(16, 16)), 40);
    EXPECT_LT(qRed(turned.pixel(48, 48)), 40);
}

TEST(BackgroundPainterTest, PresetAngleTurnsTheMeshByItsDifferenceFromTheDefault)
{
    BackgroundSettings settings = settingsOf(BackgroundKind::gradient);
    settings.gradientID = QStringLiteral("aurora");
    // The preset's own angle is 135, so this setting means a rotation of 135 − 135 = 0, which is
    // what the direct call to mesh() passes.
    settings.gradientAngle = 135;
    const QImage atDefault = BackgroundPainter::paint(settings, kPaintSize, QString());
    EXPECT_EQ(atDefault, BackgroundPainter::mesh(GradientLibrary::preset(QStringLiteral("aurora")), kPaintSize, 0));

    settings.gradientAngle = 495; // rotation 360 reduces to 0
    EXPECT_EQ(BackgroundPainter::paint(settings, kPaintSize, QString()), atDefault);

    // A rotation of 225 − 135 = 90. The test asks only for a different picture, as the direction
    // is checked with mesh() itself.
    settings.gradientAngle = 225;
    EXPECT_NE(BackgroundPainter::paint(settings, kPaintSize, QString()), atDefault);

    // An ID that is not in the library falls back to the first preset instead of an empty canvas.
    settings.gradientID = QStringLiteral("no such preset");
    settings.gradientAngle = 135;
    EXPECT_EQ(BackgroundPainter::paint(settings, kPaintSize, QString()),
              BackgroundPainter::mesh(GradientLibrary::all().front(), kPaintSize, 0));
}

// ---- Colour and none

TEST(BackgroundPainterTest, ColourFillsEveryPixelExactly)
{
    BackgroundSettings settings = settingsOf(BackgroundKind::color);
    settings.colorHex = QStringLiteral("#1C1C1E");
    EXPECT_TRUE(allPixelsAre(BackgroundPainter::paint(settings, kPaintSize, QString()), 0xFF1C1C1E));

    // Eight digits are read with alpha last. QColor's own reading of such a string puts alpha
    // first and would give an opaque dark blue.
    settings.colorHex = QStringLiteral("#FF000080"); // premultiplied: red 128 at alpha 128
    EXPECT_TRUE(allPixelsAre(BackgroundPainter::paint(settings, kPaintSize, QString()), 0x80800000));

    // Text that cannot be read as a colour paints opaque black, the same result as a custom
    // gradient without colours.
    settings.colorHex = QStringLiteral("not a colour");
    EXPECT_TRUE(allPixelsAre(BackgroundPainter::paint(settings, kPaintSize, QString()), 0xFF000000));
}

TEST(BackgroundPainterTest, NoneIsTransparentEvenWhenBlurred)
{
    BackgroundSettings settings = settingsOf(BackgroundKind::none);
    settings.blur = 40;
    const QImage painted = BackgroundPainter::paint(settings, kPaintSize, QString());
    // Checked before the pixels, because allPixelsAre() is also true for a picture that has none.
    ASSERT_EQ(painted.size(), kPaintSize);
    EXPECT_TRUE(allPixelsAre(painted, 0));
}

TEST(BackgroundPainterTest, SizeOutsideTheFrameLimitsGivesANullPicture)
{
    EXPECT_TRUE(BackgroundPainter::paint(settingsOf(BackgroundKind::color), QSize(0, 36), QString()).isNull());
    EXPECT_TRUE(BackgroundPainter::paint(settingsOf(BackgroundKind::color), QSize(-5, -5), QString()).isNull());
}

// ---- Aspect fill

// 4:3 bands of unequal heights into 16:9: scale 0.48, the scaled picture is 144 rows high and 18 are cut from
// its top and bottom (375 of 3000 scaled down tenfold: 37.5 source rows each).
TEST(BackgroundPainterTest, AspectFillCutsEquallyFromTopAndBottom)
{
    // The bands cover source rows 0 to 49, 50 to 229 and 230 to 299. Their unequal heights are
    // what lets the checks tell a centred cut from one aligned to an edge or a flipped picture.
    const QImage picture =
        testing_pictures::bandedPicture(400, {{50, QColor(Qt::red)}, {180, QColor(Qt::green)}, {70, QColor(Qt::blue)}});
    const QImage filled = BackgroundPainter::aspectFill(picture, QSize(192, 108));
    ASSERT_EQ(filled.size(), QSize(192, 108));
    // Output row y shows source row 37.5 + (y + 0.5) ÷ 0.48: row 2 → 42.7 (red), row 50 → 143 (green),
    // row 100 → 247 (blue, which starts at 230). Aligned to the top, row 100 would be green; to the bottom,
    // row 2 would be green; upside down, row 2 would be blue.
    EXPECT_TRUE(isNear(filled.pixel(96, 2), qRgb(255, 0, 0), 2));
    EXPECT_TRUE(isNear(filled.pixel(96, 50), qRgb(0, 255, 0), 2));
    EXPECT_TRUE(isNear(filled.pixel(96, 100), qRgb(0, 0, 255), 2));
}

TEST(BackgroundPainterTest, AspectFillCutsEquallyFromLeftAndRight)
{
    QImage picture(300, 100, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 120, 100, Qt::red);
        painter.fillRect(120, 0, 70, 100, Qt::green);
        painter.fillRect(190, 0, 110, 100, Qt::blue);
    }
    // Scale 0.5 into 50 × 50: source columns 100…200 are shown, column x showing 100.5 + 2x.
    const QImage filled = BackgroundPainter::aspectFill(picture, QSize(50, 50));
    // Column 3 shows a source column near 107, inside red, which ends at 120. Column 25 falls near
    // 151 in green and column 48 near 197 in blue, which starts at 190. Aligned to the left,
    // columns 25 and 48 would both be red; aligned to the right, column 3 would be blue.
    EXPECT_TRUE(isNear(filled.pixel(3, 25), qRgb(255, 0, 0), 2));
    EXPECT_TRUE(isNear(filled.pixel(25, 25), qRgb(0, 255, 0), 2));
    EXPECT_TRUE(isNear(filled.pixel(48, 25), qRgb(0, 0, 255), 2));
}

// ---- Pictures from files

class BackgroundPictureTest : public testing::Test {
protected:
    LibraryFolders folders;
    // Has to be declared after folders, because members are initialised in order of declaration
    // and this one reads the folder paths.
    WallpaperLibrary library{folders.folders()};
    QTemporaryDir bundleParent;

    QString bundle() const { return bundleParent.filePath(QStringLiteral("Demo.vorlen")); }

    void SetUp() override
    {
        ASSERT_TRUE(folders.root.isValid());
        ASSERT_TRUE(bundleParent.isValid());
        QDir().mkpath(bundle());
    }

    // Paints an image background with the fixture's library and bundle. An absent path stands for
    // a background where no picture was chosen, and warnings may be null when a test does not look
    // at them.
    QImage paintImage(const std::optional<QString>& imagePath, RenderWarnings* warnings, double blur = 0)
    {
        BackgroundSettings settings = settingsOf(BackgroundKind::image);
        settings.imagePath = imagePath;
        settings.blur = blur;
        return BackgroundPainter::paint(settings, kPaintSize, bundle(), warnings, library);
    }
};

const QRgb kDarkGrey = qRgb(26, 26, 31); // (0.1, 0.1, 0.12) × 255, rounded

TEST_F(BackgroundPictureTest, ImageIsLoadedAtTheCanvasSizeAndFilled)
{
    const QImage picture =
        testing_pictures::bandedPicture(400, {{50, QColor(Qt::red)}, {180, QColor(Qt::green)}, {70, QColor(Qt::blue)}});
    const QString path = writePNG(bundle() + QStringLiteral("/media"), QStringLiteral("bg.png"), picture);

    RenderWarnings warnings;
    const QImage absolute = paintImage(path, &warnings);
    // Decoding is limited to the canvas's longer side, 64, so 400 × 300 becomes 64 × 48. That
    // already matches the canvas in width, and the fill only cuts (48 − 36) ÷ 2 = 6 rows from the
    // top and bottom. Repeating both steps here must give exactly the painted picture.
    const QImage decoded = WallpaperLibrary::decodePicture(path, 64).value();
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    EXPECT_EQ(absolute, BackgroundPainter::aspectFill(decoded, kPaintSize));
    // A relative path is resolved against the bundle folder and must lead to the same pixels as
    // the absolute one.
    EXPECT_EQ(paintImage(QStringLiteral("media/bg.png"), &warnings), absolute);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(BackgroundPictureTest, UnreadablePicturesPaintDarkGreyAndWarnOnce)
{
    // This file exists and can be read, so the row that points to it can only fail because its
    // path leads out of the bundle.
    writePNG(bundleParent.path(), QStringLiteral("outside.png"), testing_pictures::filledPicture({8, 8}, Qt::red));
    struct Row {
        const char* name;
        std::optional<QString> path;
        bool isWarned;
    };
    // No chosen picture is an ordinary state and paints the substitute silently. The other rows
    // asked for something that could not be loaded and must say so. The last one names a folder
    // that exists, which shows that existence alone is not enough.
    const std::vector<Row> rows{
        {"absent", std::nullopt, false},
        {"missing", bundleParent.filePath(QStringLiteral("gone.png")), true},
        {"leavesTheBundle", QStringLiteral("../outside.png"), true},
        {"notAPicture", bundle(), true},
    };
    for (const Row& row : rows) {
        RenderWarnings warnings;
        const QImage painted = paintImage(row.path, &warnings);
        EXPECT_TRUE(isNear(painted.pixel(5, 5), kDarkGrey, 1)) << row.name;
        // Painting the same background again with the same warnings object must not add a second
        // entry, as a render that draws many frames would otherwise repeat it for each.
        paintImage(row.path, &warnings);
        ASSERT_EQ(warnings.items().size(), row.isWarned ? 1u : 0u) << row.name;
        if (row.isWarned) {
            EXPECT_EQ(warnings.items()[0].kind, RenderWarning::Kind::missingBackgroundImage);
            EXPECT_EQ(warnings.items()[0].subject, *row.path);
        }
    }
}

TEST_F(BackgroundPictureTest, RelativePathWithoutBundleDoesNotLoad)
{
    // The picture lies in the working directory, where a relative path would find it if it were
    // opened as it stands. The result would then be red and not grey.
    writePNG(QDir::currentPath(), QStringLiteral("vorlen-painter-test.png"),
             testing_pictures::filledPicture({8, 8}, Qt::red));
    BackgroundSettings settings = settingsOf(BackgroundKind::image);
    settings.imagePath = QStringLiteral("vorlen-painter-test.png");
    const QImage painted = BackgroundPainter::paint(settings, kPaintSize, QString(), nullptr, library);
    // Removed before the check, so the file does not stay behind when the check fails.
    QFile::remove(QDir::current().filePath(QStringLiteral("vorlen-painter-test.png")));
    EXPECT_TRUE(isNear(painted.pixel(5, 5), kDarkGrey, 1));
}

TEST_F(BackgroundPictureTest, BlurAboveHalfAPointSoftensEdges)
{
    QImage picture = testing_pictures::filledPicture(kPaintSize, Qt::black);
    // The painter is a temporary that ends with this statement, so the picture is complete when it
    // is saved. The edge lies between columns 31 and 32, and the picture has the canvas's size, so
    // no scaling can soften it.
    QPainter(&picture).fillRect(32, 0, 32, 36, Qt::white);
    const QString path = writePNG(folders.root.path(), QStringLiteral("edge.png"), picture);

    // A blur of exactly 0.5 still counts as none: the columns on both sides of the edge keep their
    // full black and white.
    const QImage sharp = paintImage(path, nullptr, 0.5);
    EXPECT_TRUE(isNear(sharp.pixel(31, 18), qRgb(0, 0, 0), 1));
    EXPECT_TRUE(isNear(sharp.pixel(32, 18), qRgb(255, 255, 255), 1));

    // Sigma 36 × 60 ÷ 1080 = 2 pixels: the columns beside the edge mix.
    const QImage blurred = paintImage(path, nullptr, 60);
    // The centre of column 31 is half a pixel from the edge, a quarter of sigma, so a Gaussian
    // gives it about 40 % white, near 102. Column 32 comes out near 153. The bounds are wide
    // because only the mixing matters here.
    EXPECT_GT(qRed(blurred.pixel(31, 18)), 40);
    EXPECT_LT(qRed(blurred.pixel(32, 18)), 215);
}

// ---- Wallpapers

TEST_F(BackgroundPictureTest, UnknownWallpaperPaintsTheFirstPresetAndWarns)
{
    BackgroundSettings settings = settingsOf(BackgroundKind::wallpaper);
    settings.wallpaperID = QStringLiteral("sonoma");
    // Taken as a preset's angle this would turn the mesh by 200 − 135 = 65 degrees, and the
    // comparison with rotation 0 would fail.
    settings.gradientAngle = 200; // not used for the fallback
    RenderWarnings warnings;
    EXPECT_EQ(BackgroundPainter::paint(settings, kPaintSize, QString(), &warnings, library),
              BackgroundPainter::mesh(GradientLibrary::all().front(), kPaintSize, 0));
    ASSERT_EQ(warnings.items().size(), 1u);
    EXPECT_EQ(warnings.items()[0].kind, RenderWarning::Kind::missingWallpaper);
    EXPECT_EQ(warnings.items()[0].subject, QStringLiteral("sonoma"));
}

TEST_F(BackgroundPictureTest, UserWallpaperIsLoadedWithAFivePercentMargin)
{
    const QImage picture = testing_pictures::filledPicture({300, 200}, QColor(10, 200, 30));
    const QString path = writePNG(library.userFolder(), QStringLiteral("Field.png"), picture);
    // The file was added after the library had been built, so the folder has to be read again
    // before the ID can be found.
    library.reload();
    BackgroundSettings settings = settingsOf(BackgroundKind::wallpaper);
    // IDs of the user's own pictures keep the file extension, unlike the "sys:" and "thumb:" IDs
    // used in other tests here.
    settings.wallpaperID = QStringLiteral("user:Field.png");
    RenderWarnings warnings;
    const QImage painted = BackgroundPainter::paint(settings, kPaintSize, QString(), &warnings, library);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(isNear(painted.pixel(40, 20), qRgb(10, 200, 30), 1));
    // Decoded once, at 64 × 1.05 = 67 pixels on the longer side.
    EXPECT_EQ(library.pictureCache().stats().entries, 1);
    // Asking for the same path at 67 pixels must be answered from the cache. Had the painter
    // decoded at another size, this call would miss and the hit count would stay 0.
    EXPECT_TRUE(library.image(path, 67).has_value());
    EXPECT_EQ(library.pictureCache().stats().hits, 1);
}

TEST_F(BackgroundPictureTest, SmallPreviewWallpapersAreSoftened)
{
    // Sigma 800 ÷ 400 = 2 pixels for the preview; the full picture stays sharp.
    const QSize canvas(800, 450);
    QImage picture = testing_pictures::filledPicture(canvas, Qt::black);
    QPainter(&picture).fillRect(400, 0, 400, 450, Qt::white);
    const QString system = folders.folders().systemFolder;
    QDir().mkpath(system + QStringLiteral("/.thumbnails"));
    // The same pixels are stored twice, once as a full picture and once as a preview. The names
    // differ, so each ID leads to one of the two files.
    picture.save(system + QStringLiteral("/Edge.png"), "PNG");
    // Read by its content: the preview's name says HEIC.
    picture.save(system + QStringLiteral("/.thumbnails/Soft.heic"), "PNG");
    library.reload();

    BackgroundSettings settings = settingsOf(BackgroundKind::wallpaper);
    settings.wallpaperID = QStringLiteral("sys:Edge");
    const QImage sharp = BackgroundPainter::paint(settings, canvas, QString(), nullptr, library);
    EXPECT_TRUE(isNear(sharp.pixel(399, 200), qRgb(0, 0, 0), 1));

    settings.wallpaperID = QStringLiteral("thumb:Soft");
    RenderWarnings warnings;
    const QImage soft = BackgroundPainter::paint(settings, canvas, QString(), &warnings, library);
    // An ASSERT, because a fallback gradient painted in place of the preview would make the pixel
    // checks meaningless.
    ASSERT_TRUE(warnings.isEmpty());
    EXPECT_GT(qRed(soft.pixel(399, 200)), 40);
    EXPECT_LT(qRed(soft.pixel(400, 200)), 215);
}

TEST_F(BackgroundPictureTest, BuiltInWallpaperIsDrawnAndWrittenOnFirstUse)
{
    // Larger than a thumbnail, which would be drawn at its own size and not written.
    const QSize canvas(640, 360);
    // Guards the test's own assumption: if the limit for small copies grew to the canvas width,
    // nothing would be written and the checks below would fail for a confusing reason.
    ASSERT_GT(canvas.width(), WallpaperLibrary::kSmallCopyMaxPixel);
    BackgroundSettings settings = settingsOf(BackgroundKind::wallpaper);
    settings.wallpaperID = QStringLiteral("sys:Meadow");
    RenderWarnings warnings;
    const QImage painted = BackgroundPainter::paint(settings, canvas, QString(), &warnings, library);
    EXPECT_TRUE(warnings.isEmpty());
    // Both a missing wallpaper and a drawn one give a full canvas, so the picture is also compared
    // with the gradient that stands in for unknown wallpapers.
    EXPECT_NE(painted, BackgroundPainter::mesh(GradientLibrary::all().front(), canvas, 0));
    const std::optional<Wallpaper> meadow = library.wallpaper(QStringLiteral("sys:Meadow"));
    ASSERT_TRUE(meadow.has_value());
    EXPECT_TRUE(QFileInfo::exists(meadow->url));
    // The limit of 100000 is far above the picture's width, so decoding returns the stored size
    // without shrinking it.
    EXPECT_EQ(WallpaperLibrary::decodePicture(meadow->url, 100000).value().size(),
              QSize(WallpaperLibrary::kBuiltInWidth, WallpaperLibrary::kBuiltInHeight));
}

TEST_F(BackgroundPictureTest, BuiltInThumbnailIsDrawnSmallWithoutWritingTheFullPicture)
{
    const std::optional<Wallpaper> meadow = library.wallpaper(QStringLiteral("sys:Meadow"));
    ASSERT_TRUE(meadow.has_value());
    const std::optional<QImage> thumbnail = library.image(meadow->url, 200);
    ASSERT_TRUE(thumbnail.has_value());
    // 2560 × 1440 fitted into 200 pixels: 1440 × 200 ÷ 2560 = 112.5, rounded.
    EXPECT_EQ(thumbnail->size(), QSize(200, 113));
    // Has to come before the request for the full picture below, which writes this file.
    EXPECT_FALSE(QFileInfo::exists(meadow->url));

    // The same picture as the full one scaled down: the softening follows the size.
    const std::optional<QImage> full = library.image(meadow->url, 100000);
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(QFileInfo::exists(meadow->url));
    // The aspect ratio is ignored because the rounded height of 113 does not match 16:9 exactly.
    // Keeping the ratio could give a picture a row or column smaller, and the sample points would
    // no longer line up.
    const QImage scaled = full->scaled(thumbnail->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // One point near the top left, one in the middle and one near the bottom right. The tolerance
    // of 12 allows for the different ways of getting there: drawing at a small size against
    // drawing large and scaling down.
    for (const QPoint point : {QPoint(10, 10), QPoint(100, 56), QPoint(190, 100)}) {
        const QRgb drawn = thumbnail->pixel(point);
        const QRgb reference = scaled.pixel(point);
        EXPECT_NEAR(qRed(drawn), qRed(reference), 12) << point.x();
        EXPECT_NEAR(qGreen(drawn), qGreen(reference), 12) << point.x();
        EXPECT_NEAR(qBlue(drawn), qBlue(reference), 12) << point.x();
    }
}

TEST_F(BackgroundPictureTest, BuiltInWallpaperIsDrawnEvenWhereItCannotBeWritten)
{
    // The built-in folder lies below a file, so it cannot be made.
    const QString blocker =
        writePNG(folders.root.path(), QStringLiteral("blocker"), testing_pictures::filledPicture({1, 1}, Qt::black));
    WallpaperLibrary readOnly(WallpaperLibrary::Folders{blocker + QStringLiteral("/builtin"), QString(),
                                                        folders.root.filePath(QStringLiteral("user"))});
    BackgroundSettings settings = settingsOf(BackgroundKind::wallpaper);
    settings.wallpaperID = QStringLiteral("sys:Coast");
    RenderWarnings warnings;
    const QImage painted = BackgroundPainter::paint(settings, kPaintSize, QString(), &warnings, readOnly);
    EXPECT_TRUE(warnings.isEmpty());
    // An empty warning list alone would not show what was painted, so the result must also differ
    // from the fallback gradient.
    EXPECT_NE(painted, BackgroundPainter::mesh(GradientLibrary::all().front(), kPaintSize, 0));
}

} // namespace
} // namespace vorlen
