#include "Platform/Media/MovieWriter.h"

#include "Platform/Image/Yuv420.h"
#include "Platform/Media/EncoderProfile.h"
#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/TemporaryOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <type_traits>
#include <vector>

namespace vorlen {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QImage's 32-bit formats are BGRA in memory only on little-endian");

namespace {

using Settings = MovieWriterSettings;
using Container = Settings::Container;
using VideoCodec = Settings::VideoCodec;
using AudioCodec = Settings::AudioCodec;

// A capture hands over its first second at once, once its stamps have settled, on top of a take's leading silence.
constexpr std::int64_t kMaxQueuedAudioSeconds = 4;
constexpr int kUnframedAudioFrameSize = 1024; // chunk size for PCM, whose encoder takes any
constexpr int kPlaneAlignment = 64;
constexpr int kMaxAudioChannels = 8;

QString containerTitle(Container container)
{
    switch (container) {
    case Container::mp4:
        return QStringLiteral("MP4");
    case Container::mov:
        return QStringLiteral("MOV");
    case Container::m4a:
        return QStringLiteral("M4A");
    case Container::wav:
        return QStringLiteral("WAV");
    }
    return {};
}

const char* muxerName(Container container)
{
    switch (container) {
    case Container::mp4:
        return "mp4";
    case Container::mov:
        return "mov";
    case Container::m4a:
        return "ipod";
    case Container::wav:
        return "wav";
    }
    return "";
}

QString videoTitle(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::none:
        return {};
    case VideoCodec::h264:
        return QStringLiteral("H.264");
    case VideoCodec::hevc:
        return QStringLiteral("HEVC");
    case VideoCodec::proRes422:
        return QStringLiteral("ProRes 422");
    case VideoCodec::proRes422HQ:
        return QStringLiteral("ProRes 422 HQ");
    case VideoCodec::proRes4444:
        return QStringLiteral("ProRes 4444");
    }
    return {};
}

QString audioTitle(AudioCodec codec)
{
    switch (codec) {
    case AudioCodec::none:
        return {};
    case AudioCodec::aac:
        return QStringLiteral("AAC");
    case AudioCodec::alac:
        return QStringLiteral("ALAC");
    case AudioCodec::pcm16:
        return QStringLiteral("PCM");
    }
    return {};
}

bool isProRes(VideoCodec codec)
{
    return codec == VideoCodec::proRes422 || codec == VideoCodec::proRes422HQ || codec == VideoCodec::proRes4444;
}

AVSampleFormat audioSampleFormat(AudioCodec codec)
{
    switch (codec) {
    case AudioCodec::aac:
        return AV_SAMPLE_FMT_FLTP;
    case AudioCodec::alac:
        return AV_SAMPLE_FMT_S16P;
    case AudioCodec::pcm16:
        return AV_SAMPLE_FMT_S16;
    case AudioCodec::none:
        break;
    }
    return AV_SAMPLE_FMT_NONE;
}

AVPixelFormat videoPixelFormat(const Settings& settings)
{
    switch (settings.videoCodec) {
    case VideoCodec::h264:
    case VideoCodec::hevc:
        return AV_PIX_FMT_YUV420P;
    case VideoCodec::proRes422:
    case VideoCodec::proRes422HQ:
        return AV_PIX_FMT_YUV422P10LE;
    case VideoCodec::proRes4444:
        return settings.keepsAlpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
    case VideoCodec::none:
        break;
    }
    return AV_PIX_FMT_NONE;
}

AVColorTransferCharacteristic colorTransfer(Settings::Transfer transfer)
{
    return transfer == Settings::Transfer::sRGB ? AVCOL_TRC_IEC61966_2_1 : AVCOL_TRC_BT709;
}

int resolvedThreads(int threads)
{
    return threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
}

bool containerHolds(Container container, VideoCodec codec)
{
    switch (container) {
    case Container::mp4:
        return codec == VideoCodec::none || codec == VideoCodec::h264 || codec == VideoCodec::hevc;
    case Container::mov:
        return true;
    case Container::m4a:
    case Container::wav:
        return codec == VideoCodec::none;
    }
    return false;
}

bool containerHolds(Container container, AudioCodec codec)
{
    switch (container) {
    case Container::mp4:
    case Container::m4a:
        return codec != AudioCodec::pcm16;
    case Container::mov:
        return true;
    case Container::wav:
        return codec == AudioCodec::none || codec == AudioCodec::pcm16;
    }
    return false;
}

// Writing errors say plainly when the disk (or the file size limit) is full.
Error diskWriteFailed(const QString& path, int averror)
{
    const bool isFull = averror == AVERROR(ENOSPC) || averror == AVERROR(EFBIG) || averror == AVERROR(EDQUOT);
    return cannotWrite(path, isFull ? QStringLiteral("the disk is full") : QStringLiteral("writing to the disk failed"),
                       Error::Code::io, averror);
}

Result<void> validate(const QString& path, const Settings& settings)
{
    const bool hasVideo = settings.videoCodec != VideoCodec::none;
    const bool hasAudio = settings.audioCodec != AudioCodec::none;
    if (!hasVideo && !hasAudio) {
        return cannotWrite(path, QStringLiteral("it would have neither video nor audio"));
    }
    if (!containerHolds(settings.container, settings.videoCodec)) {
        return cannotWrite(path,
                           QStringLiteral("%1 files cannot hold %2 video")
                               .arg(containerTitle(settings.container), videoTitle(settings.videoCodec)),
                           Error::Code::unsupported);
    }
    if (!containerHolds(settings.container, settings.audioCodec)) {
        return cannotWrite(path,
                           QStringLiteral("%1 files cannot hold %2 audio")
                               .arg(containerTitle(settings.container), audioTitle(settings.audioCodec)),
                           Error::Code::unsupported);
    }
    if (hasVideo) {
        const QString size = QStringLiteral("%1 × %2").arg(settings.width).arg(settings.height);
        if (settings.width <= 0 || settings.height <= 0 || settings.width > 16384 || settings.height > 16384) {
            return cannotWrite(path, QStringLiteral("%1 pixels is not a frame size it can encode").arg(size));
        }
        const bool needsEvenWidth = settings.videoCodec != VideoCodec::proRes4444;
        const bool needsEvenHeight = !isProRes(settings.videoCodec);
        if ((needsEvenWidth && settings.width % 2 != 0) || (needsEvenHeight && settings.height % 2 != 0)) {
            return cannotWrite(
                path, QStringLiteral("%1 needs an even %2, and the frames are %3 pixels")
                          .arg(videoTitle(settings.videoCodec),
                               needsEvenHeight ? QStringLiteral("width and height") : QStringLiteral("width"), size));
        }
        if (!std::isfinite(settings.frameRate) || settings.frameRate <= 0 || settings.frameRate > 1000) {
            return cannotWrite(
                path, QStringLiteral("%1 frames per second is not a rate it can encode").arg(settings.frameRate));
        }
        if (settings.keepsAlpha && settings.videoCodec != VideoCodec::proRes4444) {
            return cannotWrite(
                path, QStringLiteral("only ProRes 4444 keeps alpha, not %1").arg(videoTitle(settings.videoCodec)));
        }
        if (settings.videoBitrate && *settings.videoBitrate <= 0) {
            return cannotWrite(path, QStringLiteral("a video bit rate of %1 is not valid").arg(*settings.videoBitrate));
        }
        if (settings.crf && !(*settings.crf >= 0 && *settings.crf <= 51)) {
            return cannotWrite(path, QStringLiteral("a CRF of %1 is outside 0 to 51").arg(*settings.crf));
        }
        if (!(settings.quality >= 0 && settings.quality <= 1)) {
            return cannotWrite(path, QStringLiteral("a quality of %1 is outside 0 to 1").arg(settings.quality));
        }
        if (settings.keyFrameInterval < 0) {
            return cannotWrite(
                path, QStringLiteral("a key frame interval of %1 is not valid").arg(settings.keyFrameInterval));
        }
    }
    if (!std::isfinite(settings.fragmentSeconds) || settings.fragmentSeconds < 0 || settings.fragmentSeconds > 3600) {
        return cannotWrite(path, QStringLiteral("fragments of %1 seconds are not valid").arg(settings.fragmentSeconds));
    }
    if (settings.videoTimeScale < 0 || settings.videoTimeScale > std::numeric_limits<int>::max()) {
        return cannotWrite(path, QStringLiteral("a time scale of %1 is not valid").arg(settings.videoTimeScale));
    }
    if (settings.videoQueueLength < 1 || settings.videoQueueLength > 64) {
        return cannotWrite(path, QStringLiteral("a queue of %1 frames is not valid").arg(settings.videoQueueLength));
    }
    if (hasAudio) {
        if (settings.audioSampleRate < 8000 || settings.audioSampleRate > 192000) {
            return cannotWrite(path,
                               QStringLiteral("a sample rate of %1 Hz is not supported").arg(settings.audioSampleRate));
        }
        if (settings.audioChannels < 1 || settings.audioChannels > kMaxAudioChannels) {
            return cannotWrite(path, QStringLiteral("%1 audio channels are not supported").arg(settings.audioChannels));
        }
        if (settings.audioCodec == AudioCodec::aac && settings.audioBitrate <= 0) {
            return cannotWrite(path, QStringLiteral("an audio bit rate of %1 is not valid").arg(settings.audioBitrate));
        }
    }
    return {};
}

float finiteSample(float sample)
{
    return std::isfinite(sample) ? sample : 0.0f;
}

std::int16_t toInt16(float sample)
{
    const float clipped = std::clamp(finiteSample(sample), -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
}

// What the producers hand to the encoder thread: a converted video frame or a run of interleaved samples.
struct QueueItem {
    FramePtr videoFrame;
    bool isRepeat = false; // a reference to the picture before, costing no picture memory of its own
    std::vector<float> audio;
};

} // namespace

struct MovieWriter::Impl {
    Settings settings;
    QString destination;
    QString writePath; // the temporary file, or the destination itself when writing in place
    std::optional<TemporaryOutput> output;
    std::function<void(const Error&)> failureHandler;
    OutputFormatPtr format;
    CodecContextPtr video;
    BufferRefPtr hardwareFrames; // set while a hardware encoder runs
    AVStream* videoStream = nullptr;
    CodecContextPtr audio;
    AVStream* audioStream = nullptr;
    int audioFrameSize = 0;
    bool audioTakesShortLastFrame = true;

