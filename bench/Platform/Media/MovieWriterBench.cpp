// Throughput of MovieWriter against the bare encoder at the export's default H.264 settings (quality "Best": CRF 19,
// preset medium, High profile, key frame every 60 frames, B-frames on), 1080p30.
//   BM_EncoderAlone: libx264 fed with frames already converted to yuv420p; no conversion, no muxing, no file.
//   BM_MovieWriter:  the whole layer from premultiplied BGRA QImages to a finished MP4 in /tmp (conversion,
//                    queue, encoder thread, muxer, fsync and rename).
//   BM_MovieWriterOverhead: the two above in pairs; the median time ratio, robust to load from other processes.
//   BM_ConvertOnly:  the BGRA to yuv420p conversion alone, as MovieWriter does it (BT.709, swscale threads).
//   BM_GifWriter:    GifWriter at the export's default GIF settings (960 × 540, 15 fps), 10 s of the same frames
//                    scaled down; its resident-memory growth shows whether it holds frames back.
// The frames are made once, before timing.

#include "Platform/Media/GifWriter.h"
#include "Platform/Media/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using vorlen::MovieWriter;
using vorlen::MovieWriterSettings;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrameRate = 30;
constexpr int kDistinctFrames = 30;
constexpr int kFramesPerRun = 120; // 4 s of video

// Screen-like: a soft photo-like wallpaper, a window of anti-aliased "text" (thin strokes, as glyph edges are)
// that scrolls by 6 pixels a frame, and a moving pointer. Fonts would need a QGuiApplication, which the benchmark
// main does not make.
QImage screenFrame(int index)
{
    static const QImage wallpaper = [] {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, kWidth, kHeight);
        gradient.setColorAt(0, QColor(40, 60, 120));
        gradient.setColorAt(1, QColor(150, 80, 140));
        painter.fillRect(image.rect(), gradient);
        unsigned seed = 777;
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1103515245 + 12345;
            const int x = int(seed >> 8) % kWidth;
            seed = seed * 1103515245 + 12345;
            const int y = int(seed >> 8) % kHeight;
            const int radius = 20 + int(seed >> 20) % 160;
            QRadialGradient blob(x, y, radius);
            blob.setColorAt(0, QColor::fromHsv(int(seed >> 4) % 360, 160, 230, 90));
            blob.setColorAt(1, QColor(0, 0, 0, 0));
            painter.fillRect(QRect(x - radius, y - radius, 2 * radius, 2 * radius), blob);
        }
        return image;
    }();
    QImage image = wallpaper.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect window(160, 90, 1600, 900);
    painter.fillRect(window, QColor(250, 250, 252));
    painter.fillRect(QRect(window.topLeft(), QSize(window.width(), 40)), QColor(225, 225, 230));
    painter.setClipRect(window.adjusted(0, 40, 0, 0));
    painter.setPen(QPen(QColor(30, 30, 40), 1.3));
    unsigned seed = 12345;
    const int scroll = index * 6;
    for (int row = 0; row < 60; ++row) {
        double x = window.left() + 40;
        const double y = window.top() + 60 + row * 24 - scroll;
        while (x < window.right() - 100) {
            seed = seed * 1103515245 + 12345;
            const int letters = 2 + int((seed >> 16) % 9);
            QPainterPath word;
            for (int letter = 0; letter < letters; ++letter) {
                seed = seed * 1103515245 + 12345;
                const double height = (seed >> 12) % 3 == 0 ? 13 : 9;
                word.moveTo(x, y + 13);
                word.cubicTo(x + 1, y + 13 - height, x + 6, y + 13 - height, x + 7, y + 13);
                x += 8.5;
            }
            painter.drawPath(word);
            x += 7;
        }
    }
    painter.setClipping(false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(400 + index * 20.5, 300 + index * 10.25), 12, 12);
    return image;
}

const std::vector<QImage>& screenFrames()
{
    static const std::vector<QImage> frames = [] {
        std::vector<QImage> made;
        for (int i = 0; i < kDistinctFrames; ++i) {
            made.push_back(screenFrame(i));
        }
        return made;
    }();
    return frames;
}

