#include "Services/Captions/CaptionService.h"

#include "Platform/Media/AudioReader.h"
#include "Services/Captions/SpeechStatusModel.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

namespace vorlen {

namespace {

constexpr int kDecimation = AudioReader::kSampleRate / SpeechEngine::kSampleRate;
constexpr int kHalfTaps = 24;
constexpr std::size_t kFrameSamples = SpeechEngine::kSampleRate / 100;
constexpr std::int64_t kReadFrames = AudioReader::kSampleRate * 10;

static_assert(AudioReader::kSampleRate == kDecimation * SpeechEngine::kSampleRate);

// 48 kHz float to 16 kHz 16-bit, block by block, with a windowed-sinc low pass at 7 kHz so nothing above 8 kHz
// folds into the speech band.
class Decimator {
public:
    Decimator()
    {
        const double cutoff = 7000.0 / AudioReader::kSampleRate;
        double sum = 0;
        for (int n = -kHalfTaps; n <= kHalfTaps; ++n) {
            const double x = 2 * cutoff * n;
            const double sinc = n == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double window = 0.54 + 0.46 * std::cos(std::numbers::pi * n / kHalfTaps);
            taps_[static_cast<std::size_t>(n + kHalfTaps)] = 2 * cutoff * sinc * window;
            sum += taps_[static_cast<std::size_t>(n + kHalfTaps)];
        }
        for (double& tap : taps_) {
            tap /= sum;
        }
    }

    void push(std::span<const float> samples, std::vector<std::int16_t>& out)
    {
        buffer_.insert(buffer_.end(), samples.begin(), samples.end());
        received_ += samples.size();
        produce(out, false);
    }

    void finish(std::vector<std::int16_t>& out) { produce(out, true); }

private:
    float at(std::int64_t index) const
    {
        const std::int64_t local = index - base_;
        if (index < 0 || local < 0 || local >= static_cast<std::int64_t>(buffer_.size())) {
            return 0;
        }
        return buffer_[static_cast<std::size_t>(local)];
    }

    void produce(std::vector<std::int16_t>& out, bool last)
    {
        const auto received = static_cast<std::int64_t>(received_);
        while (true) {
            const std::int64_t centre = next_ * kDecimation;
            if (last ? centre >= received : centre + kHalfTaps >= received) {
                break;
            }
            double value = 0;
            for (int n = -kHalfTaps; n <= kHalfTaps; ++n) {
                value += taps_[static_cast<std::size_t>(n + kHalfTaps)] * at(centre + n);
            }
            out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(value * 32767.0, -32768.0, 32767.0))));
            ++next_;
        }
        const std::int64_t keepFrom = next_ * kDecimation - kHalfTaps;
        if (keepFrom > base_) {
            const auto drop = static_cast<std::size_t>(
                std::min<std::int64_t>(keepFrom - base_, static_cast<std::int64_t>(buffer_.size())));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
            base_ += static_cast<std::int64_t>(drop);
        }
    }

    std::array<double, 2 * kHalfTaps + 1> taps_{};
    std::vector<float> buffer_;
    std::int64_t base_ = 0;
    std::size_t received_ = 0;
    std::int64_t next_ = 0;
};

Result<std::vector<std::int16_t>> speechSamples(AudioReader reader, const std::atomic<bool>* cancel)
{
    Decimator decimator;
    std::vector<float> block(static_cast<std::size_t>(kReadFrames));
    std::vector<std::int16_t> pcm;
    // Room for the stated length and a second more: growing by doubling would hold the old and the new copy at
    // once while the engines have loaded beside it.
    if (const double stated = reader.track().durationSeconds; stated > 0 && stated < 24 * 3600) {
        pcm.reserve(static_cast<std::size_t>(std::ceil((stated + 1) * SpeechEngine::kSampleRate)));
    }
    while (true) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return Error::make(Error::Code::cancelled, QStringLiteral("The transcription was cancelled."));
        }
        const Result<int64_t> read = reader.read(block.data(), kReadFrames);
        if (!read) {
            return read.error();
        }
        if (read.value() == 0) {
            break;
        }
        decimator.push(std::span<const float>(block.data(), static_cast<std::size_t>(read.value())), pcm);
    }
    decimator.finish(pcm);
    return pcm;
}