    // Set at open; conversions may then run on any thread. swscale's context serves one at a time.
    SwsPtr converter;
    std::mutex converterMutex;
    BufferPoolPtr framePool; // FFmpeg's pools hand out buffers to any thread
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;

    // Used by the thread that appends video.
    std::int64_t nextVideoPts = 0;
    std::optional<std::int64_t> lastTimedPts;
    FramePtr lastPicture; // a reference to the last converted frame, the source of repeats
    std::atomic<std::int64_t> videoFrames{0};
    std::int64_t framePeriodTicks = 1; // one frame period in the video time base

    // Used by the video encoder thread.
    PacketPtr videoPacket;
    // The newest video packet waits for the next one (or the end time) to learn how long it lasts.
    PacketPtr heldVideoPacket;
    // Used by the audio encoder thread.
    PacketPtr audioPacket;
    std::vector<float> pendingAudio;
    std::int64_t nextAudioPts = 0;

    // Both encoder threads hand packets to the muxer.
    std::mutex muxerMutex;

    std::mutex mutex;
    // Guarded by mutex:
    std::deque<FramePtr> videoQueue;
    std::deque<bool> videoQueueRepeats; // beside videoQueue, one per frame
    std::deque<std::vector<float>> audioQueue;
    int queuedVideoFrames = 0; // new pictures, which the queue's length limits
    int queuedRepeats = 0;
    std::int64_t queuedAudioFrames = 0;
    bool ending = false;
    bool aborting = false;
    std::optional<Error> failure;
    std::optional<std::int64_t> videoEndPts;

    std::condition_variable queueChanged;
    // Audio is encoded beside the video rather than between its frames: the AAC encoder costs a few milliseconds
    // a video frame, and the thread that feeds x264 is what holds a fast encode back.
    std::thread videoThread;
    std::thread audioThread;

