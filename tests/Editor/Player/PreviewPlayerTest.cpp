#include "Editor/Player/PreviewPlayer.h"

#include "Editor/Model/PreviewFrameSink.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Process/FrameBlocks.h"
#include "Platform/Process/HostClock.h"
#include "Render/Composition/VideoCompositor.h"
#include "Render/CompositionFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace vorlen {
namespace {

using fixtures::CompositionBundle;

bool waitForPlayer(const std::function<bool()>& done, double seconds = 30)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// What the player showed, with its own clock at the moment.
class RecordingSink : public PreviewFrameSink {
public:
    struct Shown {
        QImage frame;
        double seconds = 0;
        double clockSeconds = 0;
    };

    explicit RecordingSink(const PreviewPlayer* player = nullptr) : player_(player) {}

    void showFrame(const QImage& frame, double seconds) override
    {
        shown.push_back(Shown{frame, seconds, player_ != nullptr ? player_->currentSeconds() : 0});
    }

    std::vector<Shown> shown;

private:
    const PreviewPlayer* player_;
};

// Two seconds of the numbered screen movie with its system audio, 320 × 180 at 30 frames per second.
std::shared_ptr<const Composition> twoSecondsWithSound()
{
    Project project = CompositionBundle::project({CompositionBundle::clip(0, 2.0)});
    project.recording->systemAudioFile = QStringLiteral("system.wav");
    return CompositionBundle::shared().built(project);
}

QImage referenceFrame(const std::shared_ptr<const Composition>& composition, std::int64_t frameIndex)
{
    VideoCompositor compositor(composition);
    return compositor.renderFrame(frameIndex);
}

class PreviewPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString failure;
        server_ = test::PulseServer::start(&failure).release();
        if (server_ == nullptr) {
            failure_ = failure.toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    std::unique_ptr<PreviewPlayer> makePlayer(bool withSound = true)
    {
        PreviewPlayer::Options options;
        options.soundServer =
            withSound && server_ != nullptr ? server_->address() : QStringLiteral("unix:/nonexistent/vorlen/native");
        options.adaptiveQuality = false;
        auto player = std::make_unique<PreviewPlayer>(options);
        player->setObservers([this](double seconds) { times.push_back(seconds); },
                             [this](EditorPlayer::Status status) { statuses.push_back(status); });
        return player;
    }

    bool requireServer()
    {
        if (server_ == nullptr) {
            ADD_FAILURE() << "no PulseAudio daemon: " << failure_;
            return false;
        }
        return true;
    }

    std::vector<double> times;
    std::vector<EditorPlayer::Status> statuses;
    static inline test::PulseServer* server_ = nullptr;
    static inline std::string failure_;
};

// Played through to the end: each frame is shown once the clock has reached it, in order, and is the frame the
// compositor draws for its time; the end pauses the player at the duration and says so.
TEST_F(PreviewPlayerTest, PlaysFramesInOrderOnTheClockAndPausesAtTheEnd)
{
    ASSERT_TRUE(requireServer());
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer();
    ASSERT_TRUE(player->hasSoundServer());
    RecordingSink sink(player.get());
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    sink.shown.clear();
    player->playImmediately(1);
    EXPECT_EQ(player->status(), EditorPlayer::Status::playing);
    ASSERT_TRUE(waitForPlayer([&] { return player->status() == EditorPlayer::Status::paused; }));
    ASSERT_TRUE(waitForPlayer([&] { return !statuses.empty() && statuses.back() == EditorPlayer::Status::paused; }));

    EXPECT_DOUBLE_EQ(player->currentSeconds(), 2.0);
    ASSERT_FALSE(times.empty());
    EXPECT_DOUBLE_EQ(times.back(), 2.0);
    EXPECT_EQ(statuses, (std::vector<EditorPlayer::Status>{EditorPlayer::Status::paused, EditorPlayer::Status::playing,
                                                           EditorPlayer::Status::paused}));
    ASSERT_GT(sink.shown.size(), 10u);
    for (std::size_t k = 1; k < sink.shown.size(); ++k) {
        EXPECT_GT(sink.shown[k].seconds, sink.shown[k - 1].seconds) << "frame " << k;
    }
    for (const auto& shown : sink.shown) {
        EXPECT_LE(shown.seconds, shown.clockSeconds + 1e-6);
    }
    // The periodic reports come about every thirtieth of a second of playing: 2 s gives dozens.
    EXPECT_GT(times.size(), 20u);
    const auto& middle = sink.shown[sink.shown.size() / 2];
    const auto frameIndex = std::int64_t(std::llround(middle.seconds * 30));
    EXPECT_EQ(middle.frame, referenceFrame(composition, frameIndex));
}

// Seeks that overlap: only the last finishes, every one hears back once (never inside seek()), and the picture
// ends on the exact frame of the last target.
TEST_F(PreviewPlayerTest, CoalescesOverlappingSeeksIntoTheLast)
{
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    std::vector<int> finished;
    std::vector<int> superseded;
    bool insideSeek = false;
    bool calledInside = false;
    for (int k = 0; k < 20; ++k) {
        insideSeek = true;
        player->seek(0.05 * k, 0, [&, k](bool done) {
            calledInside = calledInside || insideSeek;
            (done ? finished : superseded).push_back(k);
        });
        insideSeek = false;
    }
    ASSERT_TRUE(waitForPlayer([&] { return finished.size() + superseded.size() == 20; }));
    EXPECT_FALSE(calledInside);
    EXPECT_EQ(finished, std::vector<int>{19});
    EXPECT_EQ(superseded.size(), 19u);
    EXPECT_DOUBLE_EQ(player->currentSeconds(), 0.95);
    ASSERT_FALSE(sink.shown.empty());
    EXPECT_EQ(sink.shown.back().frame, referenceFrame(composition, 28)); // 0.95 s lies in frame 28 (0.933–0.967)
}

// A frame drawn once comes back from the cache inside the seek itself, a loose seek lands on a cached neighbour
// within its tolerance without drawing, and a still that comes late does not replace either.
TEST_F(PreviewPlayerTest, SeeksToDrawnFramesShowThemAtOnce)
{
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    bool first = false;
    player->seek(1.0, 0, [&](bool done) { first = done; });
    ASSERT_TRUE(waitForPlayer([&] { return first; }));
    player->seek(0.0, 0, {});
    ASSERT_TRUE(waitForPlayer([&] { return sink.shown.back().frame == referenceFrame(composition, 0); }));

    const std::size_t before = sink.shown.size();
    bool exact = false;
    player->seek(1.0, 0, [&](bool done) { exact = done; });
    EXPECT_EQ(sink.shown.size(), before + 1); // shown inside seek()
    EXPECT_EQ(sink.shown.back().frame, referenceFrame(composition, 30));
    bool loose = false;
    player->seek(1.02, 1.0 / 30, [&](bool done) { loose = done; });
    EXPECT_EQ(sink.shown.back().frame, referenceFrame(composition, 30));
    ASSERT_TRUE(waitForPlayer([&] { return exact && loose; }));

    // Stepping fast: the still of a seek still being drawn when the next seek finds its frame cached is cached
    // when it comes, not shown over that frame.
    player->seek(0.5, 0, {});
    player->seek(1.0, 0, {});
    EXPECT_EQ(sink.shown.back().frame, referenceFrame(composition, 30));
    const qsizetype cachedBefore = player->frameCacheBytes();
    ASSERT_TRUE(waitForPlayer([&] { return player->frameCacheBytes() > cachedBefore; }));
    EXPECT_EQ(sink.shown.back().frame, referenceFrame(composition, 30));
}

// Edits that come faster than frames are drawn (a slider dragged over the paused frame): every frame drawn on
// the way is shown, not only the one drawn once the edits stop, and the last shown is the frame of the last edit.
TEST_F(PreviewPlayerTest, EditsFasterThanDrawingShowTheFramesDrawnOnTheWay)
{
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    bool ready = false;
    player->seek(1.0, 0, [&](bool done) { ready = done; });
    ASSERT_TRUE(waitForPlayer([&] { return ready; }));
    const std::size_t before = sink.shown.size();
    // A new edit at every turn of the event loop: each frame is outdated by the time it is drawn.
    QElapsedTimer timer;
    timer.start();
    while (sink.shown.size() < before + 3 && timer.elapsed() < 30000) {
        player->refreshFrame();
        QCoreApplication::processEvents();
    }
    EXPECT_GE(sink.shown.size(), before + 3);
    // The last edit (a busy machine may have drawn the frame of the one before it in full): its frame follows.
    player->refreshFrame();
    const std::size_t afterEdits = sink.shown.size();
    ASSERT_TRUE(waitForPlayer([&] { return sink.shown.size() > afterEdits; }));
    // Nothing older comes after it.
    QElapsedTimer settle;
    settle.start();
    waitForPlayer([&] { return settle.elapsed() > 300; });
    EXPECT_EQ(sink.shown.back().frame, referenceFrame(composition, 30));
    EXPECT_DOUBLE_EQ(sink.shown.back().seconds, 1.0);
}

// An edit hands the player a new composition and seeks it to the playhead in the same turn (as the model does
// after a trim): the first frame shown is the new composition's frame there, not its start drawn first, and a
// new item without a seek still shows its start.
TEST_F(PreviewPlayerTest, ANewCompositionShowsTheFrameAtTheSeekFirst)
{
    const auto before = CompositionBundle::shared().built(
        CompositionBundle::project({CompositionBundle::clip(0, 1), CompositionBundle::clip(1, 2)}));
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{before, PitchAlgorithm::varispeed});
    bool seen = false;
    player->seek(1.2, 0, [&](bool done) { seen = done; });
    ASSERT_TRUE(waitForPlayer([&] { return seen; }));
    ASSERT_EQ(sink.shown.back().frame, referenceFrame(before, 36));

