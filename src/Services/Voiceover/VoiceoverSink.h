#pragma once

#include "Base/Result.h"
#include "Platform/Capture/CaptureSamples.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlen {

class MovieWriter;

// Writes one voice-over take as AAC in an .m4a file while the microphone delivers it. The file appears at its
// path only when finished (a take that fails leaves nothing there).
// Thread: append from the capture thread, finish from the owner's; locked inside. Buffers that arrive once
// finishing began, or while the encoder is busy, are dropped rather than waited for.
class VoiceoverSink {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr std::int64_t kBitRate = 192000;

    // What a finished take holds: its file, the host time of its first sample and its length in seconds.
    struct Take {
        QString path;
        double firstHostTime = 0;
        double duration = 0;
    };

    // A sink for `path` with `channels` (1 or 2; more are mixed to 2, fewer count as 1). Fails, naming the file,
    // when the file cannot be started there.
    [[nodiscard]] static Result<std::shared_ptr<VoiceoverSink>> create(const QString& path, int channels);
    // Abandons an unfinished take.
    ~VoiceoverSink();
    VoiceoverSink(const VoiceoverSink&) = delete;
    VoiceoverSink& operator=(const VoiceoverSink&) = delete;

    // One buffer of 48 kHz samples stamped on the host clock; other rates are dropped. Never blocks for long.
    void append(const CaptureAudioBuffer& buffer);
    // Completes the file. Nothing when no sample was written or the file could not be completed. Blocks until
    // written.
    std::optional<Take> finish();

private:
    VoiceoverSink();

    QString path_;
    int channels_ = 1;
    std::mutex mutex_;
    // Guarded by mutex_:
    std::unique_ptr<MovieWriter> writer_;
    std::optional<double> firstHostTime_;
    std::int64_t frames_ = 0;
    bool isFinished_ = false;
    bool hasFailed_ = false;
    std::vector<float> converted_;
};

} // namespace vorlen
