/*
 * Writes a ProRes 4444 movie with transparency, encoding frames in parallel and muxing them in
 * order. The append calls each queue a Slot; encode slots also go to worker threads, each with an
 * encoder of its own, while repeats and later blanks reuse a packet already made. The owner's
 * thread alone writes to the file, taking slots from the front of `pending` as their packets
 * become ready, and it waits when too many are outstanding. open() must come first, and finish()
 * or cancel() ends the movie. The output is a temporary that finish() commits once the file is
 * complete.
 */
#include "Platform/Media/AlphaMovieWriter.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/TemporaryOutput.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vorlen {

namespace {

// Caps the encoders, each of which has a thread and buffers of its own.
constexpr int kAlphaMaxThreads = 16;
constexpr int kAlphaMaxSide = 16384;
// Slots waiting to be written, repeats included: bounds the packets held while one slow frame encodes.
constexpr size_t kAlphaMaxSlots = 512;
// ProRes quantiser of the layers: 4 keeps edges of text and sprites clean at about 4444's usual data rate.
constexpr int kAlphaQuantiser = 4;

QString alphaFileName(const QString& path)
{
    return quotedForMessage(QFileInfo(path).fileName());
}

// A `status` of 0 means there is no FFmpeg error to add to the sentence.
Error alphaCannotWrite(const QString& path, Error::Code code, int status = 0)
{
    const QString sentence = QStringLiteral("Could not write %1.").arg(alphaFileName(path));
    return status != 0 ? ffmpegError(code, sentence, status) : Error::make(code, sentence);
}

// 1 / alpha for every 8-bit alpha, so unpremultiplying costs a multiply per channel.
const std::array<float, 256>& alphaReciprocals()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int a = 1; a < 256; ++a) {
            // Entry 0 stays 0; convertAlphaFrame() handles fully transparent pixels before it
            // looks anything up.
            values[size_t(a)] = 1.0f / float(a);
        }
        return values;
    }();
    return table;
}

// Premultiplied 8-bit ARGB to straight 10-bit Y'CbCrA: BT.709 matrix, limited range, full-range alpha. The
// colour is divided by alpha in floating point, so faint edges keep more precision than an 8-bit unpremultiply.
void convertAlphaFrame(const QImage& image, AVFrame* frame)
{
    constexpr float kr = 0.2126f;
    constexpr float kg = 0.7152f;
    constexpr float kb = 0.0722f;
    // Blue minus luma reaches at most 1 - 0.0722 = 0.9278, half of 1.8556, so this scales it to
    // ±448 around 512, the 10-bit range 64 to 960. `kCr` does the same for red.
    constexpr float kCb = 896.0f / 1.8556f;
    constexpr float kCr = 896.0f / 1.5748f;
    const std::array<float, 256>& reciprocal = alphaReciprocals();
    for (int y = 0; y < frame->height; ++y) {
        // Rows are found through linesize, which counts bytes and may include padding, so the cast
        // to 16-bit samples comes after the offset.
        auto* lumaRow = reinterpret_cast<std::uint16_t*>(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0]);
        auto* cbRow = reinterpret_cast<std::uint16_t*>(frame->data[1] + std::ptrdiff_t(y) * frame->linesize[1]);
        auto* crRow = reinterpret_cast<std::uint16_t*>(frame->data[2] + std::ptrdiff_t(y) * frame->linesize[2]);
        auto* alphaRow = reinterpret_cast<std::uint16_t*>(frame->data[3] + std::ptrdiff_t(y) * frame->linesize[3]);
        // A null image stands for the transparent frame of appendBlank(): black at limited range
        // (64, with neutral chroma 512) and alpha 0.
        if (image.isNull()) {
            std::fill_n(lumaRow, frame->width, std::uint16_t(64));
            std::fill_n(cbRow, frame->width, std::uint16_t(512));
            std::fill_n(crRow, frame->width, std::uint16_t(512));
            std::fill_n(alphaRow, frame->width, std::uint16_t(0));
            continue;
        }
        const auto* source = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < frame->width; ++x) {
            const std::uint32_t pixel = source[x];
            const std::uint32_t alpha = pixel >> 24;
            // Without alpha there is no colour to recover, so the pixel gets the same values as
            // the blank frame.
            if (alpha == 0) {
                lumaRow[x] = 64;
                cbRow[x] = 512;
                crRow[x] = 512;
                alphaRow[x] = 0;
                continue;
            }
            const float inverse = reciprocal[alpha];
            // The clamp catches a channel larger than its alpha, which would otherwise leave the
            // legal range. Traced for alpha 128 and red 64 with no green or blue: r is 0.5, luma
            // 0.1063, and the samples are Y 157, Cb 461, Cr 736.
            const float r = std::min(float((pixel >> 16) & 0xFF) * inverse, 1.0f);
            const float g = std::min(float((pixel >> 8) & 0xFF) * inverse, 1.0f);
            const float b = std::min(float(pixel & 0xFF) * inverse, 1.0f);
            const float luma = kr * r + kg * g + kb * b;
            // Every value is positive, so adding a half and truncating rounds to the nearest.
            lumaRow[x] = std::uint16_t(64.5f + 876.0f * luma);
            cbRow[x] = std::uint16_t(512.5f + kCb * (b - luma));
            crRow[x] = std::uint16_t(512.5f + kCr * (r - luma));
            // Integer scaling from 0..255 to 0..1023 with rounding: 128 becomes (130944 + 127) /
            // 255 = 514, and 255 becomes 1023.
            alphaRow[x] = std::uint16_t((alpha * 1023 + 127) / 255);
        }
    }
}

