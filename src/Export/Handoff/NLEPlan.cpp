/*
 * Turns a project into one frame-exact plan. make() copies and optionally trims the project, fixes
 * the frame rate and the pixel scale, then cuts the clips into segments and derives markers and
 * titles from the same grid. Seconds become frames through roundedFrame() alone, so items that
 * share a time also share a frame. The helpers read fields of the half-built plan, which makes the
 * order of the steps in make() part of the contract; placeLayers() comes last and samples the zoom
 * over the finished duration.
 */
#include "Export/Handoff/NLEPlan.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace vorlen {

namespace {

// Multiplies by num/den instead of a rounded decimal rate, so NTSC times do not drift: 1 s at
// 30000/1001 is 29.97 frames and gives 30. A NaN or infinite product gives frame 0.
std::int64_t roundedFrame(double seconds, const NLERate& fps)
{
    const double frames = std::round(seconds * double(fps.num) / double(fps.den));
    if (!std::isfinite(frames)) {
        return 0;
    }
    // The limit lies just under 2^63 (about 9.22e18), because casting a double outside the 64-bit
    // range is undefined behaviour.
    if (std::fabs(frames) >= 9.0e18) {
        throw NLETimeOverflow();
    }
    return std::int64_t(frames);
}

// Cuts each placed clip at the scene boundaries strictly inside it. At 30 fps a clip from 0 to 4 s
// with a scene from 1 to 2 s has the cuts 0, 30, 60 and 120, which makes three segments.
std::vector<NLESegment> makeSegments(const NLEPlan& plan)
{
    // A set keeps the boundaries sorted and merges those that round to the same frame, so no piece
    // can come out empty.
    std::set<std::int64_t> sceneCuts;
    for (const CameraScene& scene : plan.project.scenes) {
        sceneCuts.insert(plan.frame(scene.start));
        sceneCuts.insert(plan.frame(scene.end));
    }
    std::vector<NLESegment> segments;
    for (const PlacedClip& placed : plan.project.placedClips()) {
        const std::int64_t a = plan.frame(placed.start);
        const std::int64_t b = plan.frame(placed.end);
        // A clip shorter than the grid can resolve is dropped. Indexes stay consecutive, since
        // they count the segments and not the clips.
        if (a >= b) {
            continue;
        }
        std::vector<std::int64_t> cuts{a};
        for (auto it = sceneCuts.upper_bound(a); it != sceneCuts.end() && *it < b; ++it) {
            cuts.push_back(*it);
        }
        cuts.push_back(b);
        const bool isFreeze = placed.clip.freezeDuration.has_value();
        for (size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
            NLESegment segment;
            segment.index = std::int64_t(segments.size());
            segment.clip = placed.clip;
            segment.start = cuts[piece];
            segment.end = cuts[piece + 1];
            segment.isFreeze = isFreeze;
            segment.speed = isFreeze ? NLERatio() : NLERatio(placed.clip.speed);
            // The first piece uses the clip's exact start, so rounding the timeline position does
            // not shift its source; later pieces start on the grid. With speed 2, source start 5 s
            // and clip start 0, a piece at frame 30 of a 30 fps plan reads from 7 s, frame 210.
            const double t = piece == 0 ? placed.start : plan.time(segment.start).seconds();
            const double source =
                isFreeze ? placed.clip.sourceStart : placed.clip.sourceStart + placed.clip.speed * (t - placed.start);
            segment.sourceStart = NLETime::frames(roundedFrame(std::max(source, 0.0), plan.fps), plan.fps);
            // The scene is looked up at the middle because rounding can put a cut just before the
            // real boundary: a scene starting at 1.01 s is cut at frame 30, which is 1.0 s, where
            // the earlier layout still applies.
            const double middle = (double(segment.start) + double(segment.end)) / 2 / plan.fps.value();
            segment.scene = CameraScene::layoutInForce(plan.project.scenes, middle);
            segment.firstOfClip = piece == 0;
            segment.lastOfClip = piece + 2 == cuts.size();
            segments.push_back(std::move(segment));
        }
    }
    return segments;
}

std::vector<NLEMarker> makeMarkers(const NLEPlan& plan)
{
    std::vector<Marker> sorted = plan.project.markers;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
    std::vector<NLEMarker> markers;
    // At least one frame is allowed, so a marker at frame 0 survives in an empty plan. A marker
    // exactly at the end of the timeline is dropped.
    const std::int64_t limit = std::max<std::int64_t>(plan.durationFrames, 1);
    for (const Marker& marker : sorted) {
        const std::int64_t frame = plan.frame(marker.time);
        if (frame < 0 || frame >= limit) {
            continue;
        }
        NLEMarker out;
        out.frame = frame;
        out.durationFrames = std::max<std::int64_t>(plan.frame(marker.duration), 1);
        out.colorHex = marker.colorHex;
        const QString note = marker.note.trimmed();
        // A note makes the marker a chapter named after it, with the tag moved to the note field.
        // Without one the tag serves as the name.
        if (!note.isEmpty()) {
            out.name = note;
            out.note = marker.tag.value_or(QString());
            out.isChapter = true;
        } else {
            out.name = marker.tag && !marker.tag->isEmpty() ? *marker.tag : QStringLiteral("Marker");
        }
        markers.push_back(std::move(out));
    }
    return markers;
}

// Collects captions and text overlays, clipped to the timeline and measured in sequence pixels. It
// needs the plan's size, scale, layout and duration to be set already.
std::vector<NLETitle> makeTitles(const NLEPlan& plan)
{
    const CaptionTrack& captions = plan.project.captions;
    const double fontScale = plan.k * plan.layout.unit;
    const double fontSize = fontScale * captions.fontSize;
    const double lineHeight = fontSize * (captions.style == CaptionStyle::plain ? 1.25 : 1.8);
    const double height = plan.size.height();
    // The centre sits half a line inside the 7 % margin. With a height of 1080 and a line height
    // of 50, the top position gives 100.6 and the bottom one 979.4.
    const double y =
        captions.position == VerticalPosition::top ? 0.07 * height + lineHeight / 2 : 0.93 * height - lineHeight / 2;
    std::vector<NLETitle> titles;
    const std::vector<PlacedClip> placed = plan.project.placedClips();
    for (const CaptionSegment& caption : captions.segments) {
        // Captions are timed against the recording, so one caption can map to several timeline
        // ranges; each range becomes its own title.
        for (const TimeRange& range : timelineRanges(placed, caption.start, caption.end, RecordingSource{})) {
            NLETitle title;
            title.start = std::max<std::int64_t>(plan.frame(range.lower), 0);
            title.end = std::min(plan.frame(range.upper), plan.durationFrames);
            if (title.end <= title.start) {
                continue;
            }
            title.text = caption.text;
            title.center = QPointF(plan.size.width() / 2, y);
            title.fontSize = fontSize;
            title.colorHex = captions.textHex;
            // Hidden captions are still put in the plan, only switched off.
            title.enabled = captions.show;
            titles.push_back(std::move(title));
        }
    }
    for (const Overlay& overlay : plan.project.overlays) {
        if (overlay.kind != Overlay::Kind::text || overlay.isMask()) {
            continue;
        }
        NLETitle title;
        title.kind = NLETitle::Kind::text;
        title.start = std::max<std::int64_t>(plan.frame(overlay.start), 0);
        title.end = std::min(plan.frame(overlay.end), plan.durationFrames);
        if (title.end <= title.start) {
            continue;
        }
        // The overlay's rectangle is in fractions of the frame, hence the multiplication by the
        // sequence size.
        const QRectF rect = overlay.rect.rect();
        title.text = overlay.text;
        title.center = QPointF(plan.size.width() * rect.center().x(), plan.size.height() * rect.center().y());
        title.fontSize = fontScale * overlay.fontSize;
        title.colorHex = overlay.colorHex;
        title.enabled = true;
        titles.push_back(std::move(title));
    }
    // The sort is stable, so a caption stays ahead of a text overlay that starts on the same
    // frame.
    std::stable_sort(titles.begin(), titles.end(),
                     [](const NLETitle& a, const NLETitle& b) { return a.start < b.start; });
    return titles;
}

} // namespace

