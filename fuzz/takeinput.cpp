// A take's input.json, kept beside the media of a take that could not be saved: any bytes fail cleanly or give
// events that the saver normalises into the project (zooms from held keys, password-field masks) without harm.
#include "FuzzSupport.h"
#include "Services/Recording/TakeInputFile.h"
#include "Services/Recording/TakeSaver.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString inputFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const QString path = inputFolder() + QStringLiteral("/input.json");
    {
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fuzz::require(file.write(fuzz::bytesOf(data, size)) == static_cast<qint64>(size));
    }
    const Result<EventNormalizer::RawEvents> events = TakeInputFile::load(path);
    if (!events) {
        return 0;
    }
    TakeManifest manifest;
    manifest.captureRect = QRectF(0, 0, 1512, 982);
    manifest.timeline = CaptureTimeline(100.0);
    manifest.timeline.pause(102);
    manifest.timeline.resume(103);
    FinishedTake files;
    files.screenFile = inputFolder() + QStringLiteral("/screen.mov");
    files.duration = 6;
    files.pixelWidth = 3024;
    files.pixelHeight = 1964;
    files.timeline = manifest.timeline;
    RecordingInfo recording(3024, 1964, manifest.captureRect, files.duration);
    (void)TakeSaver::buildProject(manifest, events.value(), files, recording, QStringLiteral("Take"), {});

    const QString again = inputFolder() + QStringLiteral("/again.json");
    fuzz::require(TakeInputFile::save(events.value(), again).has_value());
    fuzz::require(TakeInputFile::load(again).has_value());
    return 0;
}
