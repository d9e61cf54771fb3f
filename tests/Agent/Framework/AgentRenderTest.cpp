/*
 * Follows a picture from a project's canvas to a PNG on disk: choosing an even frame size,
 * refusing sizes that are too large, rendering frames at given times, tiling them into a contact
 * sheet, encoding and writing. Layout and labels are checked by sampling pixels of solid-coloured
 * frames, so no reference images are needed. The rendering tests load a shared demo bundle, which
 * has to stay unchanged; tests that write or delete files work in temporary folders.
 */
#include "Agent/Framework/AgentRender.h"

#include "Agent/Tools/DemoBundle.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

using fixtures::text;

// Builds a project that has a recording but no clips, enough for working out sizes. The custom
// sides count only with the custom preset: the youtube rows below pass 0 × 0 and still get 16:9.
Project withCanvas(AspectPreset preset, std::int64_t customWidth = 1920, std::int64_t customHeight = 1080)
{
    Project project(QStringLiteral("Canvas"));
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 1920, 1080), 10);
    project.canvas.preset = preset;
    project.canvas.customWidth = customWidth;
    project.canvas.customHeight = customHeight;
    return project;
}

// The width is the one asked for; the expected size may be narrower or wider, since both sides
// must be even and at least 2.
struct RenderSizeCase {
    const char* name;
    AspectPreset preset;
    std::int64_t customWidth;
    std::int64_t customHeight;
    int width;
    QSize expected;
};

class RenderSizeTest : public testing::TestWithParam<RenderSizeCase> {};

TEST_P(RenderSizeTest, FollowsTheCanvasAspectWithEvenSides)
{
    const RenderSizeCase& row = GetParam();
    const Project project = withCanvas(row.preset, row.customWidth, row.customHeight);
    EXPECT_EQ(AgentRender::renderSize(project, row.width), row.expected);
}