    Result<void> openMuxer();
    Result<void> openVideo();
    Result<void> openVideoEncoder(const VideoEncoderProfile& profile);
    Result<void> attachHardwareFrames(const QByteArray& device);
    Result<void> openVideoStream();
    Result<FramePtr> upload(FramePtr frame);
    Result<void> openAudio();
    Result<void> openConverter();
    Result<void> checkFrameSize(const QImage& image) const;
    Result<FramePtr> convert(const QImage& image);
    Result<void> convertWithScaler(const QImage& source, AVFrame& frame);
    Result<void> openScaler();
    // Queues `image` converted here, or `converted` when given, or the last picture again when neither is.
    Result<bool> appendPicture(const QImage* image, FramePtr converted, std::optional<std::int64_t> pts, bool wait);
    Result<bool> enqueue(QueueItem item, int videoFrames, std::int64_t audioFrames, bool wait);
    bool hasRoomLocked(const QueueItem& item, int videoFrames, std::int64_t audioFrames) const;
    int maxQueuedRepeats() const;
    Result<bool> appendSamples(const float* interleaved, std::int64_t frameCount, bool wait);
    bool hasRoomLocked(int videoFrames, std::int64_t audioFrames) const;
    Result<void> writeVideoPacket(AVPacket* videoPacket);

