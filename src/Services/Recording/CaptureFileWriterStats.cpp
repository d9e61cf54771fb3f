#include "Services/Recording/CaptureFileWriterStats.h"

namespace vorlen {

JSONValue CaptureFileWriterStats::Audio::toJSON() const
{
    return EncodeObject()
        .set("buffers", buffers)
        .set("snapped", snapped)
        .set("gaps", gaps)
        .set("overlapDrops", overlapDrops)
        .set("maxJitterMs", maxJitterMs)
        .set("silenceMs", silenceMs)
        .set("trimmed", trimmed)
        .set("clockJumps", clockJumps)
        .set("maxClockJumpMs", maxClockJumpMs)
        .done();
}

CaptureFileWriterStats::Audio CaptureFileWriterStats::Audio::fromJSON(const DecodeNode& node)
{
    Audio audio;
    audio.buffers = node.get<std::int64_t>("buffers");
    audio.snapped = node.get<std::int64_t>("snapped");
    audio.gaps = node.get<std::int64_t>("gaps");
    audio.overlapDrops = node.get<std::int64_t>("overlapDrops");
    audio.maxJitterMs = node.get<double>("maxJitterMs");
    audio.silenceMs = node.get<double>("silenceMs");
    audio.trimmed = node.get<std::int64_t>("trimmed");
    audio.clockJumps = node.get<std::int64_t>("clockJumps");
    audio.maxClockJumpMs = node.get<double>("maxClockJumpMs");
    return audio;
}

JSONValue CaptureFileWriterStats::toJSON() const
{
    return EncodeObject()
        .set("sourceFrames", sourceFrames)
        .set("duplicatedFrames", duplicatedFrames)
        .set("encoderBusyDrops", encoderBusyDrops)
        .set("changedRepeats", changedRepeats)
        .set("system", system)
        .set("microphone", microphone)
        .done();
}

CaptureFileWriterStats CaptureFileWriterStats::fromJSON(const DecodeNode& node)
{
    CaptureFileWriterStats stats;
    stats.sourceFrames = node.get<std::int64_t>("sourceFrames");
    stats.duplicatedFrames = node.get<std::int64_t>("duplicatedFrames");
    stats.encoderBusyDrops = node.get<std::int64_t>("encoderBusyDrops");
    stats.changedRepeats = node.get<std::int64_t>("changedRepeats");
    stats.system = node.get<Audio>("system");
    stats.microphone = node.get<Audio>("microphone");
    return stats;
}

} // namespace vorlen
