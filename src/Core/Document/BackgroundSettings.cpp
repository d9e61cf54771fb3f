/*
 * Writes the background settings as a JSON object and reads them back, one key per field. Both
 * functions must use the same keys, because reading insists on every one except the image path.
 */
#include "Core/Document/BackgroundSettings.h"

namespace vorlen {

// Fields that the current kind does not use are written too, so the other wallpaper, gradient and
// colour choices survive a save and load.
JSONValue BackgroundSettings::toJSON() const
{
    EncodeObject object;
    object.set("kind", kind)
        .set("wallpaperID", wallpaperID)
        .set("gradientID", gradientID)
        .set("customGradient", customGradient)
        .set("gradientAngle", gradientAngle)
        .set("colorHex", colorHex)
        .setOptional("imagePath", imagePath)
        .set("padding", padding)
        .set("blur", blur);
    return std::move(object).done();
}

BackgroundSettings BackgroundSettings::fromJSON(const DecodeNode& node)
{
    BackgroundSettings settings;
    settings.kind = node.get<BackgroundKind>("kind");
    settings.wallpaperID = node.get<QString>("wallpaperID");
    settings.gradientID = node.get<QString>("gradientID");
    settings.customGradient = node.get<std::vector<QString>>("customGradient");
    settings.gradientAngle = node.get<double>("gradientAngle");
    settings.colorHex = node.get<QString>("colorHex");
    settings.imagePath = node.getOptional<QString>("imagePath");
    settings.padding = node.get<double>("padding");
    settings.blur = node.get<double>("blur");
    return settings;
}

} // namespace vorlen
