#include "Export/ExportPreferences.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Files/FileManagerReveal.h"

#include <QtGlobal>

#include <optional>

namespace vorlen {

void ExportPreferences::apply(ExportOptions& options)
{
    options.endingScreen = Prefs::value(Prefs::exportEndingScreen);
    options.brandWatermark = Prefs::value(Prefs::exportBrandWatermark);
    options.watermarkStyle = WatermarkStyle::fromStored(Prefs::value(Prefs::exportWatermarkCorner),
                                                        Prefs::value(Prefs::exportWatermarkOpacity));
    options.pitchAlgorithm = pitchAlgorithmNamed(qEnvironmentVariableIsSet("VORLEN_PITCH_ALGO")
                                                     ? std::optional<QByteArray>(qgetenv("VORLEN_PITCH_ALGO"))
                                                     : std::nullopt);
}

QString ExportPreferences::namingTemplate()
{
    return Prefs::value(Prefs::namingTemplate);
}

bool ExportPreferences::revealsAfterExport()
{
    if (PrefsStore::standard().object(Prefs::revealAfterExport.key)) {
        return Prefs::value(Prefs::revealAfterExport);
    }
    return fileManagerAnswers();
}

} // namespace vorlen