    // The first clip trimmed to end at 0.5 s: 1.2 s on the timeline is now 1.7 s of the recording.
    const auto trimmed = CompositionBundle::shared().built(
        CompositionBundle::project({CompositionBundle::clip(0, 0.5), CompositionBundle::clip(1, 2)}));
    sink.shown.clear();
    player->replaceCurrentItem(EditorPlayer::Item{trimmed, PitchAlgorithm::varispeed});
    bool trimmedSeen = false;
    player->seek(1.2, 0, [&](bool done) { trimmedSeen = done; });
    ASSERT_TRUE(waitForPlayer([&] { return trimmedSeen; }));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_DOUBLE_EQ(sink.shown[0].seconds, 1.2);
    EXPECT_EQ(sink.shown[0].frame, referenceFrame(trimmed, 36));
    EXPECT_NE(sink.shown[0].frame, referenceFrame(before, 36));

    sink.shown.clear();
    player->replaceCurrentItem(EditorPlayer::Item{before, PitchAlgorithm::varispeed});
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    EXPECT_DOUBLE_EQ(sink.shown[0].seconds, 0);
    EXPECT_EQ(sink.shown[0].frame, referenceFrame(before, 0));
}

// Scrubbing at 1080p: the cache holds at most 64 MB however many frames are scrubbed (what it holds adds to the
// session's highest moments), and still enough for a drag back over the last seven frames, each shown inside the
// seek as the very frame drawn before.
TEST_F(PreviewPlayerTest, ScrubbingAtFullHdKeepsTheLatestFramesWithinItsBudget)
{
    constexpr qsizetype mostScrubBytes = qsizetype(64) << 20;
    constexpr int scrubbed = 12;
    constexpr int steppedBack = 7;
    Result<Composition> built = CompositionBundle::shared().build(
        CompositionBundle::project({CompositionBundle::clip(0, 2.0)}), QSizeF(1920, 1080));
    ASSERT_TRUE(built);
    const auto composition = std::make_shared<const Composition>(std::move(built.value()));
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    const auto secondsOf = [](int step) { return step * 5 / 30.0; };
    std::vector<QImage> drawn;
    for (int step = 0; step < scrubbed; ++step) {
        bool done = false;
        player->seek(secondsOf(step), 0, [&](bool finished) { done = finished; });
        ASSERT_TRUE(waitForPlayer([&] { return done; })) << step;
        ASSERT_EQ(sink.shown.back().frame.size(), QSize(1920, 1080));
        drawn.push_back(sink.shown.back().frame);
        EXPECT_LE(player->frameCacheBytes(), mostScrubBytes) << step;
    }
    for (int step = scrubbed - 1; step >= scrubbed - steppedBack; --step) {
        const std::size_t before = sink.shown.size();
        bool done = false;
        player->seek(secondsOf(step), 0, [&](bool finished) { done = finished; });
        ASSERT_EQ(sink.shown.size(), before + 1) << step;
        EXPECT_EQ(sink.shown.back().frame.cacheKey(), drawn[std::size_t(step)].cacheKey()) << step;
        ASSERT_TRUE(waitForPlayer([&] { return done; })) << step;
    }
}

