#include "Platform/Capture/FFmpegCameraCapture.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Process/ThreadName.h"

#include <QImage>

extern "C" {
#include <libavdevice/version_major.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include <dlfcn.h>

namespace vorlen {

namespace {

// Device times within this of the host clock are taken to be on it.
constexpr double kSameClockSeconds = 10;

const char* ffmpegPixelFormat(const QString& fourCC)
{
    static const std::pair<const char*, const char*> kFormats[] = {
        {"MJPG", "mjpeg"}, {"JPEG", "mjpeg"},   {"YUYV", "yuyv422"}, {"UYVY", "uyvy422"},
        {"NV12", "nv12"},  {"YU12", "yuv420p"}, {"H264", "h264"},    {"RGB3", "rgb24"},
    };
    for (const auto& [code, name] : kFormats) {
        if (fourCC == QLatin1String(code)) {
            return name;
        }
    }
    return nullptr;
}

// FFmpeg's devices, registered once, when the first camera opens: only a camera needs libavdevice, and the thirty
// libraries it brings (SDL, OpenGL, JACK, …) would cost every start of the program about 50 ms of CPU.
Result<void> registerDevices()
{
    static const Result<void> registered = []() -> Result<void> {
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return Error::make(Error::Code::unsupported, QStringLiteral("FFmpeg's devices could not be loaded."),
                               QString::fromLocal8Bit(dlerror()));
        }
        using RegisterAll = void (*)();
        const auto registerAll = reinterpret_cast<RegisterAll>(dlsym(library, "avdevice_register_all"));
        if (registerAll == nullptr) {
            return Error::make(Error::Code::unsupported, QStringLiteral("FFmpeg's devices could not be loaded."),
                               QStringLiteral("%1 has no avdevice_register_all").arg(QString::fromStdString(name)));
        }
        registerAll();
        return {};
    }();
    return registered;
}

} // namespace

struct FFmpegCameraCapture::Impl {
    Source source;
    InputFormatPtr input;
    CodecContextPtr decoder;
    int streamIndex = -1;
    AVRational timeBase{1, 1000000};
    QSize size;
    double rate = 0;
    CameraCaptureCallbacks callbacks;
    std::thread reader;
    std::atomic<bool> isStopping{false};
    std::atomic<bool> isDelivering{false};
    // Reader thread only:
    std::optional<double> clockOffset;
    double openedHost = 0;
    SwsPtr scaler;
    int scalerFormat = AV_PIX_FMT_NONE;

    QString endedMessage() const
    {
        return QStringLiteral("The camera “%1” stopped sending pictures; its recording ends at the last one.")
            .arg(source.description);
    }

    Result<void> open()
    {
        const QString failed = QStringLiteral("The camera “%1” could not be opened.").arg(source.description);
        if (const Result<void> registered = registerDevices(); !registered) {
            return Error::make(Error::Code::unsupported, failed, registered.error().detail);
        }
        const AVInputFormat* format = av_find_input_format(source.inputFormat.toUtf8().constData());
        if (format == nullptr) {
            return Error::make(Error::Code::unsupported, failed,
                               QStringLiteral("no FFmpeg input “%1”").arg(source.inputFormat));
        }
        AVDictionary* options = nullptr;
        for (const auto& [key, value] : source.options) {
            av_dict_set(&options, key.toUtf8().constData(), value.toUtf8().constData(), 0);
        }
        const DictionaryPtr ownedOptions(options);
        AVFormatContext* opened = avformat_alloc_context();
        if (opened == nullptr) {
            return Error::make(Error::Code::generic, failed, QStringLiteral("out of memory"));
        }
        opened->interrupt_callback.callback = [](void* stopping) {
            return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
        };
        opened->interrupt_callback.opaque = &isStopping;
        AVDictionary* remaining = ownedOptions.get();
        openedHost = hostTimeNow();
        if (const int status = avformat_open_input(&opened, source.url.toUtf8().constData(), format, &remaining);
            status < 0) {
            return ffmpegError(Error::Code::notFound, failed, status);
        }
        input.reset(opened);
        if (const int status = avformat_find_stream_info(input.get(), nullptr); status < 0) {
            return ffmpegError(Error::Code::decoding, failed, status);
        }
        streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (streamIndex < 0) {
            return ffmpegError(Error::Code::decoding, failed, streamIndex);
        }
        const AVStream& stream = *input->streams[streamIndex];
        const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
        decoder.reset(avcodec_alloc_context3(codec));
        if (codec == nullptr || !decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) {
            return Error::make(Error::Code::unsupported, failed, QStringLiteral("no decoder for the camera's format"));
        }
        if (const int status = avcodec_open2(decoder.get(), codec, nullptr); status < 0) {
            return ffmpegError(Error::Code::decoding, failed, status);
        }
        timeBase = stream.time_base;
        size = QSize(stream.codecpar->width, stream.codecpar->height);
        const AVRational frameRate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        rate = frameRate.num > 0 && frameRate.den > 0 ? av_q2d(frameRate) : 0;
        return {};
    }

    double hostTime(const AVFrame& frame)
    {
        const std::int64_t pts =
            frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        const double now = hostTimeNow();
        if (pts == AV_NOPTS_VALUE) {
            return now;
        }
        const double seconds = double(pts) * av_q2d(timeBase);
        if (!clockOffset) {
            // Another clock (a test source, a file): its first picture counts as taken when the input was opened,
            // since none can come earlier; the pictures keep the stream's spacing from there.
            clockOffset = std::abs(seconds - now) < kSameClockSeconds ? 0.0 : openedHost - seconds;
        }
        return seconds + *clockOffset;
    }

    std::optional<QImage> convert(const AVFrame& frame)
    {
        if (!scaler || scalerFormat != frame.format) {
            scaler.reset(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                                        frame.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
            scalerFormat = frame.format;
        }
        QImage image(frame.width, frame.height, QImage::Format_ARGB32_Premultiplied);
        if (!scaler || image.isNull()) {
            return std::nullopt;
        }
        std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
        return image;
    }

    void deliver(AVFrame& frame)
    {
        if (auto image = convert(frame)) {
            isDelivering.store(true);
            if (callbacks.onFrame) {
                callbacks.onFrame(CaptureVideoFrame{std::move(*image), hostTime(frame)});
            }
        }
    }

    void run()
    {
        nameCurrentThread("vorlen-camera");
        const PacketPtr packet(av_packet_alloc());
        const FramePtr frame(av_frame_alloc());
        while (!isStopping.load()) {
            const int status = av_read_frame(input.get(), packet.get());
            if (status == AVERROR(EAGAIN)) {
                continue;
            }
            if (status < 0) {
                break;
            }
            if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
                while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
                    deliver(*frame);
                    av_frame_unref(frame.get());
                }
            }
            av_packet_unref(packet.get());
        }
        if (!isStopping.load() && callbacks.onEnded) {
            callbacks.onEnded(endedMessage());
        }
    }
};

