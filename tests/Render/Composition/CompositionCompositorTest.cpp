#include "Render/Composition/VideoCompositor.h"

#include "Platform/Media/MovieWriter.h"
#include "Render/CompositionFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

namespace vorlen {
namespace {

using fixtures::CompositionBundle;

// The frame number the screen (or camera) picture for frame `index` of the composition shows; -1 for none.
int shownNumber(const std::optional<QImage>& picture)
{
    // Turning an absent picture into -1 lets the tables use one integer column both for the
    // expected frame and for no picture.
    return picture ? fixtures::readFrameNumber(*picture) : -1;
}

TEST(CompositionCompositorTest, PicksTheRightSourceFrameAtCutEdges)
{
    // Timeline: [0, 1) source 0–1 s; [1, 1.25) source 1.5–2 s at double speed; [1.25, 1.75) a freeze of 0.5 s.
    const auto composition = CompositionBundle::shared().built(CompositionBundle::project(
        {CompositionBundle::clip(0, 1), CompositionBundle::clip(1.5, 2.0, 2), CompositionBundle::freeze(0.5, 0.5)}));
    // 1.75 s at 30 fps is 52.5 frames. The half-filled last frame counts, so the frames run from 0
    // to 52.
    ASSERT_EQ(composition->frameCount(), 53);
    VideoCompositor compositor(composition);
    // Frame 31 lies 1/30 s after the cut, which is 2/30 s of source at double speed: 45 + 2 = 47.
    // Frame 38, at 1.267 s, is the first to start after 1.25 s and so the first to show the
    // freeze, whose source time 0.5 s is frame 15.
    const std::vector<std::pair<int, int>> expected{
        {0, 0},   {1, 1},   {29, 29}, // last frame before the cut
        {30, 45}, {31, 47}, {37, 59}, // after the cut, two source frames per output frame
        {38, 15}, {45, 15}, {52, 15}, // the freeze
    };
    for (const auto& [frame, number] : expected) {
        SCOPED_TRACE(frame);
        const auto pictures = compositor.sourcePictures(composition->frameTime(frame));
        EXPECT_EQ(shownNumber(pictures.screen), number);
        EXPECT_FALSE(pictures.isScreenReused);
    }
    // Jumping back reads the right frame again.
    EXPECT_EQ(shownNumber(compositor.sourcePictures(composition->frameTime(3)).screen), 3);
    EXPECT_TRUE(compositor.warnings().isEmpty());
}

TEST(CompositionCompositorTest, ShowsTheFrameOnScreenAtOddTimes)
{
    const auto composition =
        CompositionBundle::shared().built(CompositionBundle::project({CompositionBundle::clip(0.5, 1.5)}));
    VideoCompositor compositor(composition);
    // Timeline tick t shows source 0.5 s + t: the frame whose start is at or before it.
    const std::vector<std::pair<MediaTicks, int>> expected{
        {0, 15}, {800, 15}, {1600, 16}, {2400, 16}, {ticksFromSeconds(0.99), 44}, {47000, 44},
    };
    for (const auto& [tick, number] : expected) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(shownNumber(compositor.sourcePictures(tick).screen), number);
    }
    EXPECT_FALSE(compositor.sourcePictures(48000).screen.has_value());
}

TEST(CompositionCompositorTest, StandsInTheLastScreenOnlyWithinItsClipAndTwoSeconds)
{
    // [0, 2): source 1–2 s then a gap (the clip runs past the screen end); [2, 2.5): a clip past the end,
    // nothing laid; [2.5, 3): source 0–0.5 s; [3, 6): source 1.5–2 s, then a 2.5 s gap.
    const auto composition = CompositionBundle::shared().built(
        CompositionBundle::project({CompositionBundle::clip(1.0, 3.0), CompositionBundle::clip(2.5, 3.0),
                                    CompositionBundle::clip(0, 0.5), CompositionBundle::clip(1.5, 4.5)}));
    VideoCompositor compositor(composition);
    struct Step {
        double t;
        int number;
        bool isReused;
    };
    // At 2.1 s the last picture is only about 1.1 s old, so it is the change of clip and not its
    // age that rules it out. In the last clip the picture from 3.49 s is 1.91 s old at 5.4 s and
    // still used, but 2.11 s old at 5.6 s and dropped.
    const std::vector<Step> steps{
        {0.9, 57, false}, {0.99, 59, false}, {1.0, 59, true}, {1.99, 59, true}, // the gap of the first clip
        {2.1, -1, false},                                                       // another clip: no stand-in
        {2.6, 3, false},  {3.49, 59, false}, {3.5, 59, true}, {5.4, 59, true},
        {5.6, -1, false}, // more than 2 s after the last picture
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.t);
        const auto pictures = compositor.sourcePictures(ticksFromSeconds(step.t));
        EXPECT_EQ(shownNumber(pictures.screen), step.number);
        EXPECT_EQ(pictures.isScreenReused, step.isReused);
    }
}

