/*
 * Turns the self-test records into JSON and supplies the number formatting, rounding and stall
 * rule that go with them. A test collects its lines in a check list, and finishing a report copies
 * that list and the verdict over it. Finishing therefore comes after the last line is added and
 * before encoding, which writes the stored verdict and does not work it out again. Nested records
 * encode themselves, and the map and list helpers do the rest. Non-finite numbers are not filtered
 * here.
 */
#include "SelfTest/SelfTestReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorlen::CaptureSelfTest {

namespace {

// Stays generic so that a float is converted as a float: widened to double first, 0.0123f would
// print the extra digits of its binary value.
template <class T> QString shortestReal(T value)
{
    // Handled first because the text "nan" has neither a point nor an "e" and would come out below
    // as "nan.0".
    if (!std::isfinite(value)) {
        return std::isnan(value) ? QStringLiteral("nan") : (value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
    }
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    QString text = QString::fromLatin1(buffer, static_cast<int>(written.ptr - buffer));
    // An exponent already marks the text as a real: 1e30 stays "1e+30", while 100 becomes "100.0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text.append(QStringLiteral(".0"));
    }
    return text;
}

// Leaving the key out lets a reader tell "not measured" from a measured 0.
void putOptional(JSONValue::Object& object, const char* key, const std::optional<double>& value)
{
    if (value) {
        object[QString::fromLatin1(key)] = *value;
    }
}

} // namespace

JSONValue Check::toJSON() const
{
    return JSONValue::object(
        {{QStringLiteral("name"), name}, {QStringLiteral("passed"), passed}, {QStringLiteral("detail"), detail}});
}

void Checks::add(QString name, bool passed, QString detail)
{
    items.push_back(Check{std::move(name), passed, std::move(detail)});
}

bool Checks::passed() const
{
    return std::all_of(items.begin(), items.end(), [](const Check& check) { return check.passed; });
}

JSONValue checksJSON(const std::vector<Check>& checks)
{
    JSONValue::Array array;
    for (const Check& check : checks) {
        array.push_back(check.toJSON());
    }
    return array;
}

// Replaces the report's checks instead of appending, so finishing again with a longer list
// duplicates nothing. Lines added to `list` afterwards do not reach the report, and `skipped` is
// left as it was.
void SimpleReport::finish(const Checks& list)
{
    checks = list.items;
    passed = list.passed();
}

JSONValue SimpleReport::toJSON() const
{
    JSONValue::Object object{{QStringLiteral("name"), name},
                             {QStringLiteral("values"), stringMapJSON(values)},
                             {QStringLiteral("checks"), checksJSON(checks)},
                             {QStringLiteral("passed"), passed}};
    // Built by hand because Check::toJSON would add a "passed" member, and its default of false
    // would make a check that never ran look like a failed one.
    if (!skipped.empty()) {
        JSONValue::Array array;
        for (const Check& check : skipped) {
            array.push_back(
                JSONValue::object({{QStringLiteral("name"), check.name}, {QStringLiteral("detail"), check.detail}}));
        }
        object[QStringLiteral("skipped")] = JSONValue(std::move(array));
    }
    return object;
}

// `toneDelaysMs` is written even when empty, unlike the four optional tone and drift values, whose
// keys then disappear.
JSONValue AudioReport::toJSON() const
{
    JSONValue::Object object{{QStringLiteral("duration"), duration},
                             {QStringLiteral("sampleRate"), sampleRate},
                             {QStringLiteral("channels"), channels},
                             {QStringLiteral("rms"), rms},
                             {QStringLiteral("peak"), peak},
                             {QStringLiteral("startOffset"), startOffset},
                             {QStringLiteral("toneDelaysMs"), realsJSON(toneDelaysMs)}};
    putOptional(object, "toneOnset", toneOnset);
    putOptional(object, "toneLaunch", toneLaunch);
    putOptional(object, "toneDelayMs", toneDelayMs);
    putOptional(object, "driftMs", driftMs);
    return object;
}

void CaptureReport::finish(const Checks& list)
{
    checks = list.items;
    passed = list.passed();
}