// Without a sound server the player still plays, silently, on the host clock; a rate of 2 runs the timeline
// twice as fast as that clock.
TEST_F(PreviewPlayerTest, PlaysSilentlyOnTheHostClockWithoutASoundServer)
{
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer(false);
    EXPECT_FALSE(player->hasSoundServer());
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::spectral});
    player->playImmediately(2);
    // The clock stands until the first frames are drawn.
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() > 0; }));
    const double started = hostTimeNow();
    const double from = player->currentSeconds();
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() >= from + 0.5; }));
    const double elapsed = hostTimeNow() - started;
    const double reached = player->currentSeconds() - from;
    EXPECT_NEAR(reached / elapsed, 2.0, 0.5);
    ASSERT_TRUE(waitForPlayer([&] { return player->status() == EditorPlayer::Status::paused; }));
    EXPECT_DOUBLE_EQ(player->currentSeconds(), 2.0);
}

// A rate change while playing takes effect as soon as its new run starts, and does not move the playhead back.
TEST_F(PreviewPlayerTest, ChangesRateWhilePlayingWithoutAJump)
{
    ASSERT_TRUE(requireServer());
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer();
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    player->setRate(0.5);
    player->playImmediately(0.5);
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() >= 0.2; }));
    const double before = player->currentSeconds();
    player->setPitchAlgorithm(PitchAlgorithm::spectral);
    player->setRate(2);
    EXPECT_EQ(player->rate(), 2.0f);
    EXPECT_GE(player->currentSeconds(), before);
    // The new run's clock starts once its first frames are drawn.
    const double held = player->currentSeconds();
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() > held; }));
    const double changed = hostTimeNow();
    const double from = player->currentSeconds();
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() >= from + 0.6; }));
    // At half speed 0.6 s of timeline would take 1.2 s; at 2 it takes 0.3 s.
    EXPECT_LT(hostTimeNow() - changed, 1.0);
    player->pause();
    EXPECT_EQ(player->status(), EditorPlayer::Status::paused);
}

