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

} // namespace
} // namespace vorlen
