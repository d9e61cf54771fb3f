/*
 * Exports the edited project to a folder of editor timelines plus separate media, then reports
 * what was written as JSON. The call's arguments become an NLEOptions, the exporter runs on a
 * QtConcurrent worker while the coroutine is suspended, and the result is summarised once it
 * resumes. Worker and coroutine share one HandOffProgress block, which has to be filled before the
 * worker starts and is closed when the coroutine ends. The tool definition at the end publishes
 * the argument names and defaults that the coroutine and its option parser read, so the two sides
 * must change together.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ProgressThrottle.h"
#include "Agent/Framework/ToolSchema.h"
#include "Export/ExportPreferences.h"
#include "Export/Handoff/NLEExporter.h"
#include "Services/Waveform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace vorlen::AgentToolbox {

namespace {

// Reports from the hand-off's worker reach the call on the main thread, once per whole percent, and never after
// the call ended.
struct HandOffProgress {
    // Set once before the worker starts and afterwards called only from the queued lambda on the
    // application's thread.
    ToolCall::Progress progress;
    // Used only inside the exporter's callback, never by the queued lambda.
    ProgressThrottle throttle;
    // Goes from true to false once and is never reopened. It is read before a report is posted and
    // again when it is delivered.
    std::atomic<bool> open{true};
};

// Closing in the destructor covers each way out of the coroutine once this object exists: success,
// an error return, or destruction while suspended. A copy would close the gate as soon as it died,
// so callbacks must hold the inner pointer and not this object.
struct CloseProgress {
    std::shared_ptr<HandOffProgress> gate;
    ~CloseProgress() { gate->open.store(false, std::memory_order_release); }
};

// "<base> (NLE)" in the projects folder, then "<base> (NLE) 2", "<base> (NLE) 3", ... while the name is taken.
QString freeFolder(const Project& project)
{
    const QDir folder(AgentEnvironment::projectsFolder());
    const QString base = NLEExporter::folderName(project, ExportPreferences::namingTemplate());
    QString candidate = folder.filePath(base);
    // exists() follows links and is false for a dangling one, so the link test keeps such a name
    // from counting as free. With "Demo (NLE)" and "Demo (NLE) 2" present, the result is "Demo
    // (NLE) 3".
    for (std::int64_t counter = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++counter) {
        candidate = folder.filePath(base + QLatin1Char(' ') + QString::number(counter));
    }
    return candidate;
}

// Missing or unrecognised values fall back to a default or are dropped; nothing here reports an
// error.
NLEOptions handOffOptions(const Args& args, const Project& project)
{
    NLEOptions options;
    // A given list replaces the default formats instead of adding to them. Duplicates are kept
    // once, in order of first appearance: "xml", "otio", "xml" yields two entries.
    if (const std::optional<JSONValue::Array> formats = args.array(QStringLiteral("formats"))) {
        options.formats.clear();
        for (const JSONValue& element : *formats) {
            const QString name = element.stringValue().value_or(QString());
            // Callers say "xml" for the xmeml format. The internal spelling is turned away before
            // nleFormat sees it, so the format has a single public name.
            const std::optional<NLEFormat> format = name == QLatin1String("xml")     ? std::optional(NLEFormat::xmeml)
                                                    : name == QLatin1String("xmeml") ? std::nullopt
                                                                                     : nleFormat(name);
            if (format && !options.has(*format)) {
                options.formats.push_back(*format);
            }
        }
    }
    const QString resolution = args.string(QStringLiteral("resolution")).value_or(QString());
    options.resolution = resolution == QLatin1String("720")    ? ExportResolution::p720
                         : resolution == QLatin1String("1080") ? ExportResolution::p1080
                         : resolution == QLatin1String("1440") ? ExportResolution::p1440
                         : resolution == QLatin1String("2160") ? ExportResolution::p2160
                                                               : ExportResolution::canvas;
    const std::optional<double> fps = args.doubleValue(QStringLiteral("fps"));
    // Only whole rates are taken: 30 passes, while 29.97 or a missing value uses the project's
    // default. The finite test matters because infinity equals its own floor.
    if (fps && std::isfinite(*fps) && std::floor(*fps) == *fps) {
        options.frameRate = *fps;
    } else {
        options.frameRate = NLEOptions::defaultFrameRate(project);
    }
    // These fallbacks repeat the defaults published in the tool's schema.
    options.useInOut = args.boolValue(QStringLiteral("useInOut")).value_or(false);
    options.cursorLayer = args.boolValue(QStringLiteral("cursorLayer")).value_or(true);
    options.cameraLayer = args.boolValue(QStringLiteral("cameraLayer")).value_or(true);
    return options;
}

// Describes one written file. The path must equal an asset's path exactly to gain layer details; a
// file that matches no asset gets only its path and size, and one missing from disk counts as 0
// bytes.
JSONValue::Object fileEntry(const QString& path, const std::vector<NLEAsset>& assets)
{
    const QFileInfo info(path);
    JSONValue::Object entry{{QStringLiteral("path"), path},
                            {QStringLiteral("bytes"), info.exists() ? std::int64_t(info.size()) : std::int64_t(0)}};
    for (const NLEAsset& asset : assets) {
        if (asset.path != path) {
            continue;
        }
        entry[QStringLiteral("layer")] = asset.name;
        // Sizes are given only for visual assets with a positive width, and the alpha flag only
        // for video, so a still has no alpha entry.
        if (!asset.isAudio() && asset.size.width() > 0) {
            entry[QStringLiteral("width")] = std::int64_t(asset.size.width());
            entry[QStringLiteral("height")] = std::int64_t(asset.size.height());
        }
        if (asset.kind == NLEAsset::Kind::video) {
            entry[QStringLiteral("alpha")] = asset.hasAlpha;
        }
        break;
    }
    return entry;
}

JSONValue::Object timelineSummary(const NLEResult& result)
{
    const NLEPlan& plan = result.plan;
    JSONValue::Object layers;
    // Items are counted per track key, and the key is later swapped for a readable track name.
    std::map<QString, std::pair<NLEItem::Role, std::int64_t>> groups;
    std::int64_t screenKeyframes = 0;
    for (const NLEItem& item : result.items) {
        auto& group = groups.try_emplace(item.trackKey(), item.role, 0).first->second;
        ++group.second;
        // A lone keyframe holds one constant value and is no zoom. Screen items with 1, 4 and 3
        // keyframes add up to 7.
        if (item.role == NLEItem::Role::screen && item.keyframes.size() > 1) {
            screenKeyframes += std::int64_t(item.keyframes.size());
        }
    }
    for (const auto& [key, group] : groups) {
        // Always found, because each key was taken from this same list of items.
        const NLEItem* first = nullptr;
        for (const NLEItem& item : result.items) {
            if (item.trackKey() == key) {
                first = &item;
                break;
            }
        }
        layers[first->trackName()] = group.second;
    }
    // An NTSC rate is a fraction such as 30000/1001 and is reported as a decimal; for other rates
    // the numerator alone is given.
    return JSONValue::Object{
        {QStringLiteral("duration"), AgentSummary::r3(plan.duration().seconds())},
        {QStringLiteral("fps"),
         plan.fps.isNTSC() ? JSONValue(AgentSummary::r3(plan.fps.value())) : JSONValue(plan.fps.num)},
        {QStringLiteral("width"), std::int64_t(plan.size.width())},
        {QStringLiteral("height"), std::int64_t(plan.size.height())},
        {QStringLiteral("clips"), std::int64_t(plan.segments.size())},
        {QStringLiteral("layers"), layers},
        {QStringLiteral("screenZoomKeyframes"), screenKeyframes},
        {QStringLiteral("markers"), std::int64_t(plan.markers.size())},
        {QStringLiteral("titles"), std::int64_t(plan.titles.size())},
    };
}

// The call is held by reference and read again after the first suspension, so the caller must keep
// it alive until the task finishes.
QCoro::Task<AgentResult<ToolOutput>> exportNLE(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    const std::shared_ptr<AgentContext> context = resolved.value();
    // Held by value, so options, ducking and export all work from one snapshot across the
    // suspensions.
    const Project project = context->project();
    const NLEOptions options = handOffOptions(call.args, project);
    // One of the two points is enough; the call fails only when both are unset.
    if (options.useInOut && !project.inPoint && !project.outPoint) {
        co_return AgentError::invalidArgument(
            QStringLiteral("useInOut is set but the project has no In/Out points (set_in_out)"));
    }
    // A blank path counts as absent and picks a free name. A given path is only made absolute,
    // with no search for an unused name.
    const QString path = call.args.string(QStringLiteral("path")).value_or(QString()).trimmed();
    const QString folder = path.isEmpty() ? freeFolder(project) : ProjectResolver::absolute(path);

    // The speech the `export` tool ducks under, so a hand-off dips where the rendered movie does.
    std::vector<TimeRange> speech;
    // With ducking off or no waveform available, the list stays empty and the export goes ahead.
    if (project.audio.ducking) {
        QCoro::Task<std::optional<Waveform>> loading = context->waveform();
        const std::optional<Waveform> waveform = co_await std::move(loading);
        if (waveform) {
            speech = speechTimelineRanges(project, *waveform);
        }
    }

    // Started after the waveform is loaded, so the reported time leaves that wait out.
    QElapsedTimer clock;
    clock.start();
    // Shared with the worker's lambda, which keeps the exporter alive even if this coroutine is
    // destroyed first.
    auto exporter = std::make_shared<NLEExporter>(project, context->bundleURL(), options);
    const CloseProgress closing{std::make_shared<HandOffProgress>()};
    closing.gate->progress = call.progress;
    const std::shared_ptr<HandOffProgress> gate = closing.gate;
    NLEExporter::Progress progress = [gate](double fraction, const QString& label) {
        QCoreApplication* application = QCoreApplication::instance();
        // The throttle is asked last, so it sees only fractions that could still be delivered.
        if (!application || !gate->open.load(std::memory_order_acquire) || !gate->throttle.shouldReport(fraction)) {
            return;
        }
        // Posting moves the call to the application's thread without making the worker wait for
        // it.
        QMetaObject::invokeMethod(
            application,
            [gate, fraction, label] {
                // The coroutine may have ended between posting and delivery; a report still queued
                // then is dropped.
                if (gate->open.load(std::memory_order_acquire)) {
                    gate->progress(fraction, label);
                }
            },
            Qt::QueuedConnection);
    };
    // The future is a named local: g++ 12 destroys the captures of a lambda temporary inside a co_await twice.
    QFuture<Result<NLEResult>> running =
        QtConcurrent::run([exporter, folder, progress, speech] { return exporter->run(folder, progress, speech); });
    const Result<NLEResult> result = co_await std::move(running);
    if (!result) {
        co_return AgentError::fromError(result.error());
    }

    const std::vector<NLEAsset> assets = result->media.all();
    JSONValue::Array files;
    std::int64_t total = 0;
    for (const QString& file : result->files()) {
        JSONValue::Object entry = fileEntry(file, assets);
        // The size must be read before the entry is moved into the list.
        total += entry[QStringLiteral("bytes")].intValue().value_or(0);
        files.emplace_back(std::move(entry));
    }
    JSONValue::Object timelines;
    for (const auto& [format, file] : result->timelines) {
        timelines[rawValue(format)] = file;
    }
    // The media count comes from the assets, so timelines are not in it. Megabytes are decimal:
    // 25,400,000 bytes is 25.4.
    JSONValue::Object output{
        {QStringLiteral("summary"), QStringLiteral("Exported %1 timeline(s) and %2 media files to %3")
                                        .arg(result->timelines.size())
                                        .arg(assets.size())
                                        .arg(QFileInfo(result->folder).fileName())},
        {QStringLiteral("folder"), result->folder},
        {QStringLiteral("timelines"), timelines},
        {QStringLiteral("files"), files},
        {QStringLiteral("megabytes"), AgentSummary::r1(double(total) / 1e6)},
        {QStringLiteral("elapsed"), AgentSummary::r1(double(clock.elapsed()) / 1000.0)},
        {QStringLiteral("timeline"), timelineSummary(*result)},
    };
    // The key is left out when there are no captions, not set to an empty value.
    if (result->captions) {
        output[QStringLiteral("captions")] = *result->captions;
    }
    co_return ToolOutput{JSONValue(std::move(output)), {}};
}

} // namespace

AgentTool exportNLETool()
{
    AgentTool tool;
    tool.name = QStringLiteral("export_nle");
    tool.title = QStringLiteral("Export timeline (FCPXML, OTIO, XML)");
    tool.description = QStringLiteral(
        "Exports the edited project as a hand-off folder for a pro editor: FCPXML 1.11 (Final Cut Pro, DaVinci "
        "Resolve), OpenTimelineIO (Premiere Pro 25+, Resolve) and Premiere XML (FCP 7 XML) timelines with the cuts, "
        "speed changes, freeze frames, markers / chapters, captions as titles and zooms as position / scale "
        "keyframes \u2014 over separate layers: the screen as recorded, the cursor and camera bubble as ProRes 4444 "
        "with alpha, background / shadow / rounded-corner stills, and microphone / system / music WAV stems with "
        "levels, fades and ducking. Returns the folder, every file and a timeline summary.");
    // The run works on its own copy of the project and leaves the original unedited; output on
    // disk is declared separately through writesFiles.
    tool.kind = AgentTool::Kind::read;
    tool.needsProject = true;
    tool.timeout = 7200;
    tool.writesFiles = true;
    // The upper limit equals the number of names offered, and each name must be one the option
    // parser accepts.
    JSONValue formats = JSONValue::object(
        {{QStringLiteral("type"), QStringLiteral("array")},
         {QStringLiteral("description"), QStringLiteral("Timelines to write (default all)")},
         {QStringLiteral("items"),
          ToolSchema::string(QStringLiteral("Format"),
                             QStringList{QStringLiteral("fcpxml"), QStringLiteral("otio"), QStringLiteral("xml")})},
         {QStringLiteral("minItems"), 1},
         {QStringLiteral("maxItems"), 3}});
    // The keys must match the strings read from the arguments. A mismatch would raise no error
    // there; the option would quietly take its default.
    tool.properties = {
        {QStringLiteral("path"),
         ToolSchema::string(QStringLiteral("Output folder (default: projects folder / \"<name> (NLE)\")"))},
        {QStringLiteral("formats"), formats},
        {QStringLiteral("resolution"),
         ToolSchema::string(QStringLiteral("Sequence size (short edge); canvas = native canvas size"),
                            QStringList{QStringLiteral("canvas"), QStringLiteral("720"), QStringLiteral("1080"),
                                        QStringLiteral("1440"), QStringLiteral("2160")})},
        {QStringLiteral("fps"),
         ToolSchema::integer(QStringLiteral("Sequence frame rate (default: 60 for 50+ fps recordings, else 30)"), 24,
                             60)},
        {QStringLiteral("useInOut"), ToolSchema::boolean(QStringLiteral("Export only In\u2192Out"), false)},
        {QStringLiteral("cursorLayer"),
         ToolSchema::boolean(QStringLiteral("Render the cursor layer (ProRes 4444 + alpha)"), true)},
        {QStringLiteral("cameraLayer"),
         ToolSchema::boolean(QStringLiteral("Render the camera layer (ProRes 4444 + alpha)"), true)},
    };
    tool.run = exportNLE;
    return tool;
}

} // namespace vorlen::AgentToolbox
