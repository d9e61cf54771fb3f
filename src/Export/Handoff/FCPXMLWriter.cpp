/*
 * Turns a planned timeline, its media and its items into one FCPXML document. Resources come
 * first: the timeline's format, then the formats and assets of the media, then the title effect if
 * a title needs it. The ids handed out there are kept in maps, and the later steps look them up to
 * fill an event with browser clips and a project. In the project's spine each segment gives one
 * primary element, and the segment's other items hang from it in lanes. Clip sounds get no element
 * in the spine; they set the volume of the screen clip in their segment.
 */
#include "Export/Handoff/FCPXMLWriter.h"

#include "Export/Handoff/XmlElement.h"
#include "Render/RenderArt.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vorlen {

namespace {

// Positions, scales, crops, font sizes and colours all go through here. transform() compares the
// resulting text with "0 0" and "1 1", so a change of format also changes which placements count
// as untouched.
QString fcpNumber(double value)
{
    return XmlElement::number(value, 4);
}

// The writing state of one document: ids, formats and the clip sounds that ride on their screen clips.
class FCPXMLBuild {
public:
    // Keeps references, not copies, so the plan, media and items must outlive the object. Counters
    // and maps are never reset, which is why each document gets an object of its own.
    FCPXMLBuild(const NLEPlan& plan, const NLEMedia& media, const std::vector<NLEItem>& items)
        : plan_(plan), media_(media), items_(items)
    {
    }

    QByteArray run();

private:
    // Formats and assets draw from one counter, since their ids share a namespace within the
    // document.
    QString nextID() { return QStringLiteral("r") + QString::number(counter_++); }
    std::optional<QString> format(const NLEAsset& asset, XmlElement& resources);
    XmlElement element(const NLEItem& item, const NLETime& offset, std::optional<std::int64_t> lane);
    XmlElement title(const NLEItem& item, const NLETime& offset, std::optional<std::int64_t> lane);
    std::optional<XmlElement> transform(const NLEItem& item, double fit, const NLETime& localStart) const;
    XmlElement volume(const NLEItem& source, const NLETime& localStart) const;
    QString position(const NLEPlacement& placement) const;
    QString time(std::int64_t frames) const { return plan_.time(frames).text(); }

