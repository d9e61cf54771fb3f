#include "Platform/Media/DecodedPicture.h"

#include "Platform/Image/BrightnessGrid.h"
#include "Platform/Media/VideoReader.h"
#include "Platform/MediaFixtures.h"

#include <QRgb>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace vorlen {
namespace {

using namespace fixtures;

constexpr int kPictureFrames = 4;
constexpr int kGridColumns = 64;
constexpr int kGridRows = 40;

// Brightness of one pixel as the grid weighs it.
int pictureBrightness(QRgb pixel)
{
    return (54 * qRed(pixel) + 183 * qGreen(pixel) + 19 * qBlue(pixel)) >> 8;
}

struct PictureCase {
    const char* name;
    VideoCodec codec;
    ColorTagging colors;
    int rotationDegrees;
    // Pictures with alpha are compared above the alpha band only: grey has no alpha to premultiply with.
    bool hasAlpha;
};

class DecodedPictureTest : public testing::TestWithParam<PictureCase> {};

// The unconverted picture must show what the converted frame shows: same size, time and turn, the same
// brightness grid and the same grey levels, whether the luma plane is read as is or the frame goes through swscale.
TEST_P(DecodedPictureTest, ShowsWhatTheConvertedFrameShows)
{
    const PictureCase& row = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("movie.mov"));
    VideoSpec video;
    video.width = 320;
    video.height = 180;
    video.frameCount = kPictureFrames;
    video.codec = row.codec;
    video.colors = row.colors;
    video.rotationDegrees = row.rotationDegrees;
    const Result<void> written = writeTestMovie(path, MovieSpec{video, std::nullopt, 0});
    ASSERT_TRUE(written.has_value()) << describe(written.error());
    Result<VideoReader> converting = VideoReader::open(path);
    Result<VideoReader> raw = VideoReader::open(path);
    ASSERT_TRUE(converting.has_value() && raw.has_value());

    for (int index = 0; index < kPictureFrames; ++index) {
        SCOPED_TRACE(index);
        const Result<std::optional<VideoFrame>> frame = converting->nextFrame();
        const Result<std::optional<DecodedPicture>> picture = raw->nextPicture();
        ASSERT_TRUE(frame.has_value() && frame->has_value());
        ASSERT_TRUE(picture.has_value() && picture->has_value());
        const QImage& shown = (*frame)->image;
        const DecodedPicture& decoded = **picture;
        ASSERT_EQ(decoded.size(), shown.size());
        EXPECT_DOUBLE_EQ(decoded.timeSeconds(), (*frame)->timeSeconds);
        // The alpha band is the lowest quarter of the stored picture; turned, it is another side.
        const QRect compared = row.hasAlpha ? QRect(0, 0, shown.width(), shown.height() * 3 / 4) : shown.rect();

        const std::vector<float> expectedGrid = brightnessGrid(shown, kGridColumns, kGridRows);
        const std::vector<float> grid = decoded.brightnessGrid(kGridColumns, kGridRows);
        ASSERT_EQ(grid.size(), expectedGrid.size());
        // Luma read as stored against brightness from converted colours: they part by rounding, clipping at the
        // colour patch's edges, most in the narrow cells of a turned picture. A wrong plane, range or turn
        // is off by tens.
        float worstCell = 0;
        double meanCell = 0;
        int cells = 0;
        for (int r = 0; r < kGridRows * compared.height() / shown.height(); ++r) {
            for (int c = 0; c < kGridColumns; ++c) {
                const size_t cell = static_cast<size_t>(r * kGridColumns + c);
                worstCell = std::max(worstCell, std::abs(grid[cell] - expectedGrid[cell]));
                meanCell += std::abs(grid[cell] - expectedGrid[cell]);
                ++cells;
            }
        }
        EXPECT_LE(worstCell, 12.0f);
        EXPECT_LE(meanCell / cells, 1.0);

        const QImage grey = decoded.grey();
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(grey.size(), shown.size());
        double difference = 0;
        for (int y = compared.top(); y <= compared.bottom(); ++y) {
            const auto* colours = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const uchar* levels = grey.constScanLine(y);
            for (int x = compared.left(); x <= compared.right(); ++x) {
                difference += std::abs(levels[x] - pictureBrightness(qUnpremultiply(colours[x])));
            }
        }
        EXPECT_LE(difference / (compared.width() * compared.height()), 2.0);
        if (!row.hasAlpha) {
            const QImage stored = grey.transformed(QTransform().rotate(-row.rotationDegrees));
            EXPECT_EQ(readFrameNumber(stored.convertToFormat(QImage::Format_ARGB32)), index);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecodedPictureTest,
    testing::Values(PictureCase{"limitedRange", VideoCodec::h264, ColorTagging::bt709Limited, 0, false},
                    PictureCase{"fullRange", VideoCodec::h264, ColorTagging::bt709Full, 0, false},
                    PictureCase{"turned90", VideoCodec::h264, ColorTagging::bt709Limited, 90, false},
                    PictureCase{"turned180", VideoCodec::h264, ColorTagging::bt709Limited, 180, false},
                    PictureCase{"turned270", VideoCodec::h264, ColorTagging::bt709Limited, 270, false},
                    // 10-bit YUV and RGB have no 8-bit luma plane: swscale converts them.
                    PictureCase{"tenBitYUV", VideoCodec::prores4444, ColorTagging::bt709Limited, 0, true},
                    PictureCase{"rgb", VideoCodec::png, ColorTagging::bt709Limited, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorlen
