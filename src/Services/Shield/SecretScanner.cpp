#include "Services/Shield/SecretScanner.h"

#include "Platform/Image/BrightnessGrid.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/VideoReader.h"
#include "Services/Shield/SecretTracker.h"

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
// Longest stretch of source time in which only changed bands of frames are read.
constexpr double kWholeReadSeconds = 10.0;
// A change confined to one cell (a blinking cursor, a typed character) is read once it has lasted this long since
// the last read: a secret completed by one character must not stay unread for long.
constexpr double kSingleCellWait = 0.5;
// Pictures of the changed frames shown between two reads, kept for the tracker to follow secrets on; when they
// would take more memory than this, the frame is read instead.
constexpr qsizetype kChangedFramesBytes = 48 * 1024 * 1024;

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

// Rows of a frame, as fractions of its height from the top.
struct Band {
    double top = 0;
    double bottom = 1;
};

// The rows of cells that differ between two signatures, widened by a row each way; nothing when they differ
// in length or the band would cover most of the frame anyway.
std::optional<Band> changedBand(const std::vector<float>& current, const std::vector<float>& lastRead)
{
    if (current.size() != lastRead.size() || current.size() != static_cast<size_t>(kColumns * kRows)) {
        return std::nullopt;
    }
    int first = kRows;
    int last = -1;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const size_t cell = static_cast<size_t>(row * kColumns + column);
            if (std::abs(current[cell] - lastRead[cell]) > kCellTolerance) {
                first = std::min(first, row);
                last = std::max(last, row);
                break;
            }
        }
    }
    if (last < 0) {
        return std::nullopt;
    }
    first = std::max(first - 1, 0);
    last = std::min(last + 1, kRows - 1);
    if (last - first + 1 > kRows * 6 / 10) {
        return std::nullopt;
    }
    return Band{double(first) / kRows, double(last + 1) / kRows};
}

// Recognises submitted frames on `recognizers.size()` worker threads, each with its own recognizer.
// Thread: submit(), collect() and the destructor are called by the scanning thread only.
class RecognitionPool {
public:
    struct Outcome {
        std::vector<SecretSighting> sightings;
        bool failed = false;
        QImage picture; // the frame in grey, for the tracker's pixel checks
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

    // Blocks while `capacity` frames are being recognised. `band`: only the rows from top to bottom (fractions of
    // the height) are read; the whole frame when absent.
    void submit(size_t index, DecodedPicture frame, std::optional<Band> band)
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return inFlight_ < capacity_; });
        ++inFlight_;
        queue_.push_back({index, std::move(frame), band});
        wake_.notify_one();
    }

    // The outcome of the frame of read index `index` once its recognition has ended; nothing before. With
    // `wait`, blocks until then (the frame must have been submitted).
    std::optional<Outcome> take(size_t index, bool wait)
    {
        std::unique_lock lock(mutex_);
        if (wait) {
            done_.wait(lock, [&] { return outcomes_.count(index) > 0; });
        }
        const auto found = outcomes_.find(index);
        if (found == outcomes_.end()) {
            return std::nullopt;
        }
        Outcome outcome = std::move(found->second);
        outcomes_.erase(found);
        return outcome;
    }

