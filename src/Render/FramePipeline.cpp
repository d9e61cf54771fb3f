#include "Render/FramePipeline.h"

#include "Platform/Process/ThreadName.h"
#include "Render/Composition/VideoCompositor.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// A bounded first-in first-out hand-over between threads: fetching runs at most a few frames ahead of drawing.
// Thread: any number of producers and consumers.
template <class T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    // Blocks while full. False once the queue was closed (the item is dropped).
    bool push(T item)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_) {
            return false;
        }
        items_.push_back(std::move(item));
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // Blocks while empty. None once the producers finished and every item was taken, or after close().
    std::optional<T> pop()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || finished_ || !items_.empty(); });
        if (closed_ || items_.empty()) {
            return std::nullopt;
        }
        T item = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return item;
    }

    // No more items will come.
    void finish()
    {
        {
            const std::scoped_lock lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    // Nothing more is taken: waiting pushes return false, waiting pops none, and queued items are dropped.
    void close()
    {
        {
            const std::scoped_lock lock(mutex_);
            closed_ = true;
            items_.clear();
        }
        changed_.notify_all();
    }

private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::deque<T> items_;
    bool finished_ = false;
    bool closed_ = false;
};

// A drawn frame, or what the run's conversion made of it.
struct Drawn {
    QImage image;
    VideoPicture picture;
};

struct NumberedFrame {
    std::int64_t index = 0;
    VideoCompositor::PreparedFrame prepared;
};

// Frames drawn out of order by several threads, handed on in frame order. A drawer reserves its place before it
// takes a frame to draw, and at most `window` frames are drawn or being drawn and not yet handed on: a consumer
// that takes slowly (a player keeps pace with a clock) holds the drawers back instead of letting finished frames
// pile up.
// Thread: drawing threads call reserve(), cancelReservation(), put() and drawerDone(); one consumer calls
// takeNext().
class OrderedFrames {
public:
    OrderedFrames(std::size_t window, int drawers) : window_(std::int64_t(window)), drawersLeft_(drawers) {}

    // Blocks while `window` frames are reserved. False once closed.
    bool reserve()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || reserved_ < window_; });
        if (closed_) {
            return false;
        }
        ++reserved_;
        return true;
    }

    // Gives back a reservation that found no frame to draw.
    void cancelReservation()
    {
        {
            const std::scoped_lock lock(mutex_);
            --reserved_;
        }
        changed_.notify_all();
    }

    // Keeps a reserved frame for its turn. False once closed.
    bool put(std::int64_t index, Drawn frame)
    {
        {
            const std::scoped_lock lock(mutex_);
            if (closed_) {
                return false;
            }
            frames_.emplace(index, std::move(frame));
        }
        changed_.notify_all();
        return true;
    }

    void drawerDone()
    {
        {
            const std::scoped_lock lock(mutex_);
            --drawersLeft_;
        }
        changed_.notify_all();
    }

    // The next frame in order with its index; none once every drawer is done without it, or after close().
    std::optional<std::pair<std::int64_t, Drawn>> takeNext()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || drawersLeft_ == 0 || frames_.count(next_) > 0; });
        const auto found = frames_.find(next_);
        if (closed_ || found == frames_.end()) {
            return std::nullopt;
        }
        std::pair<std::int64_t, Drawn> frame{next_, std::move(found->second)};
        frames_.erase(found);
        ++next_;
        --reserved_;
        lock.unlock();
        changed_.notify_all();
        return frame;
    }

    void close()
    {
        {
            const std::scoped_lock lock(mutex_);
            closed_ = true;
            frames_.clear();
        }
        changed_.notify_all();
    }

private:
    const std::int64_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::map<std::int64_t, Drawn> frames_;
    std::int64_t next_ = 0;
    std::int64_t reserved_ = 0;
    int drawersLeft_ = 0;
    bool closed_ = false;
};

// The first error of the run's threads.
class FirstError {
public:
    void set(const Error& error)
    {
        const std::scoped_lock lock(mutex_);
        if (!error_) {
            error_ = error;
        }
        failed_.store(true, std::memory_order_release);
    }
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::optional<Error> get() const
    {
        const std::scoped_lock lock(mutex_);
        return error_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Error> error_; // guarded by mutex_
    std::atomic<bool> failed_{false};
};

} // namespace

int FramePipeline::drawingThreadCount()
{
    return std::clamp(QThread::idealThreadCount() / 3, 1, kMaxDrawingThreads);
}

Error FramePipeline::cancelledError()
{
    return Error::make(Error::Code::cancelled, QStringLiteral("Rendering was cancelled"));
}

