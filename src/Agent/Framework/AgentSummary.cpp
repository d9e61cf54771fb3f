#include "Agent/Framework/AgentSummary.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentEnums.h"
#include "Base/Coding.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// Beyond this every double is a whole number, and multiplying could overflow to infinity.
constexpr double kRoundingLimit = 1e15;
constexpr std::size_t kFirstCaptionCount = 5;
constexpr double kDefaultSourceWidth = 1920;
constexpr double kDefaultSourceHeight = 1080;

double roundedTo(double value, double factor)
{
    if (!std::isfinite(value) || std::abs(value) >= kRoundingLimit) {
        return value;
    }
    return std::round(value * factor) / factor;
}

double r3(double value)
{
    return AgentSummary::r3(value);
}

// An object built key by key.
class Members {
public:
    Members& set(const char* key, JSONValue value)
    {
        members_[QString::fromUtf8(key)] = std::move(value);
        return *this;
    }
    JSONValue done() { return JSONValue(std::move(members_)); }

private:
    JSONValue::Object members_;
};

JSONValue optionalText(const std::optional<QString>& text)
{
    return text ? JSONValue(*text) : JSONValue(nullptr);
}

JSONValue optionalTime(const std::optional<double>& seconds)
{
    return seconds ? JSONValue(r3(*seconds)) : JSONValue(nullptr);
}

JSONValue box(const CGRectCodable& rect, double (*round)(double))
{
    return JSONValue::object(
        {{"x", round(rect.x)}, {"y", round(rect.y)}, {"width", round(rect.width)}, {"height", round(rect.height)}});
}

// The printed words of the model's enumerations; scene and grid names come from the tables tools read.

QString name(Overlay::Kind kind)
{
    switch (kind) {
    case Overlay::Kind::text:
        return QStringLiteral("text");
    case Overlay::Kind::blur:
        return QStringLiteral("blur");
    case Overlay::Kind::highlight:
        return QStringLiteral("spotlight");
    case Overlay::Kind::image:
        return QStringLiteral("image");
    }
    return QStringLiteral("text");
}

QString name(ClickEffect effect)
{
    switch (effect) {
    case ClickEffect::none:
        return QStringLiteral("none");
    case ClickEffect::ripple:
        return QStringLiteral("ripple");
    case ClickEffect::highlight:
        return QStringLiteral("highlight");
    case ClickEffect::press:
        return QStringLiteral("press");
    }
    return QStringLiteral("none");
}

QString name(CursorKind kind)
{
    switch (kind) {
    case CursorKind::macOS:
        return QStringLiteral("macos");
    case CursorKind::touch:
        return QStringLiteral("touch");
    case CursorKind::dot:
        return QStringLiteral("dot");
    }
    return QStringLiteral("macos");
}

QString name(ShadowLevel level)
{
    switch (level) {
    case ShadowLevel::none:
        return QStringLiteral("none");
    case ShadowLevel::soft:
        return QStringLiteral("soft");
    case ShadowLevel::medium:
        return QStringLiteral("medium");
    case ShadowLevel::strong:
        return QStringLiteral("strong");
    }
    return QStringLiteral("none");
}

QString name(KeystrokeStyle style)
{
    return style == KeystrokeStyle::flat ? QStringLiteral("flat") : QStringLiteral("glass");
}

QString name(KeystrokeMode mode)
{
    return mode == KeystrokeMode::allKeys ? QStringLiteral("all") : QStringLiteral("shortcuts");
}

QString name(VerticalPosition position)
{
    return position == VerticalPosition::top ? QStringLiteral("top") : QStringLiteral("bottom");
}

QString name(HorizontalAlign align)
{
    switch (align) {
    case HorizontalAlign::leading:
        return QStringLiteral("leading");
    case HorizontalAlign::center:
        return QStringLiteral("center");
    case HorizontalAlign::trailing:
        return QStringLiteral("trailing");
    }
    return QStringLiteral("center");
}

QString name(AudioEnhancement enhancement)
{
    return enhancement == AudioEnhancement::studio ? QStringLiteral("studio") : QStringLiteral("noise_reduction");
}

QString name(CaptionStyle style)
{
    switch (style) {
    case CaptionStyle::highlightPill:
        return QStringLiteral("highlight");
    case CaptionStyle::karaoke:
        return QStringLiteral("karaoke");
    case CaptionStyle::plain:
        return QStringLiteral("plain");
    case CaptionStyle::boxed:
        return QStringLiteral("boxed");
    }
    return QStringLiteral("boxed");
}

