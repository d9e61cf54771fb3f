#include "Editor/Model/CoreAgent.h"

#include "Core/Document/CanvasSettings.h"
#include "Core/Document/TimeText.h"
#include "Core/Settings/PrefsDefaults.h"
#include "Editor/Model/EditorModel.h"
#include "Services/Shield/SecretDetector.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vorlen::CoreAgent {

namespace {

QString coreAgentCount(std::size_t count)
{
    return QString::number(qulonglong(count));
}

bool coreAgentMentions(const QString& lowered, std::initializer_list<const char*> keywords)
{
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](const char* keyword) { return lowered.contains(QString::fromUtf8(keyword)); });
}

QString coreAgentSummary(const EditorModel& model)
{
    const Project& project = model.project();
    const auto seconds = std::int64_t(std::max(0.0, project.duration()));
    const QSizeF canvas = model.canvasSize();
    const auto clicks = std::count_if(model.events().clicks.begin(), model.events().clicks.end(),
                                      [](const auto& click) { return click.isDown; });
    return QStringLiteral("“%1” — %2 long, %3 clip(s), %4 zoom(s), %5 caption line(s), %6 marker(s). Canvas %7×%8 "
                          "(%9), camera ")
               .arg(project.name, QString::asprintf("%lld:%02lld", qlonglong(seconds / 60), qlonglong(seconds % 60)),
                    coreAgentCount(project.clips.size()), coreAgentCount(project.zooms.size()),
                    coreAgentCount(project.captions.segments.size()), coreAgentCount(project.markers.size()),
                    QString::number(qlonglong(canvas.width())), QString::number(qlonglong(canvas.height())),
                    title(project.canvas.preset)) +
           (project.camera.show ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(", ") +
           QString::number(qlonglong(clicks)) + QStringLiteral(" clicks recorded.");
}

QString coreAgentPlayhead(const EditorModel& model)
{
    const Project& project = model.project();
    const double t = model.currentTime();
    QStringList parts{QStringLiteral("Playhead at ") + formatTime(t, true) + QLatin1Char('.')};
    if (const std::optional<PlacedClip> placed = project.placedClip(t)) {
        parts.append(QStringLiteral("Clip %1 (%2)")
                         .arg(QString::number(placed->index + 1), QString::asprintf("%.2gx", placed->clip.speed)));
    }
    for (const ZoomSegment& zoom : project.zooms) {
        if (zoom.start <= t && t < zoom.end) {
            parts.append(QString::asprintf("inside a %.1fx zoom", zoom.scale));
            break;
        }
    }
    if (const std::optional<ClipSourceTime> source = project.sourceTime(t)) {
        for (const CaptionSegment& line : project.captions.segments) {
            if (line.start <= source->time && source->time <= line.end) {
                parts.append(QStringLiteral("caption: “") + line.text + QStringLiteral("”"));
                break;
            }
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString coreAgentSecrets(const QString& lowered, EditorModel& model)
{
    model.setInspectorTab(InspectorTab::shield);
    model.setSelection(std::monostate{});
    const Project& project = model.project();
    if (!project.secretScan || lowered.contains(QLatin1String("scan")) || lowered.contains(QLatin1String("hide"))) {
        SecretScanOptions options;
        options.interval = 0.25;
        options.sceneChange = 0.15;
        options.kinds = SecretDetector::defaultKinds();
        options.minConfidence = 0.5;
        options.concurrency = 3;
        options.range.reset();
        model.secretScan().start(options);
        return QStringLiteral("Scanning the recording for API keys, tokens, emails and card numbers — findings appear "
                              "in Secret Shield and are blurred until you review them.");
    }
    if (const std::int64_t pending = project.pendingRedactionCount(); pending >= 1) {
        return QString::number(pending) + QStringLiteral(" Secret Shield finding(s) wait for review.");
    }
    return QStringLiteral("Secret Shield: all ") + coreAgentCount(project.redactionOverlays().size()) +
           QStringLiteral(" finding(s) reviewed.");
}

QString coreAgentRemoveSilences(EditorModel& model)
{
    const std::vector<TimeRange> silences = model.deadAir();
    if (silences.empty()) {
        return QStringLiteral("No long silences found.");
    }
    model.edit(std::nullopt, [&silences](Project& project) {
        for (auto range = silences.rbegin(); range != silences.rend(); ++range) {
            const std::vector<TimeRange> pieces =
                project.timelineRanges(range->lower + 0.2, range->upper - 0.2, RecordingSource{});
            for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
                if (piece->upper - piece->lower <= 0.5) {
                    continue;
                }
                project.split(piece->upper);
                project.split(piece->lower);
                for (const PlacedClip& placed : project.placedClips()) {
                    if (std::abs(placed.start - piece->lower) < 0.05) {
                        project.deleteClips({placed.clip.id}, true);
                        break;
                    }
                }
            }
        }
    });
    return QStringLiteral("Removed ") + coreAgentCount(silences.size()) + QStringLiteral(" silent section(s).");
}

} // namespace

QString respond(const QString& request, EditorModel& model)
{
    const QString lowered = request.toLower();
    if (coreAgentMentions(lowered, {"what is in", "summar"})) {
        return coreAgentSummary(model);
    }
    if (coreAgentMentions(lowered, {"under the playhead", "playhead"})) {
        return coreAgentPlayhead(model);
    }
    if (coreAgentMentions(lowered, {"secret", "api key", "token", "password", "redact", "sensitive", "credential"})) {
        return coreAgentSecrets(lowered, model);
    }
    if (coreAgentMentions(lowered, {"caption", "subtitle", "transcri"})) {
        model.setInspectorTab(InspectorTab::captions);
        return QStringLiteral("Opened Captions — press Transcribe to generate on-device captions for the whole video.");
    }
    if (coreAgentMentions(lowered, {"zoom"})) {
        const RecordingEvents events = model.events();
        const AutoZoomPreferences preferences = readAutoZoomPreferences();
        model.edit(std::nullopt, [&](Project& project) {
            project.autoZoom.enabled = true;
            project.generateAutoZooms(events, project.autoZoom.intensity, preferences);
        });
        return QStringLiteral("Generated ") + coreAgentCount(model.project().zooms.size()) +
               QStringLiteral(" auto zoom(s) from your clicks.");
    }
    if (coreAgentMentions(lowered, {"silence", "dead air"})) {
        return coreAgentRemoveSilences(model);
    }
    if (coreAgentMentions(lowered, {"vertical", "short", "reel", "tiktok"})) {
        model.edit(std::nullopt, [](Project& project) {
            project.canvas.preset = AspectPreset::reels;
            project.canvas.fitting = CanvasFitting::fill;
        });
        return QStringLiteral("Switched the canvas to 9:16 (Reels / Shorts).");
    }
    if (coreAgentMentions(lowered, {"tidy", "media library"})) {
        return QStringLiteral("Your library has ") + coreAgentCount(model.project().media.size()) +
               QStringLiteral(" imported item(s); nothing to tidy.");
    }
    if (coreAgentMentions(lowered, {"export"})) {
        model.perform(EditorCommand::export_);
        return QStringLiteral("Opened the export dialog.");
    }
    if (coreAgentMentions(lowered, {"tip", "what i make"})) {
        return QStringLiteral("Tips: press M to drop markers while watching, Ctrl+B to split, Alt+F to freeze a frame, "
                              "Z-lane click to add zooms, and Ctrl+Shift+P for every command.");
    }
    return QStringLiteral("I can summarize the project, describe the playhead, add auto zooms, remove silences, switch "
                          "to vertical, open captions, hide secrets or export. Connect an external agent with CLI / "
                          "MCP for anything else.");
}

} // namespace vorlen::CoreAgent
