#include "Services/SampleProject.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/StagedBundle.h"
#include "Core/Document/BackgroundSettings.h"
#include "Core/Document/Project.h"
#include "Platform/Media/MovieWriter.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>

namespace vorlen {

namespace {

constexpr int kToneSampleRate = MovieWriterSettings::kAudioSampleRate;
constexpr std::int64_t kToneChunkFrames = 4800;
constexpr int kMaxSide = 8192;

struct Keyframe {
    double t;
    double x;
    double y;
};

double smootherstep(double p)
{
    return p * p * p * (p * (6 * p - 15) + 10);
}

// Frames of a movie `duration` seconds long at `fps`, or of a tone at 48 kHz: the whole part of the product.
std::int64_t unitCount(double duration, double rate)
{
    return std::int64_t(std::floor(duration * rate));
}

Result<void> finishOrCancel(MovieWriter& writer, const Result<void>& appended)
{
    if (!appended) {
        writer.cancel();
        return appended;
    }
    return writer.finish();
}

} // namespace

RecordingEvents SampleProject::makeEvents(double duration)
{
    const std::array<Keyframe, 6> keyframes{{
        {0.0, 0.5, 0.5},
        {1.2, 0.22, 0.3},
        {2.4, 0.7, 0.42},
        {3.6, 0.62, 0.75},
        {4.8, 0.35, 0.6},
        {duration, 0.4, 0.55},
    }};
    RecordingEvents events;
    // A running sum, as a recorder's clock would give: for 12 s it passes 12 just before the 721st sample.
    for (double t = 0;;) {
        std::size_t k = 0;
        while (k < 5 && !(t < keyframes[k + 1].t)) {
            ++k;
        }
        const Keyframe& from = keyframes[k];
        const Keyframe& to = k < 5 ? keyframes[k + 1] : keyframes[5];
        double u = 0;
        if (from.t < to.t) {
            u = smootherstep(std::clamp((t - from.t) / (to.t - from.t), 0.0, 1.0));
        }
        CursorSample sample;
        sample.t = t;
        sample.x = from.x + (to.x - from.x) * u + 0.002 * std::sin(37 * t);
        sample.y = from.y + (to.y - from.y) * u;
        sample.shape = t > 2.4 && t < 3.6 ? QStringLiteral("ibeam") : QStringLiteral("arrow");
        events.cursor.push_back(sample);
        t += 1.0 / 60.0;
        if (t > duration) {
            break;
        }
    }
    for (const double clickTime : {1.25, 2.45, 3.65}) {
        const CursorSample* nearest = &events.cursor.front();
        for (const CursorSample& sample : events.cursor) {
            if (std::abs(sample.t - clickTime) < std::abs(nearest->t - clickTime)) {
                nearest = &sample;
            }
        }
        events.clicks.push_back(ClickEvent{clickTime, nearest->x, nearest->y, 0, true});
        events.clicks.push_back(ClickEvent{clickTime + 0.1, nearest->x, nearest->y, 0, false});
    }
    events.keys.push_back(KeyEvent{2.8, 1, QStringLiteral("s"), KeyEvent::commandMask, true});
    events.keys.push_back(KeyEvent{2.9, 1, QStringLiteral("s"), KeyEvent::commandMask, false});
    return events;
}

std::vector<CaptionWord> SampleProject::words(const QString& text, double start, double end)
{
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const double step = pieces.isEmpty() ? 0 : (end - start) / double(pieces.size());
    std::vector<CaptionWord> result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        result.push_back(CaptionWord{start + double(i) * step, start + double(i + 1) * step, pieces[i]});
    }
    return result;
}

float SampleProject::toneSample(std::int64_t index, bool voiceLike)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    const double t = double(index) / kToneSampleRate;
    if (!voiceLike) {
        return float(0.06 * std::sin(twoPi * 220 * t) * (0.5 + 0.5 * std::sin(3 * t)));
    }
    const double syllable = std::max(0.0, std::sin(twoPi * 2.2 * t));
    const double gate = std::sin(0.9 * t) > -0.3 ? 1.0 : 0.0;
    const double envelope = 0.25 * gate * syllable;
    return float(envelope *
                 (std::sin(twoPi * 180 * t) + 0.5 * std::sin(twoPi * 360 * t) + 0.25 * std::sin(twoPi * 720 * t)));
}

void SampleProject::drawCamera(QImage& frame, std::int64_t index)
{
    const double width = frame.width();
    const double height = frame.height();
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // Laid out from the bottom left, y upward: (0, 0) is the lower left corner of the picture.
    QLinearGradient gradient(QPointF(0, height), QPointF(width, 0));
    gradient.setColorAt(0, QColor(0x2B, 0x2B, 0xFF));
    gradient.setColorAt(1, QColor(0x12, 0x0A, 0x3A));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, width, height), gradient);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(Qt::NoPen);
    const double bob = 6 * std::sin(0.125 * double(index));
    const auto ellipse = [&](double x, double yUp, double w, double h, QColor colour) {
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x, height - (yUp + h), w, h));
    };
    ellipse(width / 2 - 90, height / 2 - 40 + bob, 180, 220, QColor(0xD9, 0xA2, 0x7E));
    ellipse(width / 2 - 95, height / 2 + 110 + bob, 190, 90, QColor(0x3A, 0x2A, 0x22));
    ellipse(width / 2 - 200, -160, 400, 300, QColor(0x2C, 0x2C, 0x34));
}

