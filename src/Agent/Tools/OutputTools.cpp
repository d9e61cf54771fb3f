#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentRender.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/CallProgress.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Export/ExportNaming.h"
#include "Export/ExportOptions.h"
#include "Export/ExportPreferences.h"
#include "Export/ExportUsage.h"
#include "Export/Exporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/RenderWarnings.h"
#include "Services/Captions/SubtitleFiles.h"
#include "Services/Waveform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace vorlen::AgentToolbox {

namespace {

constexpr int kBatchSize = 6;

// Files already on disk are never replaced unless the caller says so.
AgentTool::Property overwriteProperty()
{
    return {QStringLiteral("overwrite"),
            ToolSchema::boolean(QStringLiteral("Replace a file already at path (otherwise an existing file is never "
                                               "replaced)"),
                                false)};
}

// The picture of an answer: the PNG itself when it fits one answer, else a smaller copy (a file written to `path`
// keeps the full size); nothing when no copy fits.
std::vector<AgentImage> answerImages(const QByteArray& png, const QImage& image)
{
    if (png.size() <= AgentImage::kMaxImageBytes) {
        return {AgentImage{png, QStringLiteral("image/png")}};
    }
    Result<AgentImage> smaller = AgentImage::png(image);
    if (!smaller) {
        return {};
    }
    return {std::move(smaller).value()};
}

// ---- render_frame

QCoro::Task<AgentResult<ToolOutput>> renderFrame(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    const std::shared_ptr<AgentContext> context = resolved.value();
    const Project project = context->project();
    const double time = call.args.doubleValue(QStringLiteral("time")).value_or(context->playhead().value_or(0));
    if (const AgentResult<void> onTimeline = ToolHelpers::checkTime(time, project, QStringLiteral("time"));
        !onTimeline) {
        co_return onTimeline.error();
    }
    const std::int64_t width = std::clamp<std::int64_t>(call.args.intValue(QStringLiteral("width")).value_or(1280), 2,
                                                        CompositionBuilder::kMaxRenderSide);
    if (const AgentResult<void> fits =
            AgentRender::checkFrameSize(AgentRender::renderSize(project, int(width)), QStringLiteral("width"), width);
        !fits) {
        co_return fits.error();
    }
    const std::optional<QString> path = call.args.string(QStringLiteral("path"));
    const bool overwrite = call.args.boolValue(QStringLiteral("overwrite")).value_or(false);
    if (path) {
        if (const AgentResult<QString> target = AgentRender::pngTarget(*path, overwrite); !target) {
            co_return target.error();
        }
    }

    const AgentResult<RecordingEvents> events = context->events();
    if (!events) {
        co_return events.error();
    }
    auto warnings = std::make_shared<RenderWarnings>();
    QCoro::Task<AgentResult<std::vector<QImage>>> rendering = AgentRender::frames(
        project, context->bundleURL(), events.value(), std::vector<double>{time}, int(width), warnings);
    const AgentResult<std::vector<QImage>> images = co_await std::move(rendering);
    if (!images) {
        co_return images.error();
    }
    if (images.value().empty()) {
        co_return AgentError::failed(QStringLiteral("Could not render the frame"));
    }
    const QImage& image = images.value().front();
    const AgentResult<QByteArray> png = AgentRender::png(image);
    if (!png) {
        co_return png.error();
    }

    JSONValue::Object result{{QStringLiteral("time"), AgentSummary::r3(time)},
                             {QStringLiteral("width"), image.width()},
                             {QStringLiteral("height"), image.height()},
                             {QStringLiteral("bytes"), std::int64_t(png.value().size())}};
    if (const std::optional<PlacedClip> clip = project.placedClip(time)) {
        result[QStringLiteral("clipIndex")] = clip->index;
    }
    // The frame may not show what the project asks for (a camera background kept); the caller must hear why.
    if (!warnings->isEmpty()) {
        QStringList messages;
        for (const RenderWarning& warning : warnings->items()) {
            messages.append(warning.message);
        }
        result[QStringLiteral("warning")] = messages.join(QLatin1Char(' '));
    }
    if (path) {
        const AgentResult<QString> written = AgentRender::writePNG(png.value(), *path, overwrite);
        if (!written) {
            co_return written.error();
        }
        result[QStringLiteral("path")] = written.value();
    }
    co_return ToolOutput{JSONValue(std::move(result)), answerImages(png.value(), image)};
}

AgentTool renderFrameTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("render_frame");
    tool.title = QStringLiteral("Render frame");
    tool.description = QStringLiteral(
        "Renders the final composited frame (background, zoom, cursor, camera, captions, overlays — exactly what "
        "export produces) at a timeline time and returns it as a PNG image. Use it to check your edits visually.");
    tool.kind = AgentTool::Kind::read;
    tool.needsProject = true;
    tool.timeout = 180;
    tool.writesFiles = true;
    tool.properties = {
        {QStringLiteral("time"), ToolSchema::time(QStringLiteral("Frame time (default: playhead in the app, else 0)"))},
        {QStringLiteral("width"),
         ToolSchema::integer(QStringLiteral("Output width in pixels (height follows the canvas aspect)"), 64, 3840,
                             1280)},
        {QStringLiteral("path"), ToolSchema::string(QStringLiteral("Also save the PNG to this path"))},
        overwriteProperty(),
    };
    tool.run = renderFrame;
    return tool;
}

