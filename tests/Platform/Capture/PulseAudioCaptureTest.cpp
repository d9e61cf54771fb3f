#include "Platform/Capture/PulseAudioCapture.h"

#include "Platform/Capture/AudioCollector.h"
#include "Platform/Capture/AudioLevel.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/PulseServerSuite.h"
#include "Platform/Capture/SystemAudioMeter.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Process/HostClock.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlen {
namespace {

// The first channel of consecutive buffers, joined.
std::vector<float> firstChannel(const std::vector<CaptureAudioBuffer>& buffers, std::size_t from = 0,
                                std::size_t to = SIZE_MAX)
{
    std::vector<float> samples;
    for (std::size_t i = from; i < std::min(to, buffers.size()); ++i) {
        const CaptureAudioBuffer& buffer = buffers[i];
        for (std::int64_t frame = 0; frame < buffer.frameCount(); ++frame) {
            samples.push_back((*buffer.samples)[std::size_t(frame * buffer.channels)]);
        }
    }
    return samples;
}

// Frequency from rising zero crossings; the tones here are pure sines, so this is exact to a crossing.
double frequencyHz(const std::vector<float>& samples)
{
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0) {
                first = i;
            }
            last = i;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : double(crossings - 1) * 48000 / double(last - first);
}

// The amplitude of the sine of `hz` in `samples` (one channel at 48 kHz): the magnitude of that one Fourier
// coefficient. Whole seconds of integer frequencies fall on exact bins, so another tone adds nothing.
double amplitudeAt(const std::vector<float>& samples, double hz)
{
    std::complex<double> sum;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        sum += double(samples[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / 48000);
    }
    return samples.empty() ? 0 : 2 * std::abs(sum) / double(samples.size());
}

// The last `frames` frames of the first channel of `buffers`.
std::vector<float> lastFrames(const std::vector<CaptureAudioBuffer>& buffers, std::size_t frames)
{
    std::vector<float> samples = firstChannel(buffers);
    if (samples.size() > frames) {
        samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(frames));
    }
    return samples;
}

class PulseAudioCaptureTest : public test::PulseServerSuite {
protected:
    // Two programs playing on "speakers" beside its own 1,000 Hz tone: "Tone A" at 520 Hz and "Tone B" at
    // 1,500 Hz, until the test ends. False when they never showed on the server.
    bool playTwoPrograms()
    {
        toneA_ = server_->playTone(QStringLiteral("Tone A"), kToneAHz, 120);
        toneB_ = server_->playTone(QStringLiteral("Tone B"), kToneBHz, 120);
        PulseAudioDevices devices(server_->address());
        return test::waitUntil([&] {
            const auto list = devices.list();
            return list && list->applicationAudio(QStringLiteral("Tone A")) &&
                   list->applicationAudio(QStringLiteral("Tone B"));
        });
    }
    void TearDown() override
    {
        for (std::unique_ptr<QProcess>* player : {&toneA_, &toneB_}) {
            if (*player) {
                (*player)->kill();
                (*player)->waitForFinished();
                player->reset();
            }
        }
    }

    static constexpr double kToneAHz = 520;
    static constexpr double kToneBHz = 1500;
    std::unique_ptr<QProcess> toneA_;
    std::unique_ptr<QProcess> toneB_;
};

TEST_F(PulseAudioCaptureTest, ListsMicrophonesApartFromMonitorsWithTheDefaults)
{
    PulseAudioDevices devices(server_->address());
    const auto list = devices.list();
    ASSERT_TRUE(list) << list.error().message.toStdString();
    std::vector<QString> microphones;
    for (const AudioDevice& device : list->microphones) {
        microphones.push_back(device.id);
        EXPECT_FALSE(device.isMonitor);
    }
    std::sort(microphones.begin(), microphones.end());
    EXPECT_EQ(microphones, (std::vector<QString>{"mic", "usbmic"}));
    std::vector<QString> monitors;
    for (const AudioDevice& device : list->monitors) {
        monitors.push_back(device.id);
        EXPECT_TRUE(device.isMonitor);
    }
    std::sort(monitors.begin(), monitors.end());
    EXPECT_EQ(monitors,
              (std::vector<QString>{"micbus.monitor", "sinkhole.monitor", "speakers.monitor", "usbbus.monitor"}));
    EXPECT_EQ(list->defaultSourceID, "mic");
    EXPECT_EQ(list->defaultSinkID, "speakers");
    EXPECT_EQ(list->microphone("default")->description, "Test_Microphone");
    ASSERT_TRUE(list->systemAudio());
    EXPECT_EQ(list->systemAudio()->id, "speakers.monitor");
}