double frameEnergy(std::span<const std::int16_t> pcm, std::size_t start)
{
    double sum = 0;
    const std::size_t end = std::min(pcm.size(), start + kFrameSamples);
    for (std::size_t i = start; i < end; ++i) {
        sum += double(pcm[i]) * double(pcm[i]);
    }
    return sum;
}

bool endsSentence(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('!'));
}

} // namespace

Error CaptionService::unavailable(const QString& identifier, const QString& package)
{
    QString message =
        QStringLiteral("Speech recognition is not available for ") + identifier + QStringLiteral(" on this computer.");
    if (!package.isEmpty()) {
        message += QStringLiteral(" Install the package %1.").arg(package);
    }
    return Error::make(Error::Code::unsupported, message);
}

Error CaptionService::noAudio()
{
    return Error::make(Error::Code::notFound,
                       QStringLiteral("This recording has no microphone or system audio to transcribe."));
}

std::vector<std::size_t> CaptionService::chunkStarts(std::span<const std::int16_t> pcm, double chunkSeconds,
                                                     int workers)
{
    std::vector<std::size_t> starts;
    if (pcm.empty()) {
        return starts;
    }
    const auto longest =
        static_cast<std::size_t>(std::max(chunkSeconds, 2 * kCutSearchSeconds) * SpeechEngine::kSampleRate);
    const auto shortest =
        std::min(longest, static_cast<std::size_t>(std::max(kShortestChunkSeconds, 2 * kCutSearchSeconds) *
                                                   SpeechEngine::kSampleRate));
    const auto share = static_cast<std::size_t>(std::max(workers, 1));
    const auto search = static_cast<std::size_t>(kCutSearchSeconds * SpeechEngine::kSampleRate);
    std::size_t start = 0;
    starts.push_back(0);
    const auto nextLength = [&] { return std::clamp((pcm.size() - start) / share, shortest, longest); };
    while (pcm.size() - start > nextLength()) {
        const std::size_t nominal = start + nextLength();
        // Quietest 10 ms frame in [nominal − 3 s, nominal); the later of equals, so silence keeps chunks long.
        std::size_t best = nominal;
        double quietest = -1;
        for (std::size_t frame = nominal - search; frame + kFrameSamples <= nominal; frame += kFrameSamples) {
            const double energy = frameEnergy(pcm, frame);
            if (quietest < 0 || energy <= quietest) {
                quietest = energy;
                best = frame + kFrameSamples / 2;
            }
        }
        start = best;
        starts.push_back(start);
    }
    return starts;
}

int CaptionService::workerCount(int workers, std::size_t chunks, std::int64_t engineBytes)
{
    std::int64_t count = workers > 0 ? workers : QThread::idealThreadCount();
    if (engineBytes > 0) {
        count = std::min(count, kEngineMemoryBudget / engineBytes);
    }
    return int(std::clamp<std::int64_t>(std::min<std::int64_t>(count, std::int64_t(chunks)), 1, 1024));
}

std::vector<CaptionSegment> CaptionService::group(const std::vector<CaptionWord>& words, std::int64_t maxWords)
{
    std::vector<CaptionSegment> lines;
    std::vector<CaptionWord> line;
    const auto flush = [&] {
        if (line.empty()) {
            return;
        }
        QStringList texts;
        for (const CaptionWord& word : line) {
            texts << word.text;
        }
        lines.emplace_back(line.front().start, line.back().end, texts.join(QLatin1Char(' ')), std::move(line));
        line.clear();
    };
    const std::int64_t longest = maxWords > 0 ? 2 * maxWords : 1;
    for (const CaptionWord& word : words) {
        if (!line.empty() && word.start - line.back().end > kLineGap) {
            flush();
        }
        line.push_back(word);
        if (static_cast<std::int64_t>(line.size()) >= longest || endsSentence(word.text)) {
            flush();
        }
    }
    flush();
    return lines;
}