// ---- render_contact_sheet

QCoro::Task<AgentResult<ToolOutput>> renderContactSheet(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    const std::shared_ptr<AgentContext> context = resolved.value();
    const Project project = context->project();
    const std::int64_t count =
        std::clamp<std::int64_t>(call.args.intValue(QStringLiteral("count")).value_or(12), 1, 1000);
    const double start = call.args.doubleValue(QStringLiteral("start")).value_or(0);
    const double end = call.args.doubleValue(QStringLiteral("end")).value_or(project.duration());
    if (const AgentResult<void> valid = ToolHelpers::checkTime(start, project, QStringLiteral("start")); !valid) {
        co_return valid.error();
    }
    if (const AgentResult<void> valid = ToolHelpers::checkTime(end, project, QStringLiteral("end")); !valid) {
        co_return valid.error();
    }
    if (!(start < end)) {
        co_return AgentError::invalidArgument(QStringLiteral("end must be after start"));
    }
    std::vector<double> times;
    for (std::int64_t i = 0; i < count; ++i) {
        times.push_back(start + (end - start) * (double(i) + 0.5) / double(count));
    }
    const std::int64_t width = std::clamp<std::int64_t>(call.args.intValue(QStringLiteral("width")).value_or(1600), 2,
                                                        CompositionBuilder::kMaxRenderSide);
    std::int64_t columns = 0;
    if (const std::optional<std::int64_t> asked = call.args.intValue(QStringLiteral("columns"))) {
        columns = *asked;
    } else {
        const QSizeF canvas = context->canvasSize();
        const double aspect = canvas.width() / std::max(canvas.height(), 1.0);
        columns = std::max<std::int64_t>(
            1, std::min<std::int64_t>(count, std::int64_t(std::ceil(std::sqrt(double(count) * 1.78 / aspect)))));
    }
    const std::int64_t frameWidth = std::max<std::int64_t>(width / std::max<std::int64_t>(columns, 1), 64);
    const QSize frameSize = AgentRender::renderSize(project, int(frameWidth));
    if (const AgentResult<void> fits = AgentRender::checkFrameSize(frameSize, QStringLiteral("width"), width); !fits) {
        co_return fits.error();
    }
    const QSize sheetSize =
        AgentRender::contactSheetSize(int(count), frameSize, int(std::min<std::int64_t>(columns, count)), int(width));
    if (sheetSize.isEmpty() || sheetSize.height() > AgentRender::kMaxSheetHeight ||
        std::int64_t(sheetSize.width()) * sheetSize.height() > AgentRender::kMaxSheetPixels) {
        co_return AgentError::invalidArgument(
            QStringLiteral("the contact sheet would be %1 × %2 pixels; sheets are limited to %3 pixels high and %4 "
                           "megapixels (use fewer frames, more columns or a smaller width)")
                .arg(sheetSize.width())
                .arg(sheetSize.height())
                .arg(AgentRender::kMaxSheetHeight)
                .arg(AgentRender::kMaxSheetPixels / 1'000'000));
    }
    const std::optional<QString> path = call.args.string(QStringLiteral("path"));
    const bool overwrite = call.args.boolValue(QStringLiteral("overwrite")).value_or(false);
    if (path) {
        if (const AgentResult<QString> target = AgentRender::pngTarget(*path, overwrite); !target) {
            co_return target.error();
        }
    }

    const AgentResult<RecordingEvents> events = context->events();
    if (!events) {
        co_return events.error();
    }
    std::vector<QImage> frames;
    for (std::size_t first = 0, batch = 1; first < times.size(); first += kBatchSize, ++batch) {
        std::vector<double> run(times.begin() + std::ptrdiff_t(first),
                                times.begin() + std::ptrdiff_t(std::min(times.size(), first + kBatchSize)));
        QCoro::Task<AgentResult<std::vector<QImage>>> rendering =
            AgentRender::frames(project, context->bundleURL(), events.value(), std::move(run), int(frameWidth));
        AgentResult<std::vector<QImage>> images = co_await std::move(rendering);
        if (!images) {
            co_return images.error();
        }
        for (QImage& image : images.value()) {
            frames.push_back(std::move(image));
        }
        const double done = double(std::min<std::size_t>(times.size(), kBatchSize * batch)) / double(count);
        call.progress(done, QStringLiteral("Rendering frames"));
    }

    const bool labels = call.args.boolValue(QStringLiteral("labels")).value_or(true);
    const std::optional<QImage> sheet =
        AgentRender::contactSheet(frames, times, int(std::min<std::int64_t>(columns, count)), int(width), labels);
    frames.clear();
    if (!sheet) {
        co_return AgentError::failed(QStringLiteral("Could not compose the contact sheet"));
    }
    const AgentResult<QByteArray> png = AgentRender::png(*sheet);
    if (!png) {
        co_return png.error();
    }
    JSONValue::Array sampled;
    for (const double time : times) {
        sampled.push_back(AgentSummary::r3(time));
    }
    JSONValue::Object result{{QStringLiteral("count"), count},
                             {QStringLiteral("columns"), columns},
                             {QStringLiteral("width"), sheet->width()},
                             {QStringLiteral("height"), sheet->height()},
                             {QStringLiteral("times"), std::move(sampled)},
                             {QStringLiteral("bytes"), std::int64_t(png.value().size())}};
    if (path) {
        const AgentResult<QString> written = AgentRender::writePNG(png.value(), *path, overwrite);
        if (!written) {
            co_return written.error();
        }
        result[QStringLiteral("path")] = written.value();
    }
    co_return ToolOutput{JSONValue(std::move(result)), answerImages(png.value(), *sheet)};
}