// These tags must agree with the matrix and range convertAlphaFrame() uses, and with the same four
// values work() sets on each frame, or players would show shifted colours.
void tagAlphaColours(AVCodecContext* context)
{
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_IEC61966_2_1;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
}

} // namespace

struct AlphaMovieWriter::Impl {
    // `encode` makes a new packet, `repeat` writes the previous packet again and `blank` writes
    // the kept transparent one.
    enum class Kind { encode, repeat, blank };

    // One frame of the movie. Between taking it from `jobs` and setting `isDone` under the mutex,
    // a worker has the image to itself; the owner reads the packet and error after seeing
    // `isDone`.
    struct Slot {
        Kind kind = Kind::encode;
        QImage image; // encode slots until converted; null for the transparent frame
        // Marks the first blank frame, whose packet is kept for the later ones.
        bool isBlankSource = false;
        PacketPtr packet;
        bool isDone = false;
        std::optional<Error> error;
    };

    Settings settings;
    QString destination;
    std::optional<TemporaryOutput> output;
    OutputFormatPtr format;
    AVStream* stream = nullptr;
    std::vector<CodecContextPtr> encoders; // handed to the workers when they start

    // Guards the fields below, shared with the workers.
    std::mutex mutex;
    // Signals workers that a job is queued or that they should stop; `slotDone` signals the owner
    // that a packet or an error is ready.
    std::condition_variable workReady;
    std::condition_variable slotDone;
    // The owner's thread alone adds and removes entries here, so a front it has seen stays the
    // front until it pops it.
    std::deque<std::shared_ptr<Slot>> pending; // frame order; the front is written next
    std::deque<std::shared_ptr<Slot>> jobs;    // encode slots no worker has taken yet
    bool isStopping = false;

    std::vector<std::thread> workers;
    // Owner thread only.
    std::int64_t appended = 0;
    std::int64_t written = 0;
    std::int64_t encoded = 0;
    // Encode slots pushed but not yet popped for writing, including finished ones stuck behind a
    // slower frame.
    std::int64_t encodesInFlight = 0;
    bool hasBlank = false;
    // The packet written last, kept so that a repeat can write it again without encoding.
    PacketPtr previous;
    PacketPtr blank;
    // The first error met while writing. It sticks: push() and finish() return it from then on.
    std::optional<Error> failure;

    Result<CodecContextPtr> openEncoder() const;
    void work(CodecContextPtr encoder);
    Result<void> push(std::shared_ptr<Slot> slot);
    Result<void> writeReady(bool waitForAll);
    Result<void> writePacket(const AVPacket& packet);
    void stopWorkers();
};

