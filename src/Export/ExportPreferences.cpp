#include "Export/ExportPreferences.h"

#include "Core/Settings/Prefs.h"

namespace vorlen {

void ExportPreferences::apply(ExportOptions& options)
{
    options.endingScreen = Prefs::value(Prefs::exportEndingScreen);
    options.brandWatermark = Prefs::value(Prefs::exportBrandWatermark);
    options.watermarkStyle =
        WatermarkStyle::fromStored(Prefs::value(Prefs::exportWatermarkCorner), Prefs::value(Prefs::exportWatermarkOpacity));
}

} // namespace vorlen