namespace {

// An H.264 movie of `duration` seconds at `fps`, each frame drawn by `draw(frame, index)`.
Result<void> writeDrawnMovie(const QString& path, const QSize& size, int fps, double duration,
                             std::optional<std::int64_t> videoBitrate,
                             const std::function<void(QImage&, std::int64_t)>& draw)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mov;
    settings.videoCodec = MovieWriterSettings::VideoCodec::h264;
    settings.width = size.width();
    settings.height = size.height();
    settings.frameRate = fps;
    if (videoBitrate) {
        settings.videoBitrate = *videoBitrate;
    }
    // Flat synthetic pictures: a fast preset loses nothing visible and keeps the demo quick on small machines.
    settings.preset = MovieWriterSettings::Preset::veryfast;
    MovieWriter writer;
    if (const Result<void> opened = writer.open(path, settings); !opened) {
        return opened;
    }
    const std::int64_t count = unitCount(duration, fps);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    Result<void> appended;
    for (std::int64_t i = 0; i < count && appended; ++i) {
        draw(frame, i);
        appended = writer.appendVideo(frame);
    }
    return finishOrCancel(writer, appended);
}

} // namespace

Result<void> SampleProject::writeScreen(const QString& path, const QSize& size, int fps, double duration, bool secrets)
{
    return writeDrawnMovie(path, size, fps, duration, 8'000'000,
                           [&](QImage& frame, std::int64_t i) { drawFakeUI(frame, double(i) / fps, secrets); });
}

Result<void> SampleProject::writeCamera(const QString& path, const QSize& size, int fps, double duration)
{
    return writeDrawnMovie(path, size, fps, duration, std::nullopt,
                           [](QImage& frame, std::int64_t i) { drawCamera(frame, i); });
}

Result<void> SampleProject::writeTone(const QString& path, double duration, bool voiceLike)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    settings.audioChannels = 1;
    settings.audioBitrate = 96'000;
    MovieWriter writer;
    if (const Result<void> opened = writer.open(path, settings); !opened) {
        return opened;
    }
    const std::int64_t total = unitCount(duration, kToneSampleRate);
    std::vector<float> chunk;
    Result<void> appended;
    for (std::int64_t start = 0; start < total && appended; start += kToneChunkFrames) {
        const std::int64_t frames = std::min(kToneChunkFrames, total - start);
        chunk.resize(std::size_t(frames));
        for (std::int64_t n = 0; n < frames; ++n) {
            chunk[std::size_t(n)] = toneSample(start + n, voiceLike);
        }
        appended = writer.appendAudio(chunk.data(), frames);
    }
    return finishOrCancel(writer, appended);
}

Result<QString> SampleProject::create(const QString& folder, const QString& name, double duration, const QSizeF& size,
                                      int fps, bool withCamera, bool secrets, const NewProjectDefaults& defaults)
{
    const auto isSide = [](double side) {
        return std::isfinite(side) && side >= 2 && side <= kMaxSide && int(side) % 2 == 0;
    };
    if (!std::isfinite(duration) || duration < 0 || fps < 1 || fps > 1000 || !isSide(size.width()) ||
        !isSide(size.height())) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The demo project cannot be made at %1 × %2 pixels, %3 frames per second "
                                          "and %4 seconds.")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(fps)
                               .arg(duration));
    }
    Result<StagedBundle> staged = StagedBundle::begin(folder);
    if (!staged) {
        return staged.error();
    }
    const QDir bundle(staged->path());
    const QSize pixels(int(size.width()), int(size.height()));
    const RecordingEvents events = makeEvents(duration);

    RecordingInfo info;
    info.screenFile = QStringLiteral("screen.mov");
    info.systemAudioFile = QStringLiteral("system.m4a");
    info.microphoneFile = QStringLiteral("mic.m4a");
    if (withCamera) {
        info.cameraFile = QStringLiteral("camera.mov");
    }
    info.eventsFile = QStringLiteral("events.json");
    info.cameraOffset = 0;
    info.pixelWidth = pixels.width();
    info.pixelHeight = pixels.height();
    info.scale = 2.0;
    info.captureRect = CGRectCodable(QRectF(0, 0, size.width() / 2, size.height() / 2));
    info.duration = duration;
    info.frameRate = double(fps);
    info.sourceKind = QStringLiteral("display");
    info.targetName = QStringLiteral("Firefox");

    if (Result<void> written = writeScreen(bundle.filePath(info.screenFile), pixels, fps, duration, secrets);
        !written) {
        return written.error();
    }
    if (withCamera) {
        if (Result<void> written = writeCamera(bundle.filePath(*info.cameraFile), QSize(640, 480), fps, duration);
            !written) {
            return written.error();
        }
    }
    if (Result<void> written = writeTone(bundle.filePath(*info.microphoneFile), duration, true); !written) {
        return written.error();
    }
    if (Result<void> written = writeTone(bundle.filePath(*info.systemAudioFile), duration, false); !written) {
        return written.error();
    }
    if (Result<void> saved = events.save(bundle.filePath(*info.eventsFile)); !saved) {
        return saved.error();
    }

    NewProjectDefaults withoutLook = defaults;
    withoutLook.look.reset();
    Project project = ProjectBundle::makeProject(info, name, withoutLook);
    project.background.kind = BackgroundKind::gradient;
    project.background.gradientID = QStringLiteral("bigsur");
    project.generateAutoZooms(events, 1.5, defaults.autoZoom);
    const QString first = QStringLiteral("you never write the code yourself");
    const QString second = QStringLiteral("the agent does the boring parts");
    project.captions.segments = {
        CaptionSegment(0.3, 2.6, first, words(first, 0.3, 2.6)),
        CaptionSegment(3.0, 5.6, second, words(second, 3.0, 5.6)),
    };
    if (Result<void> saved = ProjectBundle::save(project, staged->path()); !saved) {
        return saved.error();
    }
    return staged->commit(name);
}

} // namespace vorlen