TEST(CompositionCompositorTest, MasksAStandInForTheSourceTimeItShows)
{
    struct Case {
        const char* name;
        double maskStart;
        double maskEnd;
        bool isMasked;
    };
    const std::vector<Case> cases{
        {"a mask over the stand-in's own source time", 1.9, 2.0, true},
        {"a mask over later source times only", 2.5, 3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = CompositionBundle::project({CompositionBundle::clip(1.0, 3.0)});
        // The overlay spans the same time in both cases, which leaves the redaction's own times to
        // decide the result.
        Overlay mask(Overlay::Kind::blur, 0, 2, QRectF(0, 0, 0.5, 0.5));
        Redaction redaction(SecretKind::manual, QStringLiteral("secret"), QStringLiteral("f"), c.maskStart, c.maskEnd,
                            {RedactionKey{c.maskStart, CGRectCodable(0, 0, 0.5, 0.5)}});
        redaction.style = RedactionStyle::solid;
        mask.redaction = redaction;
        project.overlays.push_back(mask);
        VideoCompositor compositor(CompositionBundle::shared().built(project));

        // This fetch has to come first: it supplies the picture that stands in at 1.5 s.
        const auto shown = compositor.sourcePictures(ticksFromSeconds(0.98));
        const auto standIn = compositor.sourcePictures(ticksFromSeconds(1.5));
        ASSERT_TRUE(shown.screen && standIn.screen);
        ASSERT_TRUE(standIn.isScreenReused);
        // 1.0 + 0.98 s: the source time stays that of the repeated picture and does not move on
        // with the timeline.
        EXPECT_NEAR(*standIn.screenSourceSeconds, 1.98, 1e-9);
        // The compositor hands real pictures on unmasked (the frame renderer masks them for their own time).
        EXPECT_EQ(fixtures::readFrameNumber(*shown.screen), 59);
        // The mask covers the upper left half of each side, which is 80 x 45 pixels of the 160 x
        // 90 picture. The opposite corner must stay untouched.
        const QRect masked(0, 0, 80, 45);
        const QRect clear(80, 45, 80, 45);
        // Both pictures come from the same source frame, so without a mask their pixels are equal
        // and a difference can come only from the mask.
        EXPECT_EQ(standIn.screen->copy(masked) != shown.screen->copy(masked), c.isMasked);
        EXPECT_EQ(standIn.screen->copy(clear), shown.screen->copy(clear));
    }
}

// The camera file ends at 1 s while the clip goes on. The last picture is fetched at 0.99 s, so it
// is 0.46 s old at 1.45 s and still shown, but 0.51 s old at 1.5 s and dropped. The screen's limit
// is 2 s.
TEST(CompositionCompositorTest, StandsInTheLastCameraForHalfASecond)
{
    Project project = CompositionBundle::project({CompositionBundle::clip(0, 2.0)});
    project.recording->cameraFile = QStringLiteral("camera.mov");
    VideoCompositor compositor(CompositionBundle::shared().built(project));
    const std::vector<std::pair<double, int>> steps{{0.5, 15}, {0.99, 29}, {1.2, 29}, {1.45, 29}, {1.5, -1}};
    for (const auto& [t, number] : steps) {
        SCOPED_TRACE(t);
        EXPECT_EQ(shownNumber(compositor.sourcePictures(ticksFromSeconds(t)).camera), number);
    }
}

TEST(CompositionCompositorTest, ReportsAnUnreadableSourceOnce)
{
    VideoCompositor compositor(CompositionBundle::unreadable());
    // A source that cannot be read gives no picture instead of an error, and the second request
    // must not add a second warning.
    EXPECT_FALSE(compositor.sourcePictures(0).screen.has_value());
    EXPECT_FALSE(compositor.sourcePictures(1600).screen.has_value());
    ASSERT_EQ(compositor.warnings().items().size(), 1u);
    EXPECT_EQ(compositor.warnings().items()[0].kind, RenderWarning::Kind::unreadableVideo);
}

TEST(CompositionCompositorTest, OpeningTheSourcesAheadGivesTheSamePictures)
{
    Project project = CompositionBundle::project({CompositionBundle::clip(0, 2.0)});
    project.recording->cameraFile = QStringLiteral("camera.mov");
    const auto composition = CompositionBundle::shared().built(project);
    const MediaTicks start = ticksFromSeconds(0.5);
    // Two compositors over one composition keep separate readers, so fetching from one cannot
    // prepare the other.
    VideoCompositor ahead(composition);
    ahead.openSources(start);
    VideoCompositor inTurn(composition);
    // At 1.0 s the camera file has already ended, so the comparison also covers a camera picture
    // standing in.
    for (const double t : {0.5, 0.54, 1.0}) {
        SCOPED_TRACE(t);
        const auto opened = ahead.sourcePictures(ticksFromSeconds(t));
        const auto fetched = inTurn.sourcePictures(ticksFromSeconds(t));
        EXPECT_EQ(shownNumber(opened.screen), shownNumber(fetched.screen));
        EXPECT_EQ(shownNumber(opened.camera), shownNumber(fetched.camera));
        // Equal frame numbers could hide small differences, so the whole pictures are compared
        // too.
        EXPECT_EQ(opened.screen, fetched.screen);
        EXPECT_EQ(opened.camera, fetched.camera);
    }
    EXPECT_TRUE(ahead.warnings().items().empty());
}

TEST(CompositionCompositorTest, OpeningAnUnreadableSourceAheadReportsItOnce)
{
    VideoCompositor compositor(CompositionBundle::unreadable());
    compositor.openSources(0);
    compositor.openSources(0); // not tried again
    // The fetch after two attempts to open is a third chance to report the same file, and the
    // count below must still be one.
    EXPECT_FALSE(compositor.sourcePictures(0).screen.has_value());
    ASSERT_EQ(compositor.warnings().items().size(), 1u);
    EXPECT_EQ(compositor.warnings().items()[0].kind, RenderWarning::Kind::unreadableVideo);
}

// 60 numbered frames at 30 fps in an MP4 with its index at the front, so it still opens once cut short.
QString writeIndexedFirstMovie(const QString& path)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mp4;
    settings.width = 160;
    settings.height = 90;
    MovieWriter writer;
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a string.
    EXPECT_TRUE(writer.open(path, settings));
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(writer.appendVideo(fixtures::testFramePicture(fixtures::VideoSpec{}, i)));
    }
    // The file is complete only after finish(), so the path must not be used before this call.
    EXPECT_TRUE(writer.finish());
    return path;
}

