#include "Export/Handoff/OTIOWriter.h"

#include "Export/Handoff/XmlElement.h"
#include "Render/RenderArt.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace vorlen {

namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

JSONValue rationalTime(double rate, double value)
{
    return Object{{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", value}};
}

JSONValue rationalTime(const NLETime& time, double rate)
{
    return rationalTime(rate, time.valueAt(rate));
}

JSONValue timeRange(JSONValue start, JSONValue duration)
{
    return Object{{"OTIO_SCHEMA", "TimeRange.1"}, {"start_time", std::move(start)}, {"duration", std::move(duration)}};
}

QString markerColor(const NLEMarker& marker)
{
    static const std::map<QString, QString> kColors{
        {"#F5A524", "ORANGE"}, {"#FF5A7A", "PINK"}, {"#2FBF71", "GREEN"},  {"#2F7BF6", "BLUE"},
        {"#FFD60A", "YELLOW"}, {"#FF3B30", "RED"},  {"#AF52DE", "PURPLE"}, {"#5AC8FA", "CYAN"},
    };
    const auto found = kColors.find(marker.colorHex.toUpper());
    if (found != kColors.end()) {
        return found->second;
    }
    return marker.isChapter ? QStringLiteral("PURPLE") : QStringLiteral("ORANGE");
}

class OTIOBuild {
public:
    // OpenTimelineIO keeps rates as doubles: an NTSC rate goes in as its exact quotient (30000 / 1001).
    explicit OTIOBuild(const NLEPlan& plan) : plan_(plan), fps_(plan.fps.value()) {}

    double videoRate(const NLEAsset& asset) const
    {
        return asset.frameRate > 0 ? NLERate::fromFramesPerSecond(asset.frameRate).value() : fps_;
    }

    JSONValue reference(const NLEAsset& asset) const
    {
        JSONValue available;
        if (asset.kind == NLEAsset::Kind::video) {
            const double rate = videoRate(asset);
            available = timeRange(rationalTime(NLETime(), rate), rationalTime(asset.duration, rate));
        } else if (asset.isAudio()) {
            const double rate = double(asset.sampleRate);
            available = timeRange(rationalTime(NLETime(), rate), rationalTime(asset.duration, rate));
        }
        return Object{{"OTIO_SCHEMA", "ExternalReference.1"},
                      {"name", QFileInfo(asset.path).fileName()},
                      {"target_url", XmlElement::fileURL(asset.path)},
                      {"available_image_bounds", nullptr},
                      {"metadata", Object{}},
                      {"available_range", available}};
    }

    Object clip(const NLEItem& item) const
    {
        const NLEAsset& asset = *item.asset;
        Array effects;
        if (item.isRetimed()) {
            effects.push_back(Object{{"OTIO_SCHEMA", "LinearTimeWarp.1"},
                                     {"name", "Speed"},
                                     {"effect_name", "LinearTimeWarp"},
                                     {"time_scalar", item.speed.value()},
                                     {"metadata", Object{}}});
        }
        Object metadata{{"layer", caseName(item.role)}};
        if (!item.isAudio() && item.role != NLEItem::Role::title && !item.keyframes.empty()) {
            Array placement;
            for (const NLEKeyframe& keyframe : item.keyframes) {
                placement.push_back(Object{{"frame", keyframe.frame},
                                           {"centerX", keyframe.placement.center.x()},
                                           {"centerY", keyframe.placement.center.y()},
                                           {"scaleX", keyframe.placement.scale.width()},
                                           {"scaleY", keyframe.placement.scale.height()}});
            }
            metadata["placement"] = placement;
            metadata["placementUnits"] = "sequence pixels, origin top-left; scale relative to the layer's own pixels";
        }
        if (item.crop) {
            const QRectF crop = item.crop->normalized();
            metadata["crop"] =
                Object{{"x", crop.x()}, {"y", crop.y()}, {"width", crop.width()}, {"height", crop.height()}};
        }
        if (item.isAudio()) {
            metadata["volume"] = item.volume;
            metadata["volumeDB"] = item.volume > 0 ? JSONValue(20 * std::log10(item.volume)) : JSONValue(-96);
            if (item.fadeIn >= 1) {
                metadata["fadeInFrames"] = item.fadeIn;
            }
            if (item.fadeOut >= 1) {
                metadata["fadeOutFrames"] = item.fadeOut;
            }
            if (!item.gain.empty()) {
                Array gain;
                for (const NLEGainPoint& point : item.gain) {
                    gain.push_back(Object{{"frame", point.frame}, {"factor", point.factor}});
                }
                metadata["duckingGain"] = std::move(gain);
            }
        }
        JSONValue start;
        if (asset.kind == NLEAsset::Kind::video) {
            start = rationalTime(item.sourceStart, videoRate(asset));
        } else if (asset.isAudio()) {
            start = rationalTime(item.sourceStart, fps_);
        } else {
            start = rationalTime(fps_, 0);
        }
        return Object{{"OTIO_SCHEMA", "Clip.2"},
                      {"name", item.name},
                      {"enabled", item.enabled},
                      {"source_range", timeRange(start, rationalTime(fps_, double(item.frames)))},
                      {"media_references", Object{{"DEFAULT_MEDIA", reference(asset)}}},
                      {"active_media_reference_key", "DEFAULT_MEDIA"},
                      {"effects", effects},
                      {"markers", Array{}},
                      {"metadata", Object{{"vorlen", Object(metadata)}}}};
    }

    // OpenTimelineIO has no text clip of its own: a title is a clip of a "Text" generator, whose parameters say
    // what to draw and where (sequence pixels, origin top-left).
    Object titleClip(const NLEItem& item) const
    {
        const NLETitle& title = *item.title;
        const QColor color = RenderArt::rgba(title.colorHex);
        const Object parameters{{"text", title.text},
                                {"fontSize", title.fontSize},
                                {"color", Array{color.redF(), color.greenF(), color.blueF(), color.alphaF()}},
                                {"centerX", title.center.x()},
                                {"centerY", title.center.y()}};
        const JSONValue duration = rationalTime(fps_, double(item.frames));
        return Object{{"OTIO_SCHEMA", "Clip.2"},
                      {"name", title.text},
                      {"enabled", item.enabled},
                      {"source_range", timeRange(rationalTime(fps_, 0), duration)},
                      {"media_references",
                       Object{{"DEFAULT_MEDIA", Object{{"OTIO_SCHEMA", "GeneratorReference.1"},
                                                       {"name", item.name},
                                                       {"generator_kind", "Text"},
                                                       {"parameters", parameters},
                                                       {"available_range", timeRange(rationalTime(fps_, 0), duration)},
                                                       {"available_image_bounds", nullptr},
                                                       {"metadata", Object{}}}}}},
                      {"active_media_reference_key", "DEFAULT_MEDIA"},
                      {"effects", Array{}},
                      {"markers", Array{}},
                      {"metadata", Object{{"vorlen", Object{{"layer", caseName(item.role)},
                                                            {"kind", title.kind == NLETitle::Kind::caption
                                                                         ? QStringLiteral("caption")
                                                                         : QStringLiteral("text")}}}}}};
    }

    JSONValue track(const QString& name, const QString& kind, std::vector<const NLEItem*> items) const
    {
        std::stable_sort(items.begin(), items.end(),
                         [](const NLEItem* a, const NLEItem* b) { return a->start < b->start; });
        Array children;
        std::int64_t cursor = 0;
        for (const NLEItem* item : items) {
            Object clipObject = item->role == NLEItem::Role::title ? titleClip(*item) : clip(*item);
            if (item->start > cursor) {
                children.push_back(Object{{"OTIO_SCHEMA", "Gap.1"},
                                          {"name", ""},
                                          {"enabled", true},
                                          {"source_range", timeRange(rationalTime(fps_, 0),
                                                                     rationalTime(fps_, double(item->start - cursor)))},
                                          {"effects", Array{}},
                                          {"markers", Array{}},
                                          {"metadata", Object{}}});
            } else if (item->start < cursor) {
                const std::int64_t remaining = item->frames - (cursor - item->start);
                if (remaining < 1) {
                    continue;
                }
                Object* range = clipObject["source_range"].objectValue();
                (*range)["duration"] = rationalTime(fps_, double(remaining));
            }
            children.emplace_back(std::move(clipObject));
            cursor = item->end();
        }
        return Object{{"OTIO_SCHEMA", "Track.1"}, {"name", name},         {"kind", kind},       {"enabled", true},
                      {"source_range", nullptr},  {"children", children}, {"effects", Array{}}, {"markers", Array{}},
                      {"metadata", Object{}}};
    }

    JSONValue marker(const NLEMarker& marker) const
    {
        return Object{
            {"OTIO_SCHEMA", "Marker.2"},
            {"name", marker.name},
            {"comment", marker.note},
            {"color", markerColor(marker)},
            {"marked_range",
             timeRange(rationalTime(fps_, double(marker.frame)), rationalTime(fps_, double(marker.durationFrames)))},
            {"metadata", Object{{"vorlen", Object{{"chapter", marker.isChapter}, {"color", marker.colorHex}}}}}};
    }

private:
    const NLEPlan& plan_;
    double fps_;
};

} // namespace

JSONValue OTIOWriter::timeline(const NLEPlan& plan, const std::vector<NLEItem>& items)
{
    const OTIOBuild build(plan);
    std::vector<const NLEItem*> kept;
    for (const NLEItem& item : items) {
        if (item.asset && item.role != NLEItem::Role::title) {
            kept.push_back(&item);
        }
    }
    Array tracks;
    for (const NLEItem::Role role : {NLEItem::Role::background, NLEItem::Role::shadow, NLEItem::Role::screen,
                                     NLEItem::Role::corners, NLEItem::Role::cursor, NLEItem::Role::camera}) {
        std::vector<const NLEItem*> ofRole;
        std::copy_if(kept.begin(), kept.end(), std::back_inserter(ofRole),
                     [&](const NLEItem* item) { return item->role == role; });
        if (!ofRole.empty()) {
            tracks.push_back(build.track(roleName(role), QStringLiteral("Video"), ofRole));
        }
    }
    const std::vector<std::vector<const NLEItem*>> titleTracks = NLEItem::titleTracks(items);
    for (std::size_t i = 0; i < titleTracks.size(); ++i) {
        tracks.push_back(build.track(i == 0
                                         ? roleName(NLEItem::Role::title)
                                         : roleName(NLEItem::Role::title) + QLatin1Char(' ') + QString::number(i + 1),
                                     QStringLiteral("Video"), titleTracks[i]));
    }
    // Highest lane first: microphone, system audio, clip audio, then music tracks in order.
    std::map<std::int64_t, std::vector<const NLEItem*>, std::greater<>> audioTracks;
    for (const NLEItem* item : kept) {
        if (item->isAudio()) {
            audioTracks[item->lane()].push_back(item);
        }
    }
    for (const auto& [lane, trackItems] : audioTracks) {
        tracks.push_back(build.track(trackItems.front()->trackName(), QStringLiteral("Audio"), trackItems));
    }
    Array markers;
    for (const NLEMarker& marker : plan.markers) {
        markers.push_back(build.marker(marker));
    }
    Array captions;
    for (const NLETitle& title : plan.titles) {
        if (title.kind == NLETitle::Kind::caption) {
            captions.push_back(Object{{"start", title.start}, {"end", title.end}, {"text", title.text}});
        }
    }
    const Object vorlen{
        {"app", "Vorlen"},
        {"width", std::int64_t(plan.size.width())},
        {"height", std::int64_t(plan.size.height())},
        {"fps", plan.fps.value()},
        {"rate", Object{{"numerator", plan.fps.num}, {"denominator", plan.fps.den}}},
        {"captions", captions},
        {"note", "Positions, zoom keyframes, levels and fades are in each clip's metadata.vorlen; the FCPXML / "
                 "Premiere XML carry them natively. Captions and text overlays are clips of a Text generator on the "
                 "Captions tracks."},
    };
    return Object{{"OTIO_SCHEMA", "Timeline.1"},
                  {"name", plan.name},
                  {"global_start_time", rationalTime(plan.fps.value(), 0)},
                  {"tracks", Object{{"OTIO_SCHEMA", "Stack.1"},
                                    {"name", "Tracks"},
                                    {"enabled", true},
                                    {"source_range", nullptr},
                                    {"children", tracks},
                                    {"effects", Array{}},
                                    {"markers", markers},
                                    {"metadata", Object{}}}},
                  {"metadata", Object{{"vorlen", vorlen}}}};
}

} // namespace vorlen
