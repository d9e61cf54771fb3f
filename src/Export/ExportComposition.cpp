/*
 * Prepares what an export draws from: a composition built on an adjusted private copy of the
 * project, and separately the span to write. The order in make() matters: captions and ending clip
 * change the copy first, because the render context and then the builder read it. The composition
 * is built without regard to the in and out points; timeRange() turns those into ticks on its own.
 */
#include "Export/ExportComposition.h"

#include "Render/Composition/CompositionBuilder.h"
#include "Render/RenderContext.h"
#include "Services/Waveform.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The in and out points are kept at the resolution movie time ranges are usually made with.
constexpr double kRangeTimescale = 600;

// Snaps to the nearest 1/600 s before converting: 1.001 s becomes 601 steps, which is 48080 ticks.
MediaTicks ticksAtRangeTimescale(double seconds)
{
    return ticksFromSeconds(std::round(seconds * kRangeTimescale) / kRangeTimescale);
}

// A still of the last clip's last frame, appended as the ending card's clip.
Clip endingClip(const Clip& last)
{
    // The max keeps a clip shorter than 1/30 s from reaching back before its own start.
    Clip ending(std::max(last.sourceStart, last.sourceEnd - 1.0 / 30.0), last.sourceEnd, last.source);
    ending.freezeDuration = ExportComposition::kEndingSeconds;
    return ending;
}

} // namespace

Result<ExportComposition::Built> ExportComposition::make(const Project& project, const QString& bundle,
                                                         const RecordingEvents& events, const ExportOptions& options,
                                                         const Request& request,
                                                         const std::vector<TimeRange>& speechRanges)
{
    Project copy = project;
    if (options.burnCaptions) {
        copy.captions.show = *options.burnCaptions;
    }
    std::optional<double> endingStart;
    if (request.branding && options.endingScreen && !options.useInOut && !copy.clips.empty()) {
        // Read before the push: afterwards the duration would include the ending clip and the card
        // would start too late.
        endingStart = copy.duration();
        copy.clips.push_back(endingClip(copy.clips.back()));
    }
    const bool showsWatermark =
        (request.branding || request.watermark) && options.watermark.value_or(options.brandWatermark);
    auto context = RenderContext::make(copy, events, bundle, true, showsWatermark, endingStart, options.watermarkStyle);
    // Has to precede build(), which turns to the microphone's waveform when these ranges are
    // empty.
    context->setSpeechRanges(speechRanges);
    auto built = CompositionBuilder::build(copy, bundle, context, request.size, request.fps,
                                           &Waveform::microphoneSpeech, options.pitchAlgorithm);
    if (!built) {
        return built.error();
    }
    return Built{std::make_shared<const Composition>(std::move(built).value()), std::move(context), endingStart};
}

std::optional<ExportRange> ExportComposition::timeRange(const Project& project, const ExportOptions& options)
{
    if (!options.useInOut) {
        return std::nullopt;
    }
    const double start = project.inPoint.value_or(0);
    const double end = project.outPoint.value_or(project.duration());
    if (!(start < end) || !std::isfinite(start) || !std::isfinite(end)) {
        return std::nullopt;
    }
    const MediaTicks startTicks = ticksAtRangeTimescale(start);
    const MediaTicks endTicks = ticksAtRangeTimescale(end);
    // Rounding can merge two distinct points: 1.0001 s and 1.0005 s both land on step 600, leaving
    // nothing to write.
    if (endTicks <= startTicks) {
        return std::nullopt;
    }
    return ExportRange{startTicks, endTicks - startTicks};
}

} // namespace vorlen
