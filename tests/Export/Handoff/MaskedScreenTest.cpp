/*
 * Runs writeMaskedScreen on small movies generated in a temporary directory and checks the file it
 * leaves behind. The success path runs once per source movie: it writes the source, masks it,
 * compares stream layout and frame times through ffprobe, then decodes both movies side by side
 * and compares pixels. kMaskRect, kMaskFrom and kMaskTo feed both the project given to the writer
 * and the expected pixels, so the two sides cannot drift apart. Two further tests cover the
 * failing paths: cancelling part-way, and a recording that holds only sound.
 */
#include "Export/Handoff/MaskedScreen.h"

#include "Core/Document/Project.h"
#include "Export/Exporter.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/VideoReader.h"
#include "Platform/MediaFixtures.h"
#include "Render/Redactions.h"

#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorlen {
namespace {

// The mask sits on the right half's middle, in recording seconds 0.2 to 0.6.
const QRectF kMaskRect(0.5, 0.25, 0.25, 0.5);
constexpr double kMaskFrom = 0.2;
constexpr double kMaskTo = 0.6;

// A picture with a colour ramp across and a bar that moves with `index`, so neighbouring frames differ.
QImage maskingPicture(int width, int height, int index)
{
    // QImage leaves new pixels uninitialised, so the 8-pixel bands below have to cover the whole
    // width. The last band may run past the edge, where the painter clips it.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int x = 0; x < width; x += 8) {
        // Multiplying before dividing keeps the integer ramp from collapsing to zero. At width
        // 320, the band at x = 200 gets red 30 + 125 = 155 and blue 220 - 112 = 108.
        painter.fillRect(x, 0, 8, height, QColor(30 + 200 * x / width, 90, 220 - 180 * x / width));
    }
    // The bar stays in the top quarter. At 320x180 it covers rows 0 to 44 and the mask starts at
    // row 45, so it touches neither the mask nor the two sampled points.
    painter.fillRect((index * 6) % (width / 2), 0, 6, height / 4, Qt::white);
    return image;
}

// A variable-rate H.264 movie on a millisecond clock: the gaps between frames change.
QString writeVariableRateMovie(const QString& path)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mov;
    settings.width = 320;
    settings.height = 180;
    settings.frameRate = 30;
    // With 1000 units per second, the pts values below are plain milliseconds.
    settings.videoTimeScale = 1000;
    settings.allowsHardwareEncoder = false;
    MovieWriter writer;
    EXPECT_TRUE(writer.open(path, settings).has_value());
    std::int64_t pts = 0;
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(writer.appendVideo(maskingPicture(320, 180, i), pts).has_value());
        // Every three frames advance 50 + 17 + 17 = 84 ms, giving starts of 0, 50, 67, 84, 134 and
        // so on. An output retimed to a constant rate would fail the time comparison.
        pts += i % 3 == 0 ? 50 : 17;
    }
    // After the loop pts is 840, the end of the last frame, which started at 823 and lasts 17 ms.
    EXPECT_TRUE(writer.finish(pts).has_value());
    return path;
}

QString writeFixtureMovie(const QString& path)
{
    fixtures::MovieSpec spec;
    spec.video->width = 320;
    spec.video->height = 180;
    spec.video->frameCount = 30;
    // Sound is added so that the masked result can be checked for having dropped it.
    spec.audio = fixtures::AudioSpec{};
    EXPECT_TRUE(fixtures::writeTestMovie(path, spec).has_value());
    return path;
}

// The overlay covers the whole picture, while its redaction has the smaller rectangle and the
// shorter time span. The pixel checks expect the redaction's values to decide where and when the
// picture changes.
Project maskedProject(RedactionStatus status)
{
    Project project(QStringLiteral("Masked"));
    Overlay overlay(Overlay::Kind::blur, 0, 1, QRectF(0, 0, 1, 1));
    // A single key at the start time means the rectangle holds still for the whole span, so one
    // fixed sample point is enough.
    Redaction redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f"), kMaskFrom, kMaskTo,
                        {RedactionKey{kMaskFrom, CGRectCodable(kMaskRect)}});
    redaction.style = RedactionStyle::solid;
    redaction.status = status;
    overlay.redaction = redaction;
    project.overlays.push_back(overlay);
    return project;
}

