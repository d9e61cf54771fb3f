/*
 * Checks the system audio meter by playing a sound through an external program while the meter
 * listens, then comparing its buffer count and levels with fixed minimums. The meter starts before
 * the player, so the beginning of the sound is not missed. If the player cannot be started the run
 * goes on, and the result rests on whatever the meter heard.
 */
#include "SelfTest/MeterCheck.h"

#include "Platform/Capture/AudioDevices.h"
#include "Platform/Capture/SystemAudioMeter.h"
#include "Platform/Process/ChildProcess.h"
#include "Platform/Process/HostClock.h"

#include <QStandardPaths>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <unistd.h>

namespace vorlen::CaptureSelfTest {

namespace {

constexpr double kMeterPlayDelay = 0.3;
// Must outlast the sound: the default tone of 0.5 s fits well within 1.2 s.
constexpr double kMeterListen = 1.2;
// An exclusive bound, like the two below: 10 buffers fail and 11 pass.
constexpr std::int64_t kMeterLeastBuffers = 10;
constexpr float kMeterLeastRMS = 0.002f;
constexpr float kMeterLeastLevel = 0.2f;

std::optional<ChildProcess> startTestSound(const TestSound& sound)
{
    const QString program =
        sound.program.contains(QLatin1Char('/')) ? sound.program : QStandardPaths::findExecutable(sound.program);
    if (program.isEmpty()) {
        return std::nullopt;
    }
    // The first argument is the program name as given, by the usual convention, while the resolved
    // path is what gets started.
    QList<QByteArray> arguments{sound.program.toLocal8Bit()};
    for (const QString& argument : sound.arguments) {
        arguments.append(argument.toLocal8Bit());
    }
    Result<ChildProcess> child = ChildProcess::start(program.toLocal8Bit(), arguments);
    if (!child) {
        return std::nullopt;
    }
    const char* data = sound.input.constData();
    qsizetype left = sound.input.size();
    while (left > 0) {
        // A write may accept only part of the data, so the pointer and the count advance by what
        // was taken. An error ends the feeding early, and the player keeps what it already has.
        const ssize_t written = ::write(child->input().get(), data, std::size_t(left));
        if (written <= 0) {
            break;
        }
        data += written;
        left -= written;
    }
    // Closing the pipe tells the player that the sound is complete. Without it a player reading to
    // the end of its input would not exit, and the wait in runMeter would hang.
    child->closeInput();
    return std::optional<ChildProcess>(std::move(*child));
}

} // namespace

TestSound defaultTestSound()
{
    constexpr int rate = 48000;
    QByteArray pcm;
    // Half a second of mono 16-bit samples: 24000 samples at 2 bytes each make 48000 bytes.
    pcm.resize(rate / 2 * 2);
    auto* samples = reinterpret_cast<std::int16_t*>(pcm.data());
    for (int i = 0; i < rate / 2; ++i) {
        // One period of the 1000 Hz tone spans 48 samples and peaks at 16384, half of full scale,
        // so sample 12 is the first peak.
        samples[i] = static_cast<std::int16_t>(16384 * std::sin(2 * std::numbers::pi * 1000.0 * i / rate));
    }
    return TestSound{QStringLiteral("paplay"),
                     {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                      QStringLiteral("--channels=1")},
                     pcm};
}

SimpleReport runMeter(AudioDevices& devices, const TestSound& sound)
{
    SimpleReport report;
    report.name = QStringLiteral("meter");
    Checks checks;
    SystemAudioMeter meter(devices);
    // Shared with the callback, so the value lives as long as either side needs it, and atomic, so
    // the callback may run on another thread.
    auto highest = std::make_shared<std::atomic<float>>(0.0f);
    const Result<void> started = meter.start(QStringLiteral("all"), [highest](float level) {
        float seen = highest->load();
        // Keeps the maximum without a lock. A failed exchange reloads `seen`: if 0.6 is stored
        // while 0.5 is being offered, the loop ends and 0.6 stays.
        while (level > seen && !highest->compare_exchange_weak(seen, level)) {
        }
    });
    if (!started) {
        checks.add(QStringLiteral("start"), false, started.error().message);
        report.finish(checks);
        return report;
    }
    checks.add(QStringLiteral("start"), meter.isRunning());
    const double startedAt = hostTimeNow();
    sleepUntilHostTime(startedAt + kMeterPlayDelay);
    std::optional<ChildProcess> player = startTestSound(sound);
    sleepUntilHostTime(hostTimeNow() + kMeterListen);

    // The figures are read while the meter is still running, before stop is called.
    const std::int64_t buffers = meter.buffers();
    const float peakRMS = meter.peakRMS();
    const float level = highest->load();
    report.values[QStringLiteral("buffers")] = QString::number(buffers);
    report.values[QStringLiteral("peak rms")] = QString::asprintf("%.4f", double(peakRMS));
    report.values[QStringLiteral("max meter")] = QString::asprintf("%.3f", double(level));
    checks.add(QStringLiteral("audio buffers"), buffers > kMeterLeastBuffers, QString::number(buffers));
    checks.add(QStringLiteral("tone level"), peakRMS > kMeterLeastRMS && level > kMeterLeastLevel,
               QStringLiteral("rms %1, meter %2").arg(shortFloat(peakRMS), shortFloat(level)));
    meter.stop();
    checks.add(QStringLiteral("stopped"), !meter.isRunning());
    if (player) {
        // Waits for the player to exit, so no child process is left behind.
        player->wait();
    }
    report.finish(checks);
    return report;
}

} // namespace vorlen::CaptureSelfTest