QString name(RenderQuality quality)
{
    switch (quality) {
    case RenderQuality::fast:
        return QStringLiteral("fast");
    case RenderQuality::balanced:
        return QStringLiteral("balanced");
    case RenderQuality::best:
        return QStringLiteral("best");
    }
    return QStringLiteral("balanced");
}

QString name(CanvasFitting fitting)
{
    switch (fitting) {
    case CanvasFitting::fit:
        return QStringLiteral("fit");
    case CanvasFitting::fill:
        return QStringLiteral("fill");
    case CanvasFitting::stretch:
        return QStringLiteral("stretch");
    }
    return QStringLiteral("fit");
}

// These stored raw values are already the printed words.
template <class E>
QString name(E value) requires std::is_convertible_v<decltype(RawValues<E>::table[0].second), const char*>
{
    return rawValue(value);
}

JSONValue captionObject(const CaptionSegment& segment, std::int64_t index, const std::vector<PlacedClip>& placed)
{
    Members object;
    object.set("index", index)
        .set("id", uuidText(segment.id))
        .set("text", segment.text)
        .set("sourceStart", r3(segment.start))
        .set("sourceEnd", r3(segment.end))
        .set("words", static_cast<std::int64_t>(segment.words.size()));
    const std::vector<TimeRange> ranges = timelineRanges(placed, segment.start, segment.end, RecordingSource{});
    if (ranges.empty()) {
        object.set("start", JSONValue(nullptr)).set("end", JSONValue(nullptr)).set("visible", false);
        return object.done();
    }
    object.set("start", r3(ranges.front().lower)).set("end", r3(ranges.back().upper)).set("visible", true);
    if (ranges.size() >= 2) {
        JSONValue::Array pieces;
        for (const TimeRange& range : ranges) {
            pieces.push_back(JSONValue::array({r3(range.lower), r3(range.upper)}));
        }
        object.set("timelineRanges", JSONValue(std::move(pieces)));
    }
    return object.done();
}

JSONValue sceneObject(const CameraScene& scene, std::int64_t index)
{
    return JSONValue::object({{"index", index},
                              {"id", uuidText(scene.id)},
                              {"start", r3(scene.start)},
                              {"end", r3(scene.end)},
                              {"layout", AgentEnums::sceneName(scene.layout)}});
}

JSONValue mediaObject(const RecordingInfo& recording, const Project& project)
{
    return JSONValue::object({{"hasCamera", recording.cameraFile.has_value()},
                              {"hasMicrophone", recording.microphoneFile.has_value()},
                              {"hasSystemAudio", recording.systemAudioFile.has_value()},
                              {"recordingDuration", r3(recording.duration)},
                              {"frameRate", r3(recording.frameRate)},
                              {"sourceKind", recording.sourceKind},
                              {"target", recording.targetName},
                              {"importedMedia", static_cast<std::int64_t>(project.media.size())}});
}

JSONValue motionBlur(const MotionSettings& motion)
{
    return JSONValue::object(
        {{"enabled", motion.motionBlur}, {"amount", r3(motion.amount)}, {"quality", name(motion.quality)}});
}

template <class Event> std::int64_t pressCount(const std::vector<Event>& events)
{
    return std::count_if(events.begin(), events.end(), [](const Event& event) { return event.isDown; });
}

template <class Item, class Summarise> JSONValue indexedArray(const std::vector<Item>& items, Summarise summarise)
{
    JSONValue::Array array;
    array.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        array.push_back(summarise(items[index], static_cast<std::int64_t>(index)));
    }
    return JSONValue(std::move(array));
}

} // namespace

double AgentSummary::r1(double value)
{
    return roundedTo(value, 10);
}

double AgentSummary::r2(double value)
{
    return roundedTo(value, 100);
}

double AgentSummary::r3(double value)
{
    return roundedTo(value, 1000);
}

double AgentSummary::r4(double value)
{
    return roundedTo(value, 10000);
}

