/*
 * Pins down the GIF export at two levels. Parameterised tables check the pure rules in GifExport:
 * frame size, frame count, frame offset and accepted options. The fixture tests then run a whole
 * Exporter over the shared demo project, writing into a temporary folder, and parse the finished
 * file back to compare its size, loop count and delays. The failing and cancelled runs also look
 * at the progress log and the folder listing, because a run that does not succeed must never
 * report 1.0 and must leave no file. The demo is shared between tests, so a test that needs other
 * settings changes its own copy.
 */
#include "Export/GifExport.h"

#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"
#include "Platform/GifStructure.h"
#include "TestNumbers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using fixtures::ExportDemo;
using fixtures::ProgressLog;
using testing_gif::GifStructure;
using testing_gif::parseGif;

// ---- frame rules ----

struct FrameSizeCase {
    // Becomes part of the generated test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    QSizeF canvas;
    double gifWidth;
    QSizeF expected;
};

class GifFrameSizeTest : public testing::TestWithParam<FrameSizeCase> {};

TEST_P(GifFrameSizeTest, NeverWiderThanTheCanvasAndEven)
{
    // QSizeF compares approximately, so a rounding error in the last bits of a double does not
    // fail a row.
    EXPECT_EQ(GifExport::frameSize(GetParam().canvas, GetParam().gifWidth), GetParam().expected);
}

// The 2000 wide request is limited to the canvas's 1001, and 1001 × 777 then drops to the even
// 1000 × 776. Rounding always goes down, so a frame never exceeds the canvas.
INSTANTIATE_TEST_SUITE_P(Rows, GifFrameSizeTest,
                         testing::Values(FrameSizeCase{"defaultWidth", {1920, 1080}, 960, {960, 540}},
                                         FrameSizeCase{"narrower", {1920, 1080}, 640, {640, 360}},
                                         // 481 becomes 480; 1080 × 481 ÷ 1920 = 270.56 becomes 270.
                                         FrameSizeCase{"oddWidthAndFractionalHeight", {1920, 1080}, 481, {480, 270}},
                                         FrameSizeCase{
                                             "widerThanTheCanvasKeepsTheCanvas", {1001, 777}, 2000, {1000, 776}},
                                         // 1080 × 301 ÷ 1920 = 169.3 becomes 169, then 168.
                                         FrameSizeCase{"oddHeightDropsOne", {1920, 1080}, 301, {300, 168}},
                                         FrameSizeCase{"portrait", {1080, 1920}, 540, {540, 960}}),
                         [](const auto& row) { return std::string(row.param.name); });

struct FrameCountCase {
    const char* name;
    double seconds;
    double fps;
    std::int64_t expected;
};

class GifFrameCountTest : public testing::TestWithParam<FrameCountCase> {};