// One line of ffprobe's output per entry, for the first video stream.
QStringList probeMasked(const QString& path, const QString& entries)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"), entries, QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    // This also fails when ffprobe could not be started, not only when it runs longer than two
    // minutes.
    EXPECT_TRUE(process.waitForFinished(120000));
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::vector<double> presentationTimes(const QString& path)
{
    std::vector<double> times;
    for (const QString& line : probeMasked(path, QStringLiteral("frame=pts_time"))) {
        times.push_back(line.trimmed().remove(QLatin1Char(',')).toDouble());
    }
    return times;
}

// Compares red, green and blue separately and ignores alpha. The tolerance absorbs the loss from
// encoding, since even untouched areas are compressed again.
void expectPixelNear(QRgb actual, QRgb expected, int tolerance, const std::string& where)
{
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance) << where;
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance) << where;
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance) << where;
}

// One row of the parameterised test. The name becomes the test's suffix, so it must be unique and
// hold only characters GoogleTest accepts there.
struct MaskedSourceCase {
    const char* name;
    QString (*write)(const QString& path);
    const char* fileName;
};

class MaskedScreenWrites : public testing::TestWithParam<MaskedSourceCase> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
            // Skipping in SetUp returns before any movie is written and keeps the test body from
            // running.
            GTEST_SKIP() << "ffprobe (ffmpeg) is not installed";
        }
        source_ = GetParam().write(work_.filePath(QString::fromUtf8(GetParam().fileName)));
        destination_ = work_.filePath(QStringLiteral("screen.mov"));
    }

    QTemporaryDir work_;
    QString source_;
    QString destination_;
};

TEST_P(MaskedScreenWrites, HEVCOnTheSourceClockWithTheMaskPaintedAtSourceTime)
{
    std::vector<double> fractions;
    const Result<void> written = writeMaskedScreen(
        source_, destination_, maskedProject(RedactionStatus::pending), [] { return false; },
        [&](double fraction, const QString& label) {
            EXPECT_EQ(label, maskingProgressLabel());
            fractions.push_back(fraction);
        });
    ASSERT_TRUE(written.has_value()) << fixtures::describe(written.error());

    // ffprobe prints fields in its own order, not the requested one, so the codec name comes
    // first.
    EXPECT_EQ(probeMasked(destination_, QStringLiteral("stream=codec_type,codec_name")),
              QStringList{QStringLiteral("hevc,video")});
    EXPECT_EQ(probeMasked(destination_, QStringLiteral("format=nb_streams")), QStringList{QStringLiteral("1")})
        << "no sound in the masked movie";
    const std::vector<double> sourceTimes = presentationTimes(source_);
    const std::vector<double> maskedTimes = presentationTimes(destination_);
    // Must stop the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(maskedTimes.size(), sourceTimes.size());
    for (size_t i = 0; i < sourceTimes.size(); ++i) {
        EXPECT_NEAR(maskedTimes[i], sourceTimes[i], 1e-6) << "frame " << i;
    }

    ASSERT_FALSE(fractions.empty());
    // The writer reports on a scale where masking fills only the first part: it starts at 0.01,
    // never goes back and ends above 0.14 but no higher than 0.16.
    EXPECT_DOUBLE_EQ(fractions.front(), 0.01);
    for (size_t i = 1; i < fractions.size(); ++i) {
        EXPECT_LE(fractions[i - 1], fractions[i]);
    }
    EXPECT_LE(fractions.back(), 0.16);
    EXPECT_GT(fractions.back(), 0.14);

    Result<VideoReader> original = VideoReader::open(source_);
    Result<VideoReader> masked = VideoReader::open(destination_);
    ASSERT_TRUE(original.has_value() && masked.has_value());
    const Project project = maskedProject(RedactionStatus::pending);
    int maskedFrames = 0;
    while (true) {
        Result<std::optional<VideoFrame>> before = original->nextFrame();
        Result<std::optional<VideoFrame>> after = masked->nextFrame();
        ASSERT_TRUE(before.has_value() && after.has_value());
        // Both movies must run out on the same pass, which is why checking only the source frame
        // is enough to end the loop.
        ASSERT_EQ(before->has_value(), after->has_value());
        if (!before->has_value()) {
            break;
        }
        const QImage& in = (*before)->image;
        const QImage& out = (*after)->image;
        ASSERT_EQ(out.size(), in.size());
        const double t = (*before)->timeSeconds;
        const std::string where = "at " + std::to_string(t) + " s";
        // At 320x180 this is x 160, y 45, 80 wide and 90 high. The centre is (199, 89), so the
        // inside point lands on (204, 89), in the middle of the band from 200 to 207.
        const QRect maskPixels(int(kMaskRect.x() * in.width()), int(kMaskRect.y() * in.height()),
                               int(kMaskRect.width() * in.width()), int(kMaskRect.height() * in.height()));
        // Both points sit inside one colour band of the ramp, away from chroma-subsampled edges.
        const QPoint inside = maskPixels.center() + QPoint(5, 0);
        const QPoint outside(in.width() / 8 + 4, in.height() * 7 / 8);
        expectPixelNear(out.pixel(outside), in.pixel(outside), 12, "outside the mask " + where);
        // The source frame's time decides, with both ends included. In the variable-rate movie
        // this selects the 15 frames from 0.218 to 0.588 s.
        if (t >= kMaskFrom && t <= kMaskTo) {
            ++maskedFrames;
            // A solid mask is the area's mean colour, darkened: worked out from the unmasked frame.
            const QImage patch = Redactions::redactedPatch(in, maskPixels, RedactionStyle::solid, 24);
            expectPixelNear(out.pixel(inside), patch.pixel(patch.rect().center()), 12, "under the mask " + where);
        } else {
            expectPixelNear(out.pixel(inside), in.pixel(inside), 12, "where the mask is not active " + where);
        }
    }
    // Without this, a source with no frames inside the span would pass without the mask ever being
    // looked at.
    EXPECT_GT(maskedFrames, 3);
}

