#include "Agent/Context/AgentContext.h"

#include "Core/Bundle/ProjectBundle.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace vorlen {

namespace {

// A stored media name as a file path; none when the recording has no such file or the name leads out of the
// bundle (documents come from anywhere; an escaping name must not read outside files).
std::optional<QString> mediaPath(const std::optional<QString>& storedName, const QString& bundle)
{
    if (!storedName) {
        return std::nullopt;
    }
    Result<QString> path = ProjectBundle::resolve(bundle, *storedName);
    if (!path) {
        return std::nullopt;
    }
    return std::move(path).value();
}

} // namespace

QSizeF AgentContext::sourceSize() const
{
    const Project document = project();
    if (!document.recording) {
        return QSizeF(1920, 1080);
    }
    return document.recording->pixelSize();
}

QSizeF AgentContext::canvasSize() const
{
    return project().canvas.size(sourceSize());
}

QCoro::Task<std::optional<Waveform>> loadWaveform(Project project, QString bundle)
{
    if (!project.recording) {
        co_return std::nullopt;
    }
    const std::optional<QString> mic = mediaPath(project.recording->microphoneFile, bundle);
    const std::optional<QString> system = mediaPath(project.recording->systemAudioFile, bundle);
    const QString cacheDir = ProjectBundle::cacheFolderPath(bundle);
    // The future is a named local: g++ 12 destroys the captures of a lambda temporary inside a co_await twice.
    QFuture<std::optional<Waveform>> loading =
        QtConcurrent::run([mic, system, cacheDir] { return Waveform::load(mic, system, cacheDir); });
    co_return co_await std::move(loading);
}

} // namespace vorlen