    void runVideoEncoder();
    void runAudioEncoder();
    // Waits for the next item of `queue`; none once the writer ends with the queue empty, fails or aborts.
    template <class T> std::optional<T> nextQueued(std::deque<T>& queue);
    Result<void> encodeVideo(FramePtr frame);
    Result<void> encodeAudio(std::vector<float> samples);
    Result<void> sendAudio(const float* interleaved, int frameCount);
    Result<void> drain(AVCodecContext* context, AVStream* stream, AVPacket* packet);
    Result<void> writePacket(AVPacket* packet);
    Result<void> flushVideo();
    Result<void> flushAudio();
    Result<void> writeTrailer();
    // Ending normally: neither failed nor aborted.
    bool isEnding();
    void fail(Error error);
    void stopEncoder(bool abort);
};

double MovieWriter::crfForQuality(MovieWriterSettings::VideoCodec codec, double quality)
{
    const double clamped = std::clamp(std::isfinite(quality) ? quality : 0.0, 0.0, 1.0);
    const double crf = std::round(44.42 - 31.58 * clamped) + (codec == VideoCodec::hevc ? 2.0 : 0.0);
    return std::clamp(crf, 0.0, 51.0);
}

MovieWriter::MovieWriter() = default;

MovieWriter::~MovieWriter()
{
    cancel();
}

bool MovieWriter::isOpen() const
{
    return impl_ != nullptr;
}

std::int64_t MovieWriter::videoFrameCount() const
{
    return impl_ ? impl_->videoFrames.load() : 0;
}

Result<void> MovieWriter::open(const QString& path, const MovieWriterSettings& settings)
{
    if (impl_) {
        return cannotWrite(path, QStringLiteral("another file is still open in this writer"));
    }
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    if (const auto valid = validate(QFileInfo(path).absoluteFilePath(), settings); !valid) {
        return valid.error();
    }
    if (settings.writesInPlace) {
        impl->destination = QFileInfo(path).absoluteFilePath();
        impl->writePath = impl->destination;
    } else {
        auto output = TemporaryOutput::create(path);
        if (!output) {
            return output.error();
        }
        impl->destination = output->destinationPath();
        impl->writePath = output->path();
        impl->output.emplace(std::move(output).value());
    }
    impl->failureHandler = failureHandler_;

    for (auto step : {&Impl::openMuxer, &Impl::openVideo, &Impl::openAudio, &Impl::openConverter}) {
        if (const auto opened = ((*impl).*step)(); !opened) {
            return opened.error();
        }
    }
    Dictionary options;
    if (settings.fragmentSeconds > 0 && settings.container != Container::wav) {
        // Each fragment carries its own index, so everything up to the last one flushed stays readable.
        av_dict_set(&options.entries, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set_int(&options.entries, "frag_duration", std::int64_t(settings.fragmentSeconds * 1e6), 0);
        // A seekable file is otherwise written in large blocks (seen with FFmpeg 5.1: 256 KB), which would keep
        // finished fragments in memory.
        impl->format->flush_packets = 1;
    } else if ((settings.container == Container::mp4 || settings.container == Container::m4a) && settings.fastStart) {
        av_dict_set(&options.entries, "movflags", "+faststart", 0);
    }
    if (const int status = avformat_write_header(impl->format.get(), &options.entries); status < 0) {
        return cannotWrite(impl->destination, QStringLiteral("its header could not be written"), Error::Code::io,
                           status);
    }
    impl->videoPacket.reset(av_packet_alloc());
    impl->heldVideoPacket.reset(av_packet_alloc());
    impl->audioPacket.reset(av_packet_alloc());
    if (!impl->videoPacket || !impl->heldVideoPacket || !impl->audioPacket) {
        return cannotWrite(impl->destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    if (impl->video) {
        impl->videoThread = std::thread([raw = impl.get()] { raw->runVideoEncoder(); });
    }
    if (impl->audio) {
        impl->audioThread = std::thread([raw = impl.get()] { raw->runAudioEncoder(); });
    }
    impl_ = std::move(impl);
    return {};
}

Result<void> MovieWriter::Impl::openMuxer()
{
    const QByteArray url = "file:" + QFile::encodeName(writePath);
    AVFormatContext* raw = nullptr;
    if (const int status =
            avformat_alloc_output_context2(&raw, nullptr, muxerName(settings.container), url.constData());
        status < 0) {
        return cannotWrite(destination,
                           QStringLiteral("the %1 writer did not start").arg(containerTitle(settings.container)),
                           Error::Code::unsupported, status);
    }
    format.reset(raw);
    if (const int status = avio_open(&format->pb, url.constData(), AVIO_FLAG_WRITE); status < 0) {
        return cannotWrite(destination, QStringLiteral("it could not be opened"), Error::Code::io, status);
    }
    return {};
}

Result<void> MovieWriter::Impl::openVideo()
{
    if (settings.videoCodec == VideoCodec::none) {
        return {};
    }
    // A hardware encoder that does not start (a device without this codec, a driver refusing the size) leaves the
    // software encoder to do the work, without a word to the user.
    if (const std::optional<VideoEncoderProfile> hardware = hardwareVideoEncoderProfile(settings)) {
        if (openVideoEncoder(*hardware)) {
            return openVideoStream();
        }
        video.reset();
        hardwareFrames.reset();
    }
    if (const auto opened = openVideoEncoder(videoEncoderProfile(settings, resolvedThreads(0))); !opened) {
        return opened;
    }
    return openVideoStream();
}

Result<void> MovieWriter::Impl::openVideoEncoder(const VideoEncoderProfile& profile)
{
    const QString title = videoTitle(settings.videoCodec);
    const AVCodec* codec = avcodec_find_encoder_by_name(profile.encoderName.constData());
    if (codec == nullptr) {
        return cannotWrite(destination, QStringLiteral("no %1 encoder is installed").arg(title),
                           Error::Code::unsupported);
    }
    video.reset(avcodec_alloc_context3(codec));
    if (!video) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    const AVRational rate = av_d2q(settings.frameRate, 100000);
    pixelFormat = profile.hardwareDevice.isEmpty() ? videoPixelFormat(settings) : AV_PIX_FMT_NV12;
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = pixelFormat;
    video->time_base = settings.videoTimeScale > 0 ? AVRational{1, int(settings.videoTimeScale)} : av_inv_q(rate);
    framePeriodTicks = std::max<std::int64_t>(
        1, std::llround(double(video->time_base.den) / (double(video->time_base.num) * settings.frameRate)));
    video->framerate = rate;
    video->sample_aspect_ratio = AVRational{1, 1};
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = colorTransfer(settings.transfer);
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    video->thread_count = profile.threadCount;
    if (profile.gopSize > 0) {
        video->gop_size = profile.gopSize;
    }
    if (profile.disablesBFrames) {
        video->max_b_frames = 0;
    }
    if (profile.bitRate > 0) {
        video->bit_rate = profile.bitRate;
    }
    if (profile.maxBitRate > 0) {
        video->rc_max_rate = profile.maxBitRate;
        video->rc_buffer_size = int(std::min<std::int64_t>(profile.maxBitRate, std::numeric_limits<int>::max()));
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (!profile.hardwareDevice.isEmpty()) {
        if (const auto attached = attachHardwareFrames(profile.hardwareDevice); !attached) {
            return attached;
        }
    }
    for (const auto& [key, value] : profile.options) {
        if (const int status = av_opt_set(video->priv_data, key.constData(), value.constData(), 0); status < 0) {
            return cannotWrite(destination, QStringLiteral("the %1 encoder refused its settings").arg(title),
                               Error::Code::unsupported, status);
        }
    }
    if (const int opened = avcodec_open2(video.get(), codec, nullptr); opened < 0) {
        return cannotWrite(destination, QStringLiteral("the %1 encoder did not start").arg(title),
                           Error::Code::encoding, opened);
    }
    return {};
}

// The encoder takes pictures in video memory: frames converted to NV12 are uploaded into surfaces of this pool.
Result<void> MovieWriter::Impl::attachHardwareFrames(const QByteArray& device)
{
    const auto failed = [&](int status) {
        return cannotWrite(destination, QStringLiteral("the hardware encoder did not start"), Error::Code::encoding,
                           status);
    };
    AVBufferRef* rawDevice = nullptr;
    if (const int status = av_hwdevice_ctx_create(&rawDevice, AV_HWDEVICE_TYPE_VAAPI, device.constData(), nullptr, 0);
        status < 0) {
        return failed(status);
    }
    const BufferRefPtr deviceRef(rawDevice);
    BufferRefPtr frames(av_hwframe_ctx_alloc(deviceRef.get()));
    if (!frames) {
        return failed(AVERROR(ENOMEM));
    }
    auto* context = reinterpret_cast<AVHWFramesContext*>(frames->data);
    context->format = AV_PIX_FMT_VAAPI;
    context->sw_format = AV_PIX_FMT_NV12;
    context->width = settings.width;
    context->height = settings.height;
    context->initial_pool_size = 32; // the encoder's references and look-ahead, plus the queue
    if (const int status = av_hwframe_ctx_init(frames.get()); status < 0) {
        return failed(status);
    }
    video->pix_fmt = AV_PIX_FMT_VAAPI;
    video->hw_frames_ctx = av_buffer_ref(frames.get());
    if (video->hw_frames_ctx == nullptr) {
        return failed(AVERROR(ENOMEM));
    }
    hardwareFrames = std::move(frames);
    return {};
}

Result<void> MovieWriter::Impl::openVideoStream()
{
    const AVRational rate = video->framerate;
    videoStream = avformat_new_stream(format.get(), nullptr);
    if (videoStream == nullptr) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    if (const int copied = avcodec_parameters_from_context(videoStream->codecpar, video.get()); copied < 0) {
        return cannotWrite(destination, QStringLiteral("the video track could not be set up"), Error::Code::io, copied);
    }
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = rate;
    if (settings.videoCodec == VideoCodec::hevc) {
        // FFmpeg tags HEVC as hev1 by default; players on other systems expect hvc1 (parameter sets in the header).
        videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    return {};
}

Result<void> MovieWriter::Impl::openAudio()
{
    if (settings.audioCodec == AudioCodec::none) {
        return {};
    }
    const QString title = audioTitle(settings.audioCodec);
    const AudioEncoderProfile profile = audioEncoderProfile(settings);
    const AVCodec* codec = avcodec_find_encoder_by_name(profile.encoderName.constData());
    if (codec == nullptr) {
        return cannotWrite(destination, QStringLiteral("no %1 encoder is installed").arg(title),
                           Error::Code::unsupported);
    }
    audio.reset(avcodec_alloc_context3(codec));
    if (!audio) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    audio->sample_rate = settings.audioSampleRate;
    audio->sample_fmt = audioSampleFormat(settings.audioCodec);
    av_channel_layout_default(&audio->ch_layout, settings.audioChannels);
    audio->time_base = AVRational{1, settings.audioSampleRate};
    if (settings.audioCodec == AudioCodec::aac) {
        audio->bit_rate = settings.audioBitrate;
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    for (const auto& [key, value] : profile.options) {
        if (const int status = av_opt_set(audio->priv_data, key.constData(), value.constData(), 0); status < 0) {
            return cannotWrite(destination, QStringLiteral("the %1 encoder refused its settings").arg(title),
                               Error::Code::unsupported, status);
        }
    }
    if (const int opened = avcodec_open2(audio.get(), codec, nullptr); opened < 0) {
        return cannotWrite(destination, QStringLiteral("the %1 encoder did not start").arg(title),
                           Error::Code::encoding, opened);
    }
    audioFrameSize = audio->frame_size > 0 ? audio->frame_size : kUnframedAudioFrameSize;
    audioTakesShortLastFrame =
        audio->frame_size <= 0 ||
        (codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    audioStream = avformat_new_stream(format.get(), nullptr);
    if (audioStream == nullptr) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    if (const int copied = avcodec_parameters_from_context(audioStream->codecpar, audio.get()); copied < 0) {
        return cannotWrite(destination, QStringLiteral("the audio track could not be set up"), Error::Code::io, copied);
    }
    audioStream->time_base = audio->time_base;
    return {};
}

Result<void> MovieWriter::Impl::openConverter()
{
    if (!video) {
        return {};
    }
    // 4:2:0 frames are converted directly (convert()); swscale serves the other formats.
    if (pixelFormat != AV_PIX_FMT_YUV420P) {
        if (auto opened = openScaler(); !opened) {
            return opened;
        }
    }
    const int frameBytes = av_image_get_buffer_size(pixelFormat, settings.width, settings.height, kPlaneAlignment);
    // Frames come from a pool: frame-threaded encoders hold several at once, and fresh allocations of this size
    // would be page-faulted in on every frame.
    framePool.reset(av_buffer_pool_init(frameBytes + kPlaneAlignment, nullptr));
    if (frameBytes < 0 || !framePool) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    return {};
}

Result<void> MovieWriter::Impl::openScaler()
{
    SwsPtr context(sws_alloc_context());
    if (!context) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    // Threads only take effect through sws_scale_frame.
    const std::pair<const char*, std::int64_t> options[] = {
        {"srcw", settings.width},        {"srch", settings.height},
        {"src_format", AV_PIX_FMT_BGRA}, {"dstw", settings.width},
        {"dsth", settings.height},       {"dst_format", pixelFormat},
        {"sws_flags", SWS_BILINEAR},     {"threads", resolvedThreads(settings.threads)}};
    int status = 0;
    for (const auto& [key, value] : options) {
        if (status >= 0) {
            status = av_opt_set_int(context.get(), key, value, 0);
        }
    }
    if (status >= 0) {
        status = sws_init_context(context.get(), nullptr, nullptr);
    }
    if (status >= 0) {
        // swscale's default matrix is BT.601; HD video is BT.709, full-range RGB into limited-range YUV.
        const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
        status = sws_setColorspaceDetails(context.get(), matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    }
    if (status < 0) {
        return cannotWrite(destination, QStringLiteral("the colour converter did not start"), Error::Code::encoding,
                           status);
    }
    converter = std::move(context);
    return {};
}

Result<FramePtr> MovieWriter::Impl::convert(const QImage& image)
{
    QImage source = image;
    if (settings.keepsAlpha) {
        // ProRes alpha is straight, not premultiplied.
        if (source.format() != QImage::Format_ARGB32) {
            source = source.convertToFormat(QImage::Format_ARGB32);
        }
    } else if (source.format() != QImage::Format_ARGB32_Premultiplied && source.format() != QImage::Format_RGB32 &&
               source.format() != QImage::Format_ARGB32) {
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const auto outOfMemory = [&] {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    };

    FramePtr frame(av_frame_alloc());
    if (!frame) {
        return outOfMemory();
    }
    frame->format = pixelFormat;
    frame->width = settings.width;
    frame->height = settings.height;
    frame->buf[0] = av_buffer_pool_get(framePool.get());
    if (frame->buf[0] == nullptr) {
        return outOfMemory();
    }
    av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, pixelFormat, settings.width,
                         settings.height, kPlaneAlignment);
    if (pixelFormat == AV_PIX_FMT_YUV420P) {
        // The common case (H.264 and HEVC at 8 bits) skips swscale: its generic path took a fifth of an export's
        // CPU outside the encoder, several times what this direct conversion costs.
        convertToYuv420(ConstImageView(source.constBits(), source.width(), source.height(), source.bytesPerLine()),
                        Yuv420Planes{frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
                                     frame->linesize[1], frame->linesize[2]});
    } else {
        const std::scoped_lock lock(converterMutex);
        if (const auto converted = convertWithScaler(source, *frame); !converted) {
            return converted.error();
        }
    }
    // prores_ks takes the colour tags from the frame, not from the codec context.
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = colorTransfer(settings.transfer);
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->sample_aspect_ratio = AVRational{1, 1};
    return frame;
}

Result<void> MovieWriter::Impl::convertWithScaler(const QImage& source, AVFrame& frame)
{
    const auto outOfMemory = [&] {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    };
    FramePtr input(av_frame_alloc());
    if (!input) {
        return outOfMemory();
    }
    // A reference-counted wrapper lets swscale take the image without copying it; the image outlives the call.
    input->buf[0] = av_buffer_create(
        const_cast<uchar*>(source.constBits()), size_t(source.sizeInBytes()), [](void*, uint8_t*) {}, nullptr,
        AV_BUFFER_FLAG_READONLY);
    if (input->buf[0] == nullptr) {
        return outOfMemory();
    }
    input->data[0] = input->buf[0]->data;
    input->linesize[0] = int(source.bytesPerLine());
    input->format = AV_PIX_FMT_BGRA;
    input->width = source.width();
    input->height = source.height();

    if (const int status = sws_scale_frame(converter.get(), &frame, input.get()); status < 0) {
        return cannotWrite(destination, QStringLiteral("a frame could not be converted to YUV"), Error::Code::encoding,
                           status);
    }
    return {};
}

Result<void> MovieWriter::appendVideo(const QImage& frame)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    const auto appended = impl_->appendPicture(&frame, nullptr, std::nullopt, true);
    return appended ? Result<void>() : Result<void>(appended.error());
}

Result<VideoPicture> MovieWriter::convertVideo(const QImage& frame) const
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    if (const auto sized = impl_->checkFrameSize(frame); !sized) {
        return sized.error();
    }
    auto converted = impl_->convert(frame);
    if (!converted) {
        return converted.error();
    }
    return VideoPicture(std::unique_ptr<AVFrame, VideoPicture::FrameDeleter>(converted->release()), impl_.get());
}

Result<void> MovieWriter::appendVideo(VideoPicture picture)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    if (picture.isNull() || picture.maker_ != impl_.get()) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The picture was not converted for %1.").arg(impl_->destination));
    }
    const auto appended = impl_->appendPicture(nullptr, FramePtr(picture.frame_.release()), std::nullopt, true);
    return appended ? Result<void>() : Result<void>(appended.error());
}

Result<void> MovieWriter::appendVideo(const QImage& frame, std::int64_t pts)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    const auto appended = impl_->appendPicture(&frame, nullptr, pts, true);
    return appended ? Result<void>() : Result<void>(appended.error());
}

Result<bool> MovieWriter::tryAppendVideo(const QImage& frame, std::int64_t pts)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    return impl_->appendPicture(&frame, nullptr, pts, false);
}

Result<bool> MovieWriter::tryAppendRepeat(std::int64_t pts)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    return impl_->appendPicture(nullptr, nullptr, pts, false);
}

Result<void> MovieWriter::appendRepeat(std::int64_t pts)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    const auto appended = impl_->appendPicture(nullptr, nullptr, pts, true);
    return appended ? Result<void>() : Result<void>(appended.error());
}

bool MovieWriter::isReadyForVideo() const
{
    if (!impl_ || !impl_->video) {
        return false;
    }
    const std::scoped_lock lock(impl_->mutex);
    return !impl_->failure && impl_->hasRoomLocked(1, 0);
}

void MovieWriter::setFailureHandler(std::function<void(const Error&)> handler)
{
    failureHandler_ = std::move(handler);
}

Result<void> MovieWriter::Impl::checkFrameSize(const QImage& image) const
{
    if (!video) {
        return cannotWrite(destination, QStringLiteral("it was opened without video"));
    }
    if (image.width() != settings.width || image.height() != settings.height) {
        return cannotWrite(destination, QStringLiteral("a frame of %1 × %2 pixels came for a %3 × %4 movie")
                                            .arg(image.width())
                                            .arg(image.height())
                                            .arg(settings.width)
                                            .arg(settings.height));
    }
    return {};
}

Result<bool> MovieWriter::Impl::appendPicture(const QImage* image, FramePtr converted, std::optional<std::int64_t> pts,
                                              bool wait)
{
    if (!video) {
        return cannotWrite(destination, QStringLiteral("it was opened without video"));
    }
    if (image != nullptr) {
        if (const auto sized = checkFrameSize(*image); !sized) {
            return sized.error();
        }
    }
    // Decided here, before `converted` is moved into the queue.
    const bool isRepeat = image == nullptr && !converted;
    if (isRepeat && !lastPicture) {
        return cannotWrite(destination, QStringLiteral("there is no frame yet to repeat"));
    }
    if (pts && lastTimedPts && *pts <= *lastTimedPts) {
        return cannotWrite(destination,
                           QStringLiteral("a frame at tick %1 came after one at tick %2").arg(*pts).arg(*lastTimedPts));
    }
    {
        const std::scoped_lock lock(mutex);
        if (failure) {
            return *failure;
        }
        // Only this thread adds video, so the room seen here is still there at enqueue.
        QueueItem kind;
        kind.isRepeat = isRepeat;
        if (!wait && !hasRoomLocked(kind, 1, 0)) {
            return false;
        }
    }
    FramePtr picture;
    if (converted) {
        picture = std::move(converted);
        lastPicture.reset(av_frame_clone(picture.get()));
    } else if (image != nullptr) {
        auto made = convert(*image);
        if (!made) {
            fail(made.error()); // a dropped frame would shorten the movie
            return made.error();
        }
        picture = std::move(made).value();
        lastPicture.reset(av_frame_clone(picture.get()));
    } else {
        picture.reset(av_frame_clone(lastPicture.get()));
    }
    if (!picture || !lastPicture) {
        const Error error = cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
        fail(error);
        return error;
    }
    picture->pts = pts.value_or(nextVideoPts);
    QueueItem item;
    item.videoFrame = std::move(picture);
    item.isRepeat = isRepeat;
    const auto queued = enqueue(std::move(item), 1, 0, wait);
    if (!queued || !queued.value()) {
        return queued;
    }
    if (pts) {
        lastTimedPts = pts;
    } else {
        ++nextVideoPts;
    }
    ++videoFrames;
    return true;
}

Result<void> MovieWriter::appendAudio(const float* interleaved, std::int64_t frameCount)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    const auto appended = impl_->appendSamples(interleaved, frameCount, true);
    return appended ? Result<void>() : Result<void>(appended.error());
}