// Called once per worker with the same settings, so packets from different encoders fit the one
// stream. Needs `format` to be set, because the container decides about the global header.
Result<CodecContextPtr> AlphaMovieWriter::Impl::openEncoder() const
{
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    if (codec == nullptr) {
        return Error::make(
            Error::Code::unsupported,
            QStringLiteral("Could not write %1: no ProRes encoder is installed.").arg(alphaFileName(destination)));
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        return alphaCannotWrite(destination, Error::Code::io, AVERROR(ENOMEM));
    }
    context->width = settings.width;
    context->height = settings.height;
    context->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
    // The time base is the length of one frame: `fps` 30000 with `fpsBase` 1001 gives 1001/30000
    // of a second.
    context->time_base = AVRational{settings.fpsBase, settings.fps};
    context->framerate = AVRational{settings.fps, settings.fpsBase};
    context->sample_aspect_ratio = AVRational{1, 1};
    // The parallelism comes from several encoders working on whole frames, so each one stays
    // single-threaded.
    context->thread_count = 1;
    // A fixed quantiser spares prores_ks its search over quantisers for every slice, which costs most of its time.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    // FFmpeg expects the quality in lambda units, hence the factor.
    context->global_quality = FF_QP2LAMBDA * kAlphaQuantiser;
    tagAlphaColours(context.get());
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Private options have to be set before avcodec_open2, which reads them. Eight alpha bits
    // match the 8-bit source images, although the frame carries alpha in 10.
    for (const auto& [key, value] : {std::pair{"profile", "4444"}, std::pair{"alpha_bits", "8"}}) {
        if (const int status = av_opt_set(context->priv_data, key, value, 0); status < 0) {
            return alphaCannotWrite(destination, Error::Code::unsupported, status);
        }
    }
    if (const int status = avcodec_open2(context.get(), codec, nullptr); status < 0) {
        return alphaCannotWrite(destination, Error::Code::encoding, status);
    }
    return context;
}

// A worker's whole life: take a job, convert, encode and publish the result. The encoder, frame
// and scratch packet belong to this thread, so the slow part runs without the mutex.
void AlphaMovieWriter::Impl::work(CodecContextPtr encoder)
{
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    // A failed setup does not end the thread. It goes on taking jobs and marks each with the
    // error, since the owner would otherwise wait forever for `isDone`.
    int status = frame && packet ? 0 : AVERROR(ENOMEM);
    if (status == 0) {
        frame->format = AV_PIX_FMT_YUVA444P10LE;
        frame->width = settings.width;
        frame->height = settings.height;
        status = av_frame_get_buffer(frame.get(), 0);
    }
    while (true) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex);
            workReady.wait(lock, [&] { return isStopping || !jobs.empty(); });
            // Reached with an empty queue only when stopping, as the wait above lets nothing else
            // through.
            if (jobs.empty()) {
                return;
            }
            slot = jobs.front();
            jobs.pop_front();
        }
        std::optional<Error> error;
        PacketPtr result;
        if (status < 0) {
            // The checks come before the conversion, as the encoder may still hold a reference to
            // the last frame's buffers, and writing into those would alter them.
            error = alphaCannotWrite(destination, Error::Code::encoding, status);
        } else if (const int writable = av_frame_make_writable(frame.get()); writable < 0) {
            error = alphaCannotWrite(destination, Error::Code::encoding, writable);
        } else {
            convertAlphaFrame(slot->image, frame.get());
            // Frees the pixels right away, since a finished slot may wait a while behind a slower
            // one.
            slot->image = QImage();
            // prores_ks takes the colour tags from the frame, not from the context.
            frame->color_primaries = AVCOL_PRI_BT709;
            frame->color_trc = AVCOL_TRC_IEC61966_2_1;
            frame->colorspace = AVCOL_SPC_BT709;
            frame->color_range = AVCOL_RANGE_MPEG;
            // The real time is set in writePacket(): a worker sees frames out of sequence, and one
            // packet may be written several times.
            frame->pts = 0;
            int sent = avcodec_send_frame(encoder.get(), frame.get());
            // ProRes codes each frame by itself, so one frame sent gives one packet back at once,
            // with no flushing at the end.
            if (sent >= 0) {
                sent = avcodec_receive_packet(encoder.get(), packet.get());
            }
            if (sent < 0) {
                error = alphaCannotWrite(destination, Error::Code::encoding, sent);
            } else {
                result.reset(av_packet_alloc());
                av_packet_move_ref(result.get(), packet.get());
            }
        }
        // Result and flag are set under one lock, so the owner cannot see `isDone` before the
        // packet or error is in place.
        std::scoped_lock lock(mutex);
        slot->packet = std::move(result);
        slot->error = std::move(error);
        slot->isDone = true;
        slotDone.notify_all();
    }
}