AgentTool renderContactSheetTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("render_contact_sheet");
    tool.title = QStringLiteral("Render contact sheet");
    tool.description = QStringLiteral("Renders N evenly spaced frames of the edited video tiled into one labelled PNG "
                                      "(#index + timestamp), so you can see the whole video at once.");
    tool.kind = AgentTool::Kind::read;
    tool.needsProject = true;
    tool.timeout = 300;
    tool.writesFiles = true;
    tool.properties = {
        {QStringLiteral("count"), ToolSchema::integer(QStringLiteral("Number of frames"), 2, 48, 12)},
        {QStringLiteral("columns"),
         ToolSchema::integer(QStringLiteral("Columns (default: automatic)"), 1, 12, std::nullopt)},
        {QStringLiteral("width"), ToolSchema::integer(QStringLiteral("Sheet width in pixels"), 320, 4096, 1600)},
        {QStringLiteral("start"), ToolSchema::time(QStringLiteral("First time to sample (default 0)"))},
        {QStringLiteral("end"), ToolSchema::time(QStringLiteral("Last time to sample (default: end)"))},
        {QStringLiteral("labels"), ToolSchema::boolean(QStringLiteral("Draw time labels"), true)},
        {QStringLiteral("path"), ToolSchema::string(QStringLiteral("Also save the PNG to this path"))},
        overwriteProperty(),
    };
    tool.run = renderContactSheet;
    return tool;
}

// ---- export

