/*
 * Turns a project into a folder that other video editors can open. A run checks its input, builds
 * a frame-based plan, has the media rendered, and derives one list of items from both, which all
 * the timeline writers share so that they agree on cuts and positions. The result object is filled
 * stage by stage, and later stages read what earlier ones stored in it. The readme comes last
 * because it describes the files that were really written. Cancelling is a flag polled during the
 * media stage and once after it.
 */
#include "Export/Handoff/NLEExporter.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/TimeText.h"
#include "Export/ExportNaming.h"
#include "Export/Exporter.h"
#include "Export/Handoff/FCPXMLWriter.h"
#include "Export/Handoff/NLEMediaBuilder.h"
#include "Export/Handoff/OTIOWriter.h"
#include "Export/Handoff/XMEMLWriter.h"
#include "Platform/Process/AtomicFile.h"
#include "Render/Composition/AudioAssembly.h"
#include "Services/Captions/SubtitleFiles.h"
#include "Services/Waveform.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vorlen {

namespace {

// Sanitizing can leave nothing, and a bare ".srt" or " (NLE)" would be a poor file name, so an
// empty result becomes "Untitled".
QString baseName(const QString& name)
{
    const QString sanitized = ProjectBundle::sanitize(name);
    return sanitized.isEmpty() ? QStringLiteral("Untitled") : sanitized;
}

// Gives the path relative to the hand-off folder, as the readme shows it: an asset at
// /out/Media/screen.mov reads "Media/screen.mov". Without an asset the text is empty.
QString mediaName(const std::optional<NLEAsset>& asset)
{
    return asset ? QStringLiteral("Media/") + QFileInfo(asset->path).fileName() : QString();
}

} // namespace

// Assets may share one file, so a path is added only if the list does not hold it yet. The
// timelines come in the order of their NLEFormat keys, since they sit in a map.
std::vector<QString> NLEResult::files() const
{
    std::vector<QString> files;
    for (const auto& [format, path] : timelines) {
        files.push_back(path);
    }
    if (captions) {
        files.push_back(*captions);
    }
    files.push_back(readme);
    for (const NLEAsset& asset : media.all()) {
        if (std::find(files.begin(), files.end(), asset.path) == files.end()) {
            files.push_back(asset.path);
        }
    }
    return files;
}

NLEExporter::NLEExporter(Project project, QString bundlePath, NLEOptions options)
    : project_(std::move(project)), bundlePath_(std::move(bundlePath)), options_(std::move(options))
{
}

// The suffix is added after sanitizing, so a project whose export name is "Demo" gives "Demo
// (NLE)", and one whose name sanitizes to nothing gives "Untitled (NLE)".
QString NLEExporter::folderName(const Project& project, const QString& namingTemplate)
{
    return baseName(ExportNaming::name(project, namingTemplate)) + QStringLiteral(" (NLE)");
}

// Turns an NLETimeOverflow thrown at any stage of runChecked into an ordinary failure, so callers
// deal with a Result alone. Other exceptions pass through. Files already in place when it is
// thrown stay there.
Result<NLEResult> NLEExporter::run(const QString& folder, const Progress& progress,
                                   const std::vector<TimeRange>& speechRanges)
{
    try {
        return runChecked(folder, progress, speechRanges);
    } catch (const NLETimeOverflow&) {
        return ExportError::failed(QStringLiteral(
            "The timeline is too long for the chosen frame rate; its times do not fit the timeline files."));
    }
}

