/*
 * Converts the motion blur settings to and from JSON, with every key required on reading.
 */
#include "Core/Document/MotionSettings.h"

namespace vorlen {

JSONValue MotionSettings::toJSON() const
{
    EncodeObject object;
    object.set("motionBlur", motionBlur).set("amount", amount).set("quality", quality);
    return std::move(object).done();
}

MotionSettings MotionSettings::fromJSON(const DecodeNode& node)
{
    MotionSettings settings;
    settings.motionBlur = node.get<bool>("motionBlur");
    settings.amount = node.get<double>("amount");
    // Read as an integer through the RawValues table, so 1 gives balanced and 3 fails.
    settings.quality = node.get<RenderQuality>("quality");
    return settings;
}

} // namespace vorlen
