/*
 * Writes an animated GIF from QImages, frame by frame. Each image goes through a libavfilter graph
 * that reduces it to a palette picture, then through the GIF encoder into the muxer, which writes
 * to a temporary file. appendFrame() pushes one image in and moves on whatever is ready; finish()
 * flushes the stages in that same order, closes the file and commits it under its destination
 * name. Destroying the state before that, by cancel() or after an error, leaves the output
 * uncommitted.
 */
#include "Platform/Media/GifWriter.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/FilterLibrary.h"
#include "Platform/Media/TemporaryOutput.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>
#include <optional>

namespace vorlen {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QImage's 32-bit formats are BGRA in memory only on little-endian");

namespace {

// One palette per frame (never the whole-clip palette mode, which keeps every frame until the end). Ordered
// dithering keeps still areas still from frame to frame, where error diffusion would make them shimmer.
constexpr const char* kQuantiser = "[in]split[frames][statistics];"
                                   "[statistics]palettegen=stats_mode=single:reserve_transparent=0[palette];"
                                   "[frames][palette]paletteuse=new=1:dither=bayer:bayer_scale=3[out]";

} // namespace

// Everything that belongs to one open file. Members are destroyed in reverse order, so `format`
// closes its file before `output` goes. The destructor body runs ahead of that, while the muxer it
// writes the trailer with is still whole.
struct GifWriter::Impl {
    GifWriterSettings settings;
    QString destination;
    std::optional<TemporaryOutput> output;
    OutputFormatPtr format;
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    const FilterLibrary* filters = nullptr;
    FilterGraphPtr graph;
    AVFilterContext* source = nullptr; // owned by graph
    AVFilterContext* sink = nullptr;   // owned by graph
    PacketPtr packet;
    FramePtr quantised;
    // Frames the graph accepted; also the timestamp of the next one going in.
    std::int64_t framesIn = 0;
    // Frames taken from the graph; the index from which each frame's start time is worked out.
    std::int64_t framesOut = 0;
    bool isMuxing = false;        // between the header and the trailer
    std::optional<Error> failure; // the first failed append; the file is lost

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        // FFmpeg 5.1's GIF muxer frees the frame it holds back only in its trailer; the file itself is discarded.
        if (isMuxing) {
            av_write_trailer(format.get());
        }
    }

    Result<void> openMuxer();
    Result<void> openEncoder();
    Result<void> openQuantiser();
    Result<void> pullQuantised();
    Result<void> drainEncoder();
    Result<void> complete();
};

// Rounds each start from the frame's index instead of adding up a rounded delay, so the error
// never grows beyond half a centisecond. At 30 frames per second the starts are 0, 3, 7 and 10,
// which gives delays of 3, 4 and 3.
std::int64_t GifWriter::frameStartCentiseconds(std::int64_t index, double frameRate)
{
    return std::llround(double(index) * 100.0 / frameRate);
}

GifWriter::GifWriter() = default;

GifWriter::~GifWriter()
{
    cancel();
}

bool GifWriter::isOpen() const
{
    return impl_ != nullptr;
}

// Counts accepted frames, not written ones, and falls back to 0 once the file is finished or
// cancelled.
std::int64_t GifWriter::frameCount() const
{
    return impl_ ? impl_->framesIn : 0;
}