private:
    struct Job {
        size_t index = 0;
        DecodedPicture frame;
        std::optional<Band> band;
    };

    // The secrets of `picture`, reading only `band` of it when given.
    Result<std::vector<SecretSighting>> readBand(TextRecognizer& recognizer, const QImage& picture,
                                                 const std::optional<Band>& band) const
    {
        if (!band || picture.isNull()) {
            return SecretScanner::read(recognizer, picture, options_);
        }
        const int top = std::clamp(static_cast<int>(std::floor(band->top * picture.height())), 0, picture.height() - 1);
        const int bottom =
            std::clamp(static_cast<int>(std::ceil(band->bottom * picture.height())), top + 1, picture.height());
        Result<std::vector<SecretSighting>> read =
            SecretScanner::read(recognizer, picture.copy(0, top, picture.width(), bottom - top), options_);
        if (read) {
            const double height = picture.height();
            for (SecretSighting& sighting : read.value()) {
                const QRectF& r = sighting.rect;
                sighting.rect = QRectF(r.x(), (top + r.y() * (bottom - top)) / height, r.width(),
                                       r.height() * (bottom - top) / height);
            }
        }
        return read;
    }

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
            // Only the frames read are converted, here on the worker. Recognition reads the colours: text in a
            // colour of little luma (pure red on a dark terminal) is barely apart from its ground in grey.
            QImage grey = job.frame.grey();
            const QImage colour = job.frame.colour();
            Result<std::vector<SecretSighting>> read = readBand(recognizer, colour.isNull() ? grey : colour, job.band);
            job.frame = DecodedPicture();
            {
                const std::scoped_lock lock(mutex_);
                Outcome& outcome = outcomes_[job.index];
                outcome.picture = std::move(grey);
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
    const double nominal = videoTrack.nominalFrameRate;
    const double frameDuration = nominal > 1 ? 1.0 / nominal : 1.0 / 30.0;
    // Frames reach the tracker in read order, each with its picture, as their recognitions end.
    SecretTracker tracker(lo, frameDuration, 2);
    SecretScanResult result;
    size_t tracked = 0;

    std::int64_t decoded = 0;
    double lastDecoded = lo;
    std::vector<std::pair<double, double>> readList; // (time, change start) per read frame
    std::optional<std::vector<float>> lastReadSignature;
    std::optional<std::vector<float>> previousSignature;
    double lastReadTime = -std::numeric_limits<double>::infinity();
    std::optional<double> changeStart;
    std::optional<HeldFrame> pending;

    // The frames shown since the last read whose picture changed, and those of every read not yet tracked: a
    // secret's mask follows its text on each of them, not only on the frames read.
    std::vector<ChangedFrame> changed;
    qsizetype changedBytes = 0;
    std::map<size_t, std::vector<ChangedFrame>> changedBefore;
    const auto feed = [&](bool wait) {
        while (tracked < readList.size()) {
            std::optional<RecognitionPool::Outcome> outcome = pool.take(tracked, wait);
            if (!outcome) {
                return;
            }
            result.framesFailed += outcome->failed ? 1 : 0;
            std::vector<ChangedFrame> between;
            if (const auto found = changedBefore.find(tracked); found != changedBefore.end()) {
                between = std::move(found->second);
                changedBefore.erase(found);
            }
            tracker.add(ScannedFrame{readList[tracked].first, readList[tracked].second, std::move(outcome->sightings)},
                        outcome->picture, between);
            ++tracked;
        }
    };
    double lastWholeRead = -std::numeric_limits<double>::infinity();
    const auto submit = [&](DecodedPicture picture, double time, std::vector<float> frameSignature, double change) {
        feed(false);
        // Rows that did not change since the last read hold what was read there (the tracker keeps their
        // secrets by their pixels), so only the changed band is read; the whole frame now and then, which gives
        // recognition another look at what it missed.
        std::optional<Band> band;
        if (lastReadSignature && time - lastWholeRead < kWholeReadSeconds) {
            band = changedBand(frameSignature, *lastReadSignature);
        }
        if (!band) {
            lastWholeRead = time;
        }
        // A frame held back and read at the end was kept as a changed frame too.
        while (!changed.empty() && changed.back().time >= time) {
            changed.pop_back();
        }
        if (!changed.empty()) {
            changedBefore[readList.size()] = std::move(changed);
        }
        changed.clear();
        changedBytes = 0;
        pool.submit(readList.size(), std::move(picture), band);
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
        const QSize frameSize = frame.size();
        const qsizetype frameBytes = qsizetype(frameSize.width()) * frameSize.height();
        // Keeps the frame for the tracker when it is not read and its picture moved since the frame before.
        const auto keepIfChanged = [&](const DecodedPicture& picture) {
            if (previousSignature && changedCells(current, *previousSignature) > 0) {
                changedBytes += frameBytes;
                changed.push_back({t, picture.grey()});
            }
        };
        if (!lastReadSignature) {
            submit(std::move(frame), t, current, lo);
        } else {
            const int d = changedCells(current, *lastReadSignature);
            if (d == 0) {
                keepIfChanged(frame);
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
                    readNow = since >= kSingleCellWait;
                }
                readNow = readNow || changedBytes + frameBytes > kChangedFramesBytes;
                if (readNow) {
                    submit(std::move(frame), t, current, *changeStart);
                } else {
                    keepIfChanged(frame);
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
    feed(true);
    if (!readList.empty() && result.framesFailed == static_cast<std::int64_t>(readList.size())) {
        return Error::make(Error::Code::generic, QStringLiteral("Text recognition failed on every frame read."));
    }
    const double trackingEnd = options.range ? hi : std::max(lastDecoded + frameDuration, duration);
    result.redactions = tracker.finish(trackingEnd);
    for (const auto& [time, change] : readList) {
        result.readTimes.push_back(time);
    }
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

Result<std::vector<double>> changeTimes(const QString& movie, const SecretScanOptions& options,
                                        const std::atomic<bool>* cancel)
{
    Result<VideoReader> opened = VideoReader::open(movie, 0, 4);
    if (!opened) {
        return opened.error();
    }
    VideoReader reader = std::move(opened.value());
    // The scan's own choice of frames, without reading them: the first, then each changed picture at most every
    // `interval` (at once on a scene change, within half a second for a one-cell change), and the last one held.
    std::vector<double> times;
    std::optional<std::vector<float>> lastChosen;
    std::optional<std::vector<float>> previous;
    double lastChosenTime = -std::numeric_limits<double>::infinity();
    // The latest changed frame not chosen yet (a plain flag and time: g++ cannot follow an optional here).
    bool holding = false;
    double held = 0;
    qsizetype changedBytes = 0; // the changed frames the scan keeps for its tracker since the last chosen
    while (true) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            return Error::make(Error::Code::cancelled, QStringLiteral("The check was cancelled."));
        }
        Result<std::optional<DecodedPicture>> next = reader.nextPicture();
        if (!next) {
            return next.error();
        }
        if (!next.value()) {
            break;
        }
        const double t = next.value()->timeSeconds();
        std::vector<float> current = next.value()->brightnessGrid(kColumns, kRows);
        const QSize size = next.value()->size();
        const qsizetype frameBytes = qsizetype(size.width()) * size.height();
        const auto choose = [&] {
            times.push_back(t);
            lastChosen = current;
            lastChosenTime = t;
            holding = false;
            changedBytes = 0;
        };
        const auto keepIfChanged = [&] {
            if (previous && changedCells(current, *previous) > 0) {
                changedBytes += frameBytes;
            }
        };
        if (!lastChosen) {
            choose();
        } else if (const int d = changedCells(current, *lastChosen); d == 0) {
            keepIfChanged();
            holding = false;
        } else {
            const double since = t - lastChosenTime;
            const double cells = std::max<double>(static_cast<double>(current.size()), 1.0);
            const double sceneFraction =
                previous && previous->size() == current.size() ? changedCells(current, *previous) / cells : 1.0;
            const bool now = (sceneFraction >= options.sceneChange && since >= 0.1) ||
                             (d >= 2 ? since >= options.interval - 0.000001 : since >= kSingleCellWait) ||
                             changedBytes + frameBytes > kChangedFramesBytes;
            if (now) {
                choose();
            } else {
                keepIfChanged();
                holding = true;
                held = t;
            }
        }
        previous = std::move(current);
    }
    if (holding) {
        times.push_back(held);
    }
    return times;
}

} // namespace SecretScanner

} // namespace vorlen
