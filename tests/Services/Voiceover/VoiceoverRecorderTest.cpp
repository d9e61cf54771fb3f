#include "Services/Voiceover/VoiceoverRecorder.h"

#include "Core/Document/Project.h"
#include "Platform/Capture/FakeAudioDevices.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Process/HostClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen {
namespace {

// An editor whose playback and project are plain fields.
class FakeEditor final : public VoiceoverEditor {
public:
    explicit FakeEditor(QString bundle) : bundle_(std::move(bundle)) {}

    double currentTime() const override { return playhead; }
    bool isPlaying() const override { return playing; }
    void togglePlay() override
    {
        playing = !playing;
        ++toggles;
    }
    float playerVolume() const override { return volume; }
    void setPlayerVolume(float newVolume) override { volume = newVolume; }
    QString bundlePath() const override { return bundle_; }
    void edit(const std::function<void(Project&)>& change) override
    {
        change(project);
        ++edits;
    }
    void flash(const QString& message) override { messages.push_back(message); }

    double playhead = 0;
    bool playing = false;
    int toggles = 0;
    float volume = 0.8f;
    Project project{QStringLiteral("Narrated")};
    int edits = 0;
    std::vector<QString> messages;

private:
    QString bundle_;
};

class VoiceoverRecorderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bundle_.isValid());
        editor_ = std::make_shared<FakeEditor>(bundle_.path());
    }

    // A take whose first sample is stamped `offset` seconds after the recorder started playback, lasting `seconds`.
    void record(double offset, double seconds)
    {
        recorder_.start(editor_, QStringLiteral("default"));
        ASSERT_TRUE(recorder_.isRecording());
        // The recorder reads the host clock for playback's start after starting the microphone; stamping against a
        // clock read afterwards puts the first sample at offset plus at most the time start() took after it.
        devices_.deliver(hostTimeNow() + offset, seconds);
        recorder_.stop();
    }

    QTemporaryDir bundle_;
    test::FakeAudioDevices devices_;
    VoiceoverRecorder recorder_{devices_};
    std::shared_ptr<FakeEditor> editor_;
};

// A take is written to the bundle's media folder and added as an item and a track where it was spoken: playhead
// 10 s, first sample 0.5 s after playback started, 0.1 s of input latency → 10.4 s.
TEST_F(VoiceoverRecorderTest, AddsTheTakeWhereItWasSpoken)
{
    editor_->playhead = 10;
    devices_.state->unstampedLatency = 0.1;
    recorder_.start(editor_, QStringLiteral("default"));
    ASSERT_TRUE(recorder_.isRecording());
    EXPECT_TRUE(editor_->playing);
    EXPECT_FLOAT_EQ(editor_->volume, 0.3f);
    EXPECT_EQ(devices_.openedIDs, (std::vector<QString>{"default"}));
    devices_.deliver(hostTimeNow() + 0.5, 1.0);
    recorder_.stop();

    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_FALSE(devices_.state->isRunning);
    EXPECT_FALSE(editor_->playing);
    EXPECT_FLOAT_EQ(editor_->volume, 0.8f);
    EXPECT_EQ(editor_->edits, 1);
    ASSERT_EQ(editor_->project.media.size(), 1u);
    ASSERT_EQ(editor_->project.audio.extraTracks.size(), 1u);
    const MediaItem& item = editor_->project.media[0];
    const ExtraAudioTrack& track = editor_->project.audio.extraTracks[0];
    EXPECT_TRUE(item.name.startsWith("Voiceover "));
    EXPECT_EQ(item.path, "media/" + item.name + ".m4a");
    EXPECT_FALSE(item.isReference);
    EXPECT_EQ(item.kind, MediaItem::Kind::audio);
    EXPECT_EQ(item.folder, "Voiceover");
    EXPECT_DOUBLE_EQ(item.duration, 1.0);
    EXPECT_EQ(track.mediaID, item.id);
    EXPECT_NEAR(track.start, 10.4, 0.01);
    EXPECT_DOUBLE_EQ(track.volume, 1.0);
    EXPECT_FALSE(track.loop);
    ASSERT_EQ(editor_->messages.size(), 1u);
    EXPECT_TRUE(editor_->messages[0].startsWith("Voiceover added at 0:10.")) << editor_->messages[0].toStdString();

    const auto info = probeMedia(QDir(bundle_.path()).filePath(item.path));
    ASSERT_TRUE(info) << info.error().message.toStdString();
    ASSERT_EQ(info->audioTracks.size(), 1u);
    EXPECT_EQ(info->audioTracks[0].codecName, "aac");
    EXPECT_EQ(info->audioTracks[0].channels, 1);
    EXPECT_EQ(info->audioTracks[0].sampleRate, 48000);
    EXPECT_NEAR(info->durationSeconds, 1.0, 0.05);
}

