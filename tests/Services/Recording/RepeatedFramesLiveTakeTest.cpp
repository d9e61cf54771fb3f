#include "Services/Recording/RecordingEngine.h"

#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/SecureFieldProbe.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11StillGrab.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/RecordingSources.h"
#include "TakeProbe.h"
#include "helpers/MovingWindowClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

constexpr int kCounterRate = 60;
constexpr int kCounterTakeSeconds = 6;

// Busy threads on half the cores, as other work on the machine; they stop with the object.
class HalfTheCoresBusy {
public:
    HalfTheCoresBusy()
    {
        for (int i = 0; i < std::max(1, QThread::idealThreadCount() / 2); ++i) {
            threads_.emplace_back([this] {
                std::uint64_t spin = 0;
                while (!stopping_.load(std::memory_order_relaxed)) {
                    spin = spin * 6364136223846793005u + 1;
                }
                sink_ = spin;
            });
        }
    }
    ~HalfTheCoresBusy()
    {
        stopping_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

private:
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

// Display takes of a private X server on which a window paints a frame counter 60 times a second, the rate of the
// take: every slot of the movie should hold a new count. The take's count of repeated frames is held against the
// repeats its movie shows, decoded frame by frame.
class RepeatedFramesLiveTakeTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The window manager makes the counter's window as large as the screen.
        test::XServer::Options options;
        options.windowManager = true;
        // Small enough for the encoder to keep up on a busy machine of two cores.
        options.width = 640;
        options.height = 360;
        server_ = test::XServer::start(options, &skipReason_);
        if (!server_) {
            return;
        }
        counter_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), server_->display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        counter_->setProcessEnvironment(environment);
        counter_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        counter_->start(builtFile(VORLEN_MOVING_WINDOW), {QString::number(1000.0 / kCounterRate, 'f', 4)});
        const bool shows = test::waitUntil([] {
            const Result<QImage> still = X11StillGrab::grab(ScreenSourceRequest{}, false, server_->display());
            return still && test::movingclock::read(*still).has_value();
        });
        isShowing_ = shows;
    }
    static void TearDownTestSuite()
    {
        if (counter_) {
            counter_->kill();
            counter_->waitForFinished();
        }
        counter_.reset();
        server_.reset();
    }
    void SetUp() override
    {
        if (!server_) {
            GTEST_SKIP() << skipReason_.toStdString();
        }
        ASSERT_TRUE(isShowing_) << "the counter window did not show its count over the whole screen";
    }

    struct Take {
        std::int64_t repeatedFrames = -1;
        std::int64_t frameCount = 0;
        // From the movie: frames whose count is the one before them, and frames whose count could not be read.
        int repeatsSeen = 0;
        int unreadable = 0;
        int frames = 0;
        // How far the count moved from each frame to the next, to read a failure by: 0 a repeat, 2 a count skipped.
        QString advances;
    };

    // A take of the whole screen through the recording engine, the X11 sources as the application opens them.
    static std::optional<Take> record()
    {
        QTemporaryDir projects;
        Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server_->display());
        if (!desktop) {
            ADD_FAILURE() << desktop.error().message.toStdString();
            return std::nullopt;
        }
        const ShareableContent content = shareableContent((*desktop)->screens(), {});
        RecordingOptions options(CaptureTarget::display(content.displays.front(), content.displays.size()),
                                 projects.path());
        options.projectsFolder = projects.path();
        options.frameRate = kCounterRate;
        options.systemAudioSource = QStringLiteral("none");
        options.recordEvents = false;
        Result<std::unique_ptr<RecordingEngine>> engine = RecordingEngine::create(options, CaptureSettings{});
        if (!engine) {
            ADD_FAILURE() << engine.error().message.toStdString();
            return std::nullopt;
        }
        RecordingSourceAddresses addresses;
        addresses.display = server_->display();
        addresses.soundServer = QStringLiteral("unix:/nonexistent/pulse");
        addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
        addresses.buses.session = QStringLiteral("unix:path=/nonexistent/session_bus");
        RecordingSources sources = RecordingSources::x11(addresses);
        sources.secureFields = [] { return std::unique_ptr<SecureFieldProbe>(); };
        if (const Result<void> started = (*engine)->start(std::move(sources)); !started) {
            ADD_FAILURE() << started.error().message.toStdString();
            return std::nullopt;
        }
        sleepUntilHostTime((*engine)->startCallHost() + kCounterTakeSeconds);
        const Result<RecordingOutput> output = (*engine)->stop(hostTimeNow());
        if (!output) {
            ADD_FAILURE() << output.error().message.toStdString();
            return std::nullopt;
        }
        const Result<Project> project = ProjectBundle::load(output->url);
        if (!project || !project->recording || !project->recording->repeatedFrames || !project->recording->frameCount) {
            ADD_FAILURE() << "the saved project holds no count of repeated frames";
            return std::nullopt;
        }
        Take take;
        take.repeatedFrames = *project->recording->repeatedFrames;
        take.frameCount = *project->recording->frameCount;
        std::optional<int> last;
        const std::optional<takeprobe::ProbedStream> screen =
            takeprobe::probeStream(QDir(output->url).filePath(QStringLiteral("screen.mov")), [&](const AVFrame& frame) {
                const QImage luma(frame.data[0], frame.width, frame.height, frame.linesize[0],
                                  QImage::Format_Grayscale8);
                ++take.frames;
                const std::optional<int> step = test::movingclock::read(luma);
                if (!step) {
                    ++take.unreadable;
                    return;
                }
                take.repeatsSeen += last == step ? 1 : 0;
                if (last) {
                    take.advances += QString::number(*step - *last);
                }
                last = step;
            });
        if (!screen) {
            ADD_FAILURE() << "the movie cannot be read";
            return std::nullopt;
        }
        return take;
    }

    // The take's count against the movie's repeats: within 5 % of them, and within a frame where they are few.
    static void expectCountMatchesTheMovie(const Take& take)
    {
        EXPECT_EQ(take.unreadable, 0);
        EXPECT_EQ(take.frames, take.frameCount);
        EXPECT_NEAR(double(take.repeatedFrames), double(take.repeatsSeen), std::max(1.0, 0.05 * take.repeatsSeen))
            << take.repeatsSeen << " repeats in the movie's " << take.frames
            << " frames; the count's advances: " << take.advances.toStdString();
    }

    static inline std::unique_ptr<test::XServer> server_;
    static inline std::unique_ptr<QProcess> counter_;
    static inline bool isShowing_ = false;
    static inline QString skipReason_;
};

TEST_F(RepeatedFramesLiveTakeTest, CountsTheRepeatsTheMovieShowsOnAQuietMachine)
{
    const std::optional<Take> take = record();
    ASSERT_TRUE(take);
    expectCountMatchesTheMovie(*take);
}

TEST_F(RepeatedFramesLiveTakeTest, CountsTheRepeatsTheMovieShowsWithHalfTheCoresBusy)
{
    const HalfTheCoresBusy busy;
    const std::optional<Take> take = record();
    ASSERT_TRUE(take);
    expectCountMatchesTheMovie(*take);
}

} // namespace
} // namespace vorlen