TEST_F(PulseAudioCaptureTest, NoServerIsAClearError)
{
    PulseAudioDevices devices(QStringLiteral("unix:/nonexistent/vorlen/native"));
    const auto list = devices.list();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message, "The sound server could not be reached.");
    EXPECT_FALSE(devices.openMicrophone(QStringLiteral("default"), false));
}

struct ToneCase {
    const char* name;
    const char* microphoneID; // nullptr: system audio
    int channels;
    double expectedHz;
};

class PulseAudioToneTest : public PulseAudioCaptureTest, public testing::WithParamInterface<ToneCase> {};

// The known tone comes through at its frequency and level, and the buffers' host times advance with the sample
// count and stay behind the clock by no more than the stream's latency.
TEST_P(PulseAudioToneTest, CapturesTheToneOnTheHostClock)
{
    PulseAudioDevices devices(server_->address());
    const ToneCase& row = GetParam();
    auto capture = row.microphoneID != nullptr ? devices.openMicrophone(row.microphoneID, row.channels == 2)
                                               : devices.openSystemAudio();
    ASSERT_TRUE(capture) << capture.error().message.toStdString();
    test::AudioCollector collector;
    const double started = hostTimeNow();
    ASSERT_TRUE((*capture)->start(collector.callbacks()));
    ASSERT_TRUE(collector.waitForSeconds(3.0));
    // The speakers' monitor gets each block as the sink renders it, before it plays, and learns by how much; a
    // microphone's own latency is never negative.
    const double unstamped = (*capture)->unstampedLatencySeconds();
    if (row.microphoneID == nullptr) {
        EXPECT_NE(unstamped, 0.0);
        EXPECT_LT(std::abs(unstamped), 0.25);
    } else {
        EXPECT_GE(unstamped, 0.0);
    }
    (*capture)->stop();
    const auto buffers = collector.buffers();
    ASSERT_FALSE(buffers.empty());
    EXPECT_EQ((*capture)->channels(), row.channels);

    std::int64_t frames = 0;
    double largestStep = 0;
    double largestSettledStep = 0;
    std::size_t settled = 0; // the first buffer a second into the capture
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(buffers[i].sampleRate, 48000);
        EXPECT_EQ(buffers[i].channels, row.channels);
        if (i > 0) {
            const double expected = buffers[i - 1].hostTime + double(buffers[i - 1].frameCount()) / 48000;
            const double step = std::abs(buffers[i].hostTime - expected);
            largestStep = std::max(largestStep, step);
            if (settled > 0) {
                largestSettledStep = std::max(largestSettledStep, step);
            }
        }
        frames += buffers[i].frameCount();
        if (settled == 0 && frames >= 48000) {
            settled = i + 1;
        }
    }
    // While the first arrivals pin down the stamps they may step by a few milliseconds; afterwards consecutive
    // buffers follow each other to within two milliseconds, also on a loaded machine where a late first second
    // leaves some settling for later (a buffer's own delivery jitter is ten times that).
    EXPECT_LT(largestStep, 0.005);
    EXPECT_LT(largestSettledStep, 0.002);
    // From then on the stamps drift from the sample count by no more than two milliseconds.
    ASSERT_LT(settled, buffers.size());
    std::int64_t settledFrames = 0;
    for (std::size_t i = settled; i + 1 < buffers.size(); ++i) {
        settledFrames += buffers[i].frameCount();
    }
    EXPECT_NEAR(buffers.back().hostTime - buffers[settled].hostTime, double(settledFrames) / 48000, 0.002);
    // Stamps lie after the start request; no buffer ends after it arrived, and they are not all far behind their
    // arrival (a loaded machine may deliver some late, never every one).
    EXPECT_GT(buffers.front().hostTime, started - 0.5);
    const std::vector<double> arrivals = collector.arrivals();
    ASSERT_EQ(arrivals.size(), buffers.size());
    double smallestLag = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const double end = buffers[i].hostTime + double(buffers[i].frameCount()) / 48000;
        EXPECT_LT(end, arrivals[i] + 0.005) << "buffer " << i;
        smallestLag = std::min(smallestLag, arrivals[i] - end);
    }
    EXPECT_LT(smallestLag, 0.5);

    // The middle second, away from the stream's start.
    const std::vector<float> samples = firstChannel(buffers);
    ASSERT_GT(samples.size(), 96000u);
    const std::vector<float> middle(samples.begin() + 48000, samples.begin() + 96000);
    EXPECT_NEAR(frequencyHz(middle), row.expectedHz, 2.0);
    const float rms = AudioLevel::rms(middle);
    EXPECT_GT(rms, 0.05f);
    EXPECT_LT(rms, 1.0f);
    const auto levels = collector.levels();
    ASSERT_GE(levels.size(), 10u);
    // At most one level per 50 ms over the 3 s.
    EXPECT_LE(levels.size(), 61u);
    // The median of the middle half: on a loaded machine the tone's player can miss a block, and a level that
    // falls in that gap is the gap's, not the meter's fault.
    std::vector<float> middleLevels(levels.begin() + std::ptrdiff_t(levels.size() / 4),
                                    levels.begin() + std::ptrdiff_t(levels.size() * 3 / 4));
    std::nth_element(middleLevels.begin(), middleLevels.begin() + std::ptrdiff_t(middleLevels.size() / 2),
                     middleLevels.end());
    EXPECT_NEAR(middleLevels[middleLevels.size() / 2], AudioLevel::meterLevel(rms), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Rows, PulseAudioToneTest,
                         testing::Values(ToneCase{"defaultMicrophoneMono", "default", 1, 440},
                                         ToneCase{"namedMicrophoneStereo", "usbmic", 2, 660},
                                         ToneCase{"unknownMicrophoneIsTheDefault", "unplugged", 1, 440},
                                         ToneCase{"systemAudio", nullptr, 2, 1000}),
                         [](const auto& row) { return std::string(row.param.name); });

