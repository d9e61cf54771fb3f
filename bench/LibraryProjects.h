#pragma once

// The library's projects as the library and launch benchmarks make them.

#include "Core/Bundle/ProjectBundle.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

namespace vorlen::bench {

// `count` small bundles (project.json and a 640 × 360 thumbnail.png each) in `folder`; false when one failed.
inline bool makeLibraryProjects(const QString& folder, int count)
{
    QImage cover(640, 360, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("Recording %1").arg(i + 1);
        const Result<QString> bundle = ProjectBundle::create(title, folder);
        if (!bundle) {
            return false;
        }
        Project project(title);
        const double seconds = 5 + (i * 37) % 900;
        project.clips.push_back(Clip(0, seconds, RecordingSource{}));
        project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 960, 540), seconds);
        if (!ProjectBundle::save(project, *bundle)) {
            return false;
        }
        cover.fill(QColor::fromHsv((i * 29) % 360, 150, 190));
        QPainter painter(&cover);
        painter.fillRect(QRect(60, 40, 520, 280), QColor(245, 245, 248));
        painter.end();
        if (!cover.save(ProjectBundle::coverPath(*bundle))) {
            return false;
        }
    }
    return true;
}

} // namespace vorlen::bench
