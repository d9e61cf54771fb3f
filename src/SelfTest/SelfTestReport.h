#pragma once

#include "Base/JSONValue.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The records every self-test reports with. Each encodes to a JSON object whose keys are its field names; an absent
// optional is left out (never null); printing sorts the keys (SelfTestOutput).
// Thread: plain values.
namespace vorlen::CaptureSelfTest {

// One named pass/fail line of a report.
struct Check {
    QString name;
    bool passed = false;
    // The measured values behind the verdict; empty when there is nothing to add.
    QString detail;

    bool operator==(const Check&) const = default;
    JSONValue toJSON() const;
};

// The running check list of one test: entries are only appended.
struct Checks {
    std::vector<Check> items;

    void add(QString name, bool passed, QString detail = {});
    // True when every entry passed, also for an empty list.
    bool passed() const;
};

JSONValue checksJSON(const std::vector<Check>& checks);

// `report` with the checks of `list` and the verdict over them.
template <class Report> Report finishedReport(Report report, const Checks& list)
{
    report.checks = list.items;
    report.passed = list.passed();
    return report;
}

// The report of the small tests, of the permission verbs and of a failed precondition.
struct SimpleReport {
    QString name;
    std::map<QString, QString> values;
    std::vector<Check> checks;
    // Checks that cannot run on this machine, each named with why (its detail); no verdict of their own, and in
    // the JSON ("skipped") only when there are any.
    std::vector<Check> skipped;
    bool passed = false;

    // The checks and the verdict over them.
    void finish(const Checks& list);
    JSONValue toJSON() const;
};

// Measurements of a recorded system-audio file; no verdict of its own.
struct AudioReport {
    double duration = 0;   // s, to 1 ms
    double sampleRate = 0; // the file's own rate, Hz
    std::int64_t channels = 0;
    double rms = 0;         // to 5 decimals
    double peak = 0;        // to 4 decimals
    double startOffset = 0; // s, to 1 ms
    std::optional<double> toneOnset;
    std::optional<double> toneLaunch;
    std::optional<double> toneDelayMs;
    std::vector<double> toneDelaysMs; // empty unless every launch found its onset
    std::optional<double> driftMs;

    bool operator==(const AudioReport&) const = default;
    JSONValue toJSON() const;
};

// The report of one real take.
struct CaptureReport {
    QString label;
    std::map<QString, QString> target;
    std::map<QString, std::int64_t> files;
    double wallSeconds = 0;
    double expectedDuration = 0;
    double duration = 0;
    double videoDuration = 0;
    std::int64_t frameCount = 0;
    double measuredFPS = 0;
    std::int64_t droppedFrames = 0;
    std::int64_t tooCloseFrames = 0;
    double maxFrameGapMs = 0;
    double firstFrameLatencyMs = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::int64_t expectedPixelWidth = 0;
    std::int64_t expectedPixelHeight = 0;
    QString codec;
    double nonBlackRatio = 0;
    // The capture stream's counters as the source reports them.
    std::map<QString, std::int64_t> stream;
    // The file writer's statistics as it reports them.
    JSONValue writer = JSONValue::Object{};
    std::optional<AudioReport> audio;
    QString microphone;
    QString camera;
    std::map<QString, std::int64_t> events;
    std::int64_t clips = 0;
    std::vector<double> resumeTimes;
    std::map<QString, QString> exportResult; // "export"
    std::vector<Check> checks;
    bool passed = false;
    // Where a failed run's files were kept ("keptFolder"); absent after a pass.
    std::optional<QString> keptFolder;

    void finish(const Checks& list);
    JSONValue toJSON() const;
};

// The report of the matrix run.
struct MatrixReport {
    std::vector<QString> table;
    std::vector<CaptureReport> reports;
    bool passed = false;

    JSONValue toJSON() const;
};

// A real in its shortest round-trip form, always with a fractional digit: 2 prints as "2.0", 0.1 as "0.1".
QString shortReal(double value);
// The same for a single-precision value, so 0.0123f prints as "0.0123".
QString shortFloat(float value);
// `value` rounded half away from zero to `decimals` decimals.
double roundTo(double value, int decimals);
// Whether `missed` capture slots of `slotCount` stay within what a take may lose: 0.5 %, and never more than one slot
// of a short take.
bool isWithinStallBudget(std::int64_t missed, std::int64_t slotCount);

JSONValue stringMapJSON(const std::map<QString, QString>& map);
JSONValue integerMapJSON(const std::map<QString, std::int64_t>& map);
JSONValue realsJSON(const std::vector<double>& values);

} // namespace vorlen::CaptureSelfTest
