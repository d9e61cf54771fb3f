#include "Services/Captions/CaptionService.h"

#include "Platform/Media/AudioReader.h"
#include "Services/Captions/SpeechStatusModel.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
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

Result<std::vector<std::int16_t>> speechSamples(const QString& path, const std::atomic<bool>* cancel)
{
    Result<AudioReader> opened = AudioReader::open(path, 1);
    if (!opened) {
        return opened.error();
    }
    AudioReader reader = std::move(opened.value());
    Decimator decimator;
    std::vector<float> block(static_cast<std::size_t>(kReadFrames));
    std::vector<std::int16_t> pcm;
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

std::vector<std::size_t> CaptionService::chunkStarts(std::span<const std::int16_t> pcm, double chunkSeconds)
{
    std::vector<std::size_t> starts;
    if (pcm.empty()) {
        return starts;
    }
    const auto chunk =
        static_cast<std::size_t>(std::max(chunkSeconds, 2 * kCutSearchSeconds) * SpeechEngine::kSampleRate);
    const auto search = static_cast<std::size_t>(kCutSearchSeconds * SpeechEngine::kSampleRate);
    std::size_t start = 0;
    starts.push_back(0);
    while (pcm.size() - start > chunk) {
        const std::size_t nominal = start + chunk;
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

Result<std::vector<CaptionSegment>> CaptionService::transcribe(const QString& path, const QString& locale,
                                                               std::int64_t maxWords, const Progress& progress,
                                                               const std::atomic<bool>* cancel,
                                                               const SpeechEngines& engines, int workers)
{
    const SpeechStatus status = SpeechStatusModel::check(locale, engines);
    if (!status.available) {
        return unavailable(locale, status.missingPackage);
    }
    const Result<std::vector<std::int16_t>> pcm = speechSamples(path, cancel);
    if (!pcm) {
        return pcm.error();
    }
    return recognize(pcm.value(), status.locale, maxWords, progress, cancel, engines, workers, kChunkSeconds);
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
    return recognize(pcm, status.locale, maxWords, progress, cancel, engines, workers, chunkSeconds);
}

Result<std::vector<CaptionSegment>> CaptionService::recognize(std::span<const std::int16_t> pcm,
                                                              const QString& installed, std::int64_t maxWords,
                                                              const Progress& progress, const std::atomic<bool>* cancel,
                                                              const SpeechEngines& engines, int workers,
                                                              double chunkSeconds)
{
    const std::vector<std::size_t> starts = chunkStarts(pcm, chunkSeconds);
    if (starts.empty()) {
        return std::vector<CaptionSegment>{};
    }
    const std::size_t chunks = starts.size();
    const double total = double(pcm.size()) / SpeechEngine::kSampleRate;

    struct Shared {
        std::mutex lock;
        std::size_t next = 0;
        std::vector<std::optional<std::vector<RecognizedWord>>> results;
        std::size_t reported = 0;
        std::optional<Error> failure;
    } shared;
    shared.results.resize(chunks);

    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    const auto work = [&] {
        std::unique_ptr<SpeechEngine> engine;
        while (true) {
            std::size_t index = 0;
            {
                const std::scoped_lock hold(shared.lock);
                if (shared.failure || shared.next >= chunks) {
                    return;
                }
                if (cancelled()) {
                    shared.failure =
                        Error::make(Error::Code::cancelled, QStringLiteral("The transcription was cancelled."));
                    return;
                }
                index = shared.next++;
            }
            if (!engine) {
                Result<std::unique_ptr<SpeechEngine>> made = engines.create(installed);
                if (!made) {
                    const std::scoped_lock hold(shared.lock);
                    shared.failure = shared.failure.value_or(made.error());
                    return;
                }
                engine = std::move(made.value());
            }
            const std::size_t end = index + 1 < chunks ? starts[index + 1] : pcm.size();
            Result<std::vector<RecognizedWord>> words =
                engine->recognize(pcm.subspan(starts[index], end - starts[index]));
            const std::scoped_lock hold(shared.lock);
            if (!words) {
                shared.failure = shared.failure.value_or(words.error());
                return;
            }
            shared.results[index] = std::move(words.value());
            // Progress moves only over chunks finished in order, so it never goes back.
            while (shared.reported < chunks && shared.results[shared.reported] && !shared.failure) {
                ++shared.reported;
                const double reached =
                    shared.reported < chunks ? double(starts[shared.reported]) / SpeechEngine::kSampleRate : total;
                if (progress) {
                    progress(std::min(reached / total, 1.0));
                }
            }
        }
    };

    const int threads = workerCount(workers, chunks, engines.engineMemoryBytes(installed));
    {
        std::vector<std::jthread> pool;
        for (int i = 1; i < threads; ++i) {
            pool.emplace_back(work);
        }
        work();
    }
    if (shared.failure) {
        return *shared.failure;
    }
    if (cancelled()) {
        return Error::make(Error::Code::cancelled, QStringLiteral("The transcription was cancelled."));
    }

    std::vector<CaptionWord> words;
    for (std::size_t index = 0; index < chunks; ++index) {
        const double offset = double(starts[index]) / SpeechEngine::kSampleRate;
        for (const RecognizedWord& word : *shared.results[index]) {
            words.push_back({offset + word.start, offset + word.start + word.duration, word.text});
        }
    }
    return group(words, maxWords);
}

} // namespace vorlen