NLEPlan NLEPlan::make(const Project& project, const NLEOptions& options, const RecordingEvents& events)
{
    NLEPlan plan;
    plan.project = project;
    if (options.useInOut) {
        const double in = project.inPoint.value_or(0);
        const double out = project.outPoint.value_or(project.duration());
        // An empty or reversed In/Out range is ignored and the whole timeline is kept.
        if (in < out) {
            plan.project.trimProject(in, out);
            // Masks are anchored to the recording, which the hand-off carries whole: every one stays, also those
            // the trim carried away with the timeline around them.
            std::erase_if(plan.project.overlays, [](const Overlay& overlay) { return overlay.isMask(); });
            std::copy_if(project.overlays.begin(), project.overlays.end(), std::back_inserter(plan.project.overlays),
                         [](const Overlay& overlay) { return overlay.isMask(); });
        }
    }
    plan.project.inPoint.reset();
    plan.project.outPoint.reset();
    plan.name = plan.project.name;
    // A NaN or infinite rate is replaced by 1 before the conversion.
    plan.fps = NLERate::fromFramesPerSecond(std::isfinite(options.frameRate) ? options.frameRate : 1);
    plan.sourceSize =
        plan.project.recording && plan.project.recording->pixelWidth > 0 && plan.project.recording->pixelHeight > 0
            ? plan.project.recording->pixelSize()
            : QSizeF(1920, 1080);
    plan.layout = CanvasLayout(plan.project, plan.sourceSize);
    plan.canvas = plan.layout.canvas;
    // The qualifier is needed: inside the class, plain `size` names the member and hides the
    // function.
    plan.size = vorlen::size(options.resolution, plan.canvas);
    plan.k = plan.canvas.height() > 0 ? plan.size.height() / plan.canvas.height() : 1;
    plan.segments = makeSegments(plan);
    // Set before the next two steps, as markers and titles are clipped against it. It is the end
    // of the last segment, not the sum of the lengths, so gaps count.
    plan.durationFrames = plan.segments.empty() ? 0 : plan.segments.back().end;
    plan.markers = makeMarkers(plan);
    plan.titles = makeTitles(plan);
    plan.placeLayers(events);
    return plan;
}

std::int64_t NLEPlan::frame(double seconds) const
{
    return roundedFrame(seconds, fps);
}

const NLESegment* NLEPlan::segment(std::int64_t frame) const
{
    for (const NLESegment& segment : segments) {
        if (segment.contains(frame)) {
            return &segment;
        }
    }
    // Segment ends are exclusive, so the closing frame lies in none of them; it is given to the
    // last one. Frames in a gap or outside the timeline give null.
    if (!segments.empty() && frame == durationFrames) {
        return &segments.back();
    }
    return nullptr;
}

} // namespace vorlen