// Writes the packet as the next frame of the movie and leaves the argument unchanged.
Result<void> AlphaMovieWriter::Impl::writePacket(const AVPacket& packet)
{
    // The clone shares the data but has its own timestamps, so the same packet can appear at
    // several positions.
    PacketPtr copy(av_packet_clone(&packet));
    if (!copy) {
        return alphaCannotWrite(destination, Error::Code::io, AVERROR(ENOMEM));
    }
    copy->stream_index = stream->index;
    copy->pts = written;
    copy->dts = written;
    copy->duration = 1;
    // Each ProRes frame decodes without the others, so each is marked as a point to seek to.
    copy->flags |= AV_PKT_FLAG_KEY;
    // The muxer may choose another time base when it writes the header, so the frame number is
    // converted to whatever the stream uses now.
    av_packet_rescale_ts(copy.get(), AVRational{settings.fpsBase, settings.fps}, stream->time_base);
    if (const int status = av_write_frame(format.get(), copy.get()); status < 0) {
        return alphaCannotWrite(destination, Error::Code::io, status);
    }
    ++written;
    return {};
}

// Writes the pending at the front whose packets are ready; with `waitForAll`, waits until every slot is written.
Result<void> AlphaMovieWriter::Impl::writeReady(bool waitForAll)
{
    while (true) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex);
            if (pending.empty()) {
                return {};
            }
            if (pending.front()->kind == Kind::encode && !pending.front()->isDone) {
                if (!waitForAll) {
                    return {};
                }
                // Waits for the front alone, even if later slots are done, because packets must
                // reach the file in frame order.
                slotDone.wait(lock, [&] { return pending.front()->isDone; });
            }
            slot = pending.front();
            pending.pop_front();
        }
        if (slot->kind == Kind::encode) {
            // Counted down before the error check, so a failed slot no longer counts as in flight.
            --encodesInFlight;
            if (slot->error) {
                failure = slot->error;
                return *slot->error;
            }
            if (slot->isBlankSource) {
                blank.reset(av_packet_clone(slot->packet.get()));
            }
            // Makes this the packet that following repeats use. The blank source gets here too, so
            // a repeat after a blank is blank.
            previous = std::move(slot->packet);
        } else if (slot->kind == Kind::blank) {
            // `blank` is set by now: the first blank frame was queued earlier, and slots are
            // handled in order.
            previous.reset(av_packet_clone(blank.get()));
        }
        // Guards against a clone that could not be allocated.
        if (!previous) {
            failure = alphaCannotWrite(destination, Error::Code::io, AVERROR(ENOMEM));
            return *failure;
        }
        if (Result<void> done = writePacket(*previous); !done) {
            failure = done.error();
            return done;
        }
    }
}

// Queues one frame, writes whatever is ready and then holds the caller back while too much is
// outstanding.
Result<void> AlphaMovieWriter::Impl::push(std::shared_ptr<Slot> slot)
{
    if (failure) {
        return *failure;
    }
    const bool isEncode = slot->kind == Kind::encode;
    {
        std::scoped_lock lock(mutex);
        // The slot is shared by both queues: `pending` keeps its place in the movie, `jobs` offers
        // it to a worker.
        pending.push_back(slot);
        if (isEncode) {
            jobs.push_back(slot);
        }
    }
    if (isEncode) {
        ++encodesInFlight;
        workReady.notify_one();
    }
    ++appended;
    if (Result<void> done = writeReady(false); !done) {
        return done;
    }
    // Two frames per encoder in flight keeps every encoder busy while the owner draws the next frame.
    const auto limit = std::int64_t(workers.size()) * 2;
    // With 4 workers the limit is 8, so a ninth encode in flight blocks here until the front has
    // been written. The slot limit covers long runs of repeats behind one slow frame. Either
    // condition implies that `pending` is not empty, so front() is valid.
    while (encodesInFlight > limit || pending.size() > kAlphaMaxSlots) {
        {
            std::unique_lock lock(mutex);
            slotDone.wait(lock, [&] { return pending.front()->kind != Kind::encode || pending.front()->isDone; });
        }
        if (Result<void> done = writeReady(false); !done) {
            return done;
        }
    }
    return {};
}

