// Shows the library window over a folder, for looking at it under a real X server and window manager:
//   vorlen_library_preview_window <projects folder> [--examples N] [--search TEXT] [--size WIDTH HEIGHT]
// --examples first writes N small projects (a title, a length, a cover; some with camera or captions) into the
// folder. It stays open until closed; the preferences go to a temporary folder.

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/AccessibleControl.h"
#include "Shell/Library/LibraryModel.h"
#include "Shell/Library/LibraryWindowController.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace {

void writeExamples(const QString& folder, int count)
{
    const QStringList titles{QStringLiteral("Product demo"),
                             QStringLiteral("Onboarding walkthrough"),
                             QStringLiteral("Bug report: export stalls at 99 %"),
                             QStringLiteral("Weekly update"),
                             QStringLiteral("Design review"),
                             QStringLiteral("Release notes 2.4")};
    for (int i = 0; i < count; ++i) {
        const QString title = i < titles.size() ? titles.at(i) : QStringLiteral("Take %1").arg(i + 1);
        const vorlen::Result<QString> bundle = vorlen::ProjectBundle::create(title, folder);
        if (!bundle) {
            continue;
        }
        vorlen::Project project(title);
        const double seconds = 17.0 + i * 83.4;
        project.clips.push_back(vorlen::Clip(0, seconds, vorlen::RecordingSource{}));
        project.recording = vorlen::RecordingInfo(1920, 1080, QRectF(0, 0, 960, 540), seconds);
        if (i % 3 == 0) {
            project.recording->cameraFile = QStringLiteral("camera.mov");
        }
        if (i % 2 == 0) {
            project.captions.segments.push_back(vorlen::CaptionSegment(0, 1, QStringLiteral("Hello"), {}));
        }
        (void)vorlen::ProjectBundle::save(project, *bundle);
        if (i % 4 == 3) {
            continue; // no cover: the placeholder shows
        }
        QImage cover(640, 360, QImage::Format_RGB32);
        QPainter painter(&cover);
        QLinearGradient gradient(0, 0, 640, 360);
        gradient.setColorAt(0, QColor::fromHsv((i * 47) % 360, 160, 200));
        gradient.setColorAt(1, QColor::fromHsv((i * 47 + 60) % 360, 200, 90));
        painter.fillRect(cover.rect(), gradient);
        painter.fillRect(QRect(60, 50, 520, 260), QColor(250, 250, 252));
        painter.fillRect(QRect(60, 50, 520, 22), QColor(225, 226, 230));
        for (int line = 0; line < 6; ++line) {
            painter.fillRect(QRect(84, 96 + line * 30, 300 + (line * 53) % 160, 10), QColor(170, 174, 184));
        }
        painter.end();
        cover.save(vorlen::ProjectBundle::coverPath(*bundle));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        return 2;
    }
    QTemporaryDir preferences;
    vorlen::PrefsStore::standard().setFilePathForTesting(preferences.filePath(QStringLiteral("preferences.json")));
    vorlen::installDesignAccessibility();
    vorlen::LibraryModel model;
    vorlen::LibraryWindowController window(model);
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--examples") && i + 1 < arguments.size()) {
            writeExamples(arguments.at(1), arguments.at(++i).toInt());
        } else if (arguments.at(i) == QLatin1String("--search") && i + 1 < arguments.size()) {
            model.setSearch(arguments.at(++i));
        } else if (arguments.at(i) == QLatin1String("--size") && i + 2 < arguments.size()) {
            window.resize(arguments.at(i + 1).toInt(), arguments.at(i + 2).toInt());
            i += 2;
        }
    }
    window.present(arguments.at(1));
    return application.exec();
}