// The keys in the braces are present in each report, whatever their values; only "audio" and
// "keptFolder" depend on the run. `exportResult` is written as "export", a C++ keyword that cannot
// name a field.
JSONValue CaptureReport::toJSON() const
{
    JSONValue::Object object{{QStringLiteral("label"), label},
                             {QStringLiteral("target"), stringMapJSON(target)},
                             {QStringLiteral("files"), integerMapJSON(files)},
                             {QStringLiteral("wallSeconds"), wallSeconds},
                             {QStringLiteral("expectedDuration"), expectedDuration},
                             {QStringLiteral("duration"), duration},
                             {QStringLiteral("videoDuration"), videoDuration},
                             {QStringLiteral("frameCount"), frameCount},
                             {QStringLiteral("measuredFPS"), measuredFPS},
                             {QStringLiteral("droppedFrames"), droppedFrames},
                             {QStringLiteral("tooCloseFrames"), tooCloseFrames},
                             {QStringLiteral("maxFrameGapMs"), maxFrameGapMs},
                             {QStringLiteral("firstFrameLatencyMs"), firstFrameLatencyMs},
                             {QStringLiteral("pixelWidth"), pixelWidth},
                             {QStringLiteral("pixelHeight"), pixelHeight},
                             {QStringLiteral("expectedPixelWidth"), expectedPixelWidth},
                             {QStringLiteral("expectedPixelHeight"), expectedPixelHeight},
                             {QStringLiteral("codec"), codec},
                             {QStringLiteral("nonBlackRatio"), nonBlackRatio},
                             {QStringLiteral("stream"), integerMapJSON(stream)},
                             {QStringLiteral("writer"), writer},
                             {QStringLiteral("microphone"), microphone},
                             {QStringLiteral("camera"), camera},
                             {QStringLiteral("events"), integerMapJSON(events)},
                             {QStringLiteral("clips"), clips},
                             {QStringLiteral("resumeTimes"), realsJSON(resumeTimes)},
                             {QStringLiteral("export"), stringMapJSON(exportResult)},
                             {QStringLiteral("checks"), checksJSON(checks)},
                             {QStringLiteral("passed"), passed}};
    if (audio) {
        object[QStringLiteral("audio")] = audio->toJSON();
    }
    if (keptFolder) {
        object[QStringLiteral("keptFolder")] = *keptFolder;
    }
    return object;
}

// The share is rounded down and then raised to at least one slot. Of 900 slots 0.5 % is 4.5, so 4
// may be missed; of 100 slots it is 0.5, which rounds to 0, and the minimum still lets 1 through.
bool isWithinStallBudget(std::int64_t missed, std::int64_t slotCount)
{
    return missed <= std::max<std::int64_t>(1, std::int64_t(std::floor(double(slotCount) * 0.005)));
}

// The verdict is the stored one; it is not derived from the reports, so whoever fills them must
// set `passed` as well.
JSONValue MatrixReport::toJSON() const
{
    JSONValue::Array lines;
    for (const QString& line : table) {
        lines.push_back(line);
    }
    JSONValue::Array runs;
    for (const CaptureReport& report : reports) {
        runs.push_back(report.toJSON());
    }
    return JSONValue::object({{QStringLiteral("table"), std::move(lines)},
                              {QStringLiteral("reports"), std::move(runs)},
                              {QStringLiteral("passed"), passed}});
}

QString shortReal(double value)
{
    return shortestReal(value);
}

QString shortFloat(float value)
{
    return shortestReal(value);
}

double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// An empty map becomes an empty object, so the member that holds it still appears in the report.
JSONValue stringMapJSON(const std::map<QString, QString>& map)
{
    JSONValue::Object object;
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

JSONValue integerMapJSON(const std::map<QString, std::int64_t>& map)
{
    JSONValue::Object object;
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

// Order is kept, so an index in the JSON is the index in the measurement list. A non-finite entry
// goes in as it is, and replaceNonFinite can later name it by that index, as in "resumeTimes[1]".
JSONValue realsJSON(const std::vector<double>& values)
{
    JSONValue::Array array;
    for (const double value : values) {
        array.push_back(value);
    }
    return array;
}

} // namespace vorlen::CaptureSelfTest