void AlphaMovieWriter::Impl::stopWorkers()
{
    {
        std::scoped_lock lock(mutex);
        isStopping = true;
        // Jobs nobody has taken are dropped; a worker in the middle of a frame finishes it before
        // the join returns.
        jobs.clear();
    }
    workReady.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    workers.clear();
}

AlphaMovieWriter::AlphaMovieWriter() = default;

AlphaMovieWriter::~AlphaMovieWriter()
{
    cancel();
}

// Builds everything in a local Impl and stores it in `impl_` at the very end, so a failure leaves
// the writer without an open movie.
Result<void> AlphaMovieWriter::open(const QString& path, const Settings& settings)
{
    if (impl_) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("Could not write %1: a movie is already open.").arg(alphaFileName(path)));
    }
    if (settings.width < 2 || settings.height < 2 || settings.width > kAlphaMaxSide ||
        settings.height > kAlphaMaxSide || settings.fps < 1 || settings.fpsBase < 1) {
        // The max() keeps the quotient in the message finite when `fpsBase` is 0.
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("Could not write %1: %2 × %3 pixels at %4 frames per second is out of range.")
                               .arg(alphaFileName(path))
                               .arg(settings.width)
                               .arg(settings.height)
                               .arg(double(settings.fps) / std::max(settings.fpsBase, 1)));
    }
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    impl->destination = path;
    Result<TemporaryOutput> output = TemporaryOutput::create(path);
    if (!output) {
        return output.error();
    }
    impl->output.emplace(std::move(output).value());
    // With the "file:" prefix, FFmpeg does not mistake a colon in the path for a protocol name.
    const QByteArray url = "file:" + QFile::encodeName(impl->output->path());
    AVFormatContext* raw = nullptr;
    if (const int status = avformat_alloc_output_context2(&raw, nullptr, "mov", url.constData()); status < 0) {
        return alphaCannotWrite(path, Error::Code::unsupported, status);
    }
    impl->format.reset(raw);
    // A thread count of 0 or less means one per processor. On a machine with 24 the clamp gives
    // 16.
    const int threads =
        std::clamp(settings.threads > 0 ? settings.threads : QThread::idealThreadCount(), 1, kAlphaMaxThreads);
    for (int i = 0; i < threads; ++i) {
        Result<CodecContextPtr> encoder = impl->openEncoder();
        if (!encoder) {
            return encoder.error();
        }
        impl->encoders.push_back(std::move(encoder).value());
    }
    impl->stream = avformat_new_stream(impl->format.get(), nullptr);
    if (impl->stream == nullptr) {
        return alphaCannotWrite(path, Error::Code::io, AVERROR(ENOMEM));
    }
    // The first encoder can speak for all, as they were opened with the same settings.
    if (const int status = avcodec_parameters_from_context(impl->stream->codecpar, impl->encoders.front().get());
        status < 0) {
        return alphaCannotWrite(path, Error::Code::io, status);
    }
    impl->stream->time_base = AVRational{settings.fpsBase, settings.fps};
    impl->stream->avg_frame_rate = AVRational{settings.fps, settings.fpsBase};
    if (const int status = avio_open(&impl->format->pb, url.constData(), AVIO_FLAG_WRITE); status < 0) {
        return alphaCannotWrite(path, Error::Code::io, status);
    }
    if (const int status = avformat_write_header(impl->format.get(), nullptr); status < 0) {
        return alphaCannotWrite(path, Error::Code::io, status);
    }
    for (CodecContextPtr& encoder : impl->encoders) {
        // The workers start after the header is written, so no failure above has threads to stop.
        // The raw pointer stays valid when `impl` moves into `impl_`, because the object itself
        // does not move.
        impl->workers.emplace_back(
            [raw = impl.get(), context = std::move(encoder)]() mutable { raw->work(std::move(context)); });
    }
    impl->encoders.clear();
    impl_ = std::move(impl);
    return {};
}