// The height follows from the width after that has been made even: 1281 becomes 1280, then 1280 ×
// 1080 / 1920 = 720. In the portrait row 640 × 1920 / 1080 = 1137.8 rounds to 1138, which is
// already even.
INSTANTIATE_TEST_SUITE_P(
    Rows, RenderSizeTest,
    testing::Values(RenderSizeCase{"landscape", AspectPreset::youtube, 0, 0, 1280, QSize(1280, 720)},
                    RenderSizeCase{"oddWidthRoundsDown", AspectPreset::youtube, 0, 0, 1281, QSize(1280, 720)},
                    // 400 × 1080 / 1920 = 225 → made even: 224
                    RenderSizeCase{"oddHeightMadeEven", AspectPreset::youtube, 0, 0, 400, QSize(400, 224)},
                    RenderSizeCase{"portrait", AspectPreset::custom, 1080, 1920, 640, QSize(640, 1138)},
                    RenderSizeCase{"tinyWidth", AspectPreset::youtube, 0, 0, 1, QSize(2, 2)},
                    // 2 × 16 / 8192 rounds to 0 → at least 2
                    RenderSizeCase{"flatCanvas", AspectPreset::custom, 8192, 16, 2, QSize(2, 2)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AgentRenderTest, FrameSizeLimitNamesTheArgument)
{
    EXPECT_TRUE(AgentRender::checkFrameSize(QSize(3840, 2160), QStringLiteral("width"), 3840).has_value());
    // A side of 16384 is still accepted; 16386 in the list below is not.
    EXPECT_TRUE(AgentRender::checkFrameSize(QSize(2, 16384), QStringLiteral("width"), 2).has_value());
    // Each size breaks the limits in its own way. 16386 × 2 has few pixels but one side too long;
    // 6400 × 6400 has permitted sides but about 41 million pixels. The first is what a 16 × 8192
    // canvas gives at width 3840.
    for (const QSize size : {QSize(3840, 1966080), QSize(16386, 2), QSize(6400, 6400)}) {
        const AgentResult<void> checked = AgentRender::checkFrameSize(size, QStringLiteral("width"), size.width());
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().kind, AgentError::Kind::invalidArgument);
        // The message has to start with the argument and the value asked for, so that the caller
        // knows what to change.
        EXPECT_TRUE(checked.error().text.startsWith(QStringLiteral("'width' = %1 gives a").arg(size.width())))
            << text(checked.error().text);
    }
}

// The colours passed in are opaque, so premultiplying leaves them as they are and the pixels can
// be compared exactly.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(AgentRenderTest, ContactSheetLayoutMatchesTheWorkedExample)
{
    // 12 frames of 400 × 224 in 4 columns across 1600: cells (1600 − 40) / 4 = 390 wide, 390 × 224 / 400 = 218.4
    // high; 3 rows: 8 × 4 + 218.4 × 3 = 687.2 → 687.
    EXPECT_EQ(AgentRender::contactSheetSize(12, QSize(400, 224), 4, 1600), QSize(1600, 687));
    // More columns than frames: the layout uses 2; cells (1600 − 24) / 2 = 788 wide, 788 × 74 / 132 = 441.76 high;
    // 16 + 441.76 → 458.
    EXPECT_EQ(AgentRender::contactSheetSize(2, QSize(132, 74), 12, 1600), QSize(1600, 458));
    // With no frames there is nothing to lay out; an empty size says so.
    EXPECT_TRUE(AgentRender::contactSheetSize(0, QSize(400, 224), 4, 1600).isEmpty());
}

TEST(AgentRenderTest, ContactSheetTilesFramesAndLabelsThem)
{
    // Three frames in two columns leave the fourth cell free, which is checked below.
    const std::vector<QImage> frames{solid(QSize(400, 224), Qt::red), solid(QSize(400, 224), Qt::green),
                                     solid(QSize(400, 224), Qt::blue)};
    const std::vector<double> times{1, 2, 7.25};
    const std::optional<QImage> plain = AgentRender::contactSheet(frames, times, 2, 800, false);
    // Same input as above except for the labels, so any difference between the two sheets comes
    // from them.
    const std::optional<QImage> labelled = AgentRender::contactSheet(frames, times, 2, 800, true);
    ASSERT_TRUE(plain && labelled);
    // Cells (800 − 24) / 2 = 388 wide, 217.28 high; 2 rows: 24 + 434.56 → 459.
    EXPECT_EQ(plain->size(), QSize(800, 459));
    // 0.07, 0.07, 0.08 of 255.
    const QColor background = plain->pixelColor(3, 3);
    // 0.07 × 255 = 17.85 and 0.08 × 255 = 20.4; the tolerance of 1 allows for either way of
    // rounding.
    EXPECT_NEAR(background.red(), 18, 1);
    EXPECT_NEAR(background.green(), 18, 1);
    EXPECT_NEAR(background.blue(), 20, 1);
    EXPECT_EQ(plain->pixelColor(8 + 194, 8 + 100), QColor(Qt::red));
    // The second column starts at 8 + 388 + 8 = 404, and 194 more is the middle of the cell.
    EXPECT_EQ(plain->pixelColor(8 + 388 + 8 + 194, 8 + 100), QColor(Qt::green));
    // The row really starts at 233.28. Sampling 100 px further down keeps the dropped fraction
    // from mattering.
    EXPECT_EQ(plain->pixelColor(8 + 194, 8 + 217 + 8 + 100), QColor(Qt::blue));
    EXPECT_EQ(plain->pixelColor(8 + 388 + 8 + 194, 8 + 217 + 8 + 100), plain->pixelColor(3, 3)) << "no fourth frame";

    // Just inside the lower-left corner of cell 0's label box (6 px in from the cell's left and bottom edges, past
    // the rounded corner): a dark box over red with labels, red without.
    const QPoint boxCorner(8 + 6 + 4, 8 + 217 - 6 - 4);
    EXPECT_EQ(plain->pixelColor(boxCorner), QColor(Qt::red));
    const QColor shaded = labelled->pixelColor(boxCorner);
    // 255 × (1 − 0.65) is about 89; the bound of 110 leaves room for blending and rounding.
    EXPECT_LT(shaded.red(), 110) << "red under black at 0.65 keeps about 89";
    EXPECT_EQ(shaded.green(), 0);
    // The frames away from the label stay untouched.
    EXPECT_EQ(labelled->pixelColor(8 + 300, 8 + 20), QColor(Qt::red));
}

TEST(AgentRenderTest, ContactSheetRefusesNothingToTileAndOversizedSheets)
{
    EXPECT_FALSE(AgentRender::contactSheet({}, {}, 4, 1600, true));
    // One frame but no time for it: the two lists must have the same length, even for a single
    // frame.
    EXPECT_FALSE(AgentRender::contactSheet({solid(QSize(64, 36), Qt::red)}, {}, 1, 320, true)) << "a time per frame";
    // One column of portrait frames 4096 wide: far over the sheet limits.
    const std::vector<QImage> tall(3, solid(QSize(9, 16), Qt::red));
    // One cell is 4096 − 16 = 4080 wide and 4080 × 16 / 9 = 7253.3 high; three of them with four
    // gaps make 21792.
    EXPECT_FALSE(AgentRender::contactSheet(tall, {0, 1, 2}, 1, 4096, false));
}

TEST(AgentRenderTest, PNGRoundTripsAndNullFails)
{
    const QImage image = solid(QSize(64, 36), Qt::magenta);
    const AgentResult<QByteArray> data = AgentRender::png(image);
    ASSERT_TRUE(data.has_value());
    // A PNG file starts with these bytes. The escape ends before the P, which is not a hex digit.
    EXPECT_TRUE(data.value().startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(data.value(), "PNG");
    EXPECT_EQ(decoded.size(), image.size());
    EXPECT_EQ(decoded.pixelColor(10, 10), QColor(Qt::magenta));
    // A null image must give an error, not a successful result with empty data.
    const AgentResult<QByteArray> none = AgentRender::png(QImage());
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), AgentError::failed(QStringLiteral("PNG encoding failed")));
}