TEST_P(GifFrameCountTest, CoversTheRange)
{
    // The length goes in as integer ticks, 48000 to the second, so 0.75 s is 36000 ticks; at 15
    // fps that is 11.25 frames, counted as 12.
    EXPECT_EQ(GifExport::frameCount(ticksFromSeconds(GetParam().seconds), GetParam().fps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, GifFrameCountTest,
                         testing::Values(FrameCountCase{"tenSecondsAtFifteen", 10, 15, 150},
                                         FrameCountCase{"partFrameRoundsUp", 0.75, 15, 12}, // 11.25
                                         FrameCountCase{"zeroLengthHasOne", 0, 15, 1},
                                         FrameCountCase{"fractionalRate", 2, 12.5, 25}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GifFrameOffsetTest, FrameTimesDoNotDrift)
{
    // Each offset comes from the frame's index and not from adding up a rounded step. At 7 fps the
    // rounded step is 6857 ticks, and seven of them make 47999, one tick short of the full second.
    EXPECT_EQ(GifExport::frameOffset(0, 15), 0);
    EXPECT_EQ(GifExport::frameOffset(1, 15), 3200);     // 48000 ÷ 15
    EXPECT_EQ(GifExport::frameOffset(150, 15), 480000); // exactly 10 s
    EXPECT_EQ(GifExport::frameOffset(1, 7), 6857);      // 6857.14 rounded
    EXPECT_EQ(GifExport::frameOffset(7, 7), 48000);     // not 7 × 6857
}

struct OptionsCase {
    const char* name;
    double gifWidth;
    double gifFPS;
    bool isAccepted;
};

class GifOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(GifOptionsTest, RefusesRatesAndWidthsOutsideTheLimits)
{
    const Result<void> checked = GifExport::checkOptions(GetParam().gifWidth, GetParam().gifFPS);
    // Acceptance is compared first, so a row that is wrongly accepted is reported here and the
    // error code is read only when there is an error.
    EXPECT_EQ(checked.has_value(), GetParam().isAccepted);
    if (!checked) {
        EXPECT_EQ(checked.error().code, Error::Code::invalidArgument);
    }
}

// The limits themselves are accepted: 1 and 50 fps, and a width of 2. NaN needs rows of its own
// because each ordered comparison with it is false, so a check that only asks whether a value is
// below or above a limit would let it through.
INSTANTIATE_TEST_SUITE_P(
    Rows, GifOptionsTest,
    testing::Values(OptionsCase{"defaults", 960, 15, true}, OptionsCase{"lowestRate", 960, 1, true},
                    OptionsCase{"highestRate", 960, 50, true}, OptionsCase{"fractionalRate", 960, 12.5, true},
                    OptionsCase{"zeroRate", 960, 0, false}, OptionsCase{"belowOne", 960, 0.5, false},
                    OptionsCase{"aboveFifty", 960, 50.5, false}, OptionsCase{"negativeRate", 960, -15, false},
                    OptionsCase{"nanRate", 960, kNaN, false}, OptionsCase{"infiniteRate", 960, kInfinity, false},
                    OptionsCase{"smallestWidth", 2, 15, true}, OptionsCase{"widthBelowTwo", 1.5, 15, false},
                    OptionsCase{"nanWidth", kNaN, 15, false}, OptionsCase{"infiniteWidth", kInfinity, 15, false}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- exports of the demo project ----

std::optional<GifStructure> readGif(const QString& path)
{
    // The file closes when this goes out of scope. One that cannot be opened gives nullopt, which
    // the callers assert on before they read a field.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parseGif(file.readAll());
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and the
// listing shows only what its own exports left behind.
class GifExportTest : public testing::Test {
protected:
    // A failed assertion here is fatal and the test body is not run, so no test works on a demo
    // that could not be built.
    void SetUp() override { ASSERT_TRUE(ExportDemo::shared().isValid()); }

    // The demo's canvas is 320 × 200, so these GIFs are 160 × 100.
    static ExportOptions gifOptions(double fps)
    {
        ExportOptions options;
        options.kind = ExportKind::gif;
        options.gifWidth = 160;
        options.gifFPS = fps;
        return options;
    }

    QString path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }
    QStringList leftovers() const
    {
        // Hidden files are listed too, so a temporary file whose name starts with a dot also
        // counts as left over.
        return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder_;
};

int sum(const std::vector<int>& values)
{
    return std::accumulate(values.begin(), values.end(), 0);
}

TEST_F(GifExportTest, LoopsEndlesslyWithDelaysAddingUpToTheDuration)
{
    const ExportDemo& demo = ExportDemo::shared();
    Exporter exporter(demo.project(), demo.bundle(), demo.events(), gifOptions(15));
    ProgressLog progress;
    // The run is synchronous: when it returns, the file and the progress log are both complete and
    // can be read without waiting.
    const Result<void> exported = exporter.run(path("demo.gif"), {}, progress.callback());
    ASSERT_TRUE(exported) << exported.error().message.toStdString();

    const std::optional<GifStructure> gif = readGif(path("demo.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 160);
    EXPECT_EQ(gif->height, 100);
    EXPECT_EQ(gif->loopCount, 0);
    EXPECT_EQ(gif->imageCount, 30); // 2 s × 15
    ASSERT_EQ(gif->delays.size(), 30u);
    // Delays are whole hundredths of a second, and a frame at 15 fps lasts 6.67 of them. Using 7
    // throughout would give 30 × 7 = 210 and a GIF that runs 0.1 s too long.
    EXPECT_EQ(sum(gif->delays), 200); // 2 s; each delay 6 or 7 cs, never 7 throughout
    for (const int delay : gif->delays) {
        EXPECT_TRUE(delay == 6 || delay == 7) << delay;
    }

    const std::vector<double> values = progress.values();
    ASSERT_EQ(values.size(), 31u); // one per frame, then 1.0
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        // Frame k of 30 done: (k + 1) ÷ 30, the last one held at 0.999 until the file is complete.
        EXPECT_NEAR(values[i], std::min(double(i + 1) / 30, Exporter::kMaxProgressWhileEncoding), 1e-12) << i;
    }
    EXPECT_EQ(values.back(), 1.0);
    // The finished GIF must be the only file, so anything the export used on the way has to be
    // gone by now.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("demo.gif")});
}

TEST_F(GifExportTest, InAndOutPointsChooseTheFrames)
{
    const ExportDemo& demo = ExportDemo::shared();
    // Works on a copy, since the demo is shared with the other tests.
    Project project = demo.project();
    project.inPoint = 0.5;
    project.outPoint = 1.25;
    ExportOptions options = gifOptions(10);
    // The in and out points are to be applied to this export, so the option is switched on along
    // with them.
    options.useInOut = true;
    Exporter exporter(project, demo.bundle(), demo.events(), options);
    const Result<void> exported = exporter.run(path("range.gif"), {}, {});
    ASSERT_TRUE(exported) << exported.error().message.toStdString();
    const std::optional<GifStructure> gif = readGif(path("range.gif"));
    ASSERT_TRUE(gif);
    // 0.75 s at 10 fps: ceil(7.5) = 8 frames of 10 cs, the last one starting at 1.2 s, inside the range.
    EXPECT_EQ(gif->imageCount, 8);
    // A frame at 10 fps lasts exactly 10 hundredths, so the delays need no mixing. They add up to
    // 0.8 s, slightly more than the 0.75 s range, because the last part frame is shown in full.
    EXPECT_EQ(gif->delays, std::vector<int>(8, 10));
}

TEST_F(GifExportTest, RatesOutsideTheLimitsAreRefusedBeforeAnyWork)
{
    const ExportDemo& demo = ExportDemo::shared();
    // One rate below the lower limit, one above the upper limit and one that is not a number.
    for (const double fps : {0.0, 60.0, kNaN}) {
        SCOPED_TRACE(fps);
        Exporter exporter(demo.project(), demo.bundle(), demo.events(), gifOptions(fps));
        ProgressLog progress;
        const Result<void> exported = exporter.run(path("refused.gif"), {}, progress.callback());
        ASSERT_FALSE(exported);
        EXPECT_EQ(exported.error().code, Error::Code::invalidArgument);
        // No progress report at all shows that the options were refused before the first frame was
        // made.
        EXPECT_TRUE(progress.values().empty());
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(GifExportTest, AProjectWithoutRecordingFailsWithTheBuildersError)
{
    const ExportDemo& demo = ExportDemo::shared();
    Project project = demo.project();
    project.recording.reset();
    Exporter exporter(project, demo.bundle(), demo.events(), gifOptions(15));
    const Result<void> exported = exporter.run(path("none.gif"), {}, {});
    ASSERT_FALSE(exported);
    // The message is compared whole, so the export has to pass this error on without wording of
    // its own around it.
    EXPECT_EQ(exported.error().message, QStringLiteral("Project has no recording"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(GifExportTest, CancellingStopsAndLeavesNoFile)
{
    const ExportDemo& demo = ExportDemo::shared();
    Exporter exporter(demo.project(), demo.bundle(), demo.events(), gifOptions(15));
    ProgressLog progress;
    // The callback cancels the exporter at the third report, from inside the run, so the point of
    // cancelling does not depend on timing.
    const Result<void> exported = exporter.run(path("cancelled.gif"), {}, progress.callback(&exporter, 3));
    ASSERT_FALSE(exported);
    EXPECT_TRUE(ExportError::isCancelled(exported.error()));
    EXPECT_EQ(exported.error().message, QStringLiteral("Export cancelled"));
    const std::vector<double> values = progress.values();
    EXPECT_EQ(values.size(), 3u); // stops before the next frame
    // A report of 1.0 means the file is complete, so a cancelled run must not send one.
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0), 0);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(GifExportTest, AFileThatCannotBeCreatedFailsBeforeAnyFrame)
{
    const ExportDemo& demo = ExportDemo::shared();
    Exporter exporter(demo.project(), demo.bundle(), demo.events(), gifOptions(15));
    ProgressLog progress;
    // The subfolder does not exist, and the export is not expected to create it.
    const Result<void> exported = exporter.run(path("missing/demo.gif"), {}, progress.callback());
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().message, QStringLiteral("Could not create GIF"));
    EXPECT_FALSE(exported.error().detail.isEmpty());
    EXPECT_TRUE(progress.values().empty());
    EXPECT_TRUE(leftovers().isEmpty());
}

// A copy of the demo bundle whose screen movie names no codec: its header still reads, so the composition builds,
// and the failure shows only when the compositor opens it to decode frames. Without the check the export would
// succeed with frames that lack the recording.
TEST_F(GifExportTest, AScreenMovieTheCompositorCannotReadFailsTheExport)
{
    const ExportDemo& demo = ExportDemo::shared();
    QTemporaryDir copyFolder;
    // The movie is damaged in a separate copy, because other tests still read the shared bundle.
    const QString bundle = demo.copyBundleInto(copyFolder);
    ASSERT_TRUE(demo.project().recording);
    const QString screen = QDir(bundle).filePath(demo.project().recording->screenFile);
    {
        QFile file(screen);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Exactly one match makes sure the replacement below changes the codec name and nothing in
        // the picture data.
        ASSERT_EQ(bytes.count("avc1"), 1); // the sample description's codec
        // The new name is also four bytes long, so the sizes and offsets stored in the movie stay
        // valid.
        bytes.replace("avc1", "qqqq");
        // Reading moved the position to the end; without going back, the write would append a
        // second movie and leave the first one intact.
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    Exporter exporter(demo.project(), bundle, demo.events(), gifOptions(15));
    ProgressLog progress;
    const Result<void> exported = exporter.run(path("broken.gif"), {}, progress.callback());
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().message,
              QStringLiteral("Reading failed: %1 could not be read.").arg(quotedForMessage(screen)));
    // Frames may have been reported before the failure, so only the final 1.0 is ruled out.
    const std::vector<double> values = progress.values();
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0), 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

} // namespace
} // namespace vorlen
