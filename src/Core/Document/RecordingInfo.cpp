/*
 * Translates the description of a captured take to JSON and back. toJSON() and fromJSON() use the
 * same sixteen keys, so a field added to only one of them is either lost on reload or expected
 * from a document that was never given it.
 */
#include "Core/Document/RecordingInfo.h"

namespace vorlen {

RecordingInfo::RecordingInfo(std::int64_t pixelWidth, std::int64_t pixelHeight, const QRectF& captureRect,
                             double duration)
    : pixelWidth(pixelWidth), pixelHeight(pixelHeight), captureRect(captureRect), duration(duration)
{
}

JSONValue RecordingInfo::toJSON() const
{
    return EncodeObject()
        .set("screenFile", screenFile)
        .setOptional("systemAudioFile", systemAudioFile)
        .setOptional("microphoneFile", microphoneFile)
        .setOptional("cameraFile", cameraFile)
        .setOptional("eventsFile", eventsFile)
        .set("cameraOffset", cameraOffset)
        .set("pixelWidth", pixelWidth)
        .set("pixelHeight", pixelHeight)
        .set("scale", scale)
        .set("captureRect", captureRect)
        .set("duration", duration)
        .set("frameRate", frameRate)
        .setOptional("frameCount", frameCount)
        .setOptional("repeatedFrames", repeatedFrames)
        .set("sourceKind", sourceKind)
        .set("targetName", targetName)
        .done();
}

RecordingInfo RecordingInfo::fromJSON(const DecodeNode& node)
{
    RecordingInfo info;
    // get() reads the keys that must be present and getOptional() those that may be missing. A new
    // key read with get() would keep documents saved before it from loading.
    info.screenFile = node.get<QString>("screenFile");
    info.systemAudioFile = node.getOptional<QString>("systemAudioFile");
    info.microphoneFile = node.getOptional<QString>("microphoneFile");
    info.cameraFile = node.getOptional<QString>("cameraFile");
    // Assigned even when the key is absent: `info` starts out with "events.json", and leaving that
    // in place would name an events file for a take that has none.
    info.eventsFile = node.getOptional<QString>("eventsFile");
    info.cameraOffset = node.get<double>("cameraOffset");
    info.pixelWidth = node.get<std::int64_t>("pixelWidth");
    info.pixelHeight = node.get<std::int64_t>("pixelHeight");
    info.scale = node.get<double>("scale");
    info.captureRect = node.get<CGRectCodable>("captureRect");
    info.duration = node.get<double>("duration");
    info.frameRate = node.get<double>("frameRate");
    info.frameCount = node.getOptional<std::int64_t>("frameCount");
    info.repeatedFrames = node.getOptional<std::int64_t>("repeatedFrames");
    info.sourceKind = node.get<QString>("sourceKind");
    info.targetName = node.get<QString>("targetName");
    return info;
}

} // namespace vorlen