void applyFormat(const QString& normalized, ExportOptions& options)
{
    if (normalized == QLatin1String("mp4h264")) {
        options.format = ExportFormat::mp4H264;
    } else if (normalized == QLatin1String("mp4hevc")) {
        options.format = ExportFormat::mp4HEVC;
    } else if (normalized == QLatin1String("prores")) {
        options.format = ExportFormat::movProRes;
    } else if (normalized == QLatin1String("prores4444")) {
        options.format = ExportFormat::movProRes4444;
    } else if (normalized == QLatin1String("gif")) {
        options.kind = ExportKind::gif;
    } else if (normalized == QLatin1String("audio")) {
        options.kind = ExportKind::audio;
    } else if (normalized == QLatin1String("srt") || normalized == QLatin1String("vtt") ||
               normalized == QLatin1String("txt")) {
        options.kind = ExportKind::subtitles;
        options.subtitleFormat = normalized;
    }
}

std::optional<ExportResolution> resolutionNamed(const QString& normalized)
{
    static const std::map<QString, ExportResolution> table{{QStringLiteral("canvas"), ExportResolution::canvas},
                                                           {QStringLiteral("720"), ExportResolution::p720},
                                                           {QStringLiteral("1080"), ExportResolution::p1080},
                                                           {QStringLiteral("1440"), ExportResolution::p1440},
                                                           {QStringLiteral("2160"), ExportResolution::p2160}};
    const auto found = table.find(normalized);
    return found == table.end() ? std::nullopt : std::optional(found->second);
}

std::optional<ExportQuality> qualityNamed(const QString& normalized)
{
    static const std::map<QString, ExportQuality> table{
        {QStringLiteral("studio"), ExportQuality::studio}, {QStringLiteral("best"), ExportQuality::best},
        {QStringLiteral("social"), ExportQuality::social}, {QStringLiteral("web"), ExportQuality::web},
        {QStringLiteral("weblow"), ExportQuality::webLow}, {QStringLiteral("draft"), ExportQuality::draft}};
    const auto found = table.find(normalized);
    return found == table.end() ? std::nullopt : std::optional(found->second);
}

// The options the arguments ask for (preset, then format, resolution, fps, quality, useInOut, GIF size and rate).
ExportOptions exportOptions(const Args& args)
{
    const std::optional<QString> preset = args.string(QStringLiteral("preset"));
    const QString presetName = preset ? AgentTool::normalize(*preset) : QStringLiteral("custom");
    ExportOptions options = ExportOptions::preset(presetName);
    if (presetName == QLatin1String("custom")) {
        options.format = ExportFormat::mp4H264;
    }
    if (const std::optional<QString> format = args.string(QStringLiteral("format"))) {
        applyFormat(AgentTool::normalize(*format), options);
    }
    if (const std::optional<QString> resolution = args.string(QStringLiteral("resolution"))) {
        options.resolution = resolutionNamed(AgentTool::normalize(*resolution)).value_or(options.resolution);
    }
    if (const std::optional<std::int64_t> fps = args.intValue(QStringLiteral("fps"))) {
        options.frameRate = double(*fps);
    }
    if (const std::optional<QString> quality = args.string(QStringLiteral("quality"))) {
        options.quality = qualityNamed(AgentTool::normalize(*quality)).value_or(options.quality);
    }
    options.useInOut = args.boolValue(QStringLiteral("useInOut")).value_or(false);
    if (const std::optional<std::int64_t> gifWidth = args.intValue(QStringLiteral("gifWidth"))) {
        options.gifWidth = double(*gifWidth);
    }
    if (const std::optional<std::int64_t> gifFPS = args.intValue(QStringLiteral("gifFps"))) {
        options.gifFPS = double(*gifFPS);
    }
    return options;
}

// The extension an export of `options` gets, and the ones a given file name may keep.
QString defaultExtension(const ExportOptions& options)
{
    switch (options.kind) {
    case ExportKind::video:
        return fileExtension(options.format);
    case ExportKind::audio:
        return QStringLiteral("m4a");
    case ExportKind::gif:
        return QStringLiteral("gif");
    case ExportKind::subtitles:
        return options.subtitleFormat;
    }
    return QStringLiteral("mp4");
}

