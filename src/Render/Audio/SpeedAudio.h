#pragma once

#include "Base/Result.h"
#include "Render/Audio/PitchAlgorithm.h"

#include <QString>

#include <functional>
#include <future>
#include <map>
#include <mutex>

namespace vorlen {

// Pitch-preserving speed changes of one stretch of an audio file, rendered once and kept in the project's cache
// folder ("speed/<name>.wav", the name a hash of the source path, its modification time, the stretch and the speed).
// Output: 48 kHz 32-bit float WAV with the source's channel count (mono or stereo), exactly
// round((end − start) ÷ speed × 48000) frames long; audio past the source's end is the stretcher's tail, then silence.
// The stretcher's engine follows the caller's PitchAlgorithm: spectral picks the finer (slower) engine, the others
// the faster one. The cache name does not tell the engines apart: a stretch already cached is used as it is.
// Thread: static functions, any thread; the registry is locked inside.
struct SpeedAudio {
    static constexpr int kSampleRate = 48000;

    // Makes sure the stretch [start, end] seconds of `sourcePath` at `speed` (above 1 is faster) is rendered and
    // returns the path of the finished file in `cacheDir`/speed. Concurrent requests for the same stretch share one
    // render and receive the same path or the same error. Fails with invalidArgument for a speed that is not
    // positive and finite or an end before the start, with the message "Empty audio range" when no source frame
    // lies in the stretch, and with the reader's, stretcher's or file system's error otherwise; a failed render
    // leaves no file behind. Blocks for the whole render when the file is not cached yet: call it off the main
    // thread.
    [[nodiscard]] static Result<QString> render(const QString& sourcePath, double start, double end, double speed,
                                                const QString& cacheDir,
                                                PitchAlgorithm algorithm = PitchAlgorithm::varispeed);

    // Renders the stretch into a new file at `outputPath` (replaced if present). Fails like render(); on failure the
    // output file is removed. Blocks for the length of the render.
    [[nodiscard]] static Result<void> renderSync(const QString& sourcePath, double start, double end, double speed,
                                                 const QString& outputPath,
                                                 PitchAlgorithm algorithm = PitchAlgorithm::varispeed);

    // "path|mtime|start|end|speed|v3", each number in its shortest round-trip form with ".0" after an integral value.
    static QString keyText(const QString& sourcePath, double modificationSeconds, double start, double end,
                           double speed);
    // The first 10 bytes of the SHA-256 of the key text's UTF-8 bytes as 20 lowercase hex digits.
    static QString cacheName(const QString& keyText);

    // The renders in progress, by cache name.
    // Thread: any thread, locked inside; never holds its lock while a render runs.
    class InFlight {
    public:
        static InFlight& shared();

        // Runs `render` unless a render for `key` is already running, in which case it waits for that one instead.
        // Returns the running render's result. Blocks until it is done.
        [[nodiscard]] Result<QString> run(const QString& key, const std::function<Result<QString>()>& render);

        // How many calls of run() so far found a render running and waited for it.
        int joinedCountForTesting();

    private:
        std::mutex mutex_;
        // Guarded by mutex_.
        std::map<QString, std::shared_future<Result<QString>>> tasks_;
        int joinedCount_ = 0;
    };
};

} // namespace vorlen
