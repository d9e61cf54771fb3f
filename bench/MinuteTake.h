#pragma once

// The take behind the player benchmarks and the one-hour project the editor and launch benchmarks open.

#include "Core/Bundle/ProjectBundle.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QString>

namespace vorlen::bench {

// A take of 60 s at 1920 × 1080 and 60 frames per second (H.264, a key frame every second, screen-like pictures)
// with 60 s of system audio, written into the folder `bundle` (screen.mov, system.wav). Empty, or what failed.
inline QString writeMinuteTake(const QString& bundle)
{
    QDir().mkpath(bundle);
    fixtures::VideoSpec video;
    video.width = 1920;
    video.height = 1080;
    video.frameRateNumerator = 60;
    video.frameCount = 3600;
    video.gopSize = 60;
    video.content = fixtures::FrameContent::screenLike;
    fixtures::AudioSpec audio;
    audio.codec = fixtures::AudioCodec::pcmS16;
    audio.channels = 2;
    audio.durationSeconds = 60;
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

// A project of `copies` clips of the whole minute take, back to back.
inline Project minuteTakeProject(const QString& title, int copies)
{
    Project project(title);
    RecordingInfo recording(1920, 1080, QRectF(0, 0, 1920, 1080), 60);
    recording.frameRate = 60;
    recording.eventsFile.reset();
    recording.systemAudioFile = QStringLiteral("system.wav");
    project.recording = recording;
    project.autoZoom.enabled = false;
    for (int i = 0; i < copies; ++i) {
        project.clips.push_back(Clip(0, 60, RecordingSource{}));
    }
    return project;
}

} // namespace vorlen::bench
