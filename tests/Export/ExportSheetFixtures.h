#pragma once

// A small project and source for the export sheet's tests (a 60 s recording, one clip, no captions) and a wait for
// a condition that keeps the main thread's events flowing.

#include "Core/Document/Project.h"
#include "Export/ExportSheetForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSizeF>
#include <QThread>

#include <cstdint>
#include <functional>
#include <utility>

namespace vorlen::fixtures {

inline bool exportSheetWaitFor(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline Project exportSheetProject(double recordingFPS = 30, QSizeF size = {1920, 1080})
{
    Project project(QStringLiteral("Intro"));
    RecordingInfo recording(static_cast<std::int64_t>(size.width()), static_cast<std::int64_t>(size.height()),
                            QRectF(QPointF(0, 0), size), 60);
    recording.frameRate = recordingFPS;
    project.recording = recording;
    project.clips.push_back(Clip(0, 60, RecordingSource{}));
    return project;
}

inline ExportSheetSource exportSheetSource(Project project, QSizeF canvas = {1920, 1080}, double duration = 60)
{
    return ExportSheetSource{std::move(project), QStringLiteral("/nonexistent/Intro.vorlen"), {}, canvas, duration};
}

} // namespace vorlen::fixtures