// Muted, the sound stops but the clock runs on the sound server's played position.
TEST_F(PreviewPlayerTest, MutedPlaybackKeepsTheClockRunning)
{
    ASSERT_TRUE(requireServer());
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer();
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    player->setMuted(true);
    EXPECT_TRUE(player->isMuted());
    player->playImmediately(1);
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() >= 0.5; }));
    player->setMuted(false);
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() >= 1.0; }));
    player->pause();
}

// The sound server's played position is the clock: while the sink is suspended nothing is heard and the
// timeline stands; once it plays again the timeline moves on.
TEST_F(PreviewPlayerTest, TheHeardPositionDrivesTheClock)
{
    ASSERT_TRUE(requireServer());
    Project project = CompositionBundle::project({CompositionBundle::clip(0, 2.0)});
    project.recording->systemAudioFile = QStringLiteral("system.wav");
    const auto composition = CompositionBundle::shared().built(project);
    auto player = makePlayer();
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    player->playImmediately(1);
    ASSERT_TRUE(waitForPlayer([&] { return player->currentSeconds() >= 0.2; }));
    ASSERT_TRUE(server_->pactl({QStringLiteral("suspend-sink"), QStringLiteral("speakers"), QStringLiteral("1")}));
    // The server stops taking samples after a moment: the clock must then stand (two readings 0.5 s apart that
    // agree within a tenth of a second).
    double later = 0;
    const bool stood = waitForPlayer(
        [&] {
            const double before = player->currentSeconds();
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 500) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            later = player->currentSeconds();
            return later - before < 0.1;
        },
        10);
    EXPECT_TRUE(stood) << "the clock ran on while nothing was heard";
    EXPECT_LT(later, 1.9);
    ASSERT_TRUE(server_->pactl({QStringLiteral("suspend-sink"), QStringLiteral("speakers"), QStringLiteral("0")}));
    EXPECT_TRUE(waitForPlayer([&] { return player->currentSeconds() > later + 0.3; }));
    player->pause();
}

