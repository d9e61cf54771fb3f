#pragma once

// A project bundle with tiny generated source files, shared by the composition tests. Made once per test program:
//   screen.mov    60 numbered frames at 30 fps (2 s), 160 × 90
//   camera.mov    30 numbered frames at 30 fps (1 s), 96 × 54
//   system.wav    2 s of sine, 16-bit PCM;  mic.wav the same
//   silent.mov    30 video frames and no audio
//   media/clip.mov 30 numbered frames at 30 fps with 1 s of PCM audio
//   media/tone.wav 1 s of audio only

#include "Core/Document/Project.h"
#include "Platform/MediaFixtures.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/RenderContext.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen::fixtures {

class CompositionBundle {
public:
    static CompositionBundle& shared()
    {
        static CompositionBundle bundle;
        return bundle;
    }

    QString path() const { return path_; }

    // A project over screen.mov (2 s at 30 fps, 160 × 90) with the given clips and no other files.
    static Project project(std::vector<Clip> clips = {})
    {
        Project project(QStringLiteral("Take"));
        RecordingInfo recording(160, 90, QRectF(0, 0, 160, 90), 2.0);
        recording.frameRate = 30;
        recording.eventsFile.reset();
        project.recording = recording;
        project.clips = std::move(clips);
        return project;
    }

    static Clip clip(double start, double end, double speed = 1)
    {
        Clip clip(start, end, RecordingSource{});
        clip.speed = speed;
        return clip;
    }

    static Clip freeze(double at, double duration)
    {
        Clip clip(at, at, RecordingSource{});
        clip.freezeDuration = duration;
        return clip;
    }

    // The media items of the bundle, with fixed ids.
    static MediaItem clipItem()
    {
        MediaItem item(QStringLiteral("Clip"), QStringLiteral("media/clip.mov"), MediaItem::Kind::video);
        item.id = QUuid(QStringLiteral("{00000000-0000-0000-0000-0000000000c1}"));
        return item;
    }
    static MediaItem toneItem()
    {
        MediaItem item(QStringLiteral("Tone"), QStringLiteral("media/tone.wav"), MediaItem::Kind::audio);
        item.id = QUuid(QStringLiteral("{00000000-0000-0000-0000-0000000000a1}"));
        return item;
    }

    Result<Composition> build(const Project& project, QSizeF renderSize = QSizeF(320, 180), double frameRate = 30,
                              bool isExport = false) const
    {
        auto context = RenderContext::make(project, RecordingEvents{}, path_, isExport, false, std::nullopt);
        return CompositionBuilder::build(project, path_, std::move(context), renderSize, frameRate);
    }

    // A built composition, failing the test when the build fails.
    std::shared_ptr<const Composition> built(const Project& project, bool isExport = false) const
    {
        auto composition = build(project, QSizeF(320, 180), 30, isExport);
        if (!composition) {
            ADD_FAILURE() << describe(composition.error());
            return std::make_shared<const Composition>();
        }
        return std::make_shared<const Composition>(std::move(composition.value()));
    }

    // One second of a screen track whose file does not exist, 64 × 36.
    static std::shared_ptr<const Composition> unreadable()
    {
        Composition broken;
        broken.videoTracks.push_back(
            VideoTrack{kScreenTrackID, {VideoSegment{QStringLiteral("/nonexistent/a.mov"), 0, 48000, 0, 48000, 0}}});
        broken.clipSpans.push_back(ClipSpan{0, 0, 48000});
        broken.duration = 48000;
        broken.renderSize = QSize(64, 36);
        broken.context =
            RenderContext::make(project({clip(0, 1)}), RecordingEvents{}, std::nullopt, false, false, std::nullopt);
        return std::make_shared<const Composition>(broken);
    }

private:
    CompositionBundle()
    {
        path_ = directory_.path() + QStringLiteral("/Take.vorlen");
        QDir().mkpath(path_ + QStringLiteral("/media"));
        QDir().mkpath(path_ + QStringLiteral("/cache"));

        VideoSpec screen;
        screen.frameCount = 60;
        write(QStringLiteral("screen.mov"), MovieSpec{screen, std::nullopt, 0});

        VideoSpec camera;
        camera.width = 96;
        camera.height = 54;
        camera.patchColor = QColor(200, 40, 40);
        write(QStringLiteral("camera.mov"), MovieSpec{camera, std::nullopt, 0});

        AudioSpec sine;
        sine.codec = AudioCodec::pcmS16;
        sine.durationSeconds = 2.0;
        write(QStringLiteral("system.wav"), MovieSpec{std::nullopt, sine, 0});
        write(QStringLiteral("mic.wav"), MovieSpec{std::nullopt, sine, 0});

        write(QStringLiteral("silent.mov"), MovieSpec{VideoSpec{}, std::nullopt, 0});

        AudioSpec second = sine;
        second.durationSeconds = 1.0;
        write(QStringLiteral("media/clip.mov"), MovieSpec{VideoSpec{}, second, 0});
        write(QStringLiteral("media/tone.wav"), MovieSpec{std::nullopt, second, 0});
    }

    void write(const QString& name, const MovieSpec& spec)
    {
        const auto written = writeTestMovie(path_ + QLatin1Char('/') + name, spec);
        if (!written) {
            ADD_FAILURE() << "cannot write " << name.toStdString() << ": " << describe(written.error());
        }
    }

    QTemporaryDir directory_;
    QString path_;
};

} // namespace vorlen::fixtures