    const NLEPlan& plan_;
    const NLEMedia& media_;
    const std::vector<NLEItem>& items_;
    int counter_ = 1;
    int textStyles_ = 0;
    // Asset id to resource id. An asset missing here was not written to the resources, and
    // element() then puts a gap in its place.
    std::map<QString, QString> assetRefs_;
    std::map<QString, QString> assetFormats_;
    // Format key to resource id, so that assets of the same shape share one format.
    std::map<QString, QString> formatKeys_;
    // The clip sound of each segment, by segment number. The pointers lead into items_, which must
    // not change while the document is written.
    std::map<std::int64_t, const NLEItem*> clipAudio_;
    // Set only when some item has the title role; title() dereferences it without a check, so
    // element() tests it first.
    std::optional<QString> titleEffect_;
};

QByteArray FCPXMLBuild::run()
{
    XmlElement root(QStringLiteral("fcpxml"), {{QStringLiteral("version"), QStringLiteral("1.11")}});
    XmlElement& resources = root.add(XmlElement(QStringLiteral("resources")));
    const double width = std::trunc(plan_.size.width());
    const double height = std::trunc(plan_.size.height());
    // This must be the first call of nextID(), because the sequence further down names its format
    // as "r1" literally.
    resources.add(XmlElement(QStringLiteral("format"),
                             {{QStringLiteral("id"), nextID()},
                              {QStringLiteral("name"), FCPXMLWriter::formatName(width, height, plan_.fps)},
                              {QStringLiteral("frameDuration"), FCPXMLWriter::frameDuration(plan_.fps.value())},
                              {QStringLiteral("width"), QString::number(std::int64_t(width))},
                              {QStringLiteral("height"), QString::number(std::int64_t(height))},
                              {QStringLiteral("colorSpace"), QStringLiteral("1-1-1 (Rec. 709)")}}));
    const std::vector<NLEAsset> assets = media_.all();
    for (const NLEAsset& asset : assets) {
        // Of several assets with the same id, the first is written and the rest are passed over,
        // so every reference leads to one resource.
        if (assetRefs_.count(asset.id)) {
            continue;
        }
        // Comes before the asset takes its own id, so a format stands in the resources ahead of
        // the asset that refers to it. After r1, a first video takes r2 for its format and r3 for
        // itself; a second video of the same shape takes only r4.
        const std::optional<QString> formatID = format(asset, resources);
        const QString id = nextID();
        assetRefs_[asset.id] = id;
        if (formatID) {
            assetFormats_[asset.id] = *formatID;
        }
        const bool isStill = asset.kind == NLEAsset::Kind::still;
        // A still is written with no length of its own; how long it shows is set by the duration
        // of the clip that uses it.
        XmlElement element(QStringLiteral("asset"),
                           {{QStringLiteral("id"), id},
                            {QStringLiteral("name"), asset.name},
                            {QStringLiteral("start"), QStringLiteral("0s")},
                            {QStringLiteral("duration"), isStill ? QStringLiteral("0s") : asset.duration.text()}});
        if (!asset.isAudio()) {
            element.setAttribute(QStringLiteral("hasVideo"), QStringLiteral("1"));
            element.setAttribute(QStringLiteral("format"), formatID.value_or(QString()));
            element.setAttribute(QStringLiteral("videoSources"), QStringLiteral("1"));
        }
        if (!isStill && asset.hasAudio) {
            element.setAttribute(QStringLiteral("hasAudio"), QStringLiteral("1"));
            element.setAttribute(QStringLiteral("audioSources"), QStringLiteral("1"));
            // At least one channel is declared once the asset is said to have sound, even if the
            // count is 0.
            element.setAttribute(QStringLiteral("audioChannels"), QString::number(std::max(asset.audioChannels, 1)));
            element.setAttribute(QStringLiteral("audioRate"), QString::number(asset.sampleRate));
        }
        element.add(
            XmlElement(QStringLiteral("media-rep"), {{QStringLiteral("kind"), QStringLiteral("original-media")},
                                                     {QStringLiteral("src"), XmlElement::fileURL(asset.path)}}));
        resources.add(std::move(element));
    }
    if (std::any_of(items_.begin(), items_.end(),
                    [](const NLEItem& item) { return item.role == NLEItem::Role::title; })) {
        // Reads the counter without moving it on, which works because no id is taken after this
        // point. A resource added later in the sequence would need nextID() here, or it would
        // share the effect's id.
        titleEffect_ = QStringLiteral("r") + QString::number(counter_);
        resources.add(XmlElement(
            QStringLiteral("effect"),
            {{QStringLiteral("id"), *titleEffect_},
             {QStringLiteral("name"), QStringLiteral("Basic Title")},
             {QStringLiteral("uid"),
              QStringLiteral(".../Titles.localized/Bumper:Opener.localized/Basic Title.localized/Basic Title.moti")}}));
    }
    for (const NLEItem& item : items_) {
        if (item.role == NLEItem::Role::clipAudio) {
            // emplace keeps the first clip sound of a segment; a second one with the same segment
            // number does not replace it.
            clipAudio_.emplace(item.segment, &item);
        }
    }

    XmlElement& event = root.add(
        XmlElement(QStringLiteral("event"), {{QStringLiteral("name"), QStringLiteral("Vorlen \u2013 ") + plan_.name}}));
    std::map<QString, bool> browsed;
    for (const NLEAsset& asset : assets) {
        // Stills are left out of the browser clips and appear only as resources and in the
        // timeline.
        if (asset.kind == NLEAsset::Kind::still || !assetRefs_.count(asset.id) || browsed[asset.id]) {
            continue;
        }
        // One browser clip per asset, even if the media list were to repeat one.
        browsed[asset.id] = true;
        XmlElement clip(QStringLiteral("asset-clip"), {{QStringLiteral("ref"), assetRefs_[asset.id]},
                                                       {QStringLiteral("name"), asset.name},
                                                       {QStringLiteral("start"), QStringLiteral("0s")},
                                                       {QStringLiteral("duration"), asset.duration.text()}});
        if (asset.isAudio()) {
            // A role and its subrole, parted by a dot. The asset ids "mic" and "system" pick the
            // first two; audio with any other id is filed as music.
            clip.setAttribute(QStringLiteral("audioRole"),
                              asset.id == QLatin1String("mic")      ? QStringLiteral("dialogue.Microphone")
                              : asset.id == QLatin1String("system") ? QStringLiteral("effects.System Audio")
                                                                    : QStringLiteral("music.Music"));
        } else {
            clip.setAttribute(QStringLiteral("format"), assetFormats_[asset.id]);
            clip.setAttribute(QStringLiteral("tcFormat"), QStringLiteral("NDF"));
        }
        event.add(std::move(clip));
    }

    XmlElement& project = event.add(XmlElement(QStringLiteral("project"), {{QStringLiteral("name"), plan_.name}}));
    XmlElement& sequence =
        project.add(XmlElement(QStringLiteral("sequence"), {{QStringLiteral("format"), QStringLiteral("r1")},
                                                            {QStringLiteral("duration"), time(plan_.durationFrames)},
                                                            {QStringLiteral("tcStart"), QStringLiteral("0s")},
                                                            {QStringLiteral("tcFormat"), QStringLiteral("NDF")},
                                                            {QStringLiteral("audioLayout"), QStringLiteral("stereo")},
                                                            {QStringLiteral("audioRate"), QStringLiteral("48k")}}));
    XmlElement& spine = sequence.add(XmlElement(QStringLiteral("spine")));

    // Items by segment, in their given order. Clip sounds stay out because element() already puts
    // their volume on the screen clip; listed here, they would become clips of their own as well.
    std::map<std::int64_t, std::vector<const NLEItem*>> groups;
    for (const NLEItem& item : items_) {
        if (item.role != NLEItem::Role::clipAudio) {
            groups[item.segment].push_back(&item);
        }
    }
    // Sorts lanes from 0 upwards first and the lanes below after them, nearest first: 0, 1, 2 stay
    // as they are, while -1 becomes 101 and -2 becomes 102. This holds as long as the upper lanes
    // stay below 101.
    const auto laneKey = [](const NLEItem* item) {
        const std::int64_t lane = item->lane();
        return lane >= 0 ? lane : 100 - lane;
    };
    for (const NLESegment& segment : plan_.segments) {
        // A segment without items gets an empty group here and ends up as a bare gap.
        std::vector<const NLEItem*> group = groups[segment.index];
        const auto background = std::find_if(
            group.begin(), group.end(), [](const NLEItem* item) { return item->role == NLEItem::Role::background; });
        // The background, when there is one, carries the segment and takes no lane. Otherwise a
        // gap of the same length does, since spine elements follow one another and a missing one
        // would pull the later segments forward.
        XmlElement primary =
            background != group.end()
                ? element(**background, plan_.time(segment.start), std::nullopt)
                : XmlElement(QStringLiteral("gap"), {{QStringLiteral("name"), QStringLiteral("Gap")},
                                                     {QStringLiteral("offset"), time(segment.start)},
                                                     {QStringLiteral("duration"), time(segment.frames())}});
        // The background is already the primary element, so it must not also be attached to
        // itself.
        std::erase_if(group, [](const NLEItem* item) { return item->role == NLEItem::Role::background; });
        // Within a lane, items go by start frame; the stable sort leaves items with equal lane and
        // start in their given order.
        std::stable_sort(group.begin(), group.end(), [&](const NLEItem* a, const NLEItem* b) {
            const std::int64_t keyA = laneKey(a);
            const std::int64_t keyB = laneKey(b);
            return keyA != keyB ? keyA < keyB : a->start < b->start;
        });
        for (const NLEItem* item : group) {
            // Offsets count from the segment's start, not the timeline's: an item at frame 130 in
            // a segment that begins at frame 100 is placed at 30 frames.
            primary.add(element(*item, plan_.time(item->start - segment.start), item->lane()));
        }
        for (const NLEMarker& marker : plan_.markers) {
            // A marker exactly on the end, such as frame 300 of a 300-frame timeline, has no frame
            // of its own to sit on; it goes to the last segment so that it is not lost.
            const bool isLast =
                marker.frame == plan_.durationFrames && segment.index == std::int64_t(plan_.segments.size()) - 1;
            if (!segment.contains(marker.frame) && !isLast) {
                continue;
            }
            XmlElement element(marker.isChapter ? QStringLiteral("chapter-marker") : QStringLiteral("marker"),
                               {{QStringLiteral("start"), time(marker.frame - segment.start)},
                                {QStringLiteral("duration"), time(marker.durationFrames)},
                                {QStringLiteral("value"), marker.name}});
            if (!marker.note.isEmpty()) {
                element.setAttribute(QStringLiteral("note"), marker.note);
            }
            if (marker.isChapter) {
                element.setAttribute(QStringLiteral("posterOffset"), QStringLiteral("0s"));
            }
            // Markers are added after the attached clips because the FCPXML DTD fixes the order of
            // child elements.
            primary.add(std::move(element));
        }
        spine.add(std::move(primary));
    }
    return root.document(QStringLiteral("fcpxml"));
}

std::optional<QString> FCPXMLBuild::format(const NLEAsset& asset, XmlElement& resources)
{
    if (asset.isAudio()) {
        return std::nullopt;
    }
    const QString width = QString::number(std::int64_t(asset.size.width()));
    const QString height = QString::number(std::int64_t(asset.size.height()));
    // An asset without a known rate takes the timeline's, which also keeps zero out of
    // frameDuration().
    const double rate = asset.frameRate > 0 ? asset.frameRate : plan_.fps.value();
    const bool isStill = asset.kind == NLEAsset::Kind::still;
    // The exact frame duration is part of the key: 29.97 and 30 fps files must not share a format.
    const QString key = isStill ? QStringLiteral("still ") + width + QLatin1Char('x') + height
                                : width + QLatin1Char('x') + height + QLatin1Char(' ') +
                                      FCPXMLWriter::frameDuration(rate) + QLatin1Char(' ') + asset.colorSpace;
    if (const auto found = formatKeys_.find(key); found != formatKeys_.end()) {
        return found->second;
    }
    const QString id = nextID();
    formatKeys_[key] = id;
    XmlElement format(QStringLiteral("format"), {{QStringLiteral("id"), id}});
    if (isStill) {
        format.setAttribute(QStringLiteral("name"), QStringLiteral("FFVideoFormatRateUndefined"));
    } else {
        format.setAttribute(QStringLiteral("frameDuration"), FCPXMLWriter::frameDuration(rate));
    }
    format.setAttribute(QStringLiteral("width"), width);
    format.setAttribute(QStringLiteral("height"), height);
    format.setAttribute(QStringLiteral("colorSpace"), asset.colorSpace);
    resources.add(std::move(format));
    return id;
}

// Converts pixels from the top left into FCPXML's units: percent of the frame height, from the
// centre, with y pointing up. Both axes divide by the height. In a 1920 × 1080 frame the point
// (1440, 270) gives x = 480 / 1080 × 100 = 44.4444 and y = 25.
QString FCPXMLBuild::position(const NLEPlacement& placement) const
{
    const double width = plan_.size.width();
    const double height = plan_.size.height();
    return fcpNumber((placement.center.x() - width / 2) / height * 100) + QLatin1Char(' ') +
           fcpNumber(-(placement.center.y() - height / 2) / height * 100);
}

// Needs item.title and titleEffect_ to be set; element() checks both before calling.
XmlElement FCPXMLBuild::title(const NLEItem& item, const NLETime& offset, std::optional<std::int64_t> lane)
{
    const NLETitle& title = *item.title;
    // Each title defines a text style under its own id (ts1, ts2 and so on), so no two definitions
    // clash.
    const QString style = QStringLiteral("ts") + QString::number(++textStyles_);
    XmlElement element(QStringLiteral("title"), {{QStringLiteral("ref"), *titleEffect_}});
    if (lane) {
        element.setAttribute(QStringLiteral("lane"), QString::number(*lane));
    }
    element.setAttribute(QStringLiteral("offset"), offset.text());
    element.setAttribute(QStringLiteral("name"), item.name);
    // The title's own time begins at one hour. That does not move it on the timeline, where offset
    // alone places it.
    element.setAttribute(QStringLiteral("start"), QStringLiteral("3600s"));
    element.setAttribute(QStringLiteral("duration"), time(item.frames));
    if (!item.enabled) {
        element.setAttribute(QStringLiteral("enabled"), QStringLiteral("0"));
    }
    XmlElement& text = element.add(XmlElement(QStringLiteral("text")));
    XmlElement run = XmlElement::text(QStringLiteral("text-style"), title.text);
    run.setAttribute(QStringLiteral("ref"), style);
    text.add(std::move(run));
    XmlElement& definition = element.add(XmlElement(QStringLiteral("text-style-def"), {{QStringLiteral("id"), style}}));
    // The font size is restated for a frame 1080 high, so a title keeps its share of the picture:
    // 96 in a frame 2160 high becomes 48.
    definition.add(XmlElement(QStringLiteral("text-style"),
                              {{QStringLiteral("font"), QStringLiteral("Helvetica Neue")},
                               {QStringLiteral("fontSize"), fcpNumber(title.fontSize * 1080 / plan_.size.height())},
                               {QStringLiteral("fontFace"), QStringLiteral("Bold")},
                               {QStringLiteral("fontColor"), FCPXMLWriter::rgba(title.colorHex)},
                               {QStringLiteral("bold"), QStringLiteral("1")},
                               {QStringLiteral("shadowColor"), QStringLiteral("0 0 0 0.75")},
                               {QStringLiteral("shadowOffset"), QStringLiteral("3 315")},
                               {QStringLiteral("shadowBlurRadius"), QStringLiteral("4")},
                               {QStringLiteral("alignment"), QStringLiteral("center")}}));
    // Only the centre is read by position(); the scale of {1, 1} merely fills the placement.
    element.add(XmlElement(QStringLiteral("adjust-transform"),
                           {{QStringLiteral("position"), position(NLEPlacement{{1, 1}, title.center})}}));
    return element;
}

// Makes a title, a gap or a clip from one item. A lane is passed for attached items and left out
// for the primary one. The child elements are added in the order the DTD asks for: time map, crop,
// transform, volume.
XmlElement FCPXMLBuild::element(const NLEItem& item, const NLETime& offset, std::optional<std::int64_t> lane)
{
    if (item.role == NLEItem::Role::title && item.title && titleEffect_) {
        return title(item, offset, lane);
    }
    // Without a written asset there is no id to refer to, so a gap holds the item's place and
    // length.
    if (!item.asset || !assetRefs_.count(item.asset->id)) {
        return XmlElement(QStringLiteral("gap"),
                          {{QStringLiteral("offset"), offset.text()}, {QStringLiteral("duration"), time(item.frames)}});
    }
    const NLEAsset& asset = *item.asset;
    const bool isStill = asset.kind == NLEAsset::Kind::still;
    // The start of a retimed clip is counted in its time after retiming, so the source time is
    // divided by the speed: 10 s into the source at speed 2 is written as 5 s. The time map below
    // leads back from 5 s to 10 s.
    const NLETime clipStart = isStill ? NLETime() : item.isRetimed() ? item.sourceStart / item.speed : item.sourceStart;
    XmlElement element(isStill ? QStringLiteral("video") : QStringLiteral("asset-clip"),
                       {{QStringLiteral("ref"), assetRefs_[asset.id]}});
    if (lane) {
        element.setAttribute(QStringLiteral("lane"), QString::number(*lane));
    }
    element.setAttribute(QStringLiteral("offset"), offset.text());
    element.setAttribute(QStringLiteral("name"), item.name);
    element.setAttribute(QStringLiteral("start"), clipStart.text());
    element.setAttribute(QStringLiteral("duration"), time(item.frames));
    if (!item.enabled) {
        element.setAttribute(QStringLiteral("enabled"), QStringLiteral("0"));
    }
    if (asset.kind == NLEAsset::Kind::video) {
        element.setAttribute(QStringLiteral("format"), assetFormats_[asset.id]);
        element.setAttribute(QStringLiteral("tcFormat"), QStringLiteral("NDF"));
    } else if (asset.isAudio()) {
        element.setAttribute(QStringLiteral("audioRole"), item.audioRole());
    }
    if (item.isRetimed()) {
        // Two points describe the whole asset, not just the part in use: 60 s at speed 2 map 0 s
        // to 0 s and 30 s to 60 s. Cuts of the same asset at one speed therefore get the same map
        // and differ only in start and duration.
        XmlElement& map = element.add(XmlElement(QStringLiteral("timeMap")));
        map.add(XmlElement(QStringLiteral("timept"), {{QStringLiteral("time"), QStringLiteral("0s")},
                                                      {QStringLiteral("value"), QStringLiteral("0s")},
                                                      {QStringLiteral("interp"), QStringLiteral("linear")}}));
        map.add(XmlElement(QStringLiteral("timept"), {{QStringLiteral("time"), (asset.duration / item.speed).text()},
                                                      {QStringLiteral("value"), asset.duration.text()},
                                                      {QStringLiteral("interp"), QStringLiteral("linear")}}));
    }
    if (!asset.isAudio()) {
        // The factor that fits the whole picture into the frame, 0.5 for 3840 × 2160 in 1920 ×
        // 1080. Final Cut Pro applies this fit by itself, so crop and scale are written relative
        // to it. The lower bound of 1 avoids a division by zero for an asset without a size.
        const double fit = std::min(plan_.size.width() / std::max(asset.size.width(), 1.0),
                                    plan_.size.height() / std::max(asset.size.height(), 1.0));
        if (item.crop) {
            // Turns asset pixels into percent of the frame height after the fit. The crop holds
            // the kept area as fractions, while trim-rect wants the amount cut from each side,
            // hence 1 - right and 1 - bottom. With the sizes above, a left edge at 0.1 cuts 384
            // pixels, 192 after the fit, which is written as 17.7778.
            const double k = fit / plan_.size.height() * 100;
            const QRectF& crop = *item.crop;
            element.add(XmlElement(QStringLiteral("adjust-crop"), {{QStringLiteral("mode"), QStringLiteral("trim")}}))
                .add(
                    XmlElement(QStringLiteral("trim-rect"),
                               {{QStringLiteral("left"), fcpNumber(k * asset.size.width() * crop.left())},
                                {QStringLiteral("top"), fcpNumber(k * asset.size.height() * crop.top())},
                                {QStringLiteral("right"), fcpNumber(k * asset.size.width() * (1 - crop.right()))},
                                {QStringLiteral("bottom"), fcpNumber(k * asset.size.height() * (1 - crop.bottom()))}}));
        }
        if (std::optional<XmlElement> adjust = transform(item, fit, clipStart)) {
            element.add(std::move(*adjust));
        }
    }
    // An audio item brings its own volume. A screen clip takes that of its segment's clip sound,
    // and other pictures get no volume element.
    const NLEItem* source = asset.isAudio() ? &item : nullptr;
    if (item.role == NLEItem::Role::screen) {
        if (const auto found = clipAudio_.find(item.segment); found != clipAudio_.end()) {
            source = found->second;
        }
    }
    if (source) {
        // Passes the start of the clip that holds the element, since the gain keyframes are timed
        // in that clip even when the volume comes from another item.
        element.add(volume(*source, clipStart));
    }
    return element;
}

std::optional<XmlElement> FCPXMLBuild::transform(const NLEItem& item, double fit, const NLETime& localStart) const
{
    const auto scale = [&](const NLEPlacement& placement) {
        // Placements scale from asset pixels, FCPXML from the fitted picture: with a fit of 0.5, a
        // placement of 0.25 is written as 0.5.
        return fcpNumber(placement.scale.width() / fit) + QLatin1Char(' ') + fcpNumber(placement.scale.height() / fit);
    };
    if (item.keyframes.empty()) {
        return std::nullopt;
    }
    if (item.keyframes.size() == 1) {
        const NLEPlacement& placement = item.keyframes.front().placement;
        // Compared as written text, so a deviation too small to show in the rounded numbers also
        // counts as none, and the element is left out.
        if (position(placement) == QLatin1String("0 0") && scale(placement) == QLatin1String("1 1")) {
            return std::nullopt;
        }
        return XmlElement(QStringLiteral("adjust-transform"), {{QStringLiteral("position"), position(placement)},
                                                               {QStringLiteral("scale"), scale(placement)}});
    }
    XmlElement adjust(QStringLiteral("adjust-transform"));
    // Position and scale are animated as separate params, so the keyframes are walked twice, once
    // for each.
    for (const bool isPosition : {true, false}) {
        XmlElement& animation = adjust
                                    .add(XmlElement(QStringLiteral("param"),
                                                    {{QStringLiteral("name"), isPosition ? QStringLiteral("position")
                                                                                         : QStringLiteral("scale")}}))
                                    .add(XmlElement(QStringLiteral("keyframeAnimation")));
        for (const NLEKeyframe& keyframe : item.keyframes) {
            animation.add(XmlElement(
                QStringLiteral("keyframe"),
                {{QStringLiteral("time"), (localStart + plan_.time(keyframe.frame)).text()},
                 {QStringLiteral("value"), isPosition ? position(keyframe.placement) : scale(keyframe.placement)},
                 {QStringLiteral("interp"), QStringLiteral("linear")},
                 {QStringLiteral("curve"), QStringLiteral("linear")}}));
        }
    }
    return adjust;
}

XmlElement FCPXMLBuild::volume(const NLEItem& source, const NLETime& localStart) const
{
    // A disabled sound becomes silence rather than a disabled clip, so a screen clip keeps its
    // picture when its sound is off.
    const double level = source.enabled ? source.volume : 0;
    XmlElement adjust(QStringLiteral("adjust-volume"), {{QStringLiteral("amount"), FCPXMLWriter::decibels(level)}});
    if (source.fadeIn <= 0 && source.fadeOut <= 0 && source.gain.empty()) {
        return adjust;
    }
    XmlElement& param =
        adjust.add(XmlElement(QStringLiteral("param"), {{QStringLiteral("name"), QStringLiteral("amount")}}));
    if (source.fadeIn > 0) {
        param.add(XmlElement(QStringLiteral("fadeIn"), {{QStringLiteral("type"), QStringLiteral("linear")},
                                                        {QStringLiteral("duration"), time(source.fadeIn)}}));
    }
    if (source.fadeOut > 0) {
        param.add(XmlElement(QStringLiteral("fadeOut"), {{QStringLiteral("type"), QStringLiteral("linear")},
                                                         {QStringLiteral("duration"), time(source.fadeOut)}}));
    }
    if (!source.gain.empty()) {
        XmlElement& animation = param.add(XmlElement(QStringLiteral("keyframeAnimation")));
        for (const NLEGainPoint& point : source.gain) {
            // Keyframes hold the full level, not a change from the amount above, so the base
            // volume is multiplied in: 0.5 with a factor of 0.5 gives 0.25, written as -12.04dB.
            animation.add(XmlElement(QStringLiteral("keyframe"),
                                     {{QStringLiteral("time"), (localStart + plan_.time(point.frame)).text()},
                                      {QStringLiteral("value"), FCPXMLWriter::decibels(level * point.factor)}}));
        }
    }
    return adjust;
}

} // namespace

