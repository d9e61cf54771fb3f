#include "Editor/Model/AudioOperations.h"

#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

QUuid AudioOperations::addTrack(const MediaItem& item, double start, double volume, bool loop)
{
    ExtraAudioTrack track(item.id);
    track.start = start;
    track.volume = volume;
    track.loop = loop;
    model_.edit(std::nullopt, [&item, &track](Project& project) {
        project.media.push_back(item);
        project.audio.extraTracks.push_back(track);
    });
    return track.id;
}

void AudioOperations::removeTrack(const QUuid& trackID)
{
    model_.edit(std::nullopt, [&trackID](Project& project) {
        std::erase_if(project.audio.extraTracks,
                      [&trackID](const ExtraAudioTrack& track) { return track.id == trackID; });
    });
}

namespace {

template <class Change> void changeAudioTrack(EditorModel& model, const QUuid& trackID, Change change)
{
    model.edit(std::nullopt, [&](Project& project) {
        for (ExtraAudioTrack& track : project.audio.extraTracks) {
            if (track.id == trackID) {
                change(track, project);
                return;
            }
        }
    });
}

} // namespace

void AudioOperations::moveTrack(const QUuid& trackID, double delta)
{
    constexpr double kEndRoomSeconds = 0.5;
    changeAudioTrack(model_, trackID, [delta](ExtraAudioTrack& track, const Project& project) {
        double start = track.start + delta;
        if (!std::isfinite(start) || start < 0) {
            start = 0;
        }
        track.start = std::min(start, std::max(project.duration() - kEndRoomSeconds, 0.0));
    });
}

void AudioOperations::setLoop(const QUuid& trackID, bool loop)
{
    changeAudioTrack(model_, trackID, [loop](ExtraAudioTrack& track, const Project&) { track.loop = loop; });
}

void AudioOperations::setVolume(const QUuid& trackID, double volume)
{
    changeAudioTrack(model_, trackID, [volume](ExtraAudioTrack& track, const Project&) { track.volume = volume; });
}

void AudioOperations::startAtPlayhead(const QUuid& trackID)
{
    const double playhead = model_.currentTime();
    changeAudioTrack(model_, trackID, [playhead](ExtraAudioTrack& track, const Project&) { track.start = playhead; });
}

} // namespace vorlen