// A capture stopped before its first second is out still hands over all it heard, in one stretch of stamps; the
// meter level came while the buffers were held.
TEST_F(PulseAudioCaptureTest, AShortCaptureGetsItsSoundAtStop)
{
    PulseAudioDevices devices(server_->address());
    auto capture = devices.openMicrophone(QStringLiteral("default"), false);
    ASSERT_TRUE(capture);
    test::AudioCollector collector;
    ASSERT_TRUE((*capture)->start(collector.callbacks()));
    ASSERT_TRUE(test::waitUntil([&] { return collector.levels().size() >= 2; }));
    (*capture)->stop();
    const auto buffers = collector.buffers();
    ASSERT_FALSE(buffers.empty());
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        frames += buffers[i].frameCount();
        if (i > 0) {
            const double expected = buffers[i - 1].hostTime + double(buffers[i - 1].frameCount()) / 48000;
            EXPECT_NEAR(buffers[i].hostTime, expected, 0.001) << "buffer " << i;
        }
    }
    // Two levels need more than 50 ms of sound between them.
    EXPECT_GT(frames, 48000 / 20);
}

// Unloading the microphone mid-take: one warning, then silence that continues the stamps; the stream is not moved
// to the other microphone (its tone never appears).
TEST_F(PulseAudioCaptureTest, LostMicrophoneGoesOnWithSilence)
{
    PulseAudioDevices devices(server_->address());
    auto capture = devices.openMicrophone(QStringLiteral("mic"), false);
    ASSERT_TRUE(capture);
    test::AudioCollector collector;
    ASSERT_TRUE((*capture)->start(collector.callbacks()));
    ASSERT_TRUE(collector.waitForSeconds(0.5));
    ASSERT_TRUE(server_->unloadModuleOf(QStringLiteral("mic")));
    ASSERT_TRUE(collector.waitUntil([](const auto&, std::size_t warnings) { return warnings > 0; }));
    const std::size_t atWarning = collector.buffersAtWarning();
    ASSERT_TRUE(collector.waitUntil([atWarning](const std::vector<CaptureAudioBuffer>& buffers, std::size_t) {
        std::int64_t frames = 0;
        for (std::size_t i = atWarning; i < buffers.size(); ++i) {
            frames += buffers[i].frameCount();
        }
        return frames >= 48000;
    }));
    (*capture)->stop();
    EXPECT_TRUE(server_->restoreMicrophone());

    const auto warnings = collector.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The microphone “Test_Microphone” was disconnected; the recording goes on with silence.");
    const auto buffers = collector.buffers();
    for (std::size_t i = atWarning; i < buffers.size(); ++i) {
        const auto& samples = *buffers[i].samples;
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0; }))
            << "buffer " << i << " after the loss is not silent";
        const double expected = buffers[i - 1].hostTime + double(buffers[i - 1].frameCount()) / 48000;
        EXPECT_NEAR(buffers[i].hostTime, expected, 0.001) << "buffer " << i;
    }
}