Result<bool> MovieWriter::tryAppendAudio(const float* interleaved, std::int64_t frameCount)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    return impl_->appendSamples(interleaved, frameCount, false);
}

Result<bool> MovieWriter::Impl::appendSamples(const float* interleaved, std::int64_t frameCount, bool wait)
{
    if (!audio) {
        return cannotWrite(destination, QStringLiteral("it was opened without audio"));
    }
    if (frameCount < 0 || (frameCount > 0 && interleaved == nullptr)) {
        return cannotWrite(destination, QStringLiteral("%1 audio frames cannot be appended").arg(frameCount));
    }
    if (frameCount == 0) {
        const std::scoped_lock lock(mutex);
        return failure ? Result<bool>(*failure) : Result<bool>(true);
    }
    QueueItem item;
    item.audio.assign(interleaved, interleaved + frameCount * settings.audioChannels);
    return enqueue(std::move(item), 0, frameCount, wait);
}

int MovieWriter::Impl::maxQueuedRepeats() const
{
    // Two seconds of slots: a busy encoder catches up on repeats (they barely change the picture), and a stop
    // never waits long for them.
    return std::max(settings.videoQueueLength, int(std::ceil(2 * settings.frameRate)));
}

bool MovieWriter::Impl::hasRoomLocked(const QueueItem& item, int videoFrameCount, std::int64_t audioFrameCount) const
{
    // Repeats have room of their own: a queue full of new pictures still takes the repeats that keep every slot
    // of the movie filled.
    if (videoFrameCount > 0 && item.isRepeat) {
        return queuedRepeats < maxQueuedRepeats();
    }
    return hasRoomLocked(videoFrameCount, audioFrameCount);
}