Result<void> AlphaMovieWriter::append(QImage frame)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie is open."));
    }
    if (frame.width() != impl_->settings.width || frame.height() != impl_->settings.height) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("Could not write %1: a frame of %2 × %3 pixels does not fit the movie.")
                               .arg(alphaFileName(impl_->destination))
                               .arg(frame.width())
                               .arg(frame.height()));
    }
    // convertAlphaFrame() reads pixels as 32-bit words with alpha in the top byte, so other
    // formats are converted first.
    if (frame.format() != QImage::Format_ARGB32_Premultiplied) {
        frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    auto slot = std::make_shared<Impl::Slot>();
    slot->image = std::move(frame);
    ++impl_->encoded;
    return impl_->push(std::move(slot));
}

Result<void> AlphaMovieWriter::appendRepeat()
{
    // The first frame has nothing before it to repeat. Any earlier frame will do, a blank or
    // another repeat included.
    if (!impl_ || impl_->appended == 0) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No frame to repeat."));
    }
    auto slot = std::make_shared<Impl::Slot>();
    slot->kind = Impl::Kind::repeat;
    return impl_->push(std::move(slot));
}

Result<void> AlphaMovieWriter::appendBlank()
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie is open."));
    }
    auto slot = std::make_shared<Impl::Slot>();
    // The first blank is encoded from a null image and the later ones reuse its packet. Appending
    // A, a repeat, a blank, B and a blank makes 5 frames from 3 encodes.
    if (impl_->hasBlank) {
        slot->kind = Impl::Kind::blank;
    } else {
        slot->isBlankSource = true;
        // Set when queued, not when encoded, so a second blank right after the first already
        // counts on the coming packet.
        impl_->hasBlank = true;
        ++impl_->encoded;
    }
    return impl_->push(std::move(slot));
}

Result<void> AlphaMovieWriter::finish()
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie is open."));
    }
    // An earlier failure skips the remaining writes but still goes through the teardown below.
    Result<void> done = impl_->failure ? Result<void>(*impl_->failure) : impl_->writeReady(true);
    // Must come before `impl_` is reset, as the workers use its mutex, queues and settings.
    impl_->stopWorkers();
    if (done) {
        if (const int status = av_write_trailer(impl_->format.get()); status < 0) {
            done = alphaCannotWrite(impl_->destination, Error::Code::io, status);
        }
    }
    // Closed by hand rather than left to the release of `format`, because the last buffered bytes
    // are written here and an error in that must prevent the commit.
    if (done && impl_->format->pb != nullptr) {
        if (const int status = avio_closep(&impl_->format->pb); status < 0) {
            done = alphaCannotWrite(impl_->destination, Error::Code::io, status);
        }
    }
    impl_->format.reset();
    if (done) {
        done = impl_->output->commit();
    }
    // Kept so that both counts can still be read after `impl_` is gone. The writer has no movie
    // open now, whether or not finishing succeeded.
    frames_ = impl_->appended;
    encoded_ = impl_->encoded;
    impl_.reset();
    return done;
}

// Ends the movie without a trailer or commit. Also run by the destructor, and without effect after
// finish().
void AlphaMovieWriter::cancel()
{
    if (!impl_) {
        return;
    }
    impl_->stopWorkers();
    // The muxer is released before the temporary file it was writing to.
    impl_->format.reset();
    impl_->output.reset();
    frames_ = impl_->appended;
    encoded_ = impl_->encoded;
    impl_.reset();
}

std::int64_t AlphaMovieWriter::frameCount() const
{
    // Counts accepted frames, so while a movie is open some may not have been written yet.
    return impl_ ? impl_->appended : frames_;
}

std::int64_t AlphaMovieWriter::encodedCount() const
{
    return impl_ ? impl_->encoded : encoded_;
}

} // namespace vorlen