FramePipeline::FramePipeline(std::shared_ptr<const Composition> composition, const std::atomic<bool>* cancel,
                             int drawers)
    : composition_(std::move(composition)), cancel_(cancel), drawers_(std::clamp(drawers, 1, kMaxDrawingThreads))
{
}

template <class TakeDrawn>
Result<void> FramePipeline::runDrawn(std::int64_t count, const FrameTimes& timeOf, const Convert& convert,
                                     const TakeDrawn& take, const Check& check)
{
    warnings_ = {};
    if (count <= 0) {
        return {};
    }
    const std::shared_ptr<const Composition> composition = composition_;
    BoundedQueue<NumberedFrame> prepared(kFramesInFlight);
    OrderedFrames drawn(std::size_t(kFramesInFlight + drawers_), drawers_);
    FirstError firstError;
    // Each written by its own thread, read after the joins.
    RenderWarnings fetchWarnings;
    std::vector<RenderWarnings> drawWarnings(static_cast<std::size_t>(drawers_));

    std::thread fetcher([&] {
        nameCurrentThread("vorlen.fetch");
        VideoCompositor compositor(composition, VideoCompositor::Reading::inOrder);
        compositor.openSources(timeOf(0));
        for (std::int64_t index = 0; index < count; ++index) {
            if (isCancelled() || firstError.failed()) {
                break;
            }
            NumberedFrame frame{index, compositor.prepare(timeOf(index))};
            if (check) {
                if (std::optional<Error> failure = check(compositor.warnings())) {
                    firstError.set(*failure);
                    break;
                }
            }
            if (!prepared.push(std::move(frame))) {
                break;
            }
        }
        fetchWarnings = compositor.warnings();
        prepared.finish();
    });

    std::vector<std::thread> drawing;
    for (int drawer = 0; drawer < drawers_; ++drawer) {
        drawing.emplace_back([&, drawer] {
            nameCurrentThread("vorlen.render");
            RenderWarnings& warnings = drawWarnings[std::size_t(drawer)];
            if (drawer == 0) {
                // Opening and decoding the sources takes as long as painting the background: do both at once.
                VideoCompositor::warmUp(*composition, timeOf(0));
            }
            while (drawn.reserve()) {
                std::optional<NumberedFrame> frame = prepared.pop();
                if (!frame) {
                    drawn.cancelReservation();
                    break;
                }
                Drawn done{VideoCompositor::draw(*composition, frame->prepared, &warnings), {}};
                frame->prepared = {};
                if (convert) {
                    Result<VideoPicture> converted = convert(done.image);
                    if (!converted) {
                        firstError.set(converted.error());
                        drawn.close();
                        break;
                    }
                    done = Drawn{QImage(), std::move(converted).value()};
                }
                if (!drawn.put(frame->index, std::move(done))) {
                    break;
                }
            }
            drawn.drawerDone();
        });
    }

    std::int64_t taken = 0;
    while (auto frame = drawn.takeNext()) {
        if (isCancelled() || firstError.failed()) {
            break;
        }
        if (Result<void> took = take(frame->first, std::move(frame->second)); !took) {
            firstError.set(took.error());
            break;
        }
        ++taken;
    }
    prepared.close();
    drawn.close();
    fetcher.join();
    for (std::thread& thread : drawing) {
        thread.join();
    }

    warnings_ = fetchWarnings;
    for (const RenderWarnings& warnings : drawWarnings) {
        warnings_.merge(warnings);
    }
    if (isCancelled()) {
        return cancelledError();
    }
    if (check) {
        if (std::optional<Error> failure = check(warnings_)) {
            firstError.set(*failure);
        }
    }
    if (const std::optional<Error> error = firstError.get()) {
        return *error;
    }
    if (taken != count) {
        return Error::make(Error::Code::generic, QStringLiteral("Rendering stopped before the last frame."));
    }
    return {};
}

Result<void> FramePipeline::run(std::int64_t count, const FrameTimes& timeOf, const Take& take, const Check& check)
{
    return runDrawn(
        count, timeOf, {}, [&](std::int64_t index, Drawn frame) { return take(index, std::move(frame.image)); }, check);
}

Result<void> FramePipeline::run(std::int64_t count, const FrameTimes& timeOf, const Convert& convert,
                                const TakePicture& take, const Check& check)
{
    return runDrawn(
        count, timeOf, convert, [&](std::int64_t index, Drawn frame) { return take(index, std::move(frame.picture)); },
        check);
}

} // namespace vorlen