// Checks that need no work come first, and the folder is made only once the plan is known to hold
// at least one frame, so a refused project leaves no empty folder behind.
Result<NLEResult> NLEExporter::runChecked(const QString& folder, const Progress& progress,
                                          const std::vector<TimeRange>& speechRanges)
{
    if (!project_.recording) {
        return ExportError::failed(QStringLiteral("Project has no recording"));
    }
    if (options_.formats.empty()) {
        return ExportError::failed(QStringLiteral("Choose at least one timeline format."));
    }
    Result<RecordingEvents> events = ProjectBundle::loadEvents(project_, bundlePath_);
    if (!events) {
        return events.error();
    }
    NLEResult result;
    result.plan = NLEPlan::make(project_, options_, *events);
    if (result.plan.durationFrames < 1) {
        return ExportError::failed(QStringLiteral("Nothing to export \u2014 the timeline is empty."));
    }
    // Speech measured on the whole timeline does not fit a plan trimmed to In/Out; the microphone's does.
    result.plan.duck = AudioAssembly::duckShape(result.plan.project, bundlePath_,
                                                options_.useInOut ? std::vector<TimeRange>() : speechRanges,
                                                [](const QString& microphone, const QString& cacheDir) {
                                                    return Waveform::microphoneSpeech(microphone, cacheDir);
                                                });
    // A shape without speech ranges has nothing to dip under, so it is dropped and the plan counts
    // as having no ducking.
    if (result.plan.duck && result.plan.duck->ranges.empty()) {
        result.plan.duck.reset();
    }
    // Tested ahead of mkpath so that a file in the way gets its own error code and message instead
    // of the general I/O one.
    const QFileInfo folderInfo(folder);
    if (folderInfo.exists() && !folderInfo.isDir()) {
        return Error::make(Error::Code::alreadyExists,
                           QStringLiteral("%1 is a file, not a folder.").arg(quotedForMessage(folder)));
    }
    // mkpath also succeeds when the folder is already there, which is what lets a hand-off be
    // repeated into the same place.
    if (!QDir().mkpath(folder)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not create the folder %1.").arg(quotedForMessage(folder)));
    }
    // The later paths are built from this one. It is made absolute because the timelines refer to
    // their media by absolute path.
    result.folder = QFileInfo(folder).absoluteFilePath();
    double reported = 0;
    // Holds the highest fraction so far, so the caller never sees progress fall: after 0.4, a
    // stage that reports 0.3 is passed on as 0.4 with the new label.
    const auto report = [&](double fraction, const QString& label) {
        reported = std::max(reported, fraction);
        if (progress) {
            progress(reported, label);
        }
    };
    report(0, QStringLiteral("Planning the timeline"));
    // The builder's own progress is capped at 0.98, which leaves room for the 0.985 of the
    // timeline stage and the final 1.0. Its callbacks refer to locals of this method, so the
    // builder must not outlive the call.
    NLEMediaBuilder builder(
        result.plan, bundlePath_, QDir(result.folder).filePath(QStringLiteral("Media")),
        [this] { return isCancelled(); },
        [&](double fraction, const QString& label) { report(std::min(fraction, 0.98), label); }, options_);
    Result<NLEMedia> media = builder.build();
    if (!media) {
        return media.error();
    }
    result.media = std::move(media).value();
    // The last look at the flag: a cancel that arrives later has no effect on this run. Nothing
    // here clears the flag, so an exporter that was cancelled once does not get past this point in
    // a later run either.
    if (isCancelled()) {
        return ExportError::cancelled();
    }
    report(0.985, QStringLiteral("Writing timelines"));
    // Needs the finished media, because asset lengths and sizes decide how many frames an item
    // shows and where it is placed.
    result.items = NLEItem::items(result.plan, result.media);
    const QDir dir(result.folder);
    const QString base = baseName(result.plan.name);
    // A fixed order, independent of how the options list the formats. If one write fails, the
    // timelines written before it stay in the folder.
    for (const NLEFormat format : {NLEFormat::fcpxml, NLEFormat::otio, NLEFormat::xmeml}) {
        if (!options_.has(format)) {
            continue;
        }
        QByteArray bytes;
        switch (format) {
        case NLEFormat::fcpxml:
            // The one writer that also takes the media; the other two work from the plan and the
            // items alone.
            bytes = FCPXMLWriter::document(result.plan, result.media, result.items);
            break;
        case NLEFormat::otio:
            bytes = OTIOWriter::timeline(result.plan, result.items).pretty();
            break;
        case NLEFormat::xmeml:
            bytes = XMEMLWriter::document(result.plan, result.items);
            break;
        }
        const QString path = dir.filePath(timelineFileName(format, base));
        if (Result<void> written = AtomicFile::write(path, bytes); !written) {
            return written.error();
        }
        // Recorded only after the write succeeded, so the readme and files() name no timeline that
        // is not there.
        result.timelines[format] = path;
    }
    if (!result.plan.project.captions.segments.empty()) {
        const QString srt = SubtitleFiles::srt(result.plan.project.captions.segments, result.plan.project);
        // Segments can yield no subtitle text at all. In that case no file is made, captions stays
        // unset and the readme leaves out its entry.
        if (!srt.isEmpty()) {
            const QString path = dir.filePath(base + QStringLiteral(".srt"));
            if (Result<void> written = AtomicFile::write(path, srt.toUtf8()); !written) {
                return written.error();
            }
            result.captions = path;
        }
    }
    // Written after the timelines and captions because its text depends on which of them exist.
    result.readme = dir.filePath(QStringLiteral("README.txt"));
    if (Result<void> written = AtomicFile::write(
            result.readme, readme(result.plan, result.media, result.timelines, result.captions).toUtf8());
        !written) {
        return written.error();
    }
    report(1.0, QStringLiteral("Done"));
    return result;
}

