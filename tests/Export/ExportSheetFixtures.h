#pragma once

// A small project and source for the export sheet's tests (a 60 s recording, one clip, no captions), a size
// measurement that answers at once, and a wait for a condition that keeps the main thread's events flowing.

#include "Core/Document/Project.h"
#include "Export/ExportSheetForm.h"
#include "Export/ExportSizeMeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSizeF>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// Answers `bytes` (read when called) at once and notes the quality of each settings it measured.
inline ExportSizeMeasure::Measure exportSheetMeasure(const double& bytes, std::vector<ExportQuality>& qualities)
{
    return [&bytes, &qualities](const Project&, const QString&, const RecordingEvents&, const ExportOptions& options,
                                const std::atomic<bool>*,
                                const std::function<void(double)>&) -> Result<std::optional<double>> {
        qualities.push_back(options.quality);
        return std::optional<double>(bytes);
    };
}

} // namespace vorlen::fixtures