INSTANTIATE_TEST_SUITE_P(Rows, MaskedScreenWrites,
                         testing::Values(MaskedSourceCase{"variableRateMov", writeVariableRateMovie, "take.mov"},
                                         MaskedSourceCase{"constantRateMp4WithSound", writeFixtureMovie, "take.mp4"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MaskedScreen, CancellingLeavesTheEarlierFileWhole)
{
    QTemporaryDir work;
    const QString source = writeVariableRateMovie(work.filePath(QStringLiteral("take.mov")));
    const QString destination = work.filePath(QStringLiteral("screen.mov"));
    QFile earlier(destination);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // Stands in for a previous result at the destination, which a cancelled run must not replace
    // or truncate.
    earlier.write("earlier hand-off");
    earlier.close();
    int asked = 0;
    const Result<void> written = writeMaskedScreen(source, destination, maskedProject(RedactionStatus::accepted),
                                                   [&] { return ++asked > 5; }, {});
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(ExportError::isCancelled(written.error()));
    EXPECT_EQ(asked, 6);
    // The literal's size includes the closing zero byte, which was not written, so 16 bytes are
    // expected.
    EXPECT_EQ(QFileInfo(destination).size(), qint64(sizeof("earlier hand-off") - 1));
    // The two files are the source and the earlier hand-off.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
}

TEST(MaskedScreen, RecordingWithoutPicturesIsRefused)
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("sound.m4a"));
    fixtures::MovieSpec spec;
    // Removing the video part leaves a valid movie file with sound only, so the refusal comes from
    // the missing picture and not from an unreadable file.
    spec.video.reset();
    spec.audio = fixtures::AudioSpec{};
    ASSERT_TRUE(fixtures::writeTestMovie(source, spec).has_value());
    const Result<void> written = writeMaskedScreen(source, work.filePath(QStringLiteral("screen.mov")),
                                                   maskedProject(RedactionStatus::pending), {}, {});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, QStringLiteral("The recording has no video"));
}

} // namespace
} // namespace vorlen
