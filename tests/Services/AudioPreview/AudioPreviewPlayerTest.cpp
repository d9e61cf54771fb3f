/*
 * Tests the preview player from the press of a button, through the preparation of a file, to the
 * end of its sound. In the first part a PreviewGate holds back the callback that delivers the
 * file, which puts the order of arrival in the test's hands, and a FakeOutput stands in for the
 * audio output and logs what was played and released. Results reach the player while the event
 * loop runs, so the tests wait with waitForPreview(); what must hold right after toggle() is
 * checked without waiting. The second part plays tone files on a sound server and counts the
 * streams there.
 */
#include "Services/AudioPreview/AudioPreviewPlayer.h"

#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Platform/MediaFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vorlen {
namespace {

// Runs the event loop until `done` holds.
bool waitForPreview(const std::function<bool()>& done)
{
    // Returns false after 30 seconds. Each round handles events for at most about 10 ms and then
    // asks done(), so the condition is checked on the thread that owns the player.
    return test::waitUntil(
        [&done] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return done();
        },
        std::chrono::seconds(30));
}

// Holds the preview callbacks of a test until it opens them.
class PreviewGate {
public:
    // The returned callback blocks the thread it runs on until open() is called, and it uses this
    // gate, which must therefore outlive it. An empty path makes it fail with notFound instead of
    // delivering a file.
    AudioPreviewPlayer::Make make(QString path)
    {
        return [this, path] {
            std::unique_lock lock(mutex_);
            // Counted before the wait, so started() == 1 tells the test that the callback is
            // running and held here.
            ++started_;
            changed_.notify_all();
            // The predicate also covers a gate opened beforehand: the callback then passes without
            // blocking.
            changed_.wait(lock, [this] { return open_; });
            if (path.isEmpty()) {
                return Result<QString>(Error::make(Error::Code::notFound, QStringLiteral("No file")));
            }
            return Result<QString>(path);
        };
    }
    void open()
    {
        std::scoped_lock lock(mutex_);
        // There is no way back: once open, the gate lets later callbacks through as well.
        open_ = true;
        changed_.notify_all();
    }
    int started() const
    {
        std::scoped_lock lock(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int started_ = 0;
};

// What the fake output did: the files it opened and the sounds it started; the test ends a sound.
struct FakeOutput {
    // The destructor logs the release, which is how the tests see that the player let a sound go.
    // A sound counts as playing until the test puts its path into `finished`, whatever duration()
    // says.
    struct Sound final : AudioPreviewSound {
        Sound(FakeOutput& output, QString path) : output(output), path(std::move(path)) {}
        ~Sound() override { output.released.push_back(path); }
        void play() override { output.played.push_back(path); }
        bool isPlaying() const override { return !output.finished.contains(path); }
        // Short on purpose of the first test, which waits well past this length while isPlaying()
        // is still true.
        double duration() const override { return 0.05; }
        FakeOutput& output;
        QString path;
    };

    // A path that ends in "broken" stands for a file that cannot be decoded. The sounds keep a
    // reference to this object, so it must outlive them.
    AudioPreviewOpener opener()
    {
        return [this](const QString& path) -> Result<std::unique_ptr<AudioPreviewSound>> {
            if (path.endsWith(QStringLiteral("broken"))) {
                return Error::make(Error::Code::decoding, QStringLiteral("Not audio"));
            }
            return std::unique_ptr<AudioPreviewSound>(std::make_unique<Sound>(*this, path));
        };
    }

    // Touched on the main thread only (sounds are destroyed and played there), except opening.
    std::vector<QString> played;
    std::vector<QString> released;
    QSet<QString> finished;
};

class AudioPreviewPlayerTest : public testing::Test {
protected:
    // Silent means that nothing is being prepared either, so a preview that is still on its way
    // does not count.
    bool isSilent() const { return !player_.playingID() && !player_.preparingID(); }

    // Declared before the player and so destroyed after it: a sound the player still holds can log
    // its release here.
    FakeOutput output_;
    AudioPreviewPlayer player_{output_.opener()};
};

TEST_F(AudioPreviewPlayerTest, PreparesThenPlaysThenFallsSilentWhenTheSoundEnds)
{
    PreviewGate gate;
    player_.toggle(QStringLiteral("a"), gate.make(QStringLiteral("a.m4a")));
    // Checked before the event loop has run, so the preparing state has to be set by toggle()
    // itself.
    EXPECT_EQ(player_.preparingID(), QStringLiteral("a"));
    EXPECT_FALSE(player_.playingID());

    gate.open();
    ASSERT_TRUE(waitForPreview([&] { return player_.playingID().has_value(); }));
    EXPECT_EQ(player_.playingID(), QStringLiteral("a"));
    EXPECT_FALSE(player_.preparingID());
    EXPECT_EQ(output_.played, std::vector<QString>{QStringLiteral("a.m4a")});

    // The first end check finds the output still playing and waits on; the button follows the sound.
    QElapsedTimer pause;
    // A pause of 300 ms, six times the 50 ms that the sound gives as its duration. The events
    // handled meanwhile let the player make its end checks.
    pause.start();
    waitForPreview([&] { return pause.elapsed() > 300; });
    EXPECT_EQ(player_.playingID(), QStringLiteral("a"));
    output_.finished.insert(QStringLiteral("a.m4a"));
    ASSERT_TRUE(waitForPreview([&] { return isSilent(); }));
    EXPECT_EQ(output_.released, std::vector<QString>{QStringLiteral("a.m4a")});
}

TEST_F(AudioPreviewPlayerTest, PressingThePlayingPreviewStopsIt)
{
    PreviewGate gate;
    gate.open();
    player_.toggle(QStringLiteral("a"), gate.make(QStringLiteral("a.m4a")));
    ASSERT_TRUE(waitForPreview([&] { return player_.playingID().has_value(); }));

    // A second press on the sounding id means stop. The state and the release are checked without
    // running the event loop, so both must happen inside toggle().
    player_.toggle(QStringLiteral("a"), gate.make(QStringLiteral("a.m4a")));
    EXPECT_TRUE(isSilent());
    EXPECT_EQ(output_.released.size(), 1u);
}

TEST_F(AudioPreviewPlayerTest, ANewPreviewSilencesTheOldAndALateFileIsDropped)
{
    PreviewGate slowA;
    player_.toggle(QStringLiteral("a"), slowA.make(QStringLiteral("a.m4a")));
    // Makes sure that the callback of "a" is already running, so that its file really arrives late
    // instead of never being made.
    ASSERT_TRUE(waitForPreview([&] { return slowA.started() == 1; }));
    PreviewGate fastB;
    fastB.open();
    player_.toggle(QStringLiteral("b"), fastB.make(QStringLiteral("b.m4a")));
    ASSERT_TRUE(waitForPreview([&] { return player_.playingID() == QStringLiteral("b"); }));

    slowA.open();
    // A late file is opened and then released without being played, so the release is the only
    // sign that it has arrived. Only after it do the checks on "b" say anything.
    ASSERT_TRUE(waitForPreview([&] { return output_.released.size() == 1; }));
    EXPECT_EQ(output_.released.front(), QStringLiteral("a.m4a"));
    EXPECT_EQ(player_.playingID(), QStringLiteral("b"));
    EXPECT_EQ(output_.played, std::vector<QString>{QStringLiteral("b.m4a")});

    // Starting another preview stops the sounding one at once.
    PreviewGate c;
    player_.toggle(QStringLiteral("c"), c.make(QStringLiteral("c.m4a")));
    EXPECT_EQ(output_.released.back(), QStringLiteral("b.m4a"));
    EXPECT_EQ(player_.preparingID(), QStringLiteral("c"));
    EXPECT_FALSE(player_.playingID());
    // Opened and awaited so that no callback is still blocked on the local gate when the test
    // ends.
    c.open();
    ASSERT_TRUE(waitForPreview([&] { return player_.playingID() == QStringLiteral("c"); }));
}

TEST_F(AudioPreviewPlayerTest, ASecondPressWhilePreparingUsesTheFirstResultToArrive)
{
    PreviewGate first;
    player_.toggle(QStringLiteral("a"), first.make(QString()));
    ASSERT_TRUE(waitForPreview([&] { return first.started() == 1; }));
    PreviewGate second;
    // Pressing the id that is being prepared does not cancel it, unlike a press while it sounds: a
    // second preparation starts and the id stays in the preparing state.
    player_.toggle(QStringLiteral("a"), second.make(QStringLiteral("a.m4a")));
    EXPECT_EQ(player_.preparingID(), QStringLiteral("a"));

    // The first preparation fails and arrives first: it decides, and the second's file is then dropped.
    first.open();
    ASSERT_TRUE(waitForPreview([&] { return isSilent(); }));
    second.open();
    // The second file leaves no trace but its release, as the player is silent already; waiting
    // for silence would return too early.
    ASSERT_TRUE(waitForPreview([&] { return output_.released.size() == 1; }));
    EXPECT_TRUE(output_.played.empty());
    EXPECT_TRUE(isSilent());
}

struct PreviewFailureCase {
    const char* name;
    QString path; // empty: the callback fails
};

class AudioPreviewFailureTest : public AudioPreviewPlayerTest,
                                public testing::WithParamInterface<PreviewFailureCase> {};

TEST_P(AudioPreviewFailureTest, FailsSilently)
{
    PreviewGate gate;
    gate.open();
    player_.toggle(QStringLiteral("a"), gate.make(GetParam().path));
    // toggle() puts "a" into the preparing state, so silence here means that the failure has
    // arrived, not that nothing has begun.
    ASSERT_TRUE(waitForPreview([&] { return isSilent(); }));
    EXPECT_TRUE(output_.played.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioPreviewFailureTest,
                         testing::Values(PreviewFailureCase{"makeFails", QString()},
                                         PreviewFailureCase{"fileCannotBeOpened", QStringLiteral("a.broken")}),
                         [](const auto& row) { return std::string(row.param.name); });

// A 48 kHz mono WAV of a 440 Hz tone; empty when it cannot be written.
QString writeToneFile(const QString& path, double seconds)
{
    fixtures::AudioSpec tone;
    tone.durationSeconds = seconds;
    tone.codec = fixtures::AudioCodec::pcmS16;
    // The empty first field leaves out the video, so the file holds the tone alone.
    return fixtures::writeTestMovie(path, fixtures::MovieSpec{std::nullopt, tone, 0}) ? path : QString();
}

class AudioPreviewSoundServerTest : public testing::Test {
protected:
    // Starts one server for all tests of the suite; a failed start ends the setup with the reason.
    static void SetUpTestSuite()
    {
        QString failure;
        server_ = test::PulseServer::start(&failure);
        ASSERT_TRUE(server_) << failure.toStdString();
    }
    static void TearDownTestSuite() { server_.reset(); }

    // Playback streams of the previews on the server.
    static int previewStreams()
    {
        QString listing;
        if (!server_->pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &listing)) {
            return -1;
        }
        return int(listing.count(QStringLiteral("media.name = \"Vorlen audio preview\"")));
    }

    static std::unique_ptr<test::PulseServer> server_;
    QTemporaryDir folder_;
};

std::unique_ptr<test::PulseServer> AudioPreviewSoundServerTest::server_;

TEST_F(AudioPreviewSoundServerTest, PlaysOnTheSoundServerUntilTheSoundEndsOrAnotherStarts)
{
    AudioPreviewPlayer player(AudioPreviewPlayer::soundServerOpener(server_->address()));
    const QString shortTone = writeToneFile(folder_.filePath(QStringLiteral("short.wav")), 0.4);
    // Long enough to outlast the steps below, so that it ends because another preview replaces it
    // and not by itself.
    const QString longTone = writeToneFile(folder_.filePath(QStringLiteral("long.wav")), 30);
    ASSERT_FALSE(shortTone.isEmpty());

    player.toggle(QStringLiteral("short"), [shortTone] { return Result<QString>(shortTone); });
    EXPECT_EQ(player.preparingID(), QStringLiteral("short"));
    ASSERT_TRUE(waitForPreview([&] { return player.playingID() == QStringLiteral("short"); }));
    EXPECT_EQ(previewStreams(), 1);
    // The sound ends by itself: the player falls silent and lets the stream go.
    ASSERT_TRUE(waitForPreview([&] { return !player.playingID() && !player.preparingID(); }));
    // Polled, since the server may still list the stream for a moment after the player has fallen
    // silent.
    EXPECT_TRUE(waitForPreview([&] { return previewStreams() == 0; }));

    player.toggle(QStringLiteral("long"), [longTone] { return Result<QString>(longTone); });
    ASSERT_TRUE(waitForPreview([&] { return player.playingID() == QStringLiteral("long"); }));
    player.toggle(QStringLiteral("short"), [shortTone] { return Result<QString>(shortTone); });
    // The old sound must be gone from the state at once, before the new file has been prepared.
    EXPECT_FALSE(player.playingID());
    ASSERT_TRUE(waitForPreview([&] { return player.playingID() == QStringLiteral("short"); }));
    // Exactly one stream shows that the long tone's stream was let go and not left playing beside
    // the short one.
    EXPECT_TRUE(waitForPreview([&] { return previewStreams() == 1; }));
    player.stop();
    EXPECT_TRUE(waitForPreview([&] { return previewStreams() == 0; }));
}

} // namespace
} // namespace vorlen