bool MovieWriter::Impl::hasRoomLocked(int videoFrameCount, std::int64_t audioFrameCount) const
{
    if (videoFrameCount > 0) {
        return queuedVideoFrames < settings.videoQueueLength;
    }
    // A run longer than the limit still goes in once the queue holds no other audio.
    return queuedAudioFrames == 0 ||
           queuedAudioFrames + audioFrameCount <= kMaxQueuedAudioSeconds * settings.audioSampleRate;
}

Result<bool> MovieWriter::Impl::enqueue(QueueItem item, int videoFrameCount, std::int64_t audioFrameCount, bool wait)
{
    {
        std::unique_lock lock(mutex);
        if (wait) {
            queueChanged.wait(
                lock, [&] { return failure || aborting || hasRoomLocked(item, videoFrameCount, audioFrameCount); });
        }
        if (failure) {
            return *failure;
        }
        if (aborting) {
            return Error::make(Error::Code::cancelled, QStringLiteral("Writing %1 was cancelled.").arg(destination));
        }
        if (!hasRoomLocked(item, videoFrameCount, audioFrameCount)) {
            return false;
        }
        if (item.videoFrame) {
            videoQueue.push_back(std::move(item.videoFrame));
            videoQueueRepeats.push_back(item.isRepeat);
            (item.isRepeat ? queuedRepeats : queuedVideoFrames) += videoFrameCount;
        } else {
            audioQueue.push_back(std::move(item.audio));
        }
        queuedAudioFrames += audioFrameCount;
    }
    queueChanged.notify_all();
    return true;
}