// The system-audio meter measures the speakers' 1,000 Hz tone, then stops with a final 0 and keeps its counters.
TEST_F(PulseAudioCaptureTest, SystemAudioMeterMeasuresTheSpeakers)
{
    PulseAudioDevices devices(server_->address());
    SystemAudioMeter meter(devices);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<float> levels;
    ASSERT_TRUE(meter.start(QStringLiteral("all"), [&](float level) {
        const std::scoped_lock lock(mutex);
        levels.push_back(level);
        changed.notify_all();
    }));
    EXPECT_TRUE(meter.isRunning());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return levels.size() >= 5; }));
    }
    meter.stop();
    EXPECT_FALSE(meter.isRunning());
    const std::scoped_lock lock(mutex);
    EXPECT_EQ(levels.back(), 0);
    EXPECT_GT(levels[levels.size() - 2], 0.5f);
    EXPECT_GE(meter.buffers(), 5);
    EXPECT_GT(meter.peakRMS(), 0.05f);
}

// The programs playing sound are listed once each by their names, with all their streams; the server's own
// streams (its tone generator and loopbacks) are no program.
TEST_F(PulseAudioCaptureTest, ListsEachProgramPlayingSoundOnce)
{
    ASSERT_TRUE(playTwoPrograms());
    const std::unique_ptr<QProcess> secondA = server_->playTone(QStringLiteral("Tone A"), 700, 120);
    PulseAudioDevices devices(server_->address());
    Result<AudioDeviceList> list = devices.list();
    ASSERT_TRUE(test::waitUntil([&] {
        list = devices.list();
        return list && !list->applications.empty() && list->applications.front().streams.size() == 2;
    })) << "the second stream of Tone A never showed";
    std::vector<QString> ids;
    for (const AudioApplication& application : list->applications) {
        ids.push_back(application.id);
        EXPECT_EQ(application.name, application.id);
        EXPECT_GT(application.pid, 0);
        for (const AudioApplication::Stream& stream : application.streams) {
            EXPECT_EQ(stream.monitorID, "speakers.monitor");
        }
    }
    EXPECT_EQ(ids, (std::vector<QString>{"Tone A", "Tone B"}));
    EXPECT_FALSE(list->applicationAudio(QStringLiteral("paplay"))) << "a program is found by its name only";
    secondA->kill();
    secondA->waitForFinished();
}

