#include "Editor/Model/ClipOperations.h"

#include "Core/Document/TimeText.h"
#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

void ClipOperations::clickClip(const QUuid& id, double seconds, bool toggle)
{
    const auto* clips = std::get_if<ClipsSelection>(&model_.selection());
    if (toggle && clips) {
        QSet<QUuid> ids = clips->ids;
        if (!ids.remove(id)) {
            ids.insert(id);
        }
        model_.setSelection(ClipsSelection{ids});
    } else {
        model_.setSelection(ClipsSelection{{id}});
    }
    model_.seek(seconds, true);
}

void ClipOperations::deleteClips(const QSet<QUuid>& ids)
{
    if (ids.isEmpty() || static_cast<std::size_t>(ids.size()) >= model_.project().clips.size()) {
        model_.flash(QStringLiteral("Can't delete every clip"));
        return;
    }
    const bool carry = model_.groupedEditing();
    model_.edit(std::nullopt, [&ids, carry](Project& project) { project.deleteClips(ids, carry); });
    model_.setSelection(std::monostate{});
}

void ClipOperations::split(double seconds)
{
    Project split = model_.project();
    if (!split.split(seconds)) {
        model_.flash(QStringLiteral("Can't split here — move the playhead off the clip's edge"));
        return;
    }
    model_.edit(std::nullopt, [&split](Project& project) { project = split; });
    model_.flash(QStringLiteral("Split at ") + formatTime(seconds, true));
}

bool ClipOperations::bladeAt(double seconds, bool sayWhy)
{
    Project split = model_.project();
    if (!split.split(seconds)) {
        if (sayWhy) {
            model_.flash(QStringLiteral("Too close to the clip's edge to split"));
        }
        return false;
    }
    model_.edit(std::nullopt, [&split](Project& project) { project = split; });
    return true;
}

void ClipOperations::commitTrim(const QUuid& id, bool leading, double delta)
{
    constexpr double kStillSeconds = 0.01;
    if (!(std::abs(delta) > kStillSeconds)) {
        return;
    }
    const bool carry = model_.groupedEditing();
    model_.edit(std::nullopt, [&](Project& project) {
        const auto clip = std::find_if(project.clips.begin(), project.clips.end(),
                                       [&id](const Clip& candidate) { return candidate.id == id; });
        if (clip == project.clips.end() || clip->freezeDuration) {
            return;
        }
        double sourceLimit = clip->sourceEnd;
        if (isRecording(clip->source)) {
            if (project.recording) {
                sourceLimit = project.recording->duration;
            }
        } else if (const std::optional<QUuid> media = mediaID(clip->source)) {
            const auto item = std::find_if(project.media.begin(), project.media.end(),
                                           [&media](const MediaItem& candidate) { return candidate.id == *media; });
            if (item != project.media.end() && item->duration > 0) {
                sourceLimit = item->duration;
            }
        }
        project.trimClipEdge(id, leading, delta, sourceLimit, carry);
    });
}

void ClipOperations::setSpeed(const QUuid& id, double speed)
{
    model_.edit(std::nullopt, [&id, speed](Project& project) { project.setSpeed(speed, id); });
}

void ClipOperations::toggleMuted(const QUuid& id)
{
    model_.edit(std::nullopt, [&id](Project& project) {
        const auto clip = std::find_if(project.clips.begin(), project.clips.end(),
                                       [&id](const Clip& candidate) { return candidate.id == id; });
        if (clip != project.clips.end()) {
            clip->muted = !clip->muted;
        }
    });
}

void ClipOperations::selectAll()
{
    QSet<QUuid> ids;
    for (const Clip& clip : model_.project().clips) {
        ids.insert(clip.id);
    }
    model_.setSelection(ClipsSelection{ids});
}

} // namespace vorlen