// Two sinks at once (the panel's layer and the full-screen view): both get every frame; one attached later
// gets the frame on show at once; detaching one, even from inside another's frame, leaves the other fed.
TEST_F(PreviewPlayerTest, FeedsSeveralSinksAtOnce)
{
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer(false);
    RecordingSink panel;
    player->attachFrameSink(&panel);
    player->attachFrameSink(&panel);
    player->attachFrameSink(nullptr);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    ASSERT_TRUE(waitForPlayer([&] { return !panel.shown.empty(); }));
    ASSERT_EQ(panel.shown.size(), 1u);

    RecordingSink fullScreen;
    player->attachFrameSink(&fullScreen);
    EXPECT_TRUE(player->isFrameSinkAttached(&fullScreen));
    ASSERT_EQ(fullScreen.shown.size(), 1u);
    EXPECT_EQ(fullScreen.shown[0].frame, panel.shown[0].frame);

    bool seeked = false;
    player->seek(1.0, 0, [&](bool done) { seeked = done; });
    ASSERT_TRUE(waitForPlayer([&] { return seeked; }));
    ASSERT_EQ(panel.shown.size(), fullScreen.shown.size());
    EXPECT_EQ(fullScreen.shown.back().frame, referenceFrame(composition, 30));
    EXPECT_EQ(panel.shown.back().frame, referenceFrame(composition, 30));

    // The window closes: the panel goes on.
    player->detachFrameSink(&fullScreen);
    EXPECT_FALSE(player->isFrameSinkAttached(&fullScreen));
    const std::size_t closedAt = fullScreen.shown.size();
    player->playImmediately(1);
    ASSERT_TRUE(waitForPlayer([&] { return player->status() == EditorPlayer::Status::paused; }));
    EXPECT_EQ(fullScreen.shown.size(), closedAt);
    EXPECT_GT(panel.shown.size(), closedAt + 10);

    // A sink that detaches the one after it while taking a frame: that one gets nothing more.
    class DetachingSink : public PreviewFrameSink {
    public:
        DetachingSink(PreviewPlayer& player, PreviewFrameSink& other) : player_(player), other_(other) {}
        void showFrame(const QImage&, double) override { player_.detachFrameSink(&other_); }

    private:
        PreviewPlayer& player_;
        PreviewFrameSink& other_;
    };
    player->detachFrameSink(&panel);
    DetachingSink detaching(*player, fullScreen);
    player->attachFrameSink(&detaching);
    player->attachFrameSink(&fullScreen);
    const std::size_t before = fullScreen.shown.size();
    EXPECT_EQ(before, closedAt + 1); // the frame on show, when attached
    bool back = false;
    player->seek(0.5, 0, [&](bool done) { back = done; });
    ASSERT_TRUE(waitForPlayer([&] { return back; }));
    EXPECT_EQ(fullScreen.shown.size(), before);
    EXPECT_FALSE(player->isFrameSinkAttached(&fullScreen));
    player->detachFrameSink(&detaching);
}

// A run's clock waits for its first frames: playing from the middle, the first frame shown is the one there, shown
// before the clock moved on.
TEST_F(PreviewPlayerTest, ARunStartsOnItsFirstFrame)
{
    ASSERT_TRUE(requireServer());
    const auto composition = twoSecondsWithSound();
    PreviewPlayer::Options options;
    options.soundServer = server_->address();
    options.mostPrimingSeconds = 60;
    PreviewPlayer player(options);
    RecordingSink sink(&player);
    player.attachFrameSink(&sink);
    player.replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    bool seeked = false;
    player.seek(1.0, 0, [&](bool done) { seeked = done; });
    ASSERT_TRUE(waitForPlayer([&] { return seeked; }));
    sink.shown.clear();
    player.playImmediately(1);
    EXPECT_DOUBLE_EQ(player.currentSeconds(), 1.0);
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    EXPECT_DOUBLE_EQ(sink.shown[0].seconds, 1.0);
    EXPECT_DOUBLE_EQ(sink.shown[0].clockSeconds, 1.0);
    EXPECT_EQ(sink.shown[0].frame, referenceFrame(composition, 30));
    player.pause();
}