// One program's sound alone: its tone, not the other program's nor the speakers' own; "all" has every tone; a
// program that plays nothing gives nothing, never the other programs' sound in its place.
TEST_F(PulseAudioCaptureTest, RecordsTheChosenProgramAlone)
{
    ASSERT_TRUE(playTwoPrograms());
    PulseAudioDevices devices(server_->address());
    struct Row {
        const char* source;
        std::vector<double> heardHz;
        std::vector<double> silentHz;
    };
    for (const Row& row : {Row{"Tone A", {kToneAHz}, {kToneBHz, 1000}}, Row{"Tone B", {kToneBHz}, {kToneAHz, 1000}},
                           Row{"all", {kToneAHz, kToneBHz, 1000}, {}}}) {
        SCOPED_TRACE(row.source);
        auto capture = devices.openSystemAudioSource(QString::fromUtf8(row.source));
        ASSERT_TRUE(capture) << capture.error().message.toStdString();
        test::AudioCollector collector;
        ASSERT_TRUE((*capture)->start(collector.callbacks()));
        ASSERT_TRUE(collector.waitForSeconds(2.0));
        (*capture)->stop();
        const std::vector<float> second = lastFrames(collector.buffers(), 48000);
        ASSERT_EQ(second.size(), 48000u);
        for (const double hz : row.heardHz) {
            EXPECT_GT(amplitudeAt(second, hz), 0.1) << hz << " Hz is missing";
        }
        for (const double hz : row.silentHz) {
            EXPECT_LT(amplitudeAt(second, hz), 0.005) << hz << " Hz was recorded too";
        }
    }
    const auto gone = devices.openSystemAudioSource(QStringLiteral("Gone"));
    ASSERT_FALSE(gone) << "a program that plays nothing was recorded as all the others";
    EXPECT_EQ(gone.error().message, QStringLiteral("\u201CGone\u201D plays no sound now."));
}

// The recorded program quits: one warning, then silence that continues the stamps; nothing was re-routed, so the
// other program still plays where it did and the server's modules are as they were.
TEST_F(PulseAudioCaptureTest, AProgramThatQuitsLeavesSilenceAndNothingMoved)
{
    ASSERT_TRUE(playTwoPrograms());
    QString modulesBefore;
    ASSERT_TRUE(
        server_->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modulesBefore));
    PulseAudioDevices devices(server_->address());
    auto capture = devices.openApplicationAudio(QStringLiteral("Tone A"));
    ASSERT_TRUE(capture) << capture.error().message.toStdString();
    EXPECT_EQ((*capture)->description(), "Tone A");
    test::AudioCollector collector;
    ASSERT_TRUE((*capture)->start(collector.callbacks()));
    ASSERT_TRUE(collector.waitForSeconds(1.0));
    toneA_->kill();
    toneA_->waitForFinished();
    ASSERT_TRUE(collector.waitUntil([](const auto&, std::size_t warnings) { return warnings > 0; }));
    const std::size_t atWarning = collector.buffersAtWarning();
    ASSERT_TRUE(collector.waitUntil([atWarning](const std::vector<CaptureAudioBuffer>& buffers, std::size_t) {
        std::int64_t frames = 0;
        for (std::size_t i = atWarning; i < buffers.size(); ++i) {
            frames += buffers[i].frameCount();
        }
        return frames >= 48000 / 2;
    })) << "the capture stopped delivering when the program quit";
    (*capture)->stop();

    EXPECT_EQ(collector.warnings(),
              (std::vector<QString>{"The sound of “Tone A” can no longer be recorded; the recording goes on with "
                                    "silence."}));
    const auto buffers = collector.buffers();
    EXPECT_GT(amplitudeAt(lastFrames({buffers.begin(), buffers.begin() + std::ptrdiff_t(atWarning)}, 24000), kToneAHz),
              0.1);
    for (std::size_t i = atWarning; i < buffers.size(); ++i) {
        const auto& samples = *buffers[i].samples;
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0; }))
            << "buffer " << i << " after the program quit is not silent";
        const double expected = buffers[i - 1].hostTime + double(buffers[i - 1].frameCount()) / 48000;
        EXPECT_NEAR(buffers[i].hostTime, expected, 0.001) << "buffer " << i;
    }
    QString modulesAfter;
    ASSERT_TRUE(
        server_->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modulesAfter));
    EXPECT_EQ(modulesAfter, modulesBefore);
    const auto list = devices.list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->applications.size(), 1u);
    EXPECT_EQ(list->applications.front().id, "Tone B");
    EXPECT_EQ(list->applications.front().streams.front().monitorID, "speakers.monitor");
}

} // namespace
} // namespace vorlen