QStringList acceptedExtensions(const ExportOptions& options)
{
    switch (options.kind) {
    case ExportKind::video:
        return fileExtension(options.format) == QLatin1String("mov")
                   ? QStringList{QStringLiteral("mov")}
                   : QStringList{QStringLiteral("mp4"), QStringLiteral("mov")};
    case ExportKind::audio:
        return {QStringLiteral("m4a"), QStringLiteral("wav")};
    case ExportKind::gif:
        return {QStringLiteral("gif")};
    case ExportKind::subtitles:
        return {options.subtitleFormat};
    }
    return {};
}

// "<base>.<ext>" in `folder`, or the first of "<base> 2.<ext>", "<base> 3.<ext>", … where nothing exists yet.
QString freeName(const QString& folder, const QString& base, const QString& extension)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(base + QLatin1Char('.') + extension);
    for (std::int64_t counter = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++counter) {
        candidate = dir.filePath(QStringLiteral("%1 %2.%3").arg(base).arg(counter).arg(extension));
    }
    return candidate;
}

// Where the export goes. Without `path`: a free name in the projects folder. A path ending in "/" or naming a
// folder: a free name there. Otherwise the file itself, with the export's extension appended when it has none or
// one that does not fit; an existing file there is refused unless `overwrite`. A ".mov" name for an MP4 format
// switches the movie to the QuickTime container.
AgentResult<QString> exportTarget(const std::optional<QString>& path, const Project& project, ExportOptions& options,
                                  bool overwrite)
{
    QString base = ProjectBundle::sanitize(ExportNaming::name(project, ExportPreferences::namingTemplate()));
    if (base.isEmpty()) {
        base = QStringLiteral("Export");
    }
    const QString extension = defaultExtension(options);
    if (!path) {
        return freeName(AgentEnvironment::projectsFolder(), base, extension);
    }
    const QString absolute = ProjectResolver::absolute(*path);
    if (path->endsWith(QLatin1Char('/')) || QFileInfo(absolute).isDir()) {
        return freeName(absolute, base, extension);
    }
    QString file = QDir::cleanPath(absolute);
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (!acceptedExtensions(options).contains(suffix)) {
        file += QLatin1Char('.') + extension;
    } else if (options.kind == ExportKind::video && suffix == QLatin1String("mov")) {
        options.movContainer = true;
    }
    const QFileInfo target(file);
    if (target.isDir()) {
        return AgentError::invalidArgument(QStringLiteral("'path' names a folder (%1); give a file name").arg(file));
    }
    if ((target.exists() || target.isSymLink()) && !overwrite) {
        return AgentError::invalidArgument(
            QStringLiteral("'path' names an existing file (%1); pass overwrite: true to replace it or choose another "
                           "path")
                .arg(file));
    }
    return file;
}

QString videoCodecName(const VideoTrackInfo& track)
{
    if (track.codecName == QLatin1String("prores")) {
        const bool fourFourFour = track.pixelFormat.startsWith(QLatin1String("yuv444")) ||
                                  track.pixelFormat.startsWith(QLatin1String("yuva444"));
        return fourFourFour ? QStringLiteral("prores4444") : QStringLiteral("prores422");
    }
    return track.codecName;
}