// A new item and a seek while playing, as a rebuild of the timeline does, start one run between them, and asking to
// play at the rate it plays at starts none: a run let go at once would still open and decode its sources beside the
// next. The run that follows plays from the seek's time.
TEST_F(PreviewPlayerTest, StartsMadeInOneTurnOpenOneRun)
{
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    player->playImmediately(1);
    ASSERT_TRUE(waitForPlayer([&] { return sink.shown.size() > 3; }));
    ASSERT_TRUE(waitForPlayer([&] { return player->endedRunCount() == 0; }));

    const auto rebuilt = twoSecondsWithSound();
    player->replaceCurrentItem(EditorPlayer::Item{rebuilt, PitchAlgorithm::varispeed});
    player->seek(1.0, 0, {});
    player->playImmediately(1);
    EXPECT_EQ(player->endedRunCount(), 1U) << "only the run that played before";
    EXPECT_EQ(player->status(), EditorPlayer::Status::playing);
    sink.shown.clear();
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    EXPECT_DOUBLE_EQ(sink.shown[0].seconds, 1.0);
    EXPECT_EQ(sink.shown[0].frame, referenceFrame(rebuilt, 30));
    const std::size_t endedBefore = player->endedRunCount();
    player->playImmediately(1);
    EXPECT_EQ(player->endedRunCount(), endedBefore);
    player->pause();
    player->detachFrameSink(&sink);
}

// Frames scrubbed while paused go down to the run's share as soon as playing starts, not once its first frame
// shows: until then they would sit beside the frames the run draws ahead.
TEST_F(PreviewPlayerTest, PlayingLetsScrubbedFramesBeyondTheRunsShareGoAtOnce)
{
    const auto composition = twoSecondsWithSound();
    const qsizetype frameBytes = qsizetype(composition->renderSize.width()) * composition->renderSize.height() * 4;
    PreviewPlayer::Options options;
    options.soundServer = QStringLiteral("unix:/nonexistent/vorlen/native");
    options.playingFrameCacheBytes = 2 * frameBytes;
    PreviewPlayer player(options);
    RecordingSink sink;
    player.attachFrameSink(&sink);
    player.replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    for (const double seconds : {0.2, 0.6, 1.0, 1.4, 1.8}) {
        bool done = false;
        player.seek(seconds, 0, [&](bool finished) { done = finished; });
        ASSERT_TRUE(waitForPlayer([&] { return done; })) << seconds;
    }
    ASSERT_GE(player.frameCacheBytes(), 5 * frameBytes);

    player.playImmediately(1);
    EXPECT_LE(player.frameCacheBytes(), 2 * frameBytes);
    ASSERT_TRUE(waitForPlayer([&] { return player.status() == EditorPlayer::Status::paused; }));
}

