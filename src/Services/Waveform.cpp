#include "Services/Waveform.h"

#include "Base/Coding.h"
#include "Core/Document/Project.h"
#include "Render/Audio/ClipTrackEnvelope.h"
#include "Services/PeakEnvelope.h"
#include "Services/WaveformCache.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

// Thresholds are 32-bit like the envelope values they are compared with, so a value of exactly 0.03f is loud.
constexpr float kSilenceNoiseFactor = 3.0f;
constexpr float kSilenceFloor = 0.02f;
constexpr float kSpeechNoiseFactor = 3.5f;
constexpr float kSpeechFloor = 0.03f;
// Quiet values allowed inside one speech segment: 0.35 s.
constexpr std::int64_t kSpeechMaxGap = 35;
constexpr double kSpeechLeadSeconds = 0.05;
constexpr double kSpeechTailSeconds = 0.1;

// The value at index floor(count × 0.2) of the sorted values; `values` is not empty.
float noiseLevel(const std::vector<float>& values)
{
    std::vector<float> copy = values;
    const auto index = static_cast<std::ptrdiff_t>(static_cast<double>(copy.size()) * 0.2);
    std::nth_element(copy.begin(), copy.begin() + index, copy.end());
    return copy[static_cast<size_t>(index)];
}

// A window index from seconds: the integer part of seconds × rate, within [0, limit]. NaN gives 0.
size_t windowIndex(double seconds, size_t limit)
{
    const double index = std::trunc(seconds * Waveform::rate);
    if (!(index > 0)) {
        return 0;
    }
    return index >= static_cast<double>(limit) ? limit : static_cast<size_t>(index);
}

float largestIn(const std::vector<float>& values, size_t from, size_t to)
{
    float largest = 0;
    for (size_t i = from; i < std::min(to, values.size()); ++i) {
        largest = std::max(largest, values[i]);
    }
    return largest;
}

std::vector<float> floatsFrom(const DecodeNode& node, const char* key)
{
    const std::vector<double> values = node.get<std::vector<double>>(key);
    return std::vector<float>(values.begin(), values.end());
}

JSONValue floatsJSON(const std::vector<float>& values)
{
    JSONValue::Array array;
    array.reserve(values.size());
    for (const float value : values) {
        array.emplace_back(static_cast<double>(value));
    }
    return JSONValue(std::move(array));
}

// The envelope of the file at `path`: the cached one when it was measured from this very file, else measured now.
// A missing file has no envelope. `measured` is set when the file was decoded.
WaveformCacheEntry resolveEntry(const QString& path, const WaveformCacheEntry* cached, bool& measured)
{
    // Stamped before measuring: a file that changes while it is read is measured again next time.
    std::optional<AudioFileStamp> stamp = AudioFileStamp::of(path);
    if (!stamp) {
        return {};
    }
    if (cached && cached->source == stamp) {
        return *cached;
    }
    measured = true;
    return WaveformCacheEntry{measurePeakEnvelope(path), std::move(stamp)};
}

} // namespace

Waveform::Waveform(std::vector<float> mic, std::vector<float> system) : mic(std::move(mic)), system(std::move(system))
{
}

double Waveform::duration() const
{
    return static_cast<double>(std::max(mic.size(), system.size())) / rate;
}

float Waveform::peak(double timeSeconds, double windowSeconds, Channel channel) const
{
    const size_t limit = std::max(mic.size(), system.size());
    const size_t from = windowIndex(timeSeconds, limit);
    const size_t to = std::max(from + 1, windowIndex(timeSeconds + windowSeconds, limit));
    float largest = 0;
    if (channel != Channel::system) {
        largest = std::max(largest, largestIn(mic, from, to));
    }
    if (channel != Channel::mic) {
        largest = std::max(largest, largestIn(system, from, to));
    }
    return largest;
}

