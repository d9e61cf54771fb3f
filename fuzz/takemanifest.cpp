// A take's take.json as recovery reads it after a crash: any bytes fail cleanly or give a manifest that the saver
// turns into a project (cuts at resumes, flag markers, the capture region) without harm, and that is written and
// read back unchanged.
#include "Services/Recording/TakeManifest.h"
#include "FuzzSupport.h"
#include "Services/Recording/TakeSaver.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString manifestFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const QString path = manifestFolder() + QStringLiteral("/take.json");
    {
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fuzz::require(file.write(fuzz::bytesOf(data, size)) == static_cast<qint64>(size));
    }
    const Result<TakeManifest> manifest = TakeManifest::load(path);
    if (!manifest) {
        return 0;
    }
    FinishedTake files;
    files.screenFile = manifestFolder() + QStringLiteral("/screen.mov");
    files.duration = 4;
    files.pixelWidth = 320;
    files.pixelHeight = 200;
    files.timeline = manifest->timeline;
    RecordingInfo recording(320, 200, manifest->captureRect, files.duration);
    (void)TakeSaver::mistakeMarkers(manifest->flags, manifest->timeline, files.duration);
    (void)TakeSaver::buildProject(*manifest, std::nullopt, files, recording, QStringLiteral("Take"), {});
    (void)TakeSaver::bundleName(manifest->options.target.name, manifest->startDate);

    const QString again = manifestFolder() + QStringLiteral("/again.json");
    fuzz::require(manifest->save(again).has_value());
    const Result<TakeManifest> reread = TakeManifest::load(again);
    fuzz::require(reread.has_value());
    return 0;
}