JSONValue AgentSummary::project(const Project& project, const RecordingEvents& events, const QString& bundlePath,
                                bool isLive, std::optional<double> playhead)
{
    const std::vector<PlacedClip> placed = project.placedClips();

    JSONValue::Array clips;
    clips.reserve(placed.size());
    for (const PlacedClip& entry : placed) {
        clips.push_back(clip(entry));
    }

    const auto& segments = project.captions.segments;
    JSONValue::Array firstCaptions;
    for (std::size_t index = 0; index < std::min(segments.size(), kFirstCaptionCount); ++index) {
        firstCaptions.push_back(captionObject(segments[index], static_cast<std::int64_t>(index), placed));
    }

    const std::vector<Overlay> masks = project.redactionOverlays();

    Members object;
    object.set("name", project.name)
        .set("path", bundlePath)
        .set("duration", r3(project.duration()))
        .set("live", isLive)
        .set("canvas", canvas(project))
        .set("clips", JSONValue(std::move(clips)))
        .set("zooms", indexedArray(project.zooms, &AgentSummary::zoom))
        .set("markers", indexedArray(project.markers, &AgentSummary::marker))
        .set("overlays", indexedArray(project.overlays, &AgentSummary::overlay))
        .set("scenes", indexedArray(project.scenes, &sceneObject))
        .set("secretShield", JSONValue::object({{"scanned", project.secretScan.has_value()},
                                                {"redactions", static_cast<std::int64_t>(masks.size())},
                                                {"pending", project.pendingRedactionCount()}}))
        .set("inPoint", optionalTime(project.inPoint))
        .set("outPoint", optionalTime(project.outPoint))
        .set("captions", JSONValue::object({{"count", static_cast<std::int64_t>(segments.size())},
                                            {"first", JSONValue(std::move(firstCaptions))},
                                            {"style", captionStyle(project.captions)}}))
        .set("style", JSONValue::object({{"background", background(project.background)},
                                         {"screen", screen(project.screen)},
                                         {"cursor", cursor(project.cursor)},
                                         {"camera", camera(project.camera)},
                                         {"keystrokes", keystrokes(project.keystrokes)},
                                         {"audio", audio(project.audio)},
                                         {"autoZoom", autoZoom(project.autoZoom)},
                                         {"motionBlur", motionBlur(project.motion)}}))
        .set("events", JSONValue::object({{"cursorSamples", static_cast<std::int64_t>(events.cursor.size())},
                                          {"clicks", pressCount(events.clicks)},
                                          {"keys", pressCount(events.keys)}}));
    if (project.recording) {
        object.set("media", mediaObject(*project.recording, project));
    }
    if (playhead) {
        object.set("playhead", r3(*playhead));
    }
    return object.done();
}

AgentResult<JSONValue> AgentSummary::project(const AgentContext& context)
{
    const AgentResult<RecordingEvents> events = context.events();
    if (!events) {
        return events.error();
    }
    return project(context.project(), events.value(), context.bundleURL(), context.isLive(), context.playhead());
}

JSONValue AgentSummary::clip(const PlacedClip& placed)
{
    const Clip& clip = placed.clip;
    const std::optional<QUuid> media = mediaID(clip.source);
    Members object;
    object.set("index", placed.index)
        .set("id", uuidText(clip.id))
        .set("start", r3(placed.start))
        .set("end", r3(placed.end))
        .set("duration", r3(placed.end - placed.start))
        .set("sourceStart", r3(clip.sourceStart))
        .set("sourceEnd", r3(clip.sourceEnd))
        .set("speed", r3(clip.speed))
        .set("volume", r3(clip.volume))
        .set("muted", clip.muted)
        .set("source", media ? QStringLiteral("media:") + uuidText(*media) : QStringLiteral("recording"));
    if (clip.freezeDuration) {
        object.set("freezeFrame", r3(*clip.freezeDuration));
    }
    if (clip.fadeIn > 0) {
        object.set("fadeIn", r3(clip.fadeIn));
    }
    if (clip.fadeOut > 0) {
        object.set("fadeOut", r3(clip.fadeOut));
    }
    if (clip.hideCursor) {
        object.set("hideCursor", true);
    }
    if (clip.disableSmoothCursor) {
        object.set("disableSmoothCursor", true);
    }
    return object.done();
}

JSONValue AgentSummary::zoom(const ZoomSegment& zoom, std::int64_t index)
{
    Members object;
    object.set("index", index)
        .set("id", uuidText(zoom.id))
        .set("start", r3(zoom.start))
        .set("end", r3(zoom.end))
        .set("scale", r3(zoom.scale))
        .set("easeIn", r3(zoom.easeIn))
        .set("easeOut", r3(zoom.easeOut))
        .set("auto", zoom.isAuto);
    if (const auto* fixed = std::get_if<FixedFocus>(&zoom.focus)) {
        object.set("focus", "fixed").set("x", r3(fixed->x)).set("y", r3(fixed->y));
    } else {
        object.set("focus", "follow");
    }
    return object.done();
}

JSONValue AgentSummary::autoZoom(const AutoZoomSettings& settings)
{
    return JSONValue::object({{"enabled", settings.enabled},
                              {"intensity", r3(settings.intensity)},
                              {"motion", name(settings.motion)},
                              {"keepZoomedIn", settings.keepZoomedIn},
                              {"cameraScale", r3(settings.cameraScale)},
                              {"snapToEdge", r3(settings.snapToEdge)}});
}