template <class T> std::optional<T> MovieWriter::Impl::nextQueued(std::deque<T>& queue)
{
    std::optional<T> item;
    {
        std::unique_lock lock(mutex);
        queueChanged.wait(lock, [&] { return aborting || failure || ending || !queue.empty(); });
        if (aborting || failure || queue.empty()) {
            return std::nullopt;
        }
        item = std::move(queue.front());
        queue.pop_front();
        if constexpr (std::is_same_v<T, FramePtr>) {
            --(videoQueueRepeats.front() ? queuedRepeats : queuedVideoFrames);
            videoQueueRepeats.pop_front();
        } else {
            queuedAudioFrames -= std::int64_t(item->size()) / settings.audioChannels;
        }
    }
    queueChanged.notify_all();
    return item;
}

void MovieWriter::Impl::runVideoEncoder()
{
    pthread_setname_np(pthread_self(), "vorlen.encode");
    while (std::optional<FramePtr> frame = nextQueued(videoQueue)) {
        if (const auto encoded = encodeVideo(std::move(*frame)); !encoded) {
            fail(encoded.error());
            return;
        }
    }
    if (isEnding()) {
        if (const auto flushed = flushVideo(); !flushed) {
            fail(flushed.error());
        }
    }
}

void MovieWriter::Impl::runAudioEncoder()
{
    pthread_setname_np(pthread_self(), "vorlen.encode.a");
    while (std::optional<std::vector<float>> samples = nextQueued(audioQueue)) {
        if (const auto encoded = encodeAudio(std::move(*samples)); !encoded) {
            fail(encoded.error());
            return;
        }
    }
    if (isEnding()) {
        if (const auto flushed = flushAudio(); !flushed) {
            fail(flushed.error());
        }
    }
}

bool MovieWriter::Impl::isEnding()
{
    const std::scoped_lock lock(mutex);
    return ending && !aborting && !failure;
}

Result<void> MovieWriter::Impl::encodeVideo(FramePtr frame)
{
    if (hardwareFrames) {
        auto uploaded = upload(std::move(frame));
        if (!uploaded) {
            return uploaded.error();
        }
        frame = std::move(uploaded).value();
    }
    if (const int status = avcodec_send_frame(video.get(), frame.get()); status < 0) {
        return cannotWrite(destination, QStringLiteral("encoding the video failed"), Error::Code::encoding, status);
    }
    frame.reset();
    return drain(video.get(), videoStream, videoPacket.get());
}

Result<FramePtr> MovieWriter::Impl::upload(FramePtr frame)
{
    FramePtr surface(av_frame_alloc());
    if (!surface) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    int status = av_hwframe_get_buffer(hardwareFrames.get(), surface.get(), 0);
    if (status >= 0) {
        status = av_hwframe_transfer_data(surface.get(), frame.get(), 0);
    }
    if (status >= 0) {
        status = av_frame_copy_props(surface.get(), frame.get());
    }
    if (status < 0) {
        return cannotWrite(destination, QStringLiteral("a frame could not be handed to the hardware encoder"),
                           Error::Code::encoding, status);
    }
    return surface;
}

Result<void> MovieWriter::Impl::encodeAudio(std::vector<float> samples)
{
    const int channels = settings.audioChannels;
    if (pendingAudio.empty()) {
        pendingAudio = std::move(samples);
    } else {
        pendingAudio.insert(pendingAudio.end(), samples.begin(), samples.end());
    }
    const std::size_t frameValues = std::size_t(audioFrameSize) * channels;
    std::size_t offset = 0;
    while (pendingAudio.size() - offset >= frameValues) {
        if (const auto sent = sendAudio(pendingAudio.data() + offset, audioFrameSize); !sent) {
            return sent;
        }
        offset += frameValues;
    }
    pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + std::ptrdiff_t(offset));
    return {};
}

Result<void> MovieWriter::Impl::sendAudio(const float* interleaved, int frameCount)
{
    const int channels = settings.audioChannels;
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    // Encoders without a short last frame get the tail padded with silence.
    frame->nb_samples = audioTakesShortLastFrame ? frameCount : audioFrameSize;
    frame->format = audio->sample_fmt;
    frame->sample_rate = audio->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0 ||
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, channels, audio->sample_fmt) < 0) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    for (int channel = 0; channel < channels; ++channel) {
        switch (audio->sample_fmt) {
        case AV_SAMPLE_FMT_FLTP: {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[channel]);
            for (int i = 0; i < frameCount; ++i) {
                plane[i] = finiteSample(interleaved[i * channels + channel]);
            }
            break;
        }
        case AV_SAMPLE_FMT_S16P: {
            auto* plane = reinterpret_cast<std::int16_t*>(frame->extended_data[channel]);
            for (int i = 0; i < frameCount; ++i) {
                plane[i] = toInt16(interleaved[i * channels + channel]);
            }
            break;
        }
        case AV_SAMPLE_FMT_S16: {
            auto* packed = reinterpret_cast<std::int16_t*>(frame->data[0]);
            for (int i = 0; i < frameCount; ++i) {
                packed[i * channels + channel] = toInt16(interleaved[i * channels + channel]);
            }
            break;
        }
        default:
            break;
        }
    }
    frame->pts = nextAudioPts;
    nextAudioPts += frame->nb_samples;
    if (const int status = avcodec_send_frame(audio.get(), frame.get()); status < 0) {
        return cannotWrite(destination, QStringLiteral("encoding the audio failed"), Error::Code::encoding, status);
    }
    return drain(audio.get(), audioStream, audioPacket.get());
}

