#include "Editor/Timeline/TimelineRows.h"

#include "Editor/Model/EditorModel.h"
#include "Editor/Timeline/ShieldLane.h"

#include <algorithm>

namespace vorlen::TimelineRows {

std::vector<TimelineRow> rows(const EditorModel& model)
{
    const Project& project = model.project();
    const QSet<QString>& visible = model.visibleLanes();
    std::vector<TimelineRow> result;
    result.push_back({TimelineRow::Kind::ruler, kRulerHeight, {}, {}, {}});
    if (visible.contains(QStringLiteral("captions"))) {
        result.push_back({TimelineRow::Kind::captions, 34, {}, {}, {}});
    }
    result.push_back({TimelineRow::Kind::record, model.showFilmstrip() ? 92 : 58, {}, {}, {}});
    if (model.recordLaneExpanded() && project.recording) {
        if (project.recording->microphoneFile) {
            result.push_back({TimelineRow::Kind::sourceSubLane, 30, QStringLiteral("Mic"), QStringLiteral("mic.fill"),
                              Waveform::Channel::mic});
        }
        if (project.recording->systemAudioFile) {
            result.push_back({TimelineRow::Kind::sourceSubLane, 30, QStringLiteral("System"),
                              QStringLiteral("speaker.wave.2.fill"), Waveform::Channel::system});
        }
        if (project.recording->cameraFile) {
            result.push_back({TimelineRow::Kind::sourceSubLane, 30, QStringLiteral("Camera"),
                              QStringLiteral("video.fill"), std::nullopt});
        }
    }
    if (visible.contains(QStringLiteral("zoom"))) {
        result.push_back({TimelineRow::Kind::zoom, 44, {}, {}, {}});
    }
    if (visible.contains(QStringLiteral("camera")) &&
        ((project.recording && project.recording->cameraFile) || !project.scenes.empty())) {
        result.push_back({TimelineRow::Kind::camera, 40, {}, {}, {}});
    }
    if (visible.contains(QStringLiteral("audio"))) {
        result.push_back({TimelineRow::Kind::audio, 36, {}, {}, {}});
    }
    if (visible.contains(QStringLiteral("overlays")) &&
        std::any_of(project.overlays.begin(), project.overlays.end(),
                    [](const Overlay& overlay) { return !overlay.redaction; })) {
        result.push_back({TimelineRow::Kind::overlays, 30, {}, {}, {}});
    }
    if (visible.contains(QStringLiteral("shield")) &&
        std::any_of(project.overlays.begin(), project.overlays.end(),
                    [](const Overlay& overlay) { return overlay.redaction.has_value(); })) {
        result.push_back({TimelineRow::Kind::shield, ShieldLane::height(project), {}, {}, {}});
    }
    if (visible.contains(QStringLiteral("keys"))) {
        result.push_back({TimelineRow::Kind::keys, 34, {}, {}, {}});
    }
    return result;
}

int totalHeight(const std::vector<TimelineRow>& rows)
{
    int total = 0;
    for (const TimelineRow& row : rows) {
        total += row.height;
    }
    return total;
}

} // namespace vorlen::TimelineRows