struct WriteCase {
    const char* name;
    const char* path;     // relative to the temporary folder
    const char* expected; // the file written, relative to it
};

class WritePNGTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WritePNGTest, WritesWithAPNGExtensionAndMakesFolders)
{
    QTemporaryDir root;
    // The relative paths in the table resolve against the working directory, which belongs to the
    // whole process, so the old one is kept and put back.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    const AgentResult<QString> written = AgentRender::writePNG("png bytes", QString::fromUtf8(GetParam().path), false);
    // Must come before the next ASSERT. A failed ASSERT returns from the test, and later tests
    // would then run inside a folder that has been deleted.
    QDir::setCurrent(previous);
    ASSERT_TRUE(written.has_value()) << text(written.error().description());
    const QString expected = QDir(root.path()).filePath(QString::fromUtf8(GetParam().expected));
    // Canonical paths on both sides, since the temporary folder may be reached through a symbolic
    // link. A missing file has an empty canonical path, so opening it below is what proves that it
    // exists.
    EXPECT_EQ(QFileInfo(written.value()).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(written.value()).isAbsolute());
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("png bytes"));
}

// The extension is matched without regard to case, and a wrong one is extended, not replaced:
// frame.jpg becomes frame.jpg.png, which keeps the name the caller chose. Missing parent folders
// are created.
INSTANTIATE_TEST_SUITE_P(Rows, WritePNGTest,
                         testing::Values(WriteCase{"withExtension", "frame.png", "frame.png"},
                                         WriteCase{"upperCaseExtension", "frame.PNG", "frame.PNG"},
                                         WriteCase{"noExtension", "frame", "frame.png"},
                                         WriteCase{"wrongExtensionIsCorrected", "frame.jpg", "frame.jpg.png"},
                                         WriteCase{"missingFolders", "a/b/frame.png", "a/b/frame.png"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AgentRenderTest, WritePNGNeverReplacesUnlessAsked)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(AgentRender::writePNG("first", path, false).has_value());
    const AgentResult<QString> again = AgentRender::writePNG("second", path, false);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, AgentError::Kind::invalidArgument);
    // The refusal tells the caller which argument permits replacing.
    EXPECT_TRUE(again.error().text.contains(QStringLiteral("overwrite: true"))) << text(again.error().text);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("first"));
    // The same QFile is opened again below, and open() fails on a file that is already open.
    file.close();

    ASSERT_TRUE(AgentRender::writePNG("second", path, true).has_value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));

    // The overwrite flag covers files only: a folder with a matching name is refused even with
    // true.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("folder.png"))));
    const AgentResult<QString> folder = AgentRender::writePNG("x", root.filePath(QStringLiteral("folder.png")), true);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind, AgentError::Kind::invalidArgument);
}

TEST(AgentRenderTest, WritePNGOnAFullDiskKeepsThePreviousPicture)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(AgentRender::writePNG("first", path, false).has_value());
    // Makes the sync step fail with ENOSPC while this object lives, so no full disk is needed. It
    // has to come after the first write, which must succeed.
    const ScopedAtomicFileFault fault({AtomicFile::Step::sync, ENOSPC});
    const AgentResult<QString> written = AgentRender::writePNG("second", path, true);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().text.contains(QStringLiteral("No space left on device"))) << text(written.error().text);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old bytes must still be there: a failed write may not leave an empty or partial picture
    // at the path.
    EXPECT_EQ(file.readAll(), QByteArray("first"));
}