JSONValue AgentSummary::marker(const Marker& marker, std::int64_t index)
{
    return JSONValue::object({{"index", index},
                              {"id", uuidText(marker.id)},
                              {"time", r3(marker.time)},
                              {"duration", r3(marker.duration)},
                              {"tag", optionalText(marker.tag)},
                              {"note", marker.note},
                              {"color", marker.colorHex}});
}

QString AgentSummary::overlayKindName(const Overlay& overlay)
{
    return name(overlay.kind);
}

JSONValue AgentSummary::overlay(const Overlay& overlay, std::int64_t index)
{
    Members object;
    object.set("index", index)
        .set("id", uuidText(overlay.id))
        .set("kind", name(overlay.kind))
        .set("start", r3(overlay.start))
        .set("end", r3(overlay.end))
        .set("x", r3(overlay.rect.x))
        .set("y", r3(overlay.rect.y))
        .set("width", r3(overlay.rect.width))
        .set("height", r3(overlay.rect.height));
    switch (overlay.kind) {
    case Overlay::Kind::text:
        object.set("text", overlay.text)
            .set("fontSize", r3(overlay.fontSize))
            .set("color", overlay.colorHex)
            .set("background", optionalText(overlay.backgroundHex));
        break;
    case Overlay::Kind::blur:
        object.set("radius", r3(overlay.blurRadius));
        if (const auto& mask = overlay.redaction) {
            object.set("redaction", JSONValue::object({{"kind", name(mask->kind)},
                                                       {"preview", mask->preview},
                                                       {"status", name(mask->status)},
                                                       {"style", name(mask->style)},
                                                       {"sourceStart", r3(mask->sourceStart)},
                                                       {"sourceEnd", r3(mask->sourceEnd)}}));
        }
        break;
    case Overlay::Kind::highlight:
        break;
    case Overlay::Kind::image:
        object.set("imagePath", optionalText(overlay.imagePath));
        break;
    }
    return object.done();
}

JSONValue AgentSummary::redaction(const Overlay& overlay, std::int64_t index, const Project& project)
{
    if (!overlay.redaction) {
        return AgentSummary::overlay(overlay, index);
    }
    const Redaction& mask = *overlay.redaction;

    JSONValue::Array timeline;
    for (const TimeRange& range : project.timelineRanges(mask.sourceStart, mask.sourceEnd, RecordingSource{})) {
        timeline.push_back(JSONValue::object({{"start", r3(range.lower)}, {"end", r3(range.upper)}}));
    }
    const bool onTimeline = !timeline.empty();

    // An empty track has no box: the null rectangle, whose infinite origin prints as null.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::optional<QRectF> bounds = mask.bounds();
    const CGRectCodable sourceBox = bounds ? CGRectCodable(*bounds) : CGRectCodable(infinity, infinity, 0, 0);

    Members object;
    object.set("index", index)
        .set("id", uuidText(overlay.id))
        .set("kind", name(mask.kind))
        .set("title", title(mask.kind))
        .set("preview", mask.preview)
        .set("status", name(mask.status))
        .set("style", name(mask.style))
        .set("origin", name(mask.origin))
        .set("confidence", r2(mask.confidence))
        .set("sourceStart", r3(mask.sourceStart))
        .set("sourceEnd", r3(mask.sourceEnd))
        .set("timeline", JSONValue(std::move(timeline)))
        .set("onTimeline", onTimeline)
        .set("keyframes", static_cast<std::int64_t>(mask.track.size()))
        .set("sourceBox", box(sourceBox, &AgentSummary::r4));
    if (mask.label) {
        object.set("label", *mask.label);
    }
    return object.done();
}

JSONValue AgentSummary::caption(const CaptionSegment& segment, std::int64_t index, const Project& project)
{
    return captionObject(segment, index, project.placedClips());
}

JSONValue AgentSummary::canvas(const Project& project)
{
    const QSizeF source =
        project.recording ? project.recording->pixelSize() : QSizeF(kDefaultSourceWidth, kDefaultSourceHeight);
    const QSizeF output = project.canvas.size(source);
    const CanvasSettings& canvas = project.canvas;
    return JSONValue::object({{"preset", name(canvas.preset)},
                              {"presetTitle", title(canvas.preset)},
                              {"width", static_cast<std::int64_t>(output.width())},
                              {"height", static_cast<std::int64_t>(output.height())},
                              {"fitting", name(canvas.fitting)},
                              {"position", AgentEnums::gridName(canvas.position)},
                              {"letterbox", canvas.letterbox},
                              {"sourceWidth", static_cast<std::int64_t>(source.width())},
                              {"sourceHeight", static_cast<std::int64_t>(source.height())}});
}

