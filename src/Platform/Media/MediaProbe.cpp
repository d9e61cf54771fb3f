#include "Platform/Media/MediaProbe.h"

#include "Platform/Media/FFmpegInput.h"

#include <algorithm>

namespace vorlen {

Result<MediaInfo> probeMedia(const QString& path, MediaFormats formats)
{
    Result<InputFormatPtr> input = openMediaInput(path, formats);
    if (!input) {
        return input.error();
    }
    const AVFormatContext& context = **input;
    MediaInfo info;
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0) {
        info.durationSeconds = static_cast<double>(context.duration) / AV_TIME_BASE;
    }
    for (const int index : mediaStreams(context, AVMEDIA_TYPE_VIDEO)) {
        info.videoTracks.push_back(videoTrackInfo(context, index));
    }
    for (const int index : mediaStreams(context, AVMEDIA_TYPE_AUDIO)) {
        info.audioTracks.push_back(audioTrackInfo(context, index));
    }
    if (info.durationSeconds == 0) {
        for (const VideoTrackInfo& track : info.videoTracks) {
            info.durationSeconds = std::max(info.durationSeconds, track.durationSeconds);
        }
        for (const AudioTrackInfo& track : info.audioTracks) {
            info.durationSeconds = std::max(info.durationSeconds, track.durationSeconds);
        }
    }
    return info;
}

} // namespace vorlen
