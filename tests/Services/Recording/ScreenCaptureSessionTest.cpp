#include "Services/Recording/ScreenCaptureSession.h"

#include "Platform/Capture/FakeAudioDevices.h"
#include "Services/Recording/CaptureFileWriter.h"
#include "Services/Recording/TakeProbe.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

constexpr double kSessionStart = 100.0; // host time of the take's first frame
constexpr int kSessionSampleRate = 48000;

struct DeviceLatencyCase {
    const char* name;
    double unstampedLatency;
    double expectedClick; // seconds into the system-audio file
};

class DeviceLatencyTest : public testing::TestWithParam<DeviceLatencyCase> {};

// A click stamped at 1.0 s lands where the device really had it: earlier by a microphone's own latency, later by
// the time a sink plays what its monitor handed out ahead.
TEST_P(DeviceLatencyTest, PlacesTheSoundWhereTheDeviceHadIt)
{
    const DeviceLatencyCase& row = GetParam();
    const QTemporaryDir folder;
    CaptureFileWriter::Options options;
    options.folder = folder.path();
    options.frameRate = 30;
    options.constantFrameRate = true;
    options.realTimePacer = false;
    options.waitsForEncoder = true;
    CaptureFileWriter writer(options);
    ScreenCaptureSession session(writer);
    auto state = std::make_shared<test::FakeAudioCapture::State>();
    state->unstampedLatency = row.unstampedLatency;
    ASSERT_TRUE(session.startSystemAudio(std::make_unique<test::FakeAudioCapture>(state, 1)));

    QImage frame(64, 36, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(20, 20, 20));
    for (int i = 0; i < 60; ++i) {
        (void)writer.appendVideo(CaptureVideoFrame{frame, kSessionStart + double(i) / 30});
    }
    test::FakeAudioDevices devices;
    devices.state = state;
    devices.deliver(kSessionStart - 0.1, 1.1, 0.0f);
    devices.deliver(kSessionStart + 1.0, 0.01, 0.8f);
    devices.deliver(kSessionStart + 1.01, 0.99, 0.0f);
    session.stop();
    const auto result = writer.finish(kSessionStart + 2.0);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result.value().systemAudioURL);
    const auto audio = takeprobe::probeStream(*result.value().systemAudioURL);
    ASSERT_TRUE(audio);
    std::optional<double> click;
    for (std::size_t i = 0; i < audio->samples.size() && !click; ++i) {
        if (audio->samples[i] > 0.5f) {
            click = double(i) / kSessionSampleRate;
        }
    }
    ASSERT_TRUE(click);
    EXPECT_NEAR(*click, row.expectedClick, 0.0005);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceLatencyTest,
                         testing::Values(DeviceLatencyCase{"stampsAlreadyCorrected", 0.0, 1.0},
                                         DeviceLatencyCase{"microphoneLatency", 0.012, 0.988},
                                         DeviceLatencyCase{"monitorPlaysLater", -0.004, 1.004}),
                         [](const auto& row) { return std::string(row.param.name); });

// A screen source the test drives: it hands each picture on at once.
class ScriptedScreen final : public ScreenSource {
public:
    Result<void> start(const ScreenSourceRequest&, FrameHandler onFrame, StopHandler onStop) override
    {
        onFrame_ = std::move(onFrame);
        onStop_ = std::move(onStop);
        return {};
    }
    void stop() override {}
    ScreenSourceCounters counters() const override { return {}; }

    void deliver(QSize size, double hostTime)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        onFrame_(ScreenFrame{ScreenFrame::Status::complete, picture, hostTime});
    }

    // The screen ends by itself, as when PipeWire goes away.
    void end(const QString& reason) { onStop_(Error::make(Error::Code::io, reason)); }

private:
    FrameHandler onFrame_;
    StopHandler onStop_;
};

struct SizeChangeCase {
    const char* name;
    ScreenSourceRequest request;
    std::vector<QSize> sizes;
    std::vector<QString> expectedWarnings;
};

class SizeChangeTest : public testing::TestWithParam<SizeChangeCase> {};

