#include "Render/FramePipeline.h"

#include "Platform/Media/MovieWriter.h"
#include "Platform/Vision/PersonSegmenter.h"
#include "Render/Composition/VideoCompositor.h"
#include "Render/CompositionFixtures.h"
#include "Render/RenderContext.h"

#include "PersonFigure.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

using fixtures::CompositionBundle;

std::shared_ptr<const Composition> twoSeconds()
{
    return CompositionBundle::shared().built(CompositionBundle::project({CompositionBundle::clip(0, 2.0)}));
}

struct OrderCase {
    const char* name;
    int drawers;
    std::vector<double> seconds; // in the order asked for
};

class FramePipelineOrderTest : public testing::TestWithParam<OrderCase> {};

// Whatever the drawing threads, frame k reaches the caller k-th and shows what a lone compositor draws for its time.
TEST_P(FramePipelineOrderTest, HandsOverEachFrameInOrderAsOneCompositorDrawsIt)
{
    const OrderCase& row = GetParam();
    const auto composition = twoSeconds();
    std::vector<MediaTicks> ticks;
    for (const double seconds : row.seconds) {
        ticks.push_back(ticksFromSeconds(seconds));
    }
    FramePipeline pipeline(composition, nullptr, row.drawers);
    std::vector<QImage> frames;
    std::vector<std::int64_t> order;
    const Result<void> run = pipeline.run(
        std::int64_t(ticks.size()), [&](std::int64_t index) { return ticks[std::size_t(index)]; },
        [&](std::int64_t index, QImage frame) -> Result<void> {
            order.push_back(index);
            frames.push_back(std::move(frame));
            return {};
        });
    ASSERT_TRUE(run) << run.error().message.toStdString();
    ASSERT_EQ(frames.size(), ticks.size());
    VideoCompositor reference(composition);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(order[k], std::int64_t(k));
        EXPECT_EQ(frames[k], reference.render(ticks[k])) << "frame " << k;
    }
    EXPECT_TRUE(pipeline.warnings().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FramePipelineOrderTest,
    testing::Values(OrderCase{"forwardOneDrawer", 1, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}},
                    OrderCase{"forwardThreeDrawers", 3, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1}},
                    // A contact sheet's times may jump back and forth.
                    OrderCase{"jumping", 3, {1.5, 0.2, 1.9, 0.0, 0.7, 0.7}}, OrderCase{"single", 2, {1.0}}),
    [](const auto& row) { return std::string(row.param.name); });

// A presenter walking across a 256 × 144 camera picture for 1 s at 30 fps, so that each frame's person mask differs
// from the one before; written once into the shared bundle.
QString walkingPresenter()
{
    const QString name = QStringLiteral("presenter.mov");
    const QString path = CompositionBundle::shared().path() + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        MovieWriterSettings settings;
        settings.container = MovieWriterSettings::Container::mov;
        settings.width = 256;
        settings.height = 144;
        settings.frameRate = 30;
        settings.preset = MovieWriterSettings::Preset::veryfast;
        settings.threads = 1;
        settings.allowsHardwareEncoder = false;
        MovieWriter writer;
        EXPECT_TRUE(writer.open(path, settings));
        for (int k = 0; k < 30; ++k) {
            EXPECT_TRUE(writer.appendVideo(test::personFrame(QSize(256, 144), 0.25 + 0.017 * k)
                                               .convertToFormat(QImage::Format_ARGB32_Premultiplied)));
        }
        EXPECT_TRUE(writer.finish());
    }
    return name;
}

// With the camera's background removed, a camera frame's mask follows only from that frame and the ones before it:
// frames drawn three at a time match frames drawn one by one, and two exports of one project draw the same frames.
TEST(FramePipelineTest, RemovesTheCameraBackgroundAlikeWhateverTheDrawingOrder)
{
    if (!PersonSegmenter::isModelAvailable()) {
        GTEST_SKIP() << "no person segmentation model installed (run scripts/setup)";
    }
    Project project = CompositionBundle::project({CompositionBundle::clip(0, 1.0)});
    project.recording->cameraFile = walkingPresenter();
    project.camera.size = 0.5;
    const auto composed = [&](bool removeBackground) {
        project.camera.removeBackground = removeBackground;
        auto built = CompositionBundle::shared().build(project, QSizeF(640, 360), 30, true);
        EXPECT_TRUE(built) << fixtures::describe(built.error());
        return std::make_shared<const Composition>(std::move(built).value());
    };
    const auto exported = [&](bool removeBackground, int drawers) {
        const auto composition = composed(removeBackground);
        std::vector<QImage> frames;
        FramePipeline pipeline(composition, nullptr, drawers);
        const Result<void> run = pipeline.run(
            30, [&](std::int64_t index) { return composition->frameTime(index); },
            [&](std::int64_t, QImage frame) -> Result<void> {
                frames.push_back(std::move(frame));
                return {};
            });
        EXPECT_TRUE(run) << run.error().message.toStdString();
        return frames;
    };
    const std::vector<QImage> oneByOne = exported(true, 1);
    const std::vector<QImage> first = exported(true, 3);
    const std::vector<QImage> second = exported(true, 3);
    const std::vector<QImage> kept = exported(false, 3);
    ASSERT_EQ(oneByOne.size(), 30u);
    ASSERT_EQ(first.size(), 30u);
    ASSERT_EQ(second.size(), 30u);
    ASSERT_EQ(kept.size(), 30u);
    int removed = 0;
    for (std::size_t k = 0; k < 30; ++k) {
        EXPECT_EQ(first[k], oneByOne[k]) << "frame " << k;
        EXPECT_EQ(second[k], first[k]) << "frame " << k;
        removed += first[k] != kept[k] ? 1 : 0;
    }
    // The masks took part: every frame lost some of the camera's background.
    EXPECT_EQ(removed, 30);

    // Frames fetched in order may be finished in any order by the drawing threads, here last to first.
    const auto composition = composed(true);
    VideoCompositor compositor(composition, VideoCompositor::Reading::inOrder);
    std::vector<VideoCompositor::PreparedFrame> prepared;
    for (std::int64_t k = 0; k < 30; ++k) {
        prepared.push_back(compositor.prepare(composition->frameTime(k)));
    }
    for (std::size_t k = 30; k-- > 0;) {
        EXPECT_EQ(VideoCompositor::draw(*composition, prepared[k], nullptr), oneByOne[k]) << "frame " << k;
    }
}