SwsContext* makeConverter()
{
    SwsContext* context = sws_alloc_context();
    av_opt_set_int(context, "srcw", kWidth, 0);
    av_opt_set_int(context, "srch", kHeight, 0);
    av_opt_set_int(context, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(context, "dstw", kWidth, 0);
    av_opt_set_int(context, "dsth", kHeight, 0);
    av_opt_set_int(context, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(context, "threads", QThread::idealThreadCount(), 0);
    if (sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(context, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    return context;
}

AVFrame* convert(SwsContext* context, const QImage& image)
{
    AVFrame* source = av_frame_alloc();
    source->format = AV_PIX_FMT_BGRA;
    source->width = kWidth;
    source->height = kHeight;
    av_frame_get_buffer(source, 0);
    for (int y = 0; y < kHeight; ++y) {
        std::copy_n(image.constScanLine(y), kWidth * 4, source->data[0] + std::ptrdiff_t(y) * source->linesize[0]);
    }
    AVFrame* frame = av_frame_alloc();
    sws_scale_frame(context, frame, source);
    av_frame_free(&source);
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    return frame;
}

const std::vector<AVFrame*>& convertedFrames()
{
    static const std::vector<AVFrame*> frames = [] {
        SwsContext* context = makeConverter();
        std::vector<AVFrame*> made;
        if (context == nullptr) {
            return made;
        }
        for (const QImage& image : screenFrames()) {
            made.push_back(convert(context, image));
        }
        sws_freeContext(context);
        return made;
    }();
    return frames;
}

double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(file);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds of the whole process (all threads) so far: the cost of a run whatever else the machine is doing.
double processCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    double megabytes = 0;
    double residentGrowthMegabytes = 0; // largest growth of resident memory during the run
    bool succeeded = false;
};

template <class Body> Run measure(Body&& body)
{
    Run run;
    const double residentBefore = residentMegabytes();
    const double cpuBefore = processCPUSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto sampleMemory = [&] {
        run.residentGrowthMegabytes = std::max(run.residentGrowthMegabytes, residentMegabytes() - residentBefore);
    };
    run.succeeded = body(run, sampleMemory);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = processCPUSeconds() - cpuBefore;
    return run;
}

Run runEncoderAlone()
{
    return measure([](Run& run, const auto& sampleMemory) {
        const std::vector<AVFrame*>& frames = convertedFrames();
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (frames.empty() || context == nullptr) {
            return false;
        }
        context->width = kWidth;
        context->height = kHeight;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational{1, kFrameRate};
        context->framerate = AVRational{kFrameRate, 1};
        context->gop_size = 2 * kFrameRate;
        context->thread_count = 0;
        context->color_primaries = AVCOL_PRI_BT709;
        context->color_trc = AVCOL_TRC_BT709;
        context->colorspace = AVCOL_SPC_BT709;
        context->color_range = AVCOL_RANGE_MPEG;
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(context->priv_data, "preset", "medium", 0);
        av_opt_set(context->priv_data, "profile", "high", 0);
        av_opt_set_double(context->priv_data, "crf",
                          MovieWriter::crfForQuality(MovieWriterSettings::VideoCodec::h264, 0.82), 0);
        if (avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            return false;
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::int64_t bytes = 0;
        const auto drain = [&] {
            while (avcodec_receive_packet(context, packet) >= 0) {
                bytes += packet->size;
                av_packet_unref(packet);
            }
        };
        for (int i = 0; i < kFramesPerRun; ++i) {
            av_frame_ref(frame, frames[std::size_t(i % kDistinctFrames)]);
            frame->pts = i;
            avcodec_send_frame(context, frame);
            av_frame_unref(frame);
            drain();
            sampleMemory();
        }
        avcodec_send_frame(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        run.megabytes = double(bytes) / 1e6;
        return true;
    });
}

Run runMovieWriter()
{
    return measure([](Run& run, const auto& sampleMemory) {
        const std::vector<QImage>& frames = screenFrames();
        QTemporaryDir folder;
        const QString path = folder.filePath("bench.mp4");
        MovieWriterSettings settings;
        settings.container = MovieWriterSettings::Container::mp4;
        settings.videoCodec = MovieWriterSettings::VideoCodec::h264;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = kFrameRate;
        settings.quality = 0.82;
        settings.preset = MovieWriterSettings::Preset::medium;
        MovieWriter writer;
        if (!writer.open(path, settings)) {
            return false;
        }
        for (int i = 0; i < kFramesPerRun; ++i) {
            if (!writer.appendVideo(frames[std::size_t(i % kDistinctFrames)])) {
                return false;
            }
            sampleMemory();
        }
        if (!writer.finish()) {
            return false;
        }
        run.megabytes = double(QFileInfo(path).size()) / 1e6;
        return true;
    });
}

void report(benchmark::State& state, const std::vector<Run>& runs)
{
    double cpuSeconds = 0;
    double growth = 0;
    for (const Run& run : runs) {
        cpuSeconds += run.cpuSeconds;
        growth = std::max(growth, run.residentGrowthMegabytes);
    }
    const double frames = double(runs.size()) * kFramesPerRun;
    state.SetItemsProcessed(std::int64_t(frames));
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpuMsPerFrame"] = 1000 * cpuSeconds / frames;
    state.counters["MB"] = runs.empty() ? 0 : runs.back().megabytes;
    state.counters["rssGrowthMB"] = growth;
}

template <Run (*runOnce)()> void BM_Single(benchmark::State& state)
{
    std::vector<Run> runs;
    for (auto _ : state) {
        runs.push_back(runOnce());
        if (!runs.back().succeeded) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    report(state, runs);
}

void BM_EncoderAlone(benchmark::State& state)
{
    BM_Single<runEncoderAlone>(state);
}

void BM_MovieWriter(benchmark::State& state)
{
    BM_Single<runMovieWriter>(state);
}

// Both runs back to back, in alternating order, so that the load other processes put on the machine hits them
// alike; overheadPercent is the median over the pairs of MovieWriter's time over the encoder's, minus 100.
void BM_MovieWriterOverhead(benchmark::State& state)
{
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    int pair = 0;
    for (auto _ : state) {
        const bool writerFirst = pair++ % 2 == 1;
        const Run first = writerFirst ? runMovieWriter() : runEncoderAlone();
        const Run second = writerFirst ? runEncoderAlone() : runMovieWriter();
        const Run& writer = writerFirst ? first : second;
        const Run& encoder = writerFirst ? second : first;
        if (!writer.succeeded || !encoder.succeeded) {
            state.SkipWithError("a run failed");
            break;
        }
        ratios.push_back(writer.seconds / encoder.seconds);
        cpuRatios.push_back(writer.cpuSeconds / encoder.cpuSeconds);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["overheadPercent"] = 100 * (median(ratios) - 1);
    state.counters["cpuOverheadPercent"] = 100 * (median(cpuRatios) - 1);
    state.counters["pairs"] = double(ratios.size());
}

void BM_ConvertOnly(benchmark::State& state)
{
    const std::vector<QImage>& frames = screenFrames();
    SwsContext* context = makeConverter();
    if (context == nullptr) {
        state.SkipWithError("swscale did not start");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    int i = 0;
    for (auto _ : state) {
        const QImage& image = frames[std::size_t(i++ % kDistinctFrames)];
        AVFrame* source = av_frame_alloc();
        source->format = AV_PIX_FMT_BGRA;
        source->width = kWidth;
        source->height = kHeight;
        source->buf[0] = av_buffer_create(
            const_cast<uchar*>(image.constBits()), size_t(image.sizeInBytes()), [](void*, uint8_t*) {}, nullptr,
            AV_BUFFER_FLAG_READONLY);
        source->data[0] = source->buf[0]->data;
        source->linesize[0] = int(image.bytesPerLine());
        av_frame_unref(frame);
        sws_scale_frame(context, frame, source);
        av_frame_free(&source);
    }
    av_frame_free(&frame);
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}

void BM_GifWriter(benchmark::State& state)
{
    constexpr int kGifFrames = 150;
    static const std::vector<QImage> frames = [] {
        std::vector<QImage> made;
        for (const QImage& image : screenFrames()) {
            made.push_back(image.scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        return made;
    }();
    QTemporaryDir folder;
    const QString path = folder.filePath("bench.gif");
    double growth = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        vorlen::GifWriter writer;
        if (!writer.open(path, vorlen::GifWriterSettings{960, 540, 15})) {
            state.SkipWithError("GifWriter did not open");
            break;
        }
        for (int i = 0; i < kGifFrames; ++i) {
            if (!writer.appendFrame(frames[std::size_t(i % kDistinctFrames)])) {
                state.SkipWithError("appendFrame failed");
                break;
            }
            growth = std::max(growth, residentMegabytes() - before);
        }
        if (!writer.finish()) {
            state.SkipWithError("finish failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kGifFrames);
    state.counters["fps"] = benchmark::Counter(double(state.iterations() * kGifFrames), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["rssGrowthMB"] = growth;
}

BENCHMARK(BM_EncoderAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MovieWriter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MovieWriterOverhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifWriter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