Result<void> MovieWriter::Impl::drain(AVCodecContext* context, AVStream* stream, AVPacket* packet)
{
    const bool isVideo = context == video.get();
    for (;;) {
        const int received = avcodec_receive_packet(context, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return {};
        }
        if (received < 0) {
            return cannotWrite(destination,
                               isVideo ? QStringLiteral("encoding the video failed")
                                       : QStringLiteral("encoding the audio failed"),
                               Error::Code::encoding, received);
        }
        packet->stream_index = stream->index;
        if (isVideo) {
            if (heldVideoPacket->data != nullptr) {
                // Without B-frames packets come in presentation order: the held one lasts up to this one.
                if (packet->pts != AV_NOPTS_VALUE && packet->pts > heldVideoPacket->pts) {
                    heldVideoPacket->duration = packet->pts - heldVideoPacket->pts;
                }
                if (const auto written = writeVideoPacket(heldVideoPacket.get()); !written) {
                    return written;
                }
            }
            av_packet_move_ref(heldVideoPacket.get(), packet);
            continue;
        }
        av_packet_rescale_ts(packet, context->time_base, stream->time_base);
        if (const auto written = writePacket(packet); !written) {
            return written;
        }
    }
}

Result<void> MovieWriter::Impl::writeVideoPacket(AVPacket* videoPacket)
{
    if (videoPacket->duration <= 0) {
        videoPacket->duration = framePeriodTicks; // never a last sample of length zero
    }
    av_packet_rescale_ts(videoPacket, video->time_base, videoStream->time_base);
    return writePacket(videoPacket);
}

Result<void> MovieWriter::Impl::writePacket(AVPacket* packet)
{
    const std::scoped_lock lock(muxerMutex);
    if (const int written = av_interleaved_write_frame(format.get(), packet); written < 0) {
        return diskWriteFailed(destination, written);
    }
    return {};
}

Result<void> MovieWriter::Impl::flushAudio()
{
    const int channels = settings.audioChannels;
    if (!pendingAudio.empty()) {
        if (const auto sent = sendAudio(pendingAudio.data(), int(pendingAudio.size() / channels)); !sent) {
            return sent;
        }
        pendingAudio.clear();
    }
    if (const int status = avcodec_send_frame(audio.get(), nullptr); status < 0) {
        return cannotWrite(destination, QStringLiteral("encoding the audio failed"), Error::Code::encoding, status);
    }
    return drain(audio.get(), audioStream, audioPacket.get());
}

Result<void> MovieWriter::Impl::flushVideo()
{
    if (const int status = avcodec_send_frame(video.get(), nullptr); status < 0) {
        return cannotWrite(destination, QStringLiteral("encoding the video failed"), Error::Code::encoding, status);
    }
    if (const auto drained = drain(video.get(), videoStream, videoPacket.get()); !drained) {
        return drained;
    }
    if (heldVideoPacket->data != nullptr) {
        std::optional<std::int64_t> end;
        {
            const std::scoped_lock lock(mutex);
            end = videoEndPts;
        }
        if (end && *end > heldVideoPacket->pts) {
            heldVideoPacket->duration = *end - heldVideoPacket->pts;
        }
        if (const auto written = writeVideoPacket(heldVideoPacket.get()); !written) {
            return written;
        }
    }
    return {};
}

Result<void> MovieWriter::Impl::writeTrailer()
{
    if (const int status = av_write_trailer(format.get()); status < 0) {
        return diskWriteFailed(destination, status);
    }
    if (const int status = avio_closep(&format->pb); status < 0) {
        return diskWriteFailed(destination, status);
    }
    return {};
}

void MovieWriter::Impl::fail(Error error)
{
    bool isFirst = false;
    {
        const std::scoped_lock lock(mutex);
        if (!failure) {
            failure = error;
            isFirst = true;
        }
        videoQueue.clear();
        videoQueueRepeats.clear();
        audioQueue.clear();
        queuedVideoFrames = 0;
        queuedRepeats = 0;
        queuedAudioFrames = 0;
    }
    queueChanged.notify_all();
    if (isFirst && failureHandler) {
        failureHandler(error);
    }
}

void MovieWriter::Impl::stopEncoder(bool abort)
{
    {
        const std::scoped_lock lock(mutex);
        ending = true;
        if (abort) {
            aborting = true;
            videoQueue.clear();
            videoQueueRepeats.clear();
            audioQueue.clear();
            queuedVideoFrames = 0;
            queuedRepeats = 0;
            queuedAudioFrames = 0;
        }
    }
    queueChanged.notify_all();
    for (std::thread* thread : {&videoThread, &audioThread}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
    if (!abort && isEnding()) {
        if (const auto written = writeTrailer(); !written) {
            fail(written.error());
        }
    }
}

Result<void> MovieWriter::finish(std::optional<std::int64_t> videoEndPts)
{
    if (!impl_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("No movie file is open for writing."));
    }
    if (impl_->video && impl_->videoFrames.load() == 0) {
        const Error error = cannotWrite(impl_->destination, QStringLiteral("no video frame was given"));
        cancel();
        return error;
    }
    {
        const std::scoped_lock lock(impl_->mutex);
        impl_->videoEndPts = videoEndPts;
    }
    impl_->stopEncoder(false);
    const std::unique_ptr<Impl> impl = std::move(impl_);
    if (impl->failure) {
        return *impl->failure;
    }
    return impl->output ? impl->output->commit() : Result<void>();
}

void MovieWriter::cancel()
{
    if (impl_) {
        impl_->stopEncoder(true);
        const bool removesFile = !impl_->output;
        const QString path = impl_->writePath;
        impl_.reset(); // closes the file
        if (removesFile) {
            QFile::remove(path);
        }
    }
}

} // namespace vorlen