FFmpegCameraCapture::Source FFmpegCameraCapture::videoDevice(const CameraDevice& device, const QString& format,
                                                             QSize size, double frameRate)
{
    Source source{QStringLiteral("video4linux2"), device.id, {}, device.name};
    if (const char* pixelFormat = ffmpegPixelFormat(format)) {
        source.options.emplace_back(QStringLiteral("input_format"), QString::fromLatin1(pixelFormat));
    }
    if (size.width() > 0 && size.height() > 0) {
        source.options.emplace_back(QStringLiteral("video_size"),
                                    QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
    if (frameRate > 0) {
        source.options.emplace_back(QStringLiteral("framerate"), QString::number(frameRate, 'g', 6));
    }
    return source;
}

FFmpegCameraCapture::FFmpegCameraCapture(Source source) : impl_(std::make_unique<Impl>())
{
    impl_->source = std::move(source);
}

FFmpegCameraCapture::~FFmpegCameraCapture()
{
    stop();
}

Result<void> FFmpegCameraCapture::start(CameraCaptureCallbacks callbacks)
{
    Impl& impl = *impl_;
    if (impl.reader.joinable()) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The camera is already running."));
    }
    impl.isStopping.store(false);
    impl.isDelivering.store(false);
    impl.clockOffset.reset();
    if (auto opened = impl.open(); !opened) {
        impl.decoder.reset();
        impl.input.reset();
        return opened;
    }
    impl.callbacks = std::move(callbacks);
    impl.reader = std::thread([&impl] { impl.run(); });
    return {};
}

void FFmpegCameraCapture::stop()
{
    Impl& impl = *impl_;
    if (!impl.reader.joinable()) {
        return;
    }
    impl.isStopping.store(true);
    impl.reader.join();
    impl.callbacks = {};
    impl.scaler.reset();
    impl.decoder.reset();
    impl.input.reset();
}

bool FFmpegCameraCapture::isDelivering() const
{
    return impl_->isDelivering.load();
}

QSize FFmpegCameraCapture::frameSize() const
{
    return impl_->size;
}

double FFmpegCameraCapture::frameRate() const
{
    return impl_->rate;
}

QString FFmpegCameraCapture::description() const
{
    return impl_->source.description;
}

} // namespace vorlen
