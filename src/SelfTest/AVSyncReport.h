#pragma once

#include "Base/JSONValue.h"
#include "SelfTest/AVSyncSchedule.h"
#include "SelfTest/SelfTestReport.h"
#include "SelfTest/SyncSignals.h"
#include "Services/Recording/CaptureFileWriterStats.h"
#include "Services/Recording/CaptureTimeline.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// The measurement of one probe event. File times are seconds from the start of the take's files; milliseconds are
// rounded to 0.1 ms. A field is absent when it could not be measured.
struct AVSyncEvent {
    std::optional<double> flash;           // movie, to 0.1 ms
    std::optional<double> click;           // system audio, to 0.01 ms
    std::optional<double> mic;             // microphone, to 0.01 ms
    std::optional<double> offsetMs;        // click − flash
    std::optional<double> micOffsetMs;     // mic − flash
    std::optional<double> micErrorMs;      // mic − target instant
    std::optional<double> videoErrorMs;    // flash − shown instant
    std::optional<double> audioErrorMs;    // click − target instant
    std::optional<double> scheduleErrorMs; // target − shown, host times
    std::optional<double> soundLateMs;     // when the sound server played the click − target, by its reports
    bool afterResume = false;
    bool onGrid = true;

    bool operator==(const AVSyncEvent&) const = default;
    JSONValue toJSON() const;
};

struct AVSyncReport {
    std::int64_t fps = 60;
    bool paused = false;
    QString microphone = QStringLiteral("off");
    QString audioPath;
    double outputLatencyMs = 0;
    std::vector<AVSyncEvent> events;
    std::optional<double> meanOffsetMs;
    std::optional<double> maxAbsOffsetMs;
    std::optional<double> meanOffsetBeforePauseMs;
    std::optional<double> meanOffsetAfterResumeMs;
    std::optional<double> meanMicOffsetMs;
    std::optional<double> maxAbsMicOffsetMs;
    // How far the last steady click (and microphone onset) moved against its target from the first; set when they
    // lie a minute or more apart.
    std::optional<double> audioDriftMs;
    std::optional<double> micDriftMs;
    std::optional<double> speakerLatencyMs;
    std::optional<double> microphoneLatencyMs;
    std::vector<double> offGridOffsetsMs;
    std::map<QString, QString> files;
    std::optional<JSONValue> captureStats; // the file writer's statistics
    std::optional<std::map<QString, std::int64_t>> streamCounters;
    std::optional<QString> microphonePath;
    std::vector<Check> checks;
    bool passed = false;
    // Where a failed run's files were kept ("keptFolder"); absent after a pass.
    std::optional<QString> keptFolder;

    JSONValue toJSON() const;
};

// What the sync test found in the files of its take.
struct AVSyncRecording {
    CaptureTimeline timeline;
    std::vector<double> flashes;
    std::vector<double> clicks;
    // The microphone file's first channel; absent without one.
    std::optional<ChannelSamples> microphone;
    bool hasMicrophoneFile = false;
    std::int64_t clips = 0;
};

// Measures every probe event against the recording into report.events, then the aggregates and the checks from
// "every flash found" on (the caller adds "all flashes shown" before). `micInUse` adds the microphone checks.
// Reads report.fps, paused, outputLatencyMs, speakerLatencyMs and microphoneLatencyMs.
void measureAVSync(const std::vector<ProbeEvent>& probeEvents, const AVSyncRecording& recording, bool micInUse,
                   AVSyncReport& report, Checks& checks);

// Seconds to milliseconds rounded to 0.1 ms, half away from zero.
double syncMs(double seconds);

} // namespace vorlen::CaptureSelfTest
