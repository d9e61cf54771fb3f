// The preferences file: whatever bytes it holds, the store reads it without harm, and every typed reader
// (preferences, the remembered look, the shortcuts) falls back to its default where the entry is unusable.
#include "Core/Settings/Prefs.h"
#include "Core/Input/KeyCombo.h"
#include "Core/Settings/NewRecordingLook.h"
#include "Core/Settings/PrefsStore.h"
#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString preferencesPath()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("preferences.json"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    QFile file(preferencesPath());
    fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fuzz::require(file.write(fuzz::bytesOf(data, size)) == static_cast<qint64>(size));
    file.close();

    PrefsStore& store = PrefsStore::standard();
    store.setFilePathForTesting(preferencesPath());
    // The shortcut entries as ShortcutStore reads them (one store read here, not one per command).
    for (const auto& [key, value] : store.entries()) {
        if (key.startsWith(QLatin1String("shortcut.")) && value.stringValue()) {
            if (const auto combo = KeyCombo::fromStorage(*value.stringValue())) {
                (void)combo->storage();
                (void)combo->display();
                (void)combo->keyCode();
            }
        }
    }
    (void)Prefs::value(Prefs::showInDock);
    (void)Prefs::value(Prefs::newProjectMedia);
    (void)Prefs::value(Prefs::captureFrameRate);
    (void)Prefs::value(Prefs::autoZoomIntensity);
    (void)Prefs::value(NewRecordingLook::savedKey);
    // The folder itself is not made: a fuzzed path could point anywhere.
    (void)Prefs::expand(Prefs::value(Prefs::outputFolder));
    (void)NewRecordingLook::saved();
    return 0;
}
