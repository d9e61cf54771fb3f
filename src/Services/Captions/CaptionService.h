#pragma once

#include "Base/Result.h"
#include "Core/Document/CaptionTrack.h"
#include "Platform/Speech/SpeechEngine.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vorlen {

// Turns the speech of an audio or movie file into word-timed caption lines with an on-device recogniser.
// Times are seconds from the file's first sample, which for a recording's own audio is recording time.
// Thread: stateless; transcribe() blocks and runs its own workers, so call it off the main thread.
class CaptionService {
public:
    CaptionService() = delete;

    static constexpr double kChunkSeconds = 50;
    // The shortest chunk the workers' share is split into towards the end (the last chunk may be shorter).
    static constexpr double kShortestChunkSeconds = 10;
    static constexpr double kLineGap = 0.7;
    // How far before a chunk's nominal end the cut may move to find a pause.
    static constexpr double kCutSearchSeconds = 3;
    // What the engines of one transcription may hold at once (SpeechEngines::engineMemoryBytes each): three with
    // the US English model.
    static constexpr std::int64_t kEngineMemoryBudget = std::int64_t(360) << 20;

    // "Speech recognition is not available for <identifier> on this computer." (Error::Code::unsupported), then
    // "Install the package <package>." when a package is named.
    static Error unavailable(const QString& identifier, const QString& package = {});
    // "This recording has no microphone or system audio to transcribe." (Error::Code::notFound); raised by
    // callers that have no file to hand in.
    static Error noAudio();

    // Called with a fraction 0…1 that never goes down, from a worker thread.
    using Progress = std::function<void(double fraction)>;

    // The caption lines of the first audio track of `path` in `locale` (a BCP-47 identifier matched to an
    // installed model as matchingLocale() does), grouped by group() with `maxWords`.
    // The audio is cut by chunkStarts() for the number of workers; chunks are recognised in parallel on up to
    // `workers` threads (0: one per core), one engine each, fewer when the engines would need more than
    // kEngineMemoryBudget together or the audio is short; the engines load while the audio is read. Progress is
    // reported per chunk in order. An empty file gives no lines and no progress.
    // Fails with unavailable() when SpeechStatusModel::check() finds the locale unavailable; with the reader's error
    // (naming the file) when the file is missing, damaged or has no audio; with the engine's error; with
    // Error::Code::cancelled once `cancel` is set. A failure returns no lines at all.
    [[nodiscard]] static Result<std::vector<CaptionSegment>>
    transcribe(const QString& path, const QString& locale, std::int64_t maxWords, const Progress& progress = {},
               const std::atomic<bool>* cancel = nullptr, const SpeechEngines& engines = systemSpeechEngines(),
               int workers = 0);

    // The same over 16 kHz mono samples already in memory, in chunks of at most `chunkSeconds` (more than 3 s).
    [[nodiscard]] static Result<std::vector<CaptionSegment>>
    transcribeSamples(std::span<const std::int16_t> pcm, const QString& locale, std::int64_t maxWords,
                      const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr,
                      const SpeechEngines& engines = systemSpeechEngines(), int workers = 0,
                      double chunkSeconds = kChunkSeconds);

    // The sample positions where chunks start, the first 0, each next at most a nominal length on, at the middle
    // of the quietest 10 ms frame of the 3 s before that (the latest of equals), so no word is split. The nominal
    // length is `chunkSeconds`; for several `workers` it is the audio left ÷ workers when that is shorter (at least
    // kShortestChunkSeconds), so chunks shrink towards the end and workers that take the next chunk whenever they
    // are free finish about together. Empty for no samples.
    static std::vector<std::size_t> chunkStarts(std::span<const std::int16_t> pcm, double chunkSeconds = kChunkSeconds,
                                                int workers = 1);

    // How many threads recognise `chunks` chunks: `workers` (0: one per core), at most one per chunk and at most as
    // many engines of `engineBytes` (0: unknown) as kEngineMemoryBudget holds; at least 1.
    static int workerCount(int workers, std::size_t chunks, std::int64_t engineBytes);

    // Words in time order to lines: a gap of more than 0.7 s before a word starts a new line; a line closes at
    // 2 × maxWords words (every word alone when maxWords ≤ 0) or after a word ending in ".", "?" or "!". Each
    // line gets a new id, its first word's start, its last word's end and the texts joined with spaces.
    static std::vector<CaptionSegment> group(const std::vector<CaptionWord>& words, std::int64_t maxWords);
};

} // namespace vorlen