// With a conversion the frames are converted on the drawing threads, never on the taking one, and reach the
// caller in order as pictures that make the same movie as the drawn frames appended one by one.
TEST(FramePipelineTest, ConvertsOnTheDrawingThreadsAndHandsOverPicturesInOrder)
{
    const auto composition = twoSeconds();
    const std::int64_t count = 12;
    const auto timeOf = [&](std::int64_t index) { return composition->frameTime(index); };
    MovieWriterSettings settings;
    settings.width = composition->renderSize.width();
    settings.height = composition->renderSize.height();
    settings.frameRate = composition->frameRate;
    settings.preset = MovieWriterSettings::Preset::veryfast;
    settings.threads = 2;
    settings.allowsHardwareEncoder = false;
    QTemporaryDir folder;

    MovieWriter reference;
    ASSERT_TRUE(reference.open(folder.filePath(QStringLiteral("reference.mp4")), settings));
    VideoCompositor compositor(composition);
    for (std::int64_t index = 0; index < count; ++index) {
        ASSERT_TRUE(reference.appendVideo(compositor.render(timeOf(index))));
    }
    ASSERT_TRUE(reference.finish());

    MovieWriter writer;
    const QString path = folder.filePath(QStringLiteral("converted.mp4"));
    ASSERT_TRUE(writer.open(path, settings));
    const std::thread::id taker = std::this_thread::get_id();
    std::atomic<int> convertedOnTaker{0};
    std::vector<std::int64_t> order;
    FramePipeline pipeline(composition, nullptr, 3);
    const Result<void> run = pipeline.run(
        count, timeOf,
        [&](const QImage& frame) {
            convertedOnTaker += std::this_thread::get_id() == taker ? 1 : 0;
            return writer.convertVideo(frame);
        },
        [&](std::int64_t index, VideoPicture picture) -> Result<void> {
            order.push_back(index);
            return writer.appendVideo(std::move(picture));
        });
    ASSERT_TRUE(run) << run.error().message.toStdString();
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(convertedOnTaker.load(), 0);
    ASSERT_EQ(order.size(), std::size_t(count));
    for (std::int64_t k = 0; k < count; ++k) {
        EXPECT_EQ(order[std::size_t(k)], k);
    }
    QFile written(path);
    QFile expected(folder.filePath(QStringLiteral("reference.mp4")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected.readAll());
}

// A conversion that fails stops the run with its error; only frames converted before it can be handed over.
TEST(FramePipelineTest, AFailedConversionStopsTheRun)
{
    const auto composition = twoSeconds();
    const auto timeOf = [&](std::int64_t index) { return composition->frameTime(index); };
    FramePipeline pipeline(composition, nullptr, 3);
    std::atomic<int> conversions{0};
    std::int64_t taken = 0;
    const Result<void> run = pipeline.run(
        composition->frameCount(), timeOf,
        [&](const QImage&) -> Result<VideoPicture> {
            if (++conversions >= 5) { // every one from the fifth on
                return Error::make(Error::Code::io, QStringLiteral("Out of memory"));
            }
            return VideoPicture();
        },
        [&](std::int64_t, VideoPicture) -> Result<void> {
            ++taken;
            return {};
        });
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, QStringLiteral("Out of memory"));
    EXPECT_LT(taken, 5);
}

TEST(FramePipelineTest, NothingToDrawSucceedsWithoutTakingAFrame)
{
    FramePipeline pipeline(twoSeconds());
    bool took = false;
    const Result<void> run = pipeline.run(
        0, [](std::int64_t) { return MediaTicks(0); },
        [&](std::int64_t, QImage) -> Result<void> {
            took = true;
            return {};
        });
    EXPECT_TRUE(run);
    EXPECT_FALSE(took);
}

