#include "Services/WaveformCache.h"

#include "Base/JSONValue.h"
#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vorlen {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

void appendEnvelope(const std::vector<float>& envelope, QByteArray& into)
{
    into.append('[');
    char text[32];
    for (size_t i = 0; i < envelope.size(); ++i) {
        if (i > 0) {
            into.append(',');
        }
        const float value = std::isfinite(envelope[i]) ? envelope[i] : 0.0f;
        // The shortest text that reads back as the same 32-bit value, in the C locale whatever the process's is.
        const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
        into.append(text, static_cast<int>(written.ptr - text));
    }
    into.append(']');
}

JSONValue stampJSON(const std::optional<AudioFileStamp>& stamp)
{
    if (!stamp) {
        return nullptr;
    }
    return JSONValue::object({{"name", stamp->name},
                              {"size", stamp->sizeBytes},
                              {"modifiedSeconds", stamp->modifiedSeconds},
                              {"modifiedNanoseconds", stamp->modifiedNanoseconds}});
}

std::optional<std::vector<float>> envelopeFromJSON(const JSONValue* json)
{
    const JSONValue::Array* array = json ? json->arrayValue() : nullptr;
    if (!array) {
        return std::nullopt;
    }
    std::vector<float> envelope;
    envelope.reserve(array->size());
    for (const JSONValue& element : *array) {
        const std::optional<double> value = element.doubleValue();
        if (!value || !(*value >= 0 && *value <= 1)) {
            return std::nullopt;
        }
        envelope.push_back(static_cast<float>(*value));
    }
    return envelope;
}

// Present and null gives an empty optional inside; anything malformed gives none.
std::optional<std::optional<AudioFileStamp>> stampFromJSON(const JSONValue* json)
{
    if (!json) {
        return std::nullopt;
    }
    if (json->isNull()) {
        return std::optional<AudioFileStamp>();
    }
    const JSONValue* name = (*json)["name"];
    const JSONValue* size = (*json)["size"];
    const JSONValue* seconds = (*json)["modifiedSeconds"];
    const JSONValue* nanoseconds = (*json)["modifiedNanoseconds"];
    if (!json->objectValue() || !name || !size || !seconds || !nanoseconds || !name->stringValue() ||
        !size->intValue() || !seconds->intValue() || !nanoseconds->intValue()) {
        return std::nullopt;
    }
    return std::optional<AudioFileStamp>(
        AudioFileStamp{*name->stringValue(), *size->intValue(), *seconds->intValue(), *nanoseconds->intValue()});
}

std::optional<WaveformCacheEntry> entryFromJSON(const JSONValue& root, const JSONValue& sources, const char* key)
{
    std::optional<std::vector<float>> envelope = envelopeFromJSON(root[key]);
    std::optional<std::optional<AudioFileStamp>> source = stampFromJSON(sources[key]);
    if (!envelope || !source) {
        return std::nullopt;
    }
    return WaveformCacheEntry{std::move(*envelope), std::move(*source)};
}

QString cacheFilePath(const QString& cacheDir)
{
    return QDir(cacheDir).filePath(QString::fromLatin1(kWaveformCacheFileName));
}

} // namespace

std::optional<AudioFileStamp> AudioFileStamp::of(const QString& path)
{
    namespace fs = std::filesystem;
    const fs::path file(QFile::encodeName(path).toStdString());
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    const fs::file_time_type modified = fs::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    const std::int64_t sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::file_clock::to_sys(modified).time_since_epoch())
                                        .count();
    // Floor division, so times before 1970 keep their nanoseconds in 0 ..< 1e9.
    std::int64_t seconds = sinceEpoch / kNanosecondsPerSecond;
    std::int64_t nanoseconds = sinceEpoch % kNanosecondsPerSecond;
    if (nanoseconds < 0) {
        nanoseconds += kNanosecondsPerSecond;
        seconds -= 1;
    }
    return AudioFileStamp{QFileInfo(path).fileName(), static_cast<std::int64_t>(size), seconds, nanoseconds};
}

QByteArray encodeWaveformCache(const WaveformCacheContents& contents)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>((contents.mic.envelope.size() + contents.system.envelope.size()) * 11 + 256));
    bytes.append("{\"mic\":");
    appendEnvelope(contents.mic.envelope, bytes);
    bytes.append(",\"sources\":");
    bytes.append(
        JSONValue::object({{"mic", stampJSON(contents.mic.source)}, {"system", stampJSON(contents.system.source)}})
            .compact());
    bytes.append(",\"system\":");
    appendEnvelope(contents.system.envelope, bytes);
    bytes.append('}');
    return bytes;
}

std::optional<WaveformCacheContents> decodeWaveformCache(const QByteArray& bytes)
{
    const Result<JSONValue> root = JSONValue::parse(bytes);
    if (!root || !root->objectValue()) {
        return std::nullopt;
    }
    const JSONValue* sources = (*root)["sources"];
    if (!sources || !sources->objectValue()) {
        return std::nullopt;
    }
    std::optional<WaveformCacheEntry> mic = entryFromJSON(*root, *sources, "mic");
    std::optional<WaveformCacheEntry> system = entryFromJSON(*root, *sources, "system");
    if (!mic || !system) {
        return std::nullopt;
    }
    return WaveformCacheContents{std::move(*mic), std::move(*system)};
}

std::optional<WaveformCacheContents> readWaveformCache(const QString& cacheDir)
{
    QFile file(cacheFilePath(cacheDir));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return decodeWaveformCache(file.readAll());
}

bool writeWaveformCache(const QString& cacheDir, const WaveformCacheContents& contents)
{
    return AtomicFile::write(cacheFilePath(cacheDir), encodeWaveformCache(contents)).has_value();
}

} // namespace vorlen