// Builds the whole state in a local Impl and moves it into the writer as the last step. Any
// failure on the way destroys the partial state and leaves the writer closed, ready for another
// open(). A call while a file is open is refused without touching that file.
Result<void> GifWriter::open(const QString& path, const GifWriterSettings& settings)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (impl_) {
        return cannotWrite(absolute, QStringLiteral("another file is still open in this writer"));
    }
    if (settings.width < 1 || settings.height < 1 || settings.width > kMaxSide || settings.height > kMaxSide) {
        return cannotWrite(absolute, QStringLiteral("%1 × %2 pixels is outside the GIF limits of 1 to %3 per side")
                                         .arg(settings.width)
                                         .arg(settings.height)
                                         .arg(kMaxSide));
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!(settings.frameRate > 0)) {
        return cannotWrite(absolute,
                           QStringLiteral("%1 frames per second is not a frame rate").arg(settings.frameRate));
    }
    if (settings.frameRate > kMaxFrameRate) {
        return cannotWrite(absolute, QStringLiteral("%1 frames per second is faster than a GIF can show (at most %2)")
                                         .arg(settings.frameRate)
                                         .arg(kMaxFrameRate));
    }
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    auto output = TemporaryOutput::create(path);
    if (!output) {
        return output.error();
    }
    // Read before the next line moves the output away.
    impl->destination = output->destinationPath();
    impl->output.emplace(std::move(output).value());
    // The order matters: openEncoder() adds its stream to the muxer that openMuxer() made. The
    // header below needs that stream with its parameters filled in.
    for (auto step : {&Impl::openMuxer, &Impl::openEncoder, &Impl::openQuantiser}) {
        if (const auto opened = ((*impl).*step)(); !opened) {
            return opened.error();
        }
    }
    Dictionary options;
    av_dict_set(&options.entries, "loop", "0", 0); // endless
    // The call replaces the dictionary with the entries it did not use; `options` frees whatever
    // is left.
    if (const int status = avformat_write_header(impl->format.get(), &options.entries); status < 0) {
        return cannotWrite(impl->destination, QStringLiteral("its header could not be written"), Error::Code::io,
                           status);
    }
    // From here on the destructor owes the muxer a trailer, also when one of the allocations below
    // fails.
    impl->isMuxing = true;
    impl->packet.reset(av_packet_alloc());
    impl->quantised.reset(av_frame_alloc());
    if (!impl->packet || !impl->quantised) {
        return cannotWrite(impl->destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    impl_ = std::move(impl);
    return {};
}

Result<void> GifWriter::Impl::openMuxer()
{
    // The explicit protocol keeps FFmpeg from reading a colon in the path as the end of a protocol
    // name.
    const QByteArray url = "file:" + QFile::encodeName(output->path());
    AVFormatContext* raw = nullptr;
    if (const int status = avformat_alloc_output_context2(&raw, nullptr, "gif", url.constData()); status < 0) {
        return cannotWrite(destination, QStringLiteral("the GIF writer did not start"), Error::Code::unsupported,
                           status);
    }
    // Owned before the file is opened, so a failing avio_open still frees the context.
    format.reset(raw);
    if (const int status = avio_open(&format->pb, url.constData(), AVIO_FLAG_WRITE); status < 0) {
        return cannotWrite(destination, QStringLiteral("it could not be opened"), Error::Code::io, status);
    }
    return {};
}

Result<void> GifWriter::Impl::openEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (codec == nullptr) {
        return cannotWrite(destination, QStringLiteral("no GIF encoder is installed"), Error::Code::unsupported);
    }
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    encoder->width = settings.width;
    encoder->height = settings.height;
    // The encoder takes palette pictures, the one format the quantiser's sink is set to deliver.
    encoder->pix_fmt = AV_PIX_FMT_PAL8;
    encoder->time_base = AVRational{1, 100}; // the GIF delay unit
    encoder->sample_aspect_ratio = AVRational{1, 1};
    if (const int opened = avcodec_open2(encoder.get(), codec, nullptr); opened < 0) {
        return cannotWrite(destination, QStringLiteral("the GIF encoder did not start"), Error::Code::encoding, opened);
    }
    stream = avformat_new_stream(format.get(), nullptr);
    if (stream == nullptr) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    if (const int copied = avcodec_parameters_from_context(stream->codecpar, encoder.get()); copied < 0) {
        return cannotWrite(destination, QStringLiteral("the image track could not be set up"), Error::Code::io, copied);
    }
    // This is a request: writing the header may change the stream's time base, which is why
    // drainEncoder() rescales each packet.
    stream->time_base = encoder->time_base;
    return {};
}