// Running out of frames has two meanings. If the file's data stops before its stated length, the
// source is damaged and is reported; if an intact file is simply shorter than the segment, the
// rest is a gap and no warning is due.
TEST(CompositionCompositorTest, FramesEndingInsideThePartInUseAreUnreadable)
{
    struct Case {
        const char* name;
        double segmentSeconds; // the segment shows the file's [0, segmentSeconds) from time 0
        bool cutInHalf;        // after the composition was made
        bool isUnreadable;
    };
    const std::vector<Case> cases{
        {"cut short after the build", 2.0, true, true},
        {"an intact file shorter than its segment", 3.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = writeIndexedFirstMovie(folder.filePath(QStringLiteral("screen.mp4")));
        const MediaTicks length = ticksFromSeconds(c.segmentSeconds);
        // The composition is put together by hand because the builder would clamp the segment to
        // the file's length, and the second case needs a segment of 3 s over a file of 2 s.
        Composition composition;
        composition.videoTracks.push_back(VideoTrack{kScreenTrackID, {VideoSegment{file, 0, length, 0, length, 0}}});
        composition.clipSpans.push_back(ClipSpan{0, 0, length});
        composition.duration = length;
        composition.renderSize = QSize(64, 36);
        composition.context =
            RenderContext::make(CompositionBundle::project({CompositionBundle::clip(0, c.segmentSeconds)}),
                                RecordingEvents{}, std::nullopt, false, false, std::nullopt);
        // The file is cut only after the composition holds its full length, so the segment still
        // claims the part that is now gone.
        if (c.cutInHalf) {
            ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() / 2));
            ASSERT_TRUE(VideoReader::open(file).has_value()); // it still opens: only reading finds the cut
        }
        VideoCompositor compositor(std::make_shared<const Composition>(composition));
        // Frame 3 lies in the half that remains, so the picture is still read correctly before the
        // damage is met.
        EXPECT_EQ(shownNumber(compositor.sourcePictures(ticksFromSeconds(0.1)).screen), 3);
        // Walks the whole segment to reach the damaged part. The pictures are ignored; only the
        // warnings matter, and many failed fetches must still add up to one.
        for (double t = 0; t < c.segmentSeconds; t += 0.1) {
            compositor.sourcePictures(ticksFromSeconds(t));
        }
        if (c.isUnreadable) {
            ASSERT_EQ(compositor.warnings().items().size(), 1u);
            EXPECT_EQ(compositor.warnings().items()[0].kind, RenderWarning::Kind::unreadableVideo);
            EXPECT_EQ(compositor.warnings().items()[0].subject, file);
        } else {
            EXPECT_TRUE(compositor.warnings().isEmpty());
        }
    }
}