// A display that changes size mid-take is news for the person; a window that is resized is not.
TEST_P(SizeChangeTest, WarnsWhenTheDisplayChangesSize)
{
    const QTemporaryDir folder;
    CaptureFileWriter::Options options;
    options.folder = folder.path();
    options.frameRate = 30;
    options.constantFrameRate = true;
    options.realTimePacer = false;
    options.waitsForEncoder = true;
    options.systemAudio = false;
    CaptureFileWriter writer(options);
    ScreenCaptureSession session(writer);
    std::vector<QString> warnings;
    session.onWarning = [&](const QString& sentence) { warnings.push_back(sentence); };
    auto source = std::make_unique<ScriptedScreen>();
    ScriptedScreen& screen = *source;
    ASSERT_TRUE(session.startScreen(std::move(source), GetParam().request));
    for (std::size_t i = 0; i < GetParam().sizes.size(); ++i) {
        screen.deliver(GetParam().sizes[i], kSessionStart + double(i) / 30);
    }
    session.stop();
    EXPECT_EQ(warnings, GetParam().expectedWarnings);
}

ScreenSourceRequest displayRequest()
{
    ScreenSourceRequest request;
    request.area = QRect(0, 0, 64, 36);
    request.followedDisplay = 1;
    return request;
}

ScreenSourceRequest windowRequest()
{
    ScreenSourceRequest request;
    request.windowID = 0x400001;
    return request;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SizeChangeTest,
    testing::Values(SizeChangeCase{"steadyDisplay", displayRequest(), {{64, 36}, {64, 36}, {64, 36}}, {}},
                    SizeChangeCase{"grownThenShrunkDisplay",
                                   displayRequest(),
                                   {{64, 36}, {80, 60}, {80, 60}, {32, 18}},
                                   {QStringLiteral("The recorded display changed from 64 × 36 to 80 × 60 pixels during "
                                                   "the recording: the recording keeps its first size and shows the "
                                                   "display whole in it, its proportions kept."),
                                    QStringLiteral("The recorded display changed from 80 × 60 to 32 × 18 pixels during "
                                                   "the recording: the recording keeps its first size and shows the "
                                                   "display whole in it, its proportions kept.")}},
                    SizeChangeCase{"resizedWindow", windowRequest(), {{64, 36}, {80, 60}, {32, 18}}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// PipeWire stopping ends the screen and takes the sound with it: the sound's "goes on with silence" is news only
// while the take goes on.
TEST(ScreenCaptureSessionTest, ASoundLostAfterTheScreenEndedIsNoWarning)
{
    const QTemporaryDir folder;
    CaptureFileWriter::Options options;
    options.folder = folder.path();
    options.frameRate = 30;
    options.realTimePacer = false;
    options.waitsForEncoder = true;
    CaptureFileWriter writer(options);
    ScreenCaptureSession session(writer);
    std::vector<QString> warnings;
    std::vector<QString> stops;
    session.onWarning = [&](const QString& sentence) { warnings.push_back(sentence); };
    session.onStop = [&](const Error& error) { stops.push_back(error.message); };
    auto source = std::make_unique<ScriptedScreen>();
    ScriptedScreen& screen = *source;
    ASSERT_TRUE(session.startScreen(std::move(source), displayRequest()));
    auto sound = std::make_shared<test::FakeAudioCapture::State>();
    ASSERT_TRUE(session.startSystemAudio(std::make_unique<test::FakeAudioCapture>(sound, 2)));
    const QString lost = QStringLiteral("The sound of “Fake” can no longer be recorded; the recording goes on with "
                                        "silence.");
    screen.deliver({64, 36}, kSessionStart);
    sound->callbacks.onWarning(lost);
    screen.end(QStringLiteral("The screen cast ended."));
    sound->callbacks.onWarning(lost);
    session.stop();
    EXPECT_EQ(warnings, std::vector<QString>{lost});
    EXPECT_EQ(stops, std::vector<QString>{QStringLiteral("The screen cast ended.")});
}

} // namespace
} // namespace vorlen
