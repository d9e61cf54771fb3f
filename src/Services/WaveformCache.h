#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// What identifies the audio file an envelope was measured from: its name, size and modification time. The folder
// is left out, so a bundle that is moved or copied keeps its cache; a file replaced or rewritten in place changes
// its size or time and so is measured again.
struct AudioFileStamp {
    QString name; // file name without folders
    std::int64_t sizeBytes = 0;
    std::int64_t modifiedSeconds = 0;     // since 1970-01-01 UTC
    std::int64_t modifiedNanoseconds = 0; // 0 to 999 999 999, as fine as the file system keeps it

    bool operator==(const AudioFileStamp&) const = default;

    // The stamp of the file at `path`; none when it is missing or no regular file. Thread: any.
    static std::optional<AudioFileStamp> of(const QString& path);
};

// One envelope of the cache and the file it was measured from (none: no file was measured).
struct WaveformCacheEntry {
    std::vector<float> envelope;
    std::optional<AudioFileStamp> source;

    bool operator==(const WaveformCacheEntry&) const = default;
};

// The contents of <cacheDir>/waveform.json: one compact JSON object with the envelopes under "mic" and "system"
// (arrays of numbers, each 32-bit value in its shortest form) and, under "sources", the file each was measured
// from ({"mic": {"name", "size", "modifiedSeconds", "modifiedNanoseconds"} or null, "system": likewise}).
struct WaveformCacheContents {
    WaveformCacheEntry mic;
    WaveformCacheEntry system;

    bool operator==(const WaveformCacheContents&) const = default;
};

inline constexpr const char* kWaveformCacheFileName = "waveform.json";

// The file's bytes for `contents`. Non-finite values are written as 0.
QByteArray encodeWaveformCache(const WaveformCacheContents& contents);
// Contents from a file's bytes; none unless they are exactly that shape (empty bytes, other JSON, a missing key,
// a value that is no number in [0, 1], a file without "sources" as written before sources were recorded).
std::optional<WaveformCacheContents> decodeWaveformCache(const QByteArray& bytes);

// Reads <cacheDir>/waveform.json; none when it is missing, unreadable or not of the shape above. Blocks on the
// file. Thread: any.
std::optional<WaveformCacheContents> readWaveformCache(const QString& cacheDir);

// Writes <cacheDir>/waveform.json under a unique temporary name in `cacheDir` and renames it into place in one
// step, so readers see the old file or the complete new one, and two writers at once each put a whole file in
// place (the last rename wins) without removing the other's. `cacheDir` must exist. Returns false when nothing
// could be written; the file at the destination is then unchanged. Blocks on the disk. Thread: any.
bool writeWaveformCache(const QString& cacheDir, const WaveformCacheContents& contents);

} // namespace vorlen