// A run keeps only its last few shown frames for scrubbing (by default only the one on show, whose pixels the
// cache shares), so playing holds no more than that beside the frames it draws ahead; a seek to the last one after
// the run shows it at once.
TEST_F(PreviewPlayerTest, ARunKeepsOnlyItsLastFramesForScrubbing)
{
    const auto composition = twoSecondsWithSound();
    const qsizetype frameBytes = qsizetype(composition->renderSize.width()) * composition->renderSize.height() * 4;
    for (const int sharedFrames : {0, 3}) {
        SCOPED_TRACE(sharedFrames);
        PreviewPlayer::Options options;
        options.soundServer = QStringLiteral("unix:/nonexistent/vorlen/native");
        if (sharedFrames > 0) {
            options.playingFrameCacheBytes = sharedFrames * frameBytes;
        }
        PreviewPlayer player(options);
        RecordingSink sink;
        player.attachFrameSink(&sink);
        player.replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
        ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
        sink.shown.clear();
        player.playImmediately(1);
        qsizetype mostWhilePlaying = 0;
        ASSERT_TRUE(waitForPlayer([&] {
            if (player.status() == EditorPlayer::Status::playing) {
                mostWhilePlaying = std::max(mostWhilePlaying, player.frameCacheBytes());
            }
            return player.status() == EditorPlayer::Status::paused;
        }));
        EXPECT_LE(mostWhilePlaying, std::max(1, sharedFrames) * frameBytes);
        // The run's frames, and the still of the end once it is drawn.
        EXPECT_LE(player.frameCacheBytes(), (std::max(1, sharedFrames) + 1) * frameBytes);

        // The still of the end shows the duration; the run's frames their own times.
        const auto lastOfRun = std::find_if(sink.shown.rbegin(), sink.shown.rend(),
                                            [](const RecordingSink::Shown& shown) { return shown.seconds < 2.0; });
        ASSERT_NE(lastOfRun, sink.shown.rend());
        const double seconds = lastOfRun->seconds;
        const auto frameIndex = std::int64_t(std::llround(seconds * 30));
        const std::size_t before = sink.shown.size();
        player.seek(seconds, 0, {});
        ASSERT_EQ(sink.shown.size(), before + 1); // shown inside seek()
        EXPECT_EQ(sink.shown.back().frame, referenceFrame(composition, frameIndex));
        player.detachFrameSink(&sink);
    }
}

// A run stopped by pause, or by the end of the item, is let go once its threads are done although the presenter
// that joins ended runs while playing stands still: a paused player holds no run's frames or decoders.
TEST_F(PreviewPlayerTest, StoppedRunsAreLetGoWhilePaused)
{
    const auto composition = twoSecondsWithSound();
    for (const bool toTheEnd : {false, true}) {
        SCOPED_TRACE(toTheEnd ? "played to the end" : "paused");
        auto player = makePlayer(false);
        RecordingSink sink;
        player->attachFrameSink(&sink);
        player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
        ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
        const std::size_t before = sink.shown.size();
        player->playImmediately(1);
        ASSERT_TRUE(waitForPlayer([&] { return sink.shown.size() > before + 3; }));
        if (toTheEnd) {
            ASSERT_TRUE(waitForPlayer([&] { return player->status() == EditorPlayer::Status::paused; }));
        } else {
            player->pause();
        }
        EXPECT_TRUE(waitForPlayer([&] { return player->endedRunCount() == 0; }, 10));
        player->detachFrameSink(&sink);
    }
}

// Memory given back around a run: once it has started, what the paused frames' decoders freed and the frame
// blocks kept for the next picture go back to the system rather than staying beside the run's own frames; once
// playback stops, what the run kept goes too.
TEST_F(PreviewPlayerTest, ARunGivesTheFreeMemoryBackOnceStartedAndOncePaused)
{
    const auto composition = twoSecondsWithSound();
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
    ASSERT_TRUE(waitForPlayer([&] { return !sink.shown.empty(); }));
    // A block a 1080p picture freed, as a paused frame's would be.
    const auto freeABlock = [] { FrameBlocks::give(FrameBlocks::take(std::size_t(8) << 20)); };
    freeABlock();
    ASSERT_GT(FrameBlocks::keptBytes(), 0U);

    const std::size_t before = sink.shown.size();
    player->playImmediately(1);
    ASSERT_TRUE(waitForPlayer(
        [&] { return FrameBlocks::keptBytes() == 0 || player->status() == EditorPlayer::Status::paused; }));
    EXPECT_EQ(player->status(), EditorPlayer::Status::playing) << "given back only once the run ended";
    EXPECT_EQ(FrameBlocks::keptBytes(), 0U);

    ASSERT_TRUE(waitForPlayer([&] { return sink.shown.size() > before + 3; }));
    freeABlock();
    ASSERT_GT(FrameBlocks::keptBytes(), 0U);
    player->pause();
    EXPECT_TRUE(waitForPlayer([&] { return FrameBlocks::keptBytes() == 0; }, 10));
    player->detachFrameSink(&sink);
}