struct LengthCase {
    const char* name;
    double seconds;
    bool isAdded;
};

class VoiceoverLengthTest : public VoiceoverRecorderTest, public testing::WithParamInterface<LengthCase> {};

TEST_P(VoiceoverLengthTest, RefusesTakesOfAFifthOfASecondOrLess)
{
    record(0, GetParam().seconds);
    EXPECT_EQ(editor_->project.media.size(), GetParam().isAdded ? 1u : 0u);
    ASSERT_EQ(editor_->messages.size(), 1u);
    if (!GetParam().isAdded) {
        EXPECT_EQ(editor_->messages[0], "Voiceover too short — nothing added");
        EXPECT_EQ(editor_->edits, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, VoiceoverLengthTest,
                         testing::Values(LengthCase{"nothing", 0, false}, LengthCase{"exactlyAFifth", 0.2, false},
                                         LengthCase{"justLonger", 0.21, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A microphone stamped before playback started, at the timeline's beginning: the start is held at 0.
TEST_F(VoiceoverRecorderTest, StartBeforeTheTimelineIsZero)
{
    editor_->playhead = 0.2;
    record(-1.0, 0.5);
    ASSERT_EQ(editor_->project.audio.extraTracks.size(), 1u);
    EXPECT_EQ(editor_->project.audio.extraTracks[0].start, 0);
    EXPECT_EQ(editor_->messages.back(), "Voiceover added at 0:00.00");
}

// Two takes within the same second keep both files: the second gets a number instead of replacing the first.
TEST_F(VoiceoverRecorderTest, TakesInTheSameSecondKeepBothFiles)
{
    record(0, 0.3);
    record(0, 0.3);
    ASSERT_EQ(editor_->project.media.size(), 2u);
    EXPECT_NE(editor_->project.media[0].path, editor_->project.media[1].path);
    for (const MediaItem& item : editor_->project.media) {
        EXPECT_TRUE(QFileInfo::exists(QDir(bundle_.path()).filePath(item.path))) << item.path.toStdString();
    }
}

TEST(VoiceoverFileNameTest, NamesTheTimeOfDayWithDotsAndNumbersTakenNames)
{
    QTemporaryDir folder;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTime time(15, 41, 7);
    const QString first = VoiceoverRecorder::takeFileName(folder.path(), time, english);
    // Qt's US medium time: "3:41:07 PM" (with whatever space it puts before PM).
    EXPECT_TRUE(first.startsWith("Voiceover 3.41.07")) << first.toStdString();
    EXPECT_TRUE(first.endsWith("PM.m4a")) << first.toStdString();
    QFile taken(QDir(folder.path()).filePath(first));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const QString second = VoiceoverRecorder::takeFileName(folder.path(), time, english);
    EXPECT_EQ(second, first.chopped(4) + " 2.m4a");
    const QString german = VoiceoverRecorder::takeFileName(folder.path(), time, QLocale(QLocale::German));
    EXPECT_EQ(german, "Voiceover 15.41.07.m4a");
}

TEST_F(VoiceoverRecorderTest, MicrophoneThatDoesNotOpenStartsNothing)
{
    devices_.hasMicrophone = false;
    recorder_.start(editor_, QStringLiteral("default"));
    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_EQ(editor_->messages, (std::vector<QString>{"Couldn't open the microphone"}));
    EXPECT_FLOAT_EQ(editor_->volume, 0.8f);
    EXPECT_FALSE(editor_->playing);

    devices_.hasMicrophone = true;
    devices_.state->refusesStart = true;
    recorder_.start(editor_, QStringLiteral("default"));
    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_EQ(editor_->messages.back(), "Couldn't open the microphone");
    EXPECT_FLOAT_EQ(editor_->volume, 0.8f);
    EXPECT_TRUE(QDir(QDir(bundle_.path()).filePath("media")).isEmpty());
}

// Playback already running stays running (no toggle at start), and a preview quieter than 0.3 is left as it is.
TEST_F(VoiceoverRecorderTest, LeavesRunningPlaybackAndQuietVolumeAlone)
{
    editor_->playing = true;
    editor_->volume = 0.1f;
    recorder_.start(editor_, QStringLiteral("default"));
    EXPECT_EQ(editor_->toggles, 0);
    EXPECT_FLOAT_EQ(editor_->volume, 0.1f);
    recorder_.stop();
    EXPECT_FALSE(editor_->playing);
    EXPECT_FLOAT_EQ(editor_->volume, 0.1f);
}

TEST_F(VoiceoverRecorderTest, LevelFollowsTheMicrophoneAndFallsToZeroAtStop)
{
    recorder_.start(editor_, QStringLiteral("default"));
    devices_.state->callbacks.onLevel(0.6f);
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(recorder_.level(), 0.6f);
    devices_.state->callbacks.onLevel(0.7f);
    recorder_.stop();
    // The level queued before stop arrives afterwards and is ignored.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder_.level(), 0);
}

// A take abandoned mid-way releases the microphone and keeps its file, whether the recorder goes or the editor.
TEST_F(VoiceoverRecorderTest, AbandonedTakeReleasesTheMicrophone)
{
    {
        VoiceoverRecorder recorder(devices_);
        recorder.start(editor_, QStringLiteral("default"));
        ASSERT_TRUE(devices_.state->isRunning);
        devices_.deliver(hostTimeNow(), 0.5);
    }
    EXPECT_FALSE(devices_.state->isRunning);
    EXPECT_EQ(QDir(QDir(bundle_.path()).filePath("media")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(editor_->edits, 0);

    recorder_.start(editor_, QStringLiteral("default"));
    devices_.deliver(hostTimeNow(), 0.5);
    editor_.reset();
    recorder_.stop();
    EXPECT_FALSE(devices_.state->isRunning);
    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_EQ(QDir(QDir(bundle_.path()).filePath("media")).entryList(QDir::Files).size(), 2);
}

// A real take from the private PulseAudio daemon's microphone (a 440 Hz tone): the file holds the tone for as long
// as the take ran, and the take lies where playback was when it started.
TEST(VoiceoverPulseAudioTest, RecordsTheMicrophoneIntoTheProject)
{
    QString failure;
    const auto server = test::PulseServer::start(&failure);
    ASSERT_NE(server, nullptr) << failure.toStdString();
    QTemporaryDir bundle;
    const auto editor = std::make_shared<FakeEditor>(bundle.path());
    editor->playhead = 3;
    PulseAudioDevices devices(server->address());
    VoiceoverRecorder recorder(devices);
    recorder.start(editor, QStringLiteral("default"));
    ASSERT_TRUE(recorder.isRecording()) << (editor->messages.empty() ? "" : editor->messages[0].toStdString());
    const QDeadlineTimer deadline(30000);
    while (recorder.elapsed() < 1.5 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    recorder.stop();

    ASSERT_EQ(editor->project.media.size(), 1u) << editor->messages.back().toStdString();
    const MediaItem& item = editor->project.media[0];
    EXPECT_GT(item.duration, 1.0);
    EXPECT_LT(item.duration, recorder.elapsed() + 0.1);
    // The stream starts within a few tens of milliseconds of playback, never much before it.
    EXPECT_NEAR(editor->project.audio.extraTracks[0].start, 3.0, 0.3);
    auto audio = AudioReader::open(QDir(bundle.path()).filePath(item.path), 1);
    ASSERT_TRUE(audio) << audio.error().message.toStdString();
    const auto samples = audio->readAll();
    ASSERT_TRUE(samples);
    ASSERT_GT(samples->size(), 36000u);
    // Rising zero crossings over 0.25 s from 0.25 s in: 440 Hz gives 110.
    int crossings = 0;
    for (std::size_t i = 12001; i < 24000; ++i) {
        crossings += (*samples)[i - 1] < 0 && (*samples)[i] >= 0 ? 1 : 0;
    }
    EXPECT_NEAR(crossings, 110, 2);
}

} // namespace
} // namespace vorlen