std::vector<TimeRange> Waveform::silentRanges(double minDurationSeconds) const
{
    const std::vector<float>& values = mic.empty() ? system : mic;
    if (values.empty()) {
        return {};
    }
    const float threshold = std::max(noiseLevel(values) * kSilenceNoiseFactor, kSilenceFloor);
    std::vector<TimeRange> ranges;
    const size_t count = values.size();
    size_t index = 0;
    while (index < count) {
        if (!(values[index] < threshold)) {
            ++index;
            continue;
        }
        const size_t start = index;
        while (index < count && values[index] < threshold) {
            ++index;
        }
        if (static_cast<double>(index - start) / rate >= minDurationSeconds) {
            ranges.push_back({static_cast<double>(start) / rate, static_cast<double>(index) / rate});
        }
    }
    return ranges;
}

std::vector<TimeRange> Waveform::speechRanges() const
{
    if (mic.empty()) {
        return {};
    }
    const float threshold = std::max(noiseLevel(mic) * kSpeechNoiseFactor, kSpeechFloor);
    std::vector<TimeRange> ranges;
    bool inSpeech = false;
    std::int64_t start = 0;
    std::int64_t lastLoud = -1000;
    const auto count = static_cast<std::int64_t>(mic.size());
    for (std::int64_t index = 0; index < count; ++index) {
        if (mic[static_cast<size_t>(index)] >= threshold) {
            if (!inSpeech) {
                inSpeech = true;
                start = index;
            }
            lastLoud = index;
        } else if (inSpeech && index - lastLoud > kSpeechMaxGap) {
            ranges.push_back({std::max(static_cast<double>(start) / rate - kSpeechLeadSeconds, 0.0),
                              static_cast<double>(lastLoud) / rate + kSpeechTailSeconds});
            inSpeech = false;
        }
    }
    if (inSpeech) {
        ranges.push_back(
            {static_cast<double>(start) / rate, static_cast<double>(lastLoud) / rate + kSpeechTailSeconds});
    }
    return ranges;
}

JSONValue Waveform::toJSON() const
{
    return JSONValue::object({{"mic", floatsJSON(mic)}, {"system", floatsJSON(system)}});
}

Waveform Waveform::fromJSON(const DecodeNode& node)
{
    return Waveform(floatsFrom(node, "mic"), floatsFrom(node, "system"));
}

std::optional<std::vector<TimeRange>> Waveform::microphoneSpeech(const QString& micPath, const QString& cacheDir)
{
    const std::optional<Waveform> waveform = load(micPath, std::nullopt, cacheDir);
    if (!waveform) {
        return std::nullopt;
    }
    return waveform->speechRanges();
}

std::optional<Waveform> Waveform::load(const std::optional<QString>& micPath, const std::optional<QString>& systemPath,
                                       const QString& cacheDir)
{
    const std::optional<WaveformCacheContents> cached = readWaveformCache(cacheDir);
    // Starts as the cache was, so envelopes of files not asked for this time survive a rewrite.
    WaveformCacheContents contents = cached.value_or(WaveformCacheContents{});
    bool measured = false;
    if (micPath) {
        contents.mic = resolveEntry(*micPath, cached ? &cached->mic : nullptr, measured);
    }
    if (systemPath) {
        contents.system = resolveEntry(*systemPath, cached ? &cached->system : nullptr, measured);
    }
    Waveform waveform(micPath ? contents.mic.envelope : std::vector<float>(),
                      systemPath ? contents.system.envelope : std::vector<float>());
    if (waveform.mic.empty() && waveform.system.empty()) {
        return std::nullopt;
    }
    const QFileInfo cacheFolder(QDir::cleanPath(cacheDir));
    if (measured && QFileInfo(cacheFolder.absolutePath()).isDir() && QDir().mkpath(cacheFolder.absoluteFilePath())) {
        // The measured waveform is the answer whether or not the cache could be written.
        writeWaveformCache(cacheDir, contents);
    }
    return waveform;
}

std::vector<TimeRange> speechTimelineRanges(const Project& project, const Waveform& waveform)
{
    return speechTimelineRanges(project, waveform.speechRanges());
}

} // namespace vorlen
