/*
 * Runs the person segmenter on drawn frames and compares its masks with the figure that was drawn.
 * The tests that need the model look for an installed file first and skip if there is none; they
 * then open it with its expected hash and ask for masks in the model's own size, which are
 * stretched to the frame before scoring. Other tests cover an empty room, other pixel formats,
 * absent and altered model files, and the standard segmenter.
 */
#include "Platform/Vision/PersonSegmenter.h"
#include "Platform/Vision/ModelPersonSegmenter.h"

#include "PersonFigure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The installed model, or empty (the test then skips, saying why: scripts/setup fetches it).
QString modelPath()
{
    // The first existing file wins, so the order of the search paths decides which model is
    // tested.
    for (const QString& path : ModelPersonSegmenter::modelSearchPaths()) {
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return {};
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave the helper and let the test go on without a model.
#define REQUIRE_MODEL()                                                                                                \
    if (modelPath().isEmpty()) {                                                                                       \
        GTEST_SKIP() << "no person segmentation model installed (run scripts/setup)";                                  \
    }

// Call it after REQUIRE_MODEL, since it takes the path as it comes. EXPECT_TRUE is used because
// the ASSERT macros need a function returning void; on failure the null result stops the caller at
// its own ASSERT_TRUE.
std::shared_ptr<ModelPersonSegmenter> openModel()
{
    auto opened = ModelPersonSegmenter::open(modelPath(), ModelPersonSegmenter::expectedModelSha256());
    EXPECT_TRUE(opened) << (opened ? std::string() : opened.error().message.toStdString());
    return opened ? *opened : nullptr;
}

// The aspect ratio is ignored so that the result has exactly the requested size; maskOverlap gives
// 0 for masks of different sizes.
QImage stretched(const QImage& mask, QSize size)
{
    return mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST(ModelPersonSegmenter, FindsTheDrawnPresenterAsTheyMoveAcrossTheFrame)
{
    REQUIRE_MODEL();
    const auto segmenter = openModel();
    ASSERT_TRUE(segmenter);
    const QSize size(1280, 720);
    // At a width of 1280 the centres run from x = 320 to x = 960, so a mask that always marked the
    // middle would fail at the ends.
    for (const double centreX : {0.25, 0.4, 0.5, 0.6, 0.75}) {
        SCOPED_TRACE(centreX);
        const Result<QImage> mask = segmenter->personMask(test::personFrame(size, centreX), SegmentationQuality::fast);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->format(), QImage::Format_Grayscale8);
        EXPECT_EQ(mask->size(), QSize(segmenter->inputWidth(), segmenter->inputHeight()));
        EXPECT_GE(test::maskOverlap(stretched(*mask, size), test::personFigureMask(size, centreX)), 0.9);
    }
}

TEST(ModelPersonSegmenter, AnEmptyRoomGivesAnEmptyMask)
{
    REQUIRE_MODEL();
    const auto segmenter = openModel();
    ASSERT_TRUE(segmenter);
    // One wide and one 4:3 frame, so a mistake that shows only when the frame's shape differs from
    // the model's is noticed as well.
    for (const QSize size : {QSize(1280, 720), QSize(640, 480)}) {
        const Result<QImage> mask =
            segmenter->personMask(test::personFrame(size, 0.5, false), SegmentationQuality::balanced);
        ASSERT_TRUE(mask);
        int inside = 0;
        for (int y = 0; y < mask->height(); ++y) {
            for (int x = 0; x < mask->width(); ++x) {
                // Uses the same threshold as maskOverlap. Fainter responses are allowed, but a
                // single pixel at 128 or more fails the test.
                inside += mask->constScanLine(y)[x] >= 128;
            }
        }
        EXPECT_EQ(inside, 0) << size.width() << "x" << size.height();
    }
}

TEST(ModelPersonSegmenter, AnyPictureFormatGivesTheSameMask)
{
    REQUIRE_MODEL();
    const auto segmenter = openModel();
    ASSERT_TRUE(segmenter);
    const QImage frame = test::personFrame(QSize(640, 360), 0.5);
    const Result<QImage> reference = segmenter->personMask(frame, SegmentationQuality::fast);
    ASSERT_TRUE(reference);
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        const Result<QImage> mask = segmenter->personMask(frame.convertToFormat(format), SegmentationQuality::fast);
        ASSERT_TRUE(mask);
        // QImage compares size, format and pixels, so the masks have to be identical and not
        // merely close. The frame is opaque, so neither conversion loses colour.
        EXPECT_EQ(*mask, *reference) << format;
    }
    // A null image has to come back as an error, not as an empty mask.
    EXPECT_FALSE(segmenter->personMask(QImage(), SegmentationQuality::fast));
}

TEST(ModelPersonSegmenter, AMissingOrWrongModelFileIsAClearError)
{
    QTemporaryDir folder;
    const Result<std::shared_ptr<ModelPersonSegmenter>> missing =
        ModelPersonSegmenter::open(folder.filePath(QStringLiteral("absent.tflite")));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, Error::Code::notFound);
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("scripts/setup")));
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("absent.tflite")));

    // Stands after the missing-file checks so that those also run where no model is installed.
    REQUIRE_MODEL();
    QFile original(modelPath());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
              ModelPersonSegmenter::expectedModelSha256());
    // Flipping one bit keeps the length and surely changes the byte, so the content hash is what
    // has to notice the difference.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    const QString changed = folder.filePath(QStringLiteral("changed.tflite"));
    QFile copy(changed);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    // Closing writes out buffered data; open() below reads the file by its path and needs it
    // complete.
    copy.close();
    const auto wrong = ModelPersonSegmenter::open(changed, ModelPersonSegmenter::expectedModelSha256());
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, Error::Code::decoding);
    EXPECT_TRUE(wrong.error().message.contains(QStringLiteral("SHA-256")));
}

TEST(PersonSegmenter, TheStandardSegmenterRunsTheInstalledModel)
{
    REQUIRE_MODEL();
    EXPECT_TRUE(PersonSegmenter::isModelAvailable());
    // Goes through the shared entry point, with no path or hash given, and asks for the same
    // overlap as the direct test does.
    const Result<QImage> mask =
        PersonSegmenter::standard()->personMask(test::personFrame(QSize(1280, 720), 0.5), SegmentationQuality::fast);
    ASSERT_TRUE(mask);
    EXPECT_GE(test::maskOverlap(stretched(*mask, QSize(1280, 720)), test::personFigureMask(QSize(1280, 720), 0.5)),
              0.9);
}

} // namespace
} // namespace vorlen