QByteArray FCPXMLWriter::document(const NLEPlan& plan, const NLEMedia& media, const std::vector<NLEItem>& items)
{
    return FCPXMLBuild(plan, media, items).run();
}

// Writes one frame's length as a fraction. A rate within 0.01 of a whole number counts as whole,
// so 30 gives 100/3000s; others are taken as NTSC rates over 1001, so 29.97 gives 1001/30000s. The
// rate must be above zero, as it ends up in the denominator.
QString FCPXMLWriter::frameDuration(double rate)
{
    const double nearest = std::round(rate);
    if (std::fabs(rate - nearest) < 0.01) {
        return QStringLiteral("100/") + QString::number(std::int64_t(nearest) * 100) + QLatin1Char('s');
    }
    return QStringLiteral("1001/") + QString::number(std::int64_t(std::round(rate * 1001))) + QLatin1Char('s');
}

QString FCPXMLWriter::formatName(double width, double height, const NLERate& rate)
{
    const auto w = std::int64_t(width);
    const auto h = std::int64_t(height);
    const QString undefined = QStringLiteral("FFVideoFormatRateUndefined");
    // Whole rates by their number, NTSC rates by their hundredths: 2398, 2997, 5994.
    static const std::map<std::pair<std::int64_t, std::int64_t>, QString> suffixes{
        {{24, 1}, QStringLiteral("24")},         {{25, 1}, QStringLiteral("25")},
        {{30, 1}, QStringLiteral("30")},         {{50, 1}, QStringLiteral("50")},
        {{60, 1}, QStringLiteral("60")},         {{24000, 1001}, QStringLiteral("2398")},
        {{30000, 1001}, QStringLiteral("2997")}, {{60000, 1001}, QStringLiteral("5994")}};
    // The fraction must match exactly: 60/2 would not be found as 30/1. Unlisted rates and sizes
    // get the undefined name, and the width, height and frame duration written beside it then
    // describe the format.
    const auto found = suffixes.find({rate.num, rate.den});
    if (found == suffixes.end()) {
        return undefined;
    }
    const QString& suffix = found->second;
    if (w == 1280 && h == 720) {
        return rate.timebase() == 24 ? undefined : QStringLiteral("FFVideoFormat720p") + suffix;
    }
    if (w == 3840 && h == 2160) {
        return QStringLiteral("FFVideoFormat3840x2160p") + suffix;
    }
    if (w == 1920 && h == 1080) {
        return QStringLiteral("FFVideoFormat1080p") + suffix;
    }
    return undefined;
}

QString FCPXMLWriter::rgba(const QString& hex)
{
    // Read as the rendered titles read it, so the other editor shows the colour the movie shows.
    const QColor color = RenderArt::rgba(hex);
    // Four parts from 0 to 1 with alpha last, so opaque red is "1 0 0 1".
    return fcpNumber(color.redF()) + QLatin1Char(' ') + fcpNumber(color.greenF()) + QLatin1Char(' ') +
           fcpNumber(color.blueF()) + QLatin1Char(' ') + fcpNumber(color.alphaF());
}

QString FCPXMLWriter::decibels(double gain)
{
    // The negated test also catches zero, negative gains and NaN, for which the logarithm gives no
    // usable number. The limit lies at about -95.97 dB, so levels run into the -96 floor without a
    // jump. Above it, a gain of 1 gives 0 dB and 0.5 gives -6.02.
    if (!(gain > 0.0000159)) {
        return QStringLiteral("-96dB");
    }
    return XmlElement::number(20 * std::log10(gain), 2) + QStringLiteral("dB");
}

} // namespace vorlen