// Builds the text from its arguments alone and touches no disk. Optional layers, captions and
// notes on a format get lines only if they are present, so the text matches the particular export.
QString NLEExporter::readme(const NLEPlan& plan, const NLEMedia& media, const std::map<NLEFormat, QString>& timelines,
                            const std::optional<QString>& captions)
{
    QStringList lines;
    lines << plan.name + QStringLiteral(" \u2014 exported from Vorlen for a pro editor");
    // The casts drop any fraction, so the size prints as whole pixels, as in 1920×1080.
    lines << QStringLiteral("%1\u00D7%2 \u00B7 %3 fps \u00B7 %4 \u00B7 %5 clips")
                 .arg(std::int64_t(plan.size.width()))
                 .arg(std::int64_t(plan.size.height()))
                 .arg(plan.fps.text())
                 .arg(formatTime(plan.duration().seconds(), true))
                 .arg(plan.segments.size());
    lines << QString() << QStringLiteral("TIMELINES");
    for (const auto& [format, path] : timelines) {
        lines << QStringLiteral("  ") + QFileInfo(path).fileName();
        lines << QStringLiteral("      ") + title(format) + QStringLiteral(" \u2014 ") + apps(format);
    }
    if (captions) {
        lines << QStringLiteral("  ") + QFileInfo(*captions).fileName();
        lines << QStringLiteral("      Captions (SubRip) \u2014 import into any NLE's caption track");
    }
    lines << QString() << QStringLiteral("LAYERS (bottom \u2192 top)");
    // Two spaces plus a name padded to 20 put the description at column 22, the width of the
    // continuation indent below. Change one and the other has to follow.
    const auto row = [&](const QString& name, const QString& text) {
        lines << QStringLiteral("  ") + name.leftJustified(20, QLatin1Char(' ')) + text;
    };
    // There may be one still for each camera layout. The readme names just the first in key order
    // as an example for the layer.
    const auto firstStill = [](const std::map<CameraScene::Layout, NLEAsset>& stills) {
        return stills.empty() ? std::optional<NLEAsset>() : std::optional<NLEAsset>(stills.begin()->second);
    };
    const QString continued(22, QLatin1Char(' '));
    row(QStringLiteral("Background"),
        mediaName(media.background) + QStringLiteral(" \u2014 the canvas background, zoomed with the screen"));
    if (!media.shadow.empty()) {
        row(QStringLiteral("Screen Shadow"), mediaName(firstStill(media.shadow)) +
                                                 QStringLiteral(" \u2014 drop shadow / device bezel under the screen"));
    }
    // The wording depends on the asset's name, so whoever names the masked recording must keep
    // "Secret Shield" in it, or the readme will describe it as exactly as captured.
    if (media.screen && media.screen->name.contains(QStringLiteral("Secret Shield"))) {
        row(QStringLiteral("Screen"),
            mediaName(media.screen) + QStringLiteral(" \u2014 the recording with Secret Shield's masks burnt in "
                                                     "(no secret reaches this"));
        lines << continued + QStringLiteral("folder), cut, retimed and placed");
    } else {
        row(QStringLiteral("Screen"), mediaName(media.screen) + QStringLiteral(" \u2014 the recording exactly as "
                                                                               "captured, cut, retimed and placed"));
    }
    if (!media.corners.empty()) {
        row(QStringLiteral("Screen Corners"),
            mediaName(firstStill(media.corners)) +
                QStringLiteral(" \u2014 background over the screen's corners (rounded mask) + border"));
    }
    if (media.cursor) {
        row(QStringLiteral("Cursor"),
            mediaName(media.cursor) +
                QStringLiteral(" \u2014 Vorlen's smoothed cursor + click effects, ProRes 4444 with straight"));
        lines << continued + QStringLiteral("alpha, frame-for-frame with the screen (same cuts, speed and position)");
    }
    if (media.camera) {
        row(QStringLiteral("Camera"),
            mediaName(media.camera) +
                QStringLiteral(" \u2014 the camera bubble (background removal, shape, border, shadow),"));
        lines << continued + QStringLiteral("ProRes 4444 with alpha, on the screen's clock; ") +
                     mediaName(media.cameraOriginal) + QStringLiteral(" is untouched");
    }
    if (!plan.titles.empty()) {
        // Each timeline carries them as its format can; the one FCPXML-only hand-off keeps the short line.
        QStringList carriers;
        // An empty timeline map is treated like an FCPXML hand-off, so the row is not left without
        // a carrier.
        if (timelines.count(NLEFormat::fcpxml) || timelines.empty()) {
            carriers << QStringLiteral("titles in the FCPXML");
        }
        if (timelines.count(NLEFormat::xmeml)) {
            carriers << QStringLiteral("Text generators in the Premiere XML");
        }
        if (timelines.count(NLEFormat::otio)) {
            carriers << QStringLiteral("Text generator clips in the OTIO");
        }
        // With FCPXML, Premiere XML and captions present this reads "titles in the FCPXML, Text
        // generators in the Premiere XML and the .srt".
        row(QStringLiteral("Captions"),
            carriers.join(QStringLiteral(", ")) + (captions ? QStringLiteral(" and the .srt") : QString()));
    }
    QStringList stems;
    // Iterates over pointers to the optionals, so the assets are not copied; a stem that is not
    // set is skipped.
    for (const std::optional<NLEAsset>* stem : {&media.mic, &media.system}) {
        if (*stem) {
            stems << QFileInfo((*stem)->path).fileName();
        }
    }
    for (const NLEAsset& music : media.musicByName()) {
        stems << QFileInfo(music.path).fileName();
    }
    if (!stems.isEmpty()) {
        lines << QStringLiteral("Audio stems (24-bit WAV, each clip's level, fades and ducking): ") +
                     stems.join(QStringLiteral(", "));
    }
    lines << QString();
    lines << QStringLiteral("Zooms are position / scale keyframes on Background, Screen Shadow, Screen, Screen "
                            "Corners and Cursor (FCPXML");
    lines << QStringLiteral("and Premiere XML). Freeze frames are stills (freeze-*.png). Every layer is a separate "
                            "clip, so you can restyle,");
    lines << QStringLiteral("re-zoom or drop any of them.");
    lines << QString();
    lines << QStringLiteral("NOT CARRIED OVER: motion blur, keystroke overlays, blur / spotlight / image overlays, "
                            "audio enhancement");
    lines << QStringLiteral("(noise reduction / studio), the caption style (pill, karaoke) \u2014 captions arrive as "
                            "plain titles.");
    lines << QStringLiteral("OTIO has no standard for positions or levels: they are in each clip's metadata "
                            "(\"vorlen\").");
    // This and the next note concern limits of one format, so they appear only if that timeline
    // was written and the plan has titles.
    if (!plan.titles.empty() && timelines.count(NLEFormat::otio)) {
        lines << QStringLiteral("OTIO has no standard text clip either: editors may bring its captions and text in "
                                "as placeholders named");
        lines << QStringLiteral("by their words; the FCPXML and Premiere XML carry them as titles, the .srt the "
                                "captions.");
    }
    if (!plan.titles.empty() && timelines.count(NLEFormat::xmeml)) {
        lines << QStringLiteral("Premiere XML text keeps the words, size, colour and place of each title, not its "
                                "shadow.");
    }
    lines << QStringLiteral("Camera-only and side-by-side scenes are approximated (the bubble is fitted into the "
                            "scene's panel).");
    lines << QStringLiteral("The timelines name the media by absolute paths: after moving this folder to another "
                            "computer, relink the Media folder.");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace vorlen