TEST(AgentRenderTest, RenderFramesClampsTimesToTheLastFrame)
{
    const fixtures::DemoBundle& demo = fixtures::outputDemo();
    ASSERT_TRUE(demo.isValid());
    const Result<Project> project = ProjectBundle::load(demo.bundle());
    ASSERT_TRUE(project.has_value());
    const RecordingEvents events = ProjectBundle::loadEvents(project.value(), demo.bundle()).value();
    // 4 s at 30 fps: the last frame asked for is at 4 − 1/30 s.
    const AgentResult<std::vector<QImage>> images =
        AgentRender::renderFrames(project.value(), demo.bundle(), events, {0.0, 4.0 - 1.0 / 30, 4.0, 99.0, -5.0}, 161);
    ASSERT_TRUE(images.has_value()) << text(images.error().description());
    ASSERT_EQ(images.value().size(), 5u);
    for (const QImage& image : images.value()) {
        // 161 is made even first: 160 × 9 / 16 = 90.
        EXPECT_EQ(image.size(), QSize(160, 90));
    }
    // Results come in the order of the times asked for, one for each, even where several clamp to
    // the same frame.
    EXPECT_EQ(images.value()[2], images.value()[1]) << "the end renders the last frame";
    EXPECT_EQ(images.value()[3], images.value()[1]);
    EXPECT_EQ(images.value()[4], images.value()[0]) << "negative times render time 0";
    // The first and last frames must differ, or the comparisons above would also pass on a still
    // picture.
    EXPECT_NE(images.value()[0], images.value()[1]);

    const AgentResult<std::vector<QImage>> none =
        AgentRender::renderFrames(project.value(), demo.bundle(), events, {}, 160);
    // No times is a valid request with an empty answer, not an error.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none.value().empty());
}

TEST(AgentRenderTest, RenderFramesFailures)
{
    Project empty(QStringLiteral("Empty"));
    // A project without a recording gets its own message; the empty bundle path does not come into
    // it.
    const AgentResult<std::vector<QImage>> noRecording = AgentRender::renderFrames(empty, QString(), {}, {0}, 320);
    ASSERT_FALSE(noRecording.has_value());
    EXPECT_EQ(noRecording.error(), AgentError::failed(QStringLiteral("Project has no recording to render")));

    const fixtures::DemoBundle& demo = fixtures::outputDemo();
    ASSERT_TRUE(demo.isValid());
    QTemporaryDir root;
    // Works on a copy because the screen file is deleted below, and other tests load the shared
    // bundle.
    const QString copy = demo.copyInto(root, QStringLiteral("Demo.vorlen"));
    Result<Project> project = ProjectBundle::load(copy);
    ASSERT_TRUE(project.has_value());
    ASSERT_TRUE(QFile::remove(QDir(copy).filePath(project.value().recording->screenFile)));
    const AgentResult<std::vector<QImage>> missing = AgentRender::renderFrames(project.value(), copy, {}, {0}, 320);
    ASSERT_FALSE(missing.has_value()) << "the builder's error for the missing screen file";
    EXPECT_EQ(missing.error().kind, AgentError::Kind::failed);
    EXPECT_FALSE(missing.error().text.isEmpty());

    // At width 3840 this canvas would be 3840 × 8192 / 16 = 1966080 high. The screen file is still
    // missing, so getting invalidArgument and not failed shows that the size is checked before the
    // file is needed.
    project.value().canvas.preset = AspectPreset::custom;
    project.value().canvas.customWidth = 16;
    project.value().canvas.customHeight = 8192;
    const AgentResult<std::vector<QImage>> huge = AgentRender::renderFrames(project.value(), copy, {}, {0}, 3840);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().kind, AgentError::Kind::invalidArgument);
}

TEST(AgentRenderTest, FramesTaskRendersOffTheMainThread)
{
    const fixtures::DemoBundle& demo = fixtures::outputDemo();
    ASSERT_TRUE(demo.isValid());
    const Result<Project> project = ProjectBundle::load(demo.bundle());
    ASSERT_TRUE(project.has_value());
    // frames takes the same arguments as renderFrames but hands back pending work; waitForResult
    // waits for it and returns the outcome.
    const AgentResult<std::vector<QImage>> images =
        fixtures::waitForResult(AgentRender::frames(project.value(), demo.bundle(), {}, {1.0, 2.0}, 64));
    ASSERT_TRUE(images.has_value()) << text(images.error().description());
    ASSERT_EQ(images.value().size(), 2u);
    EXPECT_EQ(images.value()[0].size(), QSize(64, 36));
}

} // namespace
} // namespace vorlen
