#include "Services/Shield/SecretScanner.h"

#include "Platform/Image/BrightnessGrid.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/VideoReader.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace vorlen {

namespace SecretScanner {

namespace {

constexpr int kColumns = 64;
constexpr int kRows = 40;
constexpr float kCellTolerance = 1.5f;

int changedCells(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) {
        return static_cast<int>(a.size());
    }
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        changed += std::abs(a[i] - b[i]) > kCellTolerance ? 1 : 0;
    }
    return changed;
}

// Recognises submitted frames on `recognizers.size()` worker threads, each with its own recognizer.
// Thread: submit(), collect() and the destructor are called by the scanning thread only.
class RecognitionPool {
public:
    struct Outcome {
        std::vector<SecretSighting> sightings;
        bool failed = false;
    };

    RecognitionPool(std::vector<std::unique_ptr<TextRecognizer>> recognizers, SecretScanOptions options)
        : options_(std::move(options))
    {
        for (std::unique_ptr<TextRecognizer>& recognizer : recognizers) {
            workers_.emplace_back(
                [this, owned = std::shared_ptr<TextRecognizer>(std::move(recognizer))] { work(*owned); });
        }
        capacity_ = workers_.size();
    }

    ~RecognitionPool()
    {
        {
            const std::scoped_lock lock(mutex_);
            stopping_ = true;
            // Frames not started yet are dropped; a recognition under way runs to its end.
            queue_.clear();
        }
        wake_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    // Blocks while `capacity` frames are being recognised.
    void submit(size_t index, DecodedPicture frame)
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return inFlight_ < capacity_; });
        ++inFlight_;
        queue_.push_back({index, std::move(frame)});
        wake_.notify_one();
    }

    // Waits for every submitted frame; the outcomes by read index.
    std::map<size_t, Outcome> collect()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return inFlight_ == 0; });
        return std::move(outcomes_);
    }

private:
    struct Job {
        size_t index = 0;
        DecodedPicture frame;
    };

    void work(TextRecognizer& recognizer)
    {
        while (true) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return;
                }
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            // Only the frames read are converted, here on the worker and in grey, which is all recognition uses.
            Result<std::vector<SecretSighting>> read = SecretScanner::read(recognizer, job.frame.grey(), options_);
            job.frame = DecodedPicture();
            {
                const std::scoped_lock lock(mutex_);
                Outcome& outcome = outcomes_[job.index];
                if (read) {
                    outcome.sightings = std::move(read.value());
                } else {
                    outcome.failed = true;
                }
                --inFlight_;
            }
            done_.notify_all();
        }
    }

    const SecretScanOptions options_;
    std::vector<std::thread> workers_;
    size_t capacity_ = 1;
    std::mutex mutex_; // guards the members below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> queue_;
    std::map<size_t, Outcome> outcomes_;
    size_t inFlight_ = 0;
    bool stopping_ = false;
};

struct HeldFrame {
    DecodedPicture picture;
    double time = 0;
    std::vector<float> signature;
};

} // namespace

std::vector<float> signature(const QImage& frame)
{
    return brightnessGrid(frame, kColumns, kRows);
}