// The strongest 440 Hz (the fixture's sine) amplitude of any tenth of a second of mono 48 kHz float samples. A
// tenth holds whole cycles of it and of the speakers' own 1 kHz tone, so the tone does not leak in.
double strongestSineAmplitude(const QByteArray& samples)
{
    constexpr int kWindow = 4800;
    const auto* values = reinterpret_cast<const float*>(samples.constData());
    const auto count = std::int64_t(samples.size() / sizeof(float));
    double strongest = 0;
    for (std::int64_t start = 0; start + kWindow <= count; start += kWindow / 2) {
        double real = 0;
        double imaginary = 0;
        for (int i = 0; i < kWindow; ++i) {
            const double phase = 2 * std::numbers::pi * 440 * i / 48000.0;
            real += values[start + i] * std::cos(phase);
            imaginary += values[start + i] * std::sin(phase);
        }
        strongest = std::max(strongest, 2 * std::hypot(real, imaginary) / kWindow);
    }
    return strongest;
}

// The volume scales what is heard: the item played at 0.3 reaches the speakers at about 0.3 of the level it
// reaches them at 1.
TEST_F(PreviewPlayerTest, TheVolumeScalesWhatIsHeard)
{
    ASSERT_TRUE(requireServer());
    const auto composition = twoSecondsWithSound();
    const auto heardAt = [&](float volume) {
        auto player = makePlayer();
        player->replaceCurrentItem(EditorPlayer::Item{composition, PitchAlgorithm::varispeed});
        player->setVolume(volume);
        EXPECT_FLOAT_EQ(player->volume(), volume);
        QProcess recorder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), server_->address());
        recorder.setProcessEnvironment(environment);
        recorder.start(QStringLiteral("parecord"),
                       {QStringLiteral("--raw"), QStringLiteral("--device=speakers.monitor"),
                        QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                        QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        EXPECT_TRUE(recorder.waitForStarted());
        QByteArray samples;
        // Recording before the item starts, and until a while after it ended.
        EXPECT_TRUE(waitForPlayer([&] {
            samples += recorder.readAllStandardOutput();
            return samples.size() >= 48000 / 5 * qsizetype(sizeof(float));
        }));
        player->playImmediately(1);
        EXPECT_TRUE(waitForPlayer([&] {
            samples += recorder.readAllStandardOutput();
            return player->status() == EditorPlayer::Status::paused;
        }));
        const qsizetype ended = samples.size();
        EXPECT_TRUE(waitForPlayer([&] {
            samples += recorder.readAllStandardOutput();
            return samples.size() >= ended + 48000 / 2 * qsizetype(sizeof(float));
        }));
        recorder.kill();
        recorder.waitForFinished();
        return strongestSineAmplitude(samples);
    };
    const double full = heardAt(1.0f);
    const double turnedDown = heardAt(0.3f);
    ASSERT_GT(full, 0.01);
    EXPECT_NEAR(turnedDown / full, 0.3, 0.08) << "full " << full << ", turned down " << turnedDown;
}

// Out of range, the volume is held to 0 … 1.
TEST_F(PreviewPlayerTest, TheVolumeStaysInRange)
{
    auto player = makePlayer(false);
    EXPECT_FLOAT_EQ(player->volume(), 1.0f);
    player->setVolume(1.5f);
    EXPECT_FLOAT_EQ(player->volume(), 1.0f);
    player->setVolume(-0.5f);
    EXPECT_FLOAT_EQ(player->volume(), 0.0f);
    player->setVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(player->volume(), 0.0f);
}

// Without an item nothing plays, seeks finish unfinished, and refreshing draws nothing.
TEST_F(PreviewPlayerTest, WithoutAnItemNothingHappens)
{
    auto player = makePlayer(false);
    RecordingSink sink;
    player->attachFrameSink(&sink);
    EXPECT_FALSE(player->hasCurrentItem());
    std::optional<bool> seek;
    player->seek(1.0, 0, [&](bool done) { seek = done; });
    player->playImmediately(1);
    player->refreshFrame();
    ASSERT_TRUE(waitForPlayer([&] { return seek.has_value(); }));
    EXPECT_FALSE(*seek);
    EXPECT_EQ(player->status(), EditorPlayer::Status::paused);
    EXPECT_TRUE(sink.shown.empty());
}

} // namespace
} // namespace vorlen