// What the written file really holds, read back from disk. Blocks; any thread.
AgentResult<JSONValue::Object> verify(const QString& path, ExportKind kind)
{
    JSONValue::Object keys;
    switch (kind) {
    case ExportKind::video:
    case ExportKind::audio: {
        const Result<MediaInfo> info = probeMedia(path);
        if (!info) {
            return AgentError::fromError(info.error());
        }
        keys[QStringLiteral("duration")] = AgentSummary::r3(info.value().durationSeconds);
        if (!info.value().videoTracks.empty()) {
            const VideoTrackInfo& video = info.value().videoTracks.front();
            if (!video.codecName.isEmpty()) {
                keys[QStringLiteral("codec")] = videoCodecName(video);
            }
            keys[QStringLiteral("width")] = std::int64_t(video.naturalWidth);
            keys[QStringLiteral("height")] = std::int64_t(video.naturalHeight);
            keys[QStringLiteral("fps")] = AgentSummary::r2(video.nominalFrameRate);
        }
        keys[QStringLiteral("hasAudio")] = !info.value().audioTracks.empty();
        if (kind == ExportKind::audio && !info.value().audioTracks.empty() &&
            !info.value().audioTracks.front().codecName.isEmpty()) {
            keys[QStringLiteral("codec")] = info.value().audioTracks.front().codecName;
        }
        return keys;
    }
    case ExportKind::subtitles: {
        QFile file(path);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        keys[QStringLiteral("format")] = QFileInfo(path).suffix();
        keys[QStringLiteral("cues")] = std::int64_t(SubtitleFiles::parse(text).size());
        return keys;
    }
    case ExportKind::gif: {
        QImageReader reader(path, "gif");
        if (!reader.canRead()) {
            return AgentError::failed(QStringLiteral("Export wrote an unreadable GIF"));
        }
        const int frames = std::max(reader.imageCount(), 0);
        const QSize size = reader.size();
        // The delay of an image is known once it has been read.
        reader.read();
        const double delay = std::max(reader.nextImageDelay(), 0) / 1000.0;
        keys[QStringLiteral("codec")] = QStringLiteral("gif");
        keys[QStringLiteral("frames")] = frames;
        keys[QStringLiteral("width")] = std::max(size.width(), 0);
        keys[QStringLiteral("height")] = std::max(size.height(), 0);
        keys[QStringLiteral("duration")] = AgentSummary::r2(delay * frames);
        return keys;
    }
    }
    return keys;
}

// An export whose call is dropped stops; one that already finished ignores it.
struct CancelExportOnDrop {
    std::shared_ptr<Exporter> exporter;
    ~CancelExportOnDrop() { exporter->cancel(); }
};

QCoro::Task<AgentResult<ToolOutput>> exportProject(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    const std::shared_ptr<AgentContext> context = resolved.value();
    const Project project = context->project();
    ExportOptions options = exportOptions(call.args);
    ExportPreferences::apply(options);
    if (options.useInOut && !project.inPoint && !project.outPoint) {
        co_return AgentError::invalidArgument(
            QStringLiteral("useInOut is set but the project has no In/Out points (set_in_out)"));
    }
    if (options.kind == ExportKind::subtitles && project.captions.segments.empty()) {
        co_return AgentError::failed(QStringLiteral("The project has no captions to export."));
    }
    const AgentResult<RecordingEvents> events = context->events();
    if (!events) {
        co_return events.error();
    }
    const bool overwrite = call.args.boolValue(QStringLiteral("overwrite")).value_or(false);
    const AgentResult<QString> target =
        exportTarget(call.args.string(QStringLiteral("path")), project, options, overwrite);
    if (!target) {
        co_return target.error();
    }
    const QString destination = target.value();
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder)) {
        co_return AgentError::failed(QStringLiteral("Could not create the folder %1").arg(folder));
    }

    std::vector<TimeRange> speech;
    if (project.audio.ducking) {
        QCoro::Task<std::optional<Waveform>> loading = context->waveform();
        const std::optional<Waveform> waveform = co_await std::move(loading);
        if (waveform && options.kind != ExportKind::gif) {
            speech = speechTimelineRanges(project, *waveform);
        }
    }

    QElapsedTimer clock;
    clock.start();
    const CancelExportOnDrop running{
        std::make_shared<Exporter>(project, context->bundleURL(), events.value(), options)};
    const CallProgress reporting(call.progress, QStringLiteral("Exporting"));
    std::shared_ptr<Exporter> exporter = running.exporter;
    ExportProgress progress = reporting.reporter();
    // The future is a named local: g++ 12 destroys the captures of a lambda temporary inside a co_await twice.
    QFuture<Result<void>> exporting = QtConcurrent::run(
        [exporter, destination, speech, progress] { return exporter->run(destination, speech, progress); });
    const Result<void> written = co_await std::move(exporting);
    if (!written) {
        co_return AgentError::fromError(written.error());
    }
    recordExportUsage(project, options, std::nullopt, double(clock.elapsed()) / 1000.0, QStringLiteral("agent"));

    const QFileInfo file(destination);
    const std::int64_t bytes = file.exists() ? std::int64_t(file.size()) : 0;
    JSONValue::Object result{{QStringLiteral("summary"), QStringLiteral("Exported ") + file.fileName()},
                             {QStringLiteral("path"), destination},
                             {QStringLiteral("elapsed"), AgentSummary::r1(double(clock.elapsed()) / 1000.0)},
                             {QStringLiteral("bytes"), bytes},
                             {QStringLiteral("megabytes"), AgentSummary::r2(double(bytes) / 1e6)}};
    const ExportKind kind = options.kind;
    QFuture<AgentResult<JSONValue::Object>> reading =
        QtConcurrent::run([destination, kind] { return verify(destination, kind); });
    const AgentResult<JSONValue::Object> verified = co_await std::move(reading);
    if (!verified) {
        co_return verified.error();
    }
    for (const auto& [key, value] : verified.value()) {
        result[key] = value;
    }
    co_return ToolOutput{JSONValue(std::move(result)), {}};
}