Result<SecretScanResult> scan(const QString& movie, const SecretScanOptions& options, const Progress& progress,
                              const TextRecognizerFactory& recognizers, const std::atomic<bool>* cancel)
{
    const auto startInstant = std::chrono::steady_clock::now();
    const Result<MediaInfo> info = probeMedia(movie, MediaFormats::recordings);
    if (!info) {
        return info.error();
    }
    if (info.value().videoTracks.empty()) {
        return SecretShieldErrors::noVideoTrack(QFileInfo(movie).fileName());
    }
    const VideoTrackInfo& videoTrack = info.value().videoTracks.front();
    const double duration = info.value().durationSeconds;
    double lo = 0;
    double hi = duration;
    if (options.range) {
        lo = std::max(options.range->first, 0.0);
        hi = std::min(options.range->second, duration);
    }
    // Decoding is most of a scan of a still recording; frame threads spread it over the cores recognition leaves.
    Result<VideoReader> opened = VideoReader::open(movie, 0, 4, MediaFormats::recordings);
    if (!opened) {
        return opened.error();
    }
    VideoReader reader = std::move(opened.value());
    if (lo > 0) {
        if (Result<void> sought = reader.seek(lo); !sought) {
            return sought.error();
        }
    }
    const int cap = std::max(options.concurrency, 1);
    std::vector<std::unique_ptr<TextRecognizer>> engines;
    for (int i = 0; i < cap; ++i) {
        Result<std::unique_ptr<TextRecognizer>> made = recognizers.make();
        if (!made) {
            return made.error();
        }
        engines.push_back(std::move(made.value()));
    }
    RecognitionPool pool(std::move(engines), options);

    std::int64_t decoded = 0;
    double lastDecoded = lo;
    std::vector<std::pair<double, double>> readList; // (time, change start) per read frame
    std::optional<std::vector<float>> lastReadSignature;
    std::optional<std::vector<float>> previousSignature;
    double lastReadTime = -std::numeric_limits<double>::infinity();
    std::optional<double> changeStart;
    std::optional<HeldFrame> pending;

    const auto submit = [&](DecodedPicture picture, double time, std::vector<float> frameSignature, double change) {
        pool.submit(readList.size(), std::move(picture));
        readList.emplace_back(time, change);
        lastReadSignature = std::move(frameSignature);
        lastReadTime = time;
        changeStart.reset();
        pending.reset();
    };

    while (true) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            return Error::make(Error::Code::cancelled, QStringLiteral("The scan was cancelled."));
        }
        Result<std::optional<DecodedPicture>> next = reader.nextPicture();
        if (!next) {
            return next.error();
        }
        if (!next.value()) {
            break;
        }
        DecodedPicture& frame = *next.value();
        const double t = frame.timeSeconds();
        if (t >= hi) {
            break;
        }
        ++decoded;
        lastDecoded = t;
        if (decoded % 15 == 0 && progress) {
            progress(std::min(0.99, (t - lo) / std::max(hi - lo, 0.001)));
        }
        std::vector<float> current = frame.brightnessGrid(kColumns, kRows);
        if (!lastReadSignature) {
            submit(std::move(frame), t, current, lo);
        } else {
            const int d = changedCells(current, *lastReadSignature);
            if (d == 0) {
                pending.reset();
                changeStart.reset();
            } else {
                if (!changeStart) {
                    changeStart = t;
                }
                const double since = t - lastReadTime;
                const double cells = std::max<double>(static_cast<double>(current.size()), 1.0);
                const double sceneFraction = previousSignature && previousSignature->size() == current.size()
                                                 ? changedCells(current, *previousSignature) / cells
                                                 : 1.0;
                bool readNow = false;
                if (sceneFraction >= options.sceneChange && since >= 0.1) {
                    readNow = true;
                } else if (d >= 2) {
                    readNow = since >= 2.0 || since >= options.interval - 0.000001;
                } else {
                    readNow = since >= 2.0;
                }
                if (readNow) {
                    submit(std::move(frame), t, current, *changeStart);
                } else {
                    pending = HeldFrame{std::move(frame), t, current};
                }
            }
        }
        previousSignature = std::move(current);
    }
    if (pending && changeStart) {
        HeldFrame held = std::move(*pending);
        submit(std::move(held.picture), held.time, std::move(held.signature), *changeStart);
    }
    std::map<size_t, RecognitionPool::Outcome> outcomes = pool.collect();

    SecretScanResult result;
    std::vector<ScannedFrame> frames;
    for (size_t i = 0; i < readList.size(); ++i) {
        ScannedFrame scanned{readList[i].first, readList[i].second, {}};
        if (const auto found = outcomes.find(i); found != outcomes.end()) {
            scanned.sightings = std::move(found->second.sightings);
            result.framesFailed += found->second.failed ? 1 : 0;
        }
        frames.push_back(std::move(scanned));
    }
    if (!frames.empty() && result.framesFailed == static_cast<std::int64_t>(frames.size())) {
        return Error::make(Error::Code::generic, QStringLiteral("Text recognition failed on every frame read."));
    }
    const double nominal = videoTrack.nominalFrameRate;
    const double frameDuration = nominal > 1 ? 1.0 / nominal : 1.0 / 30.0;
    const double trackingEnd = options.range ? hi : std::max(lastDecoded + frameDuration, duration);
    result.redactions = track(frames, lo, trackingEnd, frameDuration, 2);
    result.framesDecoded = decoded;
    result.framesRead = static_cast<std::int64_t>(readList.size());
    result.duration = trackingEnd - lo;
    result.interval = options.interval;
    if (progress) {
        progress(1.0);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startInstant).count();
    return result;
}

} // namespace SecretScanner

} // namespace vorlen