// Builds the graph buffer source, kQuantiser, buffer sink. Errors are carried along in `status`,
// so later steps are skipped after the first failure and a single report at the end covers them.
Result<void> GifWriter::Impl::openQuantiser()
{
    const Result<const FilterLibrary*> library = FilterLibrary::load();
    if (!library) {
        return cannotWrite(destination, QStringLiteral("the colour quantiser did not start"), Error::Code::unsupported,
                           library.error().detail);
    }
    filters = library.value();
    graph.reset(filters->graphAlloc());
    if (!graph) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    // The rate as a fraction; the time base is its inverse, so the denominator is passed first.
    // 12.5 frames per second becomes 25/2 and the time base 2/25 of a second, which makes a
    // frame's index its timestamp.
    const AVRational rate = av_d2q(settings.frameRate, 100000);
    const QByteArray arguments = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=1/1")
                                     .arg(settings.width)
                                     .arg(settings.height)
                                     .arg(int(AV_PIX_FMT_BGRA))
                                     .arg(rate.den)
                                     .arg(rate.num)
                                     .toLatin1();
    int status = filters->graphCreateFilter(&source, filters->getByName("buffer"), "in", arguments.constData(), nullptr,
                                            graph.get());
    if (status >= 0) {
        status =
            filters->graphCreateFilter(&sink, filters->getByName("buffersink"), "out", nullptr, nullptr, graph.get());
    }
    // Must be set before the graph is configured, because that is when the filters agree on
    // formats. The list ends at AV_PIX_FMT_NONE.
    if (status >= 0) {
        const AVPixelFormat formats[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
        status = av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    }
    FilterInOutPtr graphInput(filters->inOutAlloc());
    FilterInOutPtr graphOutput(filters->inOutAlloc());
    if (status >= 0 && (!graphInput || !graphOutput)) {
        status = AVERROR(ENOMEM);
    }
    if (status >= 0) {
        // Named from the graph's side: our source feeds the graph's "in", our sink takes its "out".
        graphInput->name = av_strdup("in");
        graphInput->filter_ctx = source;
        graphOutput->name = av_strdup("out");
        graphOutput->filter_ctx = sink;
        // The parser may free or replace both lists through these pointers, so the owners let go
        // first and take back whatever remains, after a failure too. Holding on to them would free
        // the same list twice.
        AVFilterInOut* inputs = graphOutput.release();
        AVFilterInOut* outputs = graphInput.release();
        status = filters->graphParse(graph.get(), kQuantiser, &inputs, &outputs, nullptr);
        graphOutput.reset(inputs);
        graphInput.reset(outputs);
    }
    if (status >= 0) {
        // Checks that every pad is linked and settles the formats; frames can pass only after
        // this.
        status = filters->graphConfig(graph.get(), nullptr);
    }
    if (status < 0) {
        return cannotWrite(destination, QStringLiteral("the colour quantiser did not start"), Error::Code::encoding,
                           status);
    }
    return {};
}

// Queues one image and writes out what the graph has ready. A failure in the graph, the encoder or
// the muxer is remembered, and later calls and finish() return it again. A frame of the wrong size
// is turned away before it reaches the graph, so it does not spoil the file and the next frame may
// still be added.
Result<void> GifWriter::appendFrame(const QImage& frame)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No GIF file is open for writing."));
    }
    Impl& impl = *impl_;
    if (impl.failure) {
        return *impl.failure;
    }
    if (frame.width() != impl.settings.width || frame.height() != impl.settings.height) {
        return cannotWrite(impl.destination, QStringLiteral("a frame of %1 × %2 pixels came for a %3 × %4 GIF")
                                                 .arg(frame.width())
                                                 .arg(frame.height())
                                                 .arg(impl.settings.width)
                                                 .arg(impl.settings.height));
    }
    // These three formats share the same byte order in memory, so such images go in without a
    // conversion; any other format is converted first.
    const bool isBGRA = frame.format() == QImage::Format_ARGB32_Premultiplied ||
                        frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32;
    // The filters may hold the frame after this call returns: the buffer keeps its own share of the image.
    auto* kept = new QImage(isBGRA ? frame : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    FramePtr input(av_frame_alloc());
    // constBits() does not detach, so the pixels stay shared with the caller's image instead of
    // being copied. The read-only flag makes a filter that wants to write take its own copy first.
    // The callback deletes the QImage when the last reference to the buffer goes.
    if (input) {
        input->buf[0] = av_buffer_create(
            const_cast<uchar*>(kept->constBits()), size_t(kept->sizeInBytes()),
            [](void* image, uint8_t*) { delete static_cast<QImage*>(image); }, kept, AV_BUFFER_FLAG_READONLY);
    }
    // If no buffer was made, its callback will never run, so the image is deleted here. Once the
    // buffer exists it owns `kept`, and deleting it by hand would free it twice.
    if (!input || input->buf[0] == nullptr) {
        delete kept;
        impl.failure = cannotWrite(impl.destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
        return *impl.failure;
    }
    input->data[0] = input->buf[0]->data;
    input->linesize[0] = int(kept->bytesPerLine());
    input->format = AV_PIX_FMT_BGRA;
    input->width = kept->width();
    input->height = kept->height();
    input->sample_aspect_ratio = AVRational{1, 1};
    // Counted in the graph's time base of one frame. It does not reach the GIF: pullQuantised()
    // sets the final times.
    input->pts = impl.framesIn;
    // On success the graph takes over the frame's reference and leaves `input` blank; on failure
    // `input` still holds it and frees it. Either way `kept` may be gone after this call and must
    // not be used again.
    if (const int status = impl.filters->bufferSourceAddFrame(impl.source, input.get()); status < 0) {
        impl.failure = cannotWrite(impl.destination, QStringLiteral("a frame could not be quantised"),
                                   Error::Code::encoding, status);
        return *impl.failure;
    }
    ++impl.framesIn;
    if (auto pulled = impl.pullQuantised(); !pulled) {
        impl.failure = pulled.error();
        return pulled;
    }
    return {};
}

// Moves finished pictures from the graph to the encoder until the sink has none left. EAGAIN means
// the graph wants more input and EOF that it was flushed; both are normal ends, so the same loop
// serves appendFrame() and complete().
Result<void> GifWriter::Impl::pullQuantised()
{
    for (;;) {
        const int received = filters->bufferSinkGetFrame(sink, quantised.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return {};
        }
        if (received < 0) {
            return cannotWrite(destination, QStringLiteral("a frame could not be quantised"), Error::Code::encoding,
                               received);
        }
        // Replaces the graph's timestamp with the start in centiseconds, the encoder's time base.
        // At 15 frames per second the first three pictures get 0, 7 and 13.
        quantised->pts = frameStartCentiseconds(framesOut++, settings.frameRate);
        const int sent = avcodec_send_frame(encoder.get(), quantised.get());
        // The encoder keeps its own reference, so this one is dropped at once, also when sending
        // failed, and the frame is empty for the next round.
        av_frame_unref(quantised.get());
        if (sent < 0) {
            return cannotWrite(destination, QStringLiteral("encoding a frame failed"), Error::Code::encoding, sent);
        }
        // Emptied after every picture so that the encoder has room to accept the next one.
        if (const auto drained = drainEncoder(); !drained) {
            return drained;
        }
    }
}

// Writes every packet the encoder has ready. EAGAIN ends the loop while frames are still coming,
// EOF after the encoder was flushed.
Result<void> GifWriter::Impl::drainEncoder()
{
    for (;;) {
        const int received = avcodec_receive_packet(encoder.get(), packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return {};
        }
        if (received < 0) {
            return cannotWrite(destination, QStringLiteral("encoding a frame failed"), Error::Code::encoding, received);
        }
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        // The muxer takes the packet's reference and leaves the packet blank, even on an error, so
        // it can be reused without an unref.
        if (const int written = av_interleaved_write_frame(format.get(), packet.get()); written < 0) {
            return cannotWrite(destination, QStringLiteral("writing to the disk failed"), Error::Code::io, written);
        }
    }
}

// Flushes stage by stage: a null frame ends the graph's input, the sink is emptied into the
// encoder, a null frame ends the encoder, and its last packets go to the muxer. Only then can the
// trailer be written; in another order, frames still held by an earlier stage would be lost.
Result<void> GifWriter::Impl::complete()
{
    if (const int status = filters->bufferSourceAddFrame(source, nullptr); status < 0) {
        return cannotWrite(destination, QStringLiteral("the last frames could not be quantised"), Error::Code::encoding,
                           status);
    }
    if (const auto pulled = pullQuantised(); !pulled) {
        return pulled;
    }
    if (const int status = avcodec_send_frame(encoder.get(), nullptr); status < 0) {
        return cannotWrite(destination, QStringLiteral("encoding a frame failed"), Error::Code::encoding, status);
    }
    if (const auto drained = drainEncoder(); !drained) {
        return drained;
    }
    // The muxer takes each delay from the next frame's start; the last frame's comes from here.
    const std::int64_t lastDelay = frameStartCentiseconds(framesOut, settings.frameRate) -
                                   frameStartCentiseconds(framesOut - 1, settings.frameRate);
    // Has to come before the trailer, where the muxer writes out the frame it holds back. Three
    // frames at 15 per second start at 0, 7 and 13 and a fourth would start at 20, so the last
    // delay is 7.
    if (const int status = av_opt_set_int(format->priv_data, "final_delay", lastDelay, 0); status < 0) {
        return cannotWrite(destination, QStringLiteral("the last frame's delay could not be set"),
                           Error::Code::encoding, status);
    }
    // Cleared before the call, not after, so that the destructor does not write a second trailer
    // when this one fails.
    isMuxing = false;
    if (const int status = av_write_trailer(format.get()); status < 0) {
        return cannotWrite(destination, QStringLiteral("writing to the disk failed"), Error::Code::io, status);
    }
    // Closing writes out what is still buffered, so a full disk may show up only here. The pointer
    // becomes null, which keeps the deleter from closing the file again.
    if (const int status = avio_closep(&format->pb); status < 0) {
        return cannotWrite(destination, QStringLiteral("writing to the disk failed"), Error::Code::io, status);
    }
    return {};
}

// Completes and commits the file. The state is moved out of the writer first, so the writer is
// closed whatever the result, and each early return destroys the state without a commit.
Result<void> GifWriter::finish()
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No GIF file is open for writing."));
    }
    const std::unique_ptr<Impl> impl = std::move(impl_);
    if (impl->failure) {
        return *impl->failure;
    }
    // Checked before complete(), whose last delay is worked out from a frame that must exist.
    if (impl->framesIn == 0) {
        return cannotWrite(impl->destination, QStringLiteral("no frame was given"));
    }
    if (const auto completed = impl->complete(); !completed) {
        return completed;
    }
    // Times and the last delay are counted from the frames that came out, so a dropped or doubled
    // frame would shift the rest of the clip; such a file is not committed.
    if (impl->framesOut != impl->framesIn) {
        return cannotWrite(
            impl->destination,
            QStringLiteral("%1 of %2 frames came out of the quantiser").arg(impl->framesOut).arg(impl->framesIn),
            Error::Code::encoding);
    }
    // By now complete() has closed the file, so its contents are fully handed over before the
    // commit.
    return impl->output->commit();
}

// Destroys the state of an open file without committing it; does nothing when no file is open, so
// the destructor can call it at any time.
void GifWriter::cancel()
{
    impl_.reset();
}

} // namespace vorlen