AgentTool exportTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("export");
    tool.title = QStringLiteral("Export");
    tool.description = QStringLiteral(
        "Renders the edited project to a file (same compositor as the preview). Presets: youtube (H.264 4K 60 fps), "
        "social (H.264 1080p 30), web (HEVC 1080p), draft (H.264 720p, fastest). Formats: mp4-h264, mp4-hevc, "
        "prores, prores4444, gif, audio (m4a), srt, vtt, txt. Output defaults to the projects folder. Returns path, "
        "size, duration and codec read back from the file.");
    tool.kind = AgentTool::Kind::read;
    tool.needsProject = true;
    tool.timeout = 7200;
    tool.writesFiles = true;
    tool.properties = {
        {QStringLiteral("preset"),
         ToolSchema::string(QStringLiteral("Export preset"),
                            QStringList{QStringLiteral("youtube"), QStringLiteral("social"), QStringLiteral("web"),
                                        QStringLiteral("draft"), QStringLiteral("udemy"), QStringLiteral("coursera"),
                                        QStringLiteral("skillshare"), QStringLiteral("custom")},
                            QStringLiteral("custom"))},
        {QStringLiteral("format"),
         ToolSchema::string(QStringLiteral("Container / codec"),
                            QStringList{QStringLiteral("mp4-h264"), QStringLiteral("mp4-hevc"),
                                        QStringLiteral("prores"), QStringLiteral("prores4444"), QStringLiteral("gif"),
                                        QStringLiteral("audio"), QStringLiteral("srt"), QStringLiteral("vtt"),
                                        QStringLiteral("txt")})},
        {QStringLiteral("resolution"),
         ToolSchema::string(QStringLiteral("Output size (short edge); canvas = native canvas size"),
                            QStringList{QStringLiteral("canvas"), QStringLiteral("720"), QStringLiteral("1080"),
                                        QStringLiteral("1440"), QStringLiteral("2160")})},
        {QStringLiteral("fps"), ToolSchema::integer(QStringLiteral("Frame rate"), 1, 120, std::nullopt)},
        {QStringLiteral("quality"),
         ToolSchema::string(QStringLiteral("Bitrate tier (H.264 / HEVC)"),
                            QStringList{QStringLiteral("studio"), QStringLiteral("best"), QStringLiteral("social"),
                                        QStringLiteral("web"), QStringLiteral("web-low"), QStringLiteral("draft")})},
        {QStringLiteral("useInOut"), ToolSchema::boolean(QStringLiteral("Export only In\u2192Out"), false)},
        {QStringLiteral("gifWidth"), ToolSchema::integer(QStringLiteral("GIF width in pixels"), 64, 3840, 960)},
        {QStringLiteral("gifFps"), ToolSchema::integer(QStringLiteral("GIF frame rate"), 1, 50, 15)},
        {QStringLiteral("path"),
         ToolSchema::string(QStringLiteral("Output file or folder (default: projects folder / naming template)"))},
        overwriteProperty(),
    };
    tool.run = exportProject;
    return tool;
}

} // namespace

std::vector<AgentTool> makeOutputTools()
{
    return {renderFrameTool(), renderContactSheetTool(), exportTool(), exportNLETool()};
}

} // namespace vorlen::AgentToolbox