// The clip fills frames 0 to 29 and the freeze frames 30 to 35, so the loop draws two different
// pictures and then two equal ones.
TEST(CompositionCompositorTest, RendersAtTheRenderSize)
{
    for (const bool isExport : {false, true}) {
        SCOPED_TRACE(isExport);
        const auto composition = CompositionBundle::shared().built(
            CompositionBundle::project({CompositionBundle::clip(0, 1), CompositionBundle::freeze(0.5, 0.2)}), isExport);
        VideoCompositor compositor(composition);
        for (const std::int64_t frame : {3, 4, 31, 32}) {
            const QImage picture = compositor.renderFrame(frame);
            EXPECT_EQ(picture.size(), QSize(320, 180));
            EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
        }
        // The still run of the freeze keeps one content number, which the renderer's base cache relies on.
        const auto frozen = compositor.sourcePictures(composition->frameTime(31)).screen;
        ASSERT_TRUE(frozen);
        // In an export, frames 3 and 4 take numbers 1 and 2, and both freeze frames share 3, which
        // this call must give again. Otherwise drawing gives out no numbers, so this call is the
        // first and gets 1.
        EXPECT_EQ(compositor.numberForTesting(&*frozen), isExport ? 3 : 1);
    }
}

QImage filledImage(QSize size, QRgb colour, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

TEST(CompositionCompositorTest, ComparesPixelsNotObjects)
{
    const QImage a = filledImage({8, 4}, 0xff336699);
    // copy() makes a deep copy, so changing a pixel leaves the original alone. The change is a
    // single step of blue in the last pixel, which a comparison that stops early would miss.
    QImage changed = a.copy();
    changed.setPixel(7, 3, 0xff336698);
    // The same pixels in rows padded to 48 bytes.
    std::vector<uchar> padded(48 * 4, 0xee);
    // The rows are copied one at a time because their starts are 48 bytes apart here and 32 in the
    // original. The 16 bytes left over in each row keep the filler value, so comparing them would
    // wrongly report a difference.
    for (int y = 0; y < 4; ++y) {
        std::memcpy(padded.data() + 48 * y, a.constScanLine(y), 32);
    }
    // This image uses the buffer without copying it, so the vector must outlive the image and the
    // copies in the table, which share the same pixels.
    const QImage strided(padded.data(), 8, 4, 48, QImage::Format_ARGB32_Premultiplied);

    struct Case {
        const char* name;
        QImage other;
        bool isSame;
    };
    const std::vector<Case> cases{
        {"an equal copy", a.copy(), true},
        {"the same object", a, true},
        {"one pixel differs", changed, false},
        {"another size", filledImage({8, 5}, 0xff336699), false},
        {"another format", filledImage({8, 4}, 0xff336699, QImage::Format_RGB32), false},
        {"equal pixels, another stride", strided, true},
        {"null", QImage(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VideoCompositor::samePixels(a, c.other), c.isSame);
        // Swapping the arguments checks that the answer does not depend on which side is null,
        // larger or padded.
        EXPECT_EQ(VideoCompositor::samePixels(c.other, a), c.isSame);
    }
}

// A picture gets a new number when its pixels differ from those of the picture numbered before it.
// Only that one is remembered, so the first picture gets 3 when it returns after another one, not
// its old 1. No picture gives -1 and uses up no number.
TEST(CompositionCompositorTest, NumbersRunsOfEqualScreenPictures)
{
    VideoCompositor compositor(
        CompositionBundle::shared().built(CompositionBundle::project({CompositionBundle::clip(0, 1)})));
    const QImage a = filledImage({8, 4}, 0xff102030);
    const QImage aCopy = a.copy();
    const QImage b = filledImage({8, 4}, 0xff102031);
    EXPECT_EQ(compositor.numberForTesting(nullptr), -1);
    EXPECT_EQ(compositor.numberForTesting(&a), 1);
    EXPECT_EQ(compositor.numberForTesting(&a), 1);
    EXPECT_EQ(compositor.numberForTesting(&aCopy), 1);
    EXPECT_EQ(compositor.numberForTesting(nullptr), -1);
    EXPECT_EQ(compositor.numberForTesting(&b), 2);
    EXPECT_EQ(compositor.numberForTesting(&a), 3);
}

// A trim builds a new composition over the same files: the new compositor takes over the open screen file (the old
// one's reader sits at another source time) and still draws the right source frames; the camera file, which the
// new composition no longer reads, stays with the old compositor.
TEST(CompositionCompositorTest, AdoptsOpenFilesOfAnEarlierComposition)
{
    Project before = CompositionBundle::project({CompositionBundle::clip(0, 1), CompositionBundle::clip(1, 2)});
    before.recording->cameraFile = QStringLiteral("camera.mov");
    VideoCompositor previous(CompositionBundle::shared().built(before));
    // Files are opened when first needed, so this fetch is what gives the old compositor two open
    // files to hand over.
    const auto firstPictures = previous.sourcePictures(ticksFromSeconds(0.5));
    ASSERT_EQ(shownNumber(firstPictures.screen), 15);
    ASSERT_EQ(shownNumber(firstPictures.camera), 15);
    ASSERT_EQ(previous.openSourceCountForTesting(), 2u);

    // The first clip trimmed to end at 0.5 s: timeline 0.5–1.5 s is now source 1–2 s.
    const auto trimmed = CompositionBundle::shared().built(
        CompositionBundle::project({CompositionBundle::clip(0, 0.5), CompositionBundle::clip(1, 2)}));
    VideoCompositor next(trimmed);
    // Moves the shared file instead of copying it: each compositor ends up with one open source,
    // so the old one no longer holds the screen file.
    next.adoptSources(previous);
    EXPECT_EQ(next.openSourceCountForTesting(), 1u);
    EXPECT_EQ(previous.openSourceCountForTesting(), 1u);
    // With the trim, timeline 0.5 s is source 1.0 s, frame 30, and 1.2 s is source 1.7 s, frame
    // 51. The step back to 0.1 s checks that the adopted reader can also seek backwards.
    const std::vector<std::pair<double, int>> expected{{0.5, 30}, {1.2, 51}, {0.1, 3}};
    for (const auto& [seconds, number] : expected) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(shownNumber(next.sourcePictures(ticksFromSeconds(seconds)).screen), number);
    }
    // Still one: the adopted file was used throughout and not opened a second time.
    EXPECT_EQ(next.openSourceCountForTesting(), 1u);
    EXPECT_TRUE(next.warnings().isEmpty());
    // The old compositor must remain usable after the handover: its camera file continues at 0.6 s
    // with frame 18.
    EXPECT_EQ(shownNumber(previous.sourcePictures(ticksFromSeconds(0.6)).camera), 18);
}

} // namespace
} // namespace vorlen