namespace {

// Recognises the chunks of one transcription on worker threads of one engine each. The workers start, and load
// their engines, as soon as the pool is made, so that loading overlaps reading the audio; start() hands them the
// chunks, which each takes in order whenever it is free.
// Thread: made, started and finished on one thread; the progress callback runs on the workers.
class RecognizerPool {
public:
    RecognizerPool(const SpeechEngines& engines, QString locale, int threads, const std::atomic<bool>* cancel)
        : engines_(engines), locale_(std::move(locale)), cancel_(cancel)
    {
        for (int i = 0; i < threads; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }
    RecognizerPool(const RecognizerPool&) = delete;
    RecognizerPool& operator=(const RecognizerPool&) = delete;
    // Stops workers that were never handed chunks, once their engines have loaded.
    ~RecognizerPool() { finish(); }

    // The words of each chunk of `pcm` starting at `starts`, or the first failure. Blocks until the workers end.
    Result<std::vector<std::vector<RecognizedWord>>>
    run(std::span<const std::int16_t> pcm, std::vector<std::size_t> starts, const CaptionService::Progress& progress)
    {
        {
            const std::scoped_lock hold(lock_);
            pcm_ = pcm;
            starts_ = std::move(starts);
            progress_ = progress;
            results_.assign(starts_.size(), std::nullopt);
            started_ = true;
        }
        ready_.notify_all();
        finish();
        if (failure_) {
            return *failure_;
        }
        if (cancelled()) {
            return cancelledError();
        }
        std::vector<std::vector<RecognizedWord>> words;
        for (std::optional<std::vector<RecognizedWord>>& chunk : results_) {
            words.push_back(std::move(chunk).value_or(std::vector<RecognizedWord>{}));
        }
        return words;
    }

private:
    static Error cancelledError()
    {
        return Error::make(Error::Code::cancelled, QStringLiteral("The transcription was cancelled."));
    }

    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

    void finish()
    {
        {
            const std::scoped_lock hold(lock_);
            started_ = true;
        }
        ready_.notify_all();
        workers_.clear();
    }

    void fail(Error error)
    {
        const std::scoped_lock hold(lock_);
        failure_ = failure_.value_or(std::move(error));
    }

    void work()
    {
        std::unique_ptr<SpeechEngine> engine;
        if (!cancelled()) {
            Result<std::unique_ptr<SpeechEngine>> made = engines_.create(locale_);
            if (!made) {
                fail(made.error());
                return;
            }
            engine = std::move(made.value());
        }
        {
            std::unique_lock hold(lock_);
            ready_.wait(hold, [this] { return started_; });
        }
        while (true) {
            std::size_t index = 0;
            {
                const std::scoped_lock hold(lock_);
                if (failure_ || next_ >= starts_.size()) {
                    return;
                }
                if (cancelled() || !engine) {
                    failure_ = failure_.value_or(cancelledError());
                    return;
                }
                index = next_++;
            }
            const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : pcm_.size();
            Result<std::vector<RecognizedWord>> words =
                engine->recognize(pcm_.subspan(starts_[index], end - starts_[index]));
            const std::scoped_lock hold(lock_);
            if (!words) {
                failure_ = failure_.value_or(words.error());
                return;
            }
            results_[index] = std::move(words.value());
            // Progress moves only over chunks finished in order, so it never goes back.
            const double total = double(pcm_.size());
            while (reported_ < starts_.size() && results_[reported_] && !failure_) {
                ++reported_;
                const double reached = reported_ < starts_.size() ? double(starts_[reported_]) : total;
                if (progress_) {
                    progress_(std::min(reached / total, 1.0));
                }
            }
        }
    }

    const SpeechEngines& engines_;
    const QString locale_;
    const std::atomic<bool>* cancel_;

    std::mutex lock_;
    std::condition_variable ready_;
    bool started_ = false;
    std::span<const std::int16_t> pcm_;
    std::vector<std::size_t> starts_;
    CaptionService::Progress progress_;
    std::size_t next_ = 0;
    std::vector<std::optional<std::vector<RecognizedWord>>> results_;
    std::size_t reported_ = 0;
    std::optional<Error> failure_;
    // Last, so the workers are joined before the members they use go.
    std::vector<std::jthread> workers_;
};

// The engines the memory budget, the cores and `workers` allow, and no more than `seconds` of audio keeps busy.
int poolSize(int workers, double seconds, std::int64_t engineBytes)
{
    const double shortest = std::max(CaptionService::kShortestChunkSeconds, 2 * CaptionService::kCutSearchSeconds);
    const auto chunks = static_cast<std::size_t>(std::clamp(std::ceil(seconds / shortest), 1.0, 1024.0));
    return CaptionService::workerCount(workers, chunks, engineBytes);
}

Result<std::vector<CaptionSegment>> recognize(RecognizerPool& pool, int threads, std::span<const std::int16_t> pcm,
                                              std::int64_t maxWords, const CaptionService::Progress& progress,
                                              double chunkSeconds)
{
    std::vector<std::size_t> starts = CaptionService::chunkStarts(pcm, chunkSeconds, threads);
    if (starts.empty()) {
        return std::vector<CaptionSegment>{};
    }
    Result<std::vector<std::vector<RecognizedWord>>> chunks = pool.run(pcm, starts, progress);
    if (!chunks) {
        return chunks.error();
    }
    std::vector<CaptionWord> words;
    for (std::size_t index = 0; index < starts.size(); ++index) {
        const double offset = double(starts[index]) / SpeechEngine::kSampleRate;
        for (const RecognizedWord& word : chunks.value()[index]) {
            words.push_back({offset + word.start, offset + word.start + word.duration, word.text});
        }
    }
    return CaptionService::group(words, maxWords);
}

} // namespace

Result<std::vector<CaptionSegment>> CaptionService::transcribe(const QString& path, const QString& locale,
                                                               std::int64_t maxWords, const Progress& progress,
                                                               const std::atomic<bool>* cancel,
                                                               const SpeechEngines& engines, int workers)
{
    const SpeechStatus status = SpeechStatusModel::check(locale, engines);
    if (!status.available) {
        return unavailable(locale, status.missingPackage);
    }
    Result<AudioReader> reader = AudioReader::open(path, 1);
    if (!reader) {
        return reader.error();
    }
    // The engines load while the audio is read; the track's stated length sizes the pool (0 when unknown: all).
    const double stated = reader->track().durationSeconds;
    const int threads = poolSize(workers, stated > 0 ? stated : 1e9, engines.engineMemoryBytes(status.locale));
    RecognizerPool pool(engines, status.locale, threads, cancel);
    const Result<std::vector<std::int16_t>> pcm = speechSamples(std::move(reader).value(), cancel);
    if (!pcm) {
        return pcm.error();
    }
    return recognize(pool, threads, pcm.value(), maxWords, progress, kChunkSeconds);
}

Result<std::vector<CaptionSegment>>
CaptionService::transcribeSamples(std::span<const std::int16_t> pcm, const QString& locale, std::int64_t maxWords,
                                  const Progress& progress, const std::atomic<bool>* cancel,
                                  const SpeechEngines& engines, int workers, double chunkSeconds)
{
    const SpeechStatus status = SpeechStatusModel::check(locale, engines);
    if (!status.available) {
        return unavailable(locale, status.missingPackage);
    }
    if (pcm.empty()) {
        return std::vector<CaptionSegment>{};
    }
    const double seconds = double(pcm.size()) / SpeechEngine::kSampleRate;
    const int threads = poolSize(workers, seconds, engines.engineMemoryBytes(status.locale));
    RecognizerPool pool(engines, status.locale, threads, cancel);
    return recognize(pool, threads, pcm, maxWords, progress, chunkSeconds);
}

} // namespace vorlen
