#pragma once

#include "Core/ScopedPrefsFile.h"
#include "Platform/MediaFixtures.h"
#include "Services/Recording/FinishedTake.h"
#include "Services/Recording/TakeFolder.h"
#include "Services/Recording/TakeManifest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

// A take on disk for the saving and recovery tests: a projects folder in a temporary folder, a work folder in it
// as a recording makes one, and small media files (a 1 fps movie, so a few frames make a long take).
namespace vorlen::fixtures {

inline CaptureTarget displayTarget(const QString& name = QStringLiteral("Notes"))
{
    CaptureTarget target;
    target.kind = CaptureTarget::Kind::display;
    target.displayID = 1;
    target.rect = QRectF(0, 0, 1512, 982);
    target.name = name;
    return target;
}

class TakeTest : public testing::Test {
protected:
    QString projects() const { return root_.filePath(QStringLiteral("Projects")); }

    // A manifest for a take of `target` into projects(), started at 14:05:09 on 3 March 2025 local time, with the
    // timeline starting at host 100.
    TakeManifest manifestFor(const CaptureTarget& target) const
    {
        TakeManifest manifest;
        manifest.options = RecordingOptions(target);
        manifest.options.projectsFolder = projects();
        manifest.options.workFolder = TakeFolder::newWorkFolderPath(projects());
        manifest.startDate = QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9));
        manifest.captureRect = target.rect;
        manifest.scale = 2.0;
        manifest.timeline = CaptureTimeline(100.0);
        return manifest;
    }

    // Writes a movie of `seconds` whole seconds (1 fps) to `path`.
    static void writeScreenMovie(const QString& path, int seconds)
    {
        MovieSpec spec;
        spec.video->frameRateNumerator = 1;
        spec.video->frameCount = seconds;
        spec.video->gopSize = 4;
        ASSERT_TRUE(writeTestMovie(path, spec));
    }

    static void writeAudio(const QString& path, double seconds)
    {
        MovieSpec spec;
        spec.video.reset();
        spec.audio = AudioSpec{};
        spec.audio->durationSeconds = seconds;
        ASSERT_TRUE(writeTestMovie(path, spec));
    }

    // The files a finished take leaves in `folder`: the screen movie and, when asked, both audio tracks.
    static FinishedTake filesIn(const TakeFolder& folder, const CaptureTimeline& timeline, int seconds, bool audio)
    {
        FinishedTake files;
        files.screenFile = folder.filePath(QStringLiteral("screen.mov"));
        writeScreenMovie(files.screenFile, seconds);
        if (audio) {
            files.systemAudioFile = folder.filePath(QStringLiteral("system.m4a"));
            files.microphoneFile = folder.filePath(QStringLiteral("mic.m4a"));
            writeAudio(*files.systemAudioFile, 1.0);
            writeAudio(*files.microphoneFile, 1.0);
        }
        files.duration = seconds;
        files.pixelWidth = 160;
        files.pixelHeight = 90;
        files.frameCount = seconds;
        files.timeline = timeline;
        return files;
    }

    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The bundles in projects(), as names.
    QStringList bundles() const { return QDir(projects()).entryList({QStringLiteral("*.vorlen")}, QDir::Dirs); }

    ScopedPrefsFile prefs_;
    QTemporaryDir root_;
};

} // namespace vorlen::fixtures
