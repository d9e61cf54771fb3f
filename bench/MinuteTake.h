#pragma once

// The take behind the player benchmarks and the one-hour project the editor and launch benchmarks open.

#include "Core/Bundle/ProjectBundle.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QString>

namespace vorlen::bench {

// The size, rate and length of a benchmark take; by default the minute take at 1920 × 1080 and 60 fps.
struct TakeSpec {
    int width = 1920;
    int height = 1080;
    int frameRate = 60;
    int seconds = 60;
};

// A take of `take` (H.264, a key frame every second, screen-like pictures) with as long a system audio, written
// into the folder `bundle` (screen.mov, system.wav). Empty, or what failed.
inline QString writeMinuteTake(const QString& bundle, const TakeSpec& take = {})
{
    QDir().mkpath(bundle);
    fixtures::VideoSpec video;
    video.width = take.width;
    video.height = take.height;
    video.frameRateNumerator = take.frameRate;
    video.frameCount = take.frameRate * take.seconds;
    video.gopSize = take.frameRate;
    video.content = fixtures::FrameContent::screenLike;
    fixtures::AudioSpec audio;
    audio.codec = fixtures::AudioCodec::pcmS16;
    audio.channels = 2;
    audio.durationSeconds = take.seconds;
    if (const auto written = fixtures::writeTestMovie(QDir(bundle).filePath(QStringLiteral("screen.mov")),
                                                      fixtures::MovieSpec{video, std::nullopt, 0});
        !written) {
        return written.error().message;
    }
    if (const auto written = fixtures::writeTestMovie(QDir(bundle).filePath(QStringLiteral("system.wav")),
                                                      fixtures::MovieSpec{std::nullopt, audio, 0});
        !written) {
        return written.error().message;
    }
    return {};
}

// A project of `copies` clips of the whole take `take`, back to back.
inline Project minuteTakeProject(const QString& title, int copies, const TakeSpec& take = {})
{
    Project project(title);
    RecordingInfo recording(take.width, take.height, QRectF(0, 0, take.width, take.height), take.seconds);
    recording.frameRate = take.frameRate;
    recording.eventsFile.reset();
    recording.systemAudioFile = QStringLiteral("system.wav");
    project.recording = recording;
    project.autoZoom.enabled = false;
    for (int i = 0; i < copies; ++i) {
        project.clips.push_back(Clip(0, take.seconds, RecordingSource{}));
    }
    return project;
}

} // namespace vorlen::bench