JSONValue AgentSummary::background(const BackgroundSettings& settings)
{
    Members object;
    object.set("kind", name(settings.kind)).set("padding", r3(settings.padding)).set("blur", r3(settings.blur));
    switch (settings.kind) {
    case BackgroundKind::wallpaper:
        object.set("wallpaper", settings.wallpaperID);
        break;
    case BackgroundKind::gradient:
        object.set("gradient", settings.gradientID);
        if (settings.gradientID == QLatin1String("custom")) {
            JSONValue::Array colors(settings.customGradient.begin(), settings.customGradient.end());
            object.set("colors", JSONValue(std::move(colors))).set("angle", r3(settings.gradientAngle));
        }
        break;
    case BackgroundKind::color:
        object.set("color", settings.colorHex);
        break;
    case BackgroundKind::image:
        object.set("image", optionalText(settings.imagePath));
        break;
    case BackgroundKind::none:
        break;
    }
    return object.done();
}

JSONValue AgentSummary::screen(const ScreenStyle& style)
{
    return JSONValue::object({{"cornerStyle", name(style.cornerStyle)},
                              {"radius", r3(style.radius)},
                              {"shadow", name(style.shadow)},
                              {"shadowOpacity", r3(style.shadowOpacity)},
                              {"deviceMockup", style.deviceMockup},
                              {"borderWidth", r3(style.borderWidth)},
                              {"borderColor", style.borderHex},
                              {"crop", box(style.crop, &AgentSummary::r3)}});
}

JSONValue AgentSummary::cursor(const CursorSettings& settings)
{
    return JSONValue::object({{"show", settings.show},
                              {"size", r3(settings.size)},
                              {"smoothing", r3(settings.smoothing)},
                              {"clickEffect", name(settings.clickEffect)},
                              {"clickColor", settings.clickColorHex},
                              {"kind", name(settings.kind)},
                              {"hideWhenIdle", settings.hideWhenIdle},
                              {"idleDelay", r3(settings.idleDelay)},
                              {"loopPosition", settings.loopPosition}});
}

JSONValue AgentSummary::camera(const CameraSettings& settings)
{
    return JSONValue::object({{"show", settings.show},
                              {"position", AgentEnums::gridName(settings.position)},
                              {"size", r3(settings.size)},
                              {"shape", name(settings.shape)},
                              {"roundness", r3(settings.roundness)},
                              {"opacity", r3(settings.opacity)},
                              {"borderColor", optionalText(settings.borderHex)},
                              {"borderWidth", r3(settings.borderWidth)},
                              {"shadow", name(settings.shadow)},
                              {"shadowRadius", r3(settings.shadowRadius)},
                              {"shadowOpacity", r3(settings.shadowOpacity)},
                              {"mirror", settings.mirror},
                              {"removeBackground", settings.removeBackground},
                              {"centerOnFace", settings.centerOnFace},
                              {"skinSmoothing", settings.skinSmoothing},
                              {"margin", r3(settings.margin)}});
}

JSONValue AgentSummary::keystrokes(const KeystrokeSettings& settings)
{
    return JSONValue::object({{"show", settings.show},
                              {"style", name(settings.style)},
                              {"mode", name(settings.mode)},
                              {"duration", r3(settings.duration)},
                              {"size", r3(settings.size)},
                              {"padding", r3(settings.padding)},
                              {"opacity", r3(settings.opacity)},
                              {"position", name(settings.position)},
                              {"align", name(settings.align)}});
}

JSONValue AgentSummary::audio(const AudioSettings& settings)
{
    return JSONValue::object({{"systemVolume", r3(settings.systemVolume)},
                              {"micVolume", r3(settings.micVolume)},
                              {"systemMuted", settings.systemMuted},
                              {"micMuted", settings.micMuted},
                              {"enhance", settings.enhance},
                              {"enhancement", name(settings.enhancement)},
                              {"ducking", settings.ducking},
                              {"duckDip", r3(settings.duckDip)},
                              {"duckRelease", r3(settings.duckRelease)},
                              {"extraTracks", static_cast<std::int64_t>(settings.extraTracks.size())}});
}

JSONValue AgentSummary::captionStyle(const CaptionTrack& track)
{
    return JSONValue::object({{"show", track.show},
                              {"style", name(track.style)},
                              {"position", name(track.position)},
                              {"fontSize", r3(track.fontSize)},
                              {"textColor", track.textHex},
                              {"highlightColor", track.highlightHex},
                              {"maxWordsPerLine", track.maxWordsPerLine},
                              {"language", track.language}});
}

} // namespace vorlen