// One stop path: a failed take, a check that fails, or the cancel flag ends the run with that reason, and no
// frame is taken after it.
TEST(FramePipelineTest, StopsAtTheFirstErrorOrCancel)
{
    const auto composition = twoSeconds();
    const auto timeOf = [&](std::int64_t index) { return composition->frameTime(index); };
    const std::int64_t count = composition->frameCount();
    ASSERT_GT(count, 20);

    {
        FramePipeline pipeline(composition, nullptr, 3);
        std::int64_t taken = 0;
        const Result<void> run = pipeline.run(count, timeOf, [&](std::int64_t index, QImage) -> Result<void> {
            ++taken;
            if (index == 4) {
                return Error::make(Error::Code::io, QStringLiteral("Disk full"));
            }
            return {};
        });
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().message, QStringLiteral("Disk full"));
        EXPECT_EQ(taken, 5);
    }
    {
        std::atomic<bool> cancel{false};
        FramePipeline pipeline(composition, &cancel, 3);
        std::int64_t taken = 0;
        const Result<void> run = pipeline.run(count, timeOf, [&](std::int64_t, QImage) -> Result<void> {
            if (++taken == 3) {
                cancel.store(true);
            }
            return {};
        });
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().code, Error::Code::cancelled);
        EXPECT_EQ(taken, 3);
    }
    {
        FramePipeline pipeline(composition, nullptr, 2);
        std::int64_t checks = 0;
        std::int64_t taken = 0;
        const Result<void> run = pipeline.run(
            count, timeOf,
            [&](std::int64_t, QImage) -> Result<void> {
                ++taken;
                return {};
            },
            [&](const RenderWarnings&) -> std::optional<Error> {
                if (++checks == 6) {
                    return Error::make(Error::Code::generic, QStringLiteral("Reading failed"));
                }
                return std::nullopt;
            });
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().message, QStringLiteral("Reading failed"));
        EXPECT_LT(taken, 6);
    }
}

// A consumer that takes slowly (a player keeps pace with a clock) holds the stages back: while it holds frame 0,
// at most kFramesInFlight + drawers frames are drawn or being drawn, kFramesInFlight more wait fetched and one
// more is being fetched; the drawers never finish frames beyond that and wait with them.
TEST(FramePipelineTest, ASlowConsumerHoldsTheStagesBackAtTheirBounds)
{
    const auto composition = twoSeconds();
    const std::int64_t count = composition->frameCount();
    constexpr int kDrawers = 3;
    constexpr std::int64_t kMostAsked = 2 * FramePipeline::kFramesInFlight + kDrawers + 1;
    ASSERT_GT(count, kMostAsked + 4);
    std::atomic<std::int64_t> mostAsked{0};
    const auto timeOf = [&](std::int64_t index) {
        std::int64_t seen = mostAsked.load();
        while (index > seen && !mostAsked.compare_exchange_weak(seen, index)) {
        }
        return composition->frameTime(index);
    };
    FramePipeline pipeline(composition, nullptr, kDrawers);
    std::int64_t taken = 0;
    const Result<void> run = pipeline.run(count, timeOf, [&](std::int64_t index, QImage) -> Result<void> {
        if (index == 0) {
            const QDeadlineTimer deadline(60000);
            while (mostAsked.load() < kMostAsked && !deadline.hasExpired()) {
                QThread::msleep(5);
            }
            EXPECT_EQ(mostAsked.load(), kMostAsked);
            // Time for a stage that ignores its bound to show it.
            QThread::msleep(200);
            EXPECT_EQ(mostAsked.load(), kMostAsked);
        }
        ++taken;
        return {};
    });
    ASSERT_TRUE(run) << run.error().message.toStdString();
    EXPECT_EQ(taken, count);
}

// An unreadable source shows in the warnings, and a check that fails on it stops the run.
TEST(FramePipelineTest, AnUnreadableSourceReachesTheCheckAndTheWarnings)
{
    const auto composition = CompositionBundle::unreadable();
    const auto timeOf = [&](std::int64_t index) { return composition->frameTime(index); };

    FramePipeline lenient(composition);
    EXPECT_TRUE(lenient.run(10, timeOf, [](std::int64_t, QImage) -> Result<void> { return {}; }));
    ASSERT_EQ(lenient.warnings().items().size(), 1u);
    EXPECT_EQ(lenient.warnings().items()[0].kind, RenderWarning::Kind::unreadableVideo);

    FramePipeline strict(composition);
    std::int64_t taken = 0;
    const Result<void> run = strict.run(
        10, timeOf,
        [&](std::int64_t, QImage) -> Result<void> {
            ++taken;
            return {};
        },
        [](const RenderWarnings& warnings) -> std::optional<Error> {
            if (!warnings.isEmpty()) {
                return Error::make(Error::Code::generic, QStringLiteral("Reading failed"));
            }
            return std::nullopt;
        });
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, QStringLiteral("Reading failed"));
    EXPECT_EQ(taken, 0);
}

} // namespace
} // namespace vorlen
