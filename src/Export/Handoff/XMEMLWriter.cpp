/*
 * Turns a hand-off plan and its items into an xmeml tree and serialises it to bytes.
 * XMEMLWriter::document() writes the sequence header, then picture tracks by role, title tracks,
 * sound tracks by lane and finally the markers. One XMEMLBuild serves the whole document, because
 * its id counters and its table of described files must span all tracks. Tracks have to be built
 * in the order they are written: the first clip using a file carries its full description and
 * later ones refer back to it by id. Timeline positions count in sequence frames, while in, out
 * and filter keyframes count in source frames at the sequence's rate.
 */
#include "Export/Handoff/XMEMLWriter.h"

#include "Export/Handoff/XmlElement.h"
#include "Render/RenderArt.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace vorlen {

namespace {

// Five decimals at most, so 0.3333333 becomes 0.33333 and 100.0 becomes 100.
QString num(double value)
{
    return XmlElement::number(value, 5);
}

QString integer(std::int64_t value)
{
    return QString::number(value);
}

// Halves round away from zero: 74.5 gives 75 and -74.5 gives -75. The value must be finite and fit
// 64 bits, since the cast is undefined otherwise.
std::int64_t nearest(double value)
{
    return std::int64_t(std::round(value));
}

// One adjustable value of an effect. Set either value or valueNode; if both are set, filter()
// writes valueNode. The member order matters because callers fill this struct by position, with {}
// for the parts they leave out.
struct Parameter {
    QString id;
    QString name;
    // Lowest and highest value as text. Without bounds, the valuemin and valuemax elements are
    // left out.
    std::optional<std::pair<QString, QString>> bounds;
    std::optional<QString> value;                               // text value
    std::optional<XmlElement> valueNode;                        // structured value (centre)
    // Each entry's element must already be named "value", because filter() adds it to the keyframe
    // as it stands. Entries are written in the order given, so callers supply them sorted by time.
    std::vector<std::pair<std::int64_t, XmlElement>> keyframes; // when, value element
};

// Wraps one effect and its parameters in a filter element. The category is written twice, as
// effectcategory and as effecttype. The parameters are taken by value because their element trees
// are moved into the result.
XmlElement filter(const QString& name, const QString& effectID, const QString& category, const QString& mediaType,
                  std::vector<Parameter> parameters)
{
    XmlElement filterElement(QStringLiteral("filter"));
    XmlElement& effect = filterElement.add(XmlElement(QStringLiteral("effect")));
    effect.addText(QStringLiteral("name"), name);
    effect.addText(QStringLiteral("effectid"), effectID);
    effect.addText(QStringLiteral("effectcategory"), category);
    effect.addText(QStringLiteral("effecttype"), category);
    effect.addText(QStringLiteral("mediatype"), mediaType);
    for (Parameter& parameter : parameters) {
        // This reference points into the effect's child list and holds until the next parameter is
        // added, so each parameter is completed before the loop moves on.
        XmlElement& element = effect.add(
            XmlElement(QStringLiteral("parameter"), {{QStringLiteral("authoringApp"), QStringLiteral("PremierePro")}}));
        element.addText(QStringLiteral("parameterid"), parameter.id);
        element.addText(QStringLiteral("name"), parameter.name);
        if (parameter.bounds) {
            element.addText(QStringLiteral("valuemin"), parameter.bounds->first);
            element.addText(QStringLiteral("valuemax"), parameter.bounds->second);
        }
        // A structured value brings its own "value" element with children; a plain one gets a text
        // element of that name. The static value comes before the keyframes and is written even
        // when there are some.
        if (parameter.valueNode) {
            element.add(std::move(*parameter.valueNode));
        } else {
            element.addText(QStringLiteral("value"), parameter.value.value_or(QString()));
        }
        for (auto& [when, value] : parameter.keyframes) {
            XmlElement& keyframe = element.add(XmlElement(QStringLiteral("keyframe")));
            keyframe.addText(QStringLiteral("when"), integer(when));
            keyframe.add(std::move(value));
        }
    }
    return filterElement;
}

// Creates the elements of one document and keeps what they share: running ids and the files
// already described. It must be used for a single document, since a second one would refer to
// files that it never describes.
class XMEMLBuild {
public:
    // Keeps a reference to the plan, so the plan must outlive this object.
    explicit XMEMLBuild(const NLEPlan& plan) : plan_(plan) {}

    // An NTSC rate counts in its whole timebase with the ntsc flag: 29.97 is 30 and TRUE.
    static XmlElement rate(const NLERate& rate)
    {
        XmlElement element(QStringLiteral("rate"));
        element.addText(QStringLiteral("timebase"), integer(rate.timebase()));
        element.addText(QStringLiteral("ntsc"), rate.isNTSC() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return element;
    }

    XmlElement rate() const { return rate(plan_.fps); }

    // A movie counts in its own frames, whatever the sequence's rate; stills and sound in the sequence's.
    NLERate fileRate(const NLEAsset& asset) const
    {
        // A movie whose frame rate is unknown (0) falls back to the sequence's rate, which keeps a
        // zero rate out of the file's rate and duration.
        return asset.kind == NLEAsset::Kind::video && asset.frameRate > 0
                   ? NLERate::fromFramesPerSecond(asset.frameRate)
                   : plan_.fps;
    }

    // The source position where the item begins, in frames at the sequence's rate even if the
    // movie has another. At 30 fps a source start of 2.5 s gives 75. A still has no position to
    // seek to, so it begins at 0.
    std::int64_t inFrame(const NLEItem& item) const
    {
        return item.isStill() ? 0 : nearest(plan_.fps.value() * item.sourceStart.seconds());
    }

    // Maps a frame counted from the item's start on the timeline to a source frame. With an in
    // point of 75 and a speed of 2, offset 10 lands on 75 + 20 = 95. Filter keyframes go through
    // here so that they stay on the same picture or sound when an item is retimed.
    std::int64_t mediaFrame(const NLEItem& item, std::int64_t offset) const
    {
        return inFrame(item) + nearest(item.speed.value() * double(offset));
    }

    // Length in sequence frames, the unit a clip item's duration uses. The file description asks
    // for the file's own rate instead.
    std::int64_t assetLength(const NLEAsset& asset) const { return assetLength(asset, plan_.fps); }

    // Whole frames of `asset` at `rate`; a duration probed to the microsecond that falls a hair past a frame
    // boundary does not count one frame more.
    std::int64_t assetLength(const NLEAsset& asset, const NLERate& rate) const
    {
        // A still has no length of its own, so it is given that of the whole timeline.
        if (asset.kind == NLEAsset::Kind::still) {
            return plan_.durationFrames;
        }
        // A started frame counts as a whole one, less a tolerance of a thousandth of a frame. At
        // 30 fps, 10.00001 s is 300.0003 frames and gives 300, while 10.01 s is 300.3 and gives
        // 301.
        return std::int64_t(std::ceil(asset.duration.seconds() * rate.value() - 1e-3));
    }

    // Describes an asset in full on its first use and returns a bare element with the same id
    // afterwards. The first call also records the id, so its result must go into the document, or
    // later references would point at nothing.
    XmlElement file(const NLEAsset& asset)
    {
        if (const auto found = files_.find(asset.id); found != files_.end()) {
            return XmlElement(QStringLiteral("file"), {{QStringLiteral("id"), found->second}});
        }
        // The size is read before the new entry goes in, so the ids run file-1, file-2 and so on
        // without gaps.
        const QString id = QStringLiteral("file-") + integer(std::int64_t(files_.size()) + 1);
        files_[asset.id] = id;
        XmlElement element(QStringLiteral("file"), {{QStringLiteral("id"), id}});
        element.addText(QStringLiteral("name"), QFileInfo(asset.path).fileName());
        element.addText(
            QStringLiteral("pathurl"),
            XmlElement::fileURL(asset.path).replace(QStringLiteral("file:///"), QStringLiteral("file://localhost/")));
        const NLERate ownRate = fileRate(asset);
        element.add(rate(ownRate));
        // Counted at the rate written just above, not the sequence's: a 10 s movie at 60 fps is
        // 600 here, although its clip item in a 30 fps sequence is measured as 300. An empty or
        // unprobed duration is raised to one frame.
        element.addText(QStringLiteral("duration"), integer(std::max<std::int64_t>(1, assetLength(asset, ownRate))));
        XmlElement& media = element.add(XmlElement(QStringLiteral("media")));
        if (!asset.isAudio()) {
            XmlElement& characteristics =
                media.add(XmlElement(QStringLiteral("video"))).add(XmlElement(QStringLiteral("samplecharacteristics")));
            characteristics.add(rate(ownRate));
            characteristics.addText(QStringLiteral("width"), integer(std::int64_t(asset.size.width())));
            characteristics.addText(QStringLiteral("height"), integer(std::int64_t(asset.size.height())));
            characteristics.addText(QStringLiteral("anamorphic"), QStringLiteral("FALSE"));
            characteristics.addText(QStringLiteral("pixelaspectratio"), QStringLiteral("square"));
            characteristics.addText(QStringLiteral("fielddominance"), QStringLiteral("none"));
        }
        // Sound assets have just this audio part. A picture asset gets one beside its video part
        // if it has sound and its id starts with "media-"; for other ids its sound is not
        // mentioned.
        if (asset.isAudio() || (asset.hasAudio && asset.id.startsWith(QLatin1String("media-")))) {
            XmlElement& audio = media.add(XmlElement(QStringLiteral("audio")));
            XmlElement& characteristics = audio.add(XmlElement(QStringLiteral("samplecharacteristics")));
            characteristics.addText(QStringLiteral("depth"), QStringLiteral("24"));
            characteristics.addText(QStringLiteral("samplerate"), integer(asset.sampleRate));
            // A channel count of zero is written as one.
            audio.addText(QStringLiteral("channelcount"), integer(std::max(1, asset.audioChannels)));
        }
        return element;
    }

    // Converts a position in plan pixels to an offset from the frame's middle, as a fraction of
    // the frame's size. In a 1920 by 1080 plan, (1440, 540) gives horiz 0.25 and vert 0, and the
    // left edge gives -0.5. With a zero-sized plan the divisions are not finite and num() writes
    // 0.
    XmlElement center(const NLEPlacement& placement) const
    {
        XmlElement value(QStringLiteral("value"));
        value.addText(QStringLiteral("horiz"),
                      num((placement.center.x() - plan_.size.width() * 0.5) / plan_.size.width()));
        value.addText(QStringLiteral("vert"),
                      num((placement.center.y() - plan_.size.height() * 0.5) / plan_.size.height()));
        return value;
    }

    // Builds the element for an item backed by a file, or nothing if it has no asset. The asset
    // check comes before the id is taken, so skipped items leave no gap in the numbering. Sound
    // ends with its levels; pictures go on to motion and crop.
    std::optional<XmlElement> clipItem(const NLEItem& item)
    {
        if (!item.asset) {
            return std::nullopt;
        }
        const NLEAsset& asset = *item.asset;
        XmlElement element(QStringLiteral("clipitem"),
                           {{QStringLiteral("id"), QStringLiteral("clipitem-") + integer(++clips_)}});
        const std::int64_t in = inFrame(item);
        // Timeline length times speed gives the source length: from 75, 60 frames at speed 2 end
        // at 195. Very slow, short items would round to nothing (1 frame at 0.25 gives 0), hence
        // the minimum of one frame.
        const std::int64_t out = in + std::max<std::int64_t>(1, nearest(item.speed.value() * double(item.frames)));
        element.addText(QStringLiteral("name"), item.name);
        element.addText(QStringLiteral("enabled"), item.enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        // Rounding can push the out point past the measured end of the asset, so the longer of the
        // two is written and out never exceeds the duration.
        element.addText(QStringLiteral("duration"), integer(std::max(out, assetLength(asset))));
        element.add(rate());
        // Start and end place the item on the timeline, in and out select the source. For a
        // retimed item the two spans differ in length by the speed.
        element.addText(QStringLiteral("start"), integer(item.start));
        element.addText(QStringLiteral("end"), integer(item.end()));
        element.addText(QStringLiteral("in"), integer(in));
        element.addText(QStringLiteral("out"), integer(out));
        if (asset.isAudio()) {
            element.add(file(asset));
            XmlElement& source = element.add(XmlElement(QStringLiteral("sourcetrack")));
            source.addText(QStringLiteral("mediatype"), QStringLiteral("audio"));
            source.addText(QStringLiteral("trackindex"), QStringLiteral("1"));
        } else {
            element.addText(QStringLiteral("alphatype"),
                            asset.hasAlpha ? QStringLiteral("straight") : QStringLiteral("none"));
            element.addText(QStringLiteral("pixelaspectratio"), QStringLiteral("square"));
            element.addText(QStringLiteral("anamorphic"), QStringLiteral("FALSE"));
            if (asset.kind == NLEAsset::Kind::still) {
                element.addText(QStringLiteral("stillframe"), QStringLiteral("TRUE"));
            }
            element.add(file(asset));
        }
        if (item.isRetimed()) {
            // Speed is a percentage, so 1.5 is written as 150. It is constant over the item:
            // variablespeed stays 0 and there are no keyframes.
            element.add(
                filter(QStringLiteral("Time Remap"), QStringLiteral("timeremap"), QStringLiteral("motion"),
                       asset.isAudio() ? QStringLiteral("audio") : QStringLiteral("video"),
                       {{QStringLiteral("variablespeed"),
                         QStringLiteral("variablespeed"),
                         std::pair{QStringLiteral("0"), QStringLiteral("1")},
                         QStringLiteral("0"),
                         {},
                         {}},
                        {QStringLiteral("speed"),
                         QStringLiteral("speed"),
                         std::pair{QStringLiteral("-100000"), QStringLiteral("100000")},
                         num(item.speed.value() * 100),
                         {},
                         {}},
                        {QStringLiteral("reverse"), QStringLiteral("reverse"), {}, QStringLiteral("FALSE"), {}, {}},
                        {QStringLiteral("frameblending"),
                         QStringLiteral("frameblending"),
                         {},
                         QStringLiteral("FALSE"),
                         {},
                         {}}}));
        }
        // Sound gets its levels filter even without fades or gain points, because that filter also
        // carries the item's volume.
        if (asset.isAudio()) {
            element.add(levels(item));
            return element;
        }
        // Without keyframes there is no placement to write, and motion() needs at least one.
        // Leaving here skips the crop as well.
        if (item.keyframes.empty()) {
            return element;
        }
        element.add(motion(item));
        if (item.crop) {
            const QRectF& crop = *item.crop;
            // One side's inset as a percentage of the picture, used as both id and name.
            const auto edge = [](const QString& name, double value) {
                return Parameter{name, name, std::pair{QStringLiteral("0"), QStringLiteral("100")}, num(value), {}, {}};
            };
            // The crop rectangle holds edge positions as fractions, but the filter wants the
            // distance cut from each side. A rectangle from 0.1 to 0.8 across gives left 10 and
            // right (1 - 0.8) * 100 = 20.
            element.add(filter(
                QStringLiteral("Crop"), QStringLiteral("crop"), QStringLiteral("motion"), QStringLiteral("video"),
                {edge(QStringLiteral("left"), crop.left() * 100),
                 edge(QStringLiteral("right"), (1 - crop.right()) * 100), edge(QStringLiteral("top"), crop.top() * 100),
                 edge(QStringLiteral("bottom"), (1 - crop.bottom()) * 100)}));
        }
        return element;
    }

    // Builds the volume curve from the fades and the gain points. Points are first gathered as
    // frames from the item's start with a factor, then scaled by the volume and moved to source
    // frames.
    XmlElement levels(const NLEItem& item) const
    {
        std::vector<std::pair<std::int64_t, double>> points;
        // A fade-in of 15 frames gives factor 0 at frame 0 and 1 at frame 15. Without a fade no
        // point is added, so the item starts at its plain volume.
        if (item.fadeIn > 0) {
            points.emplace_back(0, 0.0);
            points.emplace_back(item.fadeIn, 1.0);
        }
        for (const NLEGainPoint& point : item.gain) {
            points.emplace_back(point.frame, point.factor);
        }
        if (item.fadeOut > 0) {
            // The fade-out is measured back from the end: 300 frames with a fade of 30 give factor
            // 1 at 270 and 0 at 300.
            points.emplace_back(item.frames - item.fadeOut, 1.0);
            points.emplace_back(item.frames, 0.0);
        }
        // Gain points may lie inside a fade, so the joined list needs sorting by frame. The stable
        // sort keeps points on the same frame in the order fade-in, gain, fade-out.
        std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Parameter level{QStringLiteral("level"),
                        QStringLiteral("Level"),
                        std::pair{QStringLiteral("0"), QStringLiteral("3.98109")},
                        num(item.volume),
                        {},
                        {}};
        for (const auto& [offset, factor] : points) {
            // With a volume of 0.8, a factor of 0.5 is written as 0.4.
            level.keyframes.emplace_back(mediaFrame(item, offset),
                                         XmlElement::text(QStringLiteral("value"), num(item.volume * factor)));
        }
        return filter(QStringLiteral("Audio Levels"), QStringLiteral("audiolevels"), QStringLiteral("audiolevels"),
                      QStringLiteral("audio"), {std::move(level)});
    }

    // Builds the scale, rotation, centre and anchor of a picture. The item must have at least one
    // keyframe, since the first one supplies the static values; clipItem() checks this before
    // calling.
    XmlElement motion(const NLEItem& item) const
    {
        // The filter takes one scale for both axes, so the two are averaged: 0.5 wide and 0.7 high
        // give 60.
        const auto percent = [](const NLEPlacement& placement) {
            return num((placement.scale.width() + placement.scale.height()) * 0.5 * 100);
        };
        const NLEPlacement& first = item.keyframes.front().placement;
        Parameter scale{QStringLiteral("scale"),
                        QStringLiteral("Scale"),
                        std::pair{QStringLiteral("0"), QStringLiteral("1000")},
                        percent(first),
                        {},
                        {}};
        Parameter centre{QStringLiteral("center"), QStringLiteral("Center"), {}, {}, center(first), {}};
        // A single keyframe means the placement never changes, and the static values already hold
        // it. From two on, all are written, the first included.
        if (item.keyframes.size() >= 2) {
            for (const NLEKeyframe& keyframe : item.keyframes) {
                // Scale and centre share the same source frame, so both change together.
                const std::int64_t when = mediaFrame(item, keyframe.frame);
                scale.keyframes.emplace_back(when,
                                             XmlElement::text(QStringLiteral("value"), percent(keyframe.placement)));
                centre.keyframes.emplace_back(when, center(keyframe.placement));
            }
        }
        // The anchor stays at the middle of the picture, in the same centre-based units as the
        // position.
        XmlElement anchor(QStringLiteral("value"));
        anchor.addText(QStringLiteral("horiz"), QStringLiteral("0"));
        anchor.addText(QStringLiteral("vert"), QStringLiteral("0"));
        return filter(
            QStringLiteral("Basic Motion"), QStringLiteral("basic"), QStringLiteral("motion"), QStringLiteral("video"),
            {std::move(scale),
             {QStringLiteral("rotation"),
              QStringLiteral("Rotation"),
              std::pair{QStringLiteral("-8640"), QStringLiteral("8640")},
              QStringLiteral("0"),
              {},
              {}},
             std::move(centre),
             {QStringLiteral("centerOffset"), QStringLiteral("Anchor Point"), {}, {}, std::move(anchor), {}}});
    }

    // A caption or text overlay as the XML's own "Text" generator: the words, font, size, colour and where the
    // text sits (centre, in the frame's -0.5 to 0.5 units like the motion centre).
    XmlElement generatorItem(const NLEItem& item)
    {
        // The item must have a title; track() tests this before calling.
        const NLETitle& title = *item.title;
        XmlElement element(QStringLiteral("generatoritem"),
                           {{QStringLiteral("id"), QStringLiteral("generatoritem-") + integer(++generators_)}});
        element.addText(QStringLiteral("name"), title.text);
        element.addText(QStringLiteral("enabled"), item.enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        element.addText(QStringLiteral("duration"), integer(item.frames));
        element.add(rate());
        element.addText(QStringLiteral("start"), integer(item.start));
        element.addText(QStringLiteral("end"), integer(item.end()));
        // Generated text has no source to seek in or retime, so it runs from 0 to its timeline
        // length and the speed is not consulted.
        element.addText(QStringLiteral("in"), QStringLiteral("0"));
        element.addText(QStringLiteral("out"), integer(item.frames));
        XmlElement& effect = element.add(XmlElement(QStringLiteral("effect")));
        effect.addText(QStringLiteral("name"), QStringLiteral("Text"));
        effect.addText(QStringLiteral("effectid"), QStringLiteral("Text"));
        effect.addText(QStringLiteral("effectcategory"), QStringLiteral("Text"));
        effect.addText(QStringLiteral("effecttype"), QStringLiteral("generator"));
        effect.addText(QStringLiteral("mediatype"), QStringLiteral("video"));
        // Unlike filter(), this writes no authoringApp attribute, bounds or keyframes. It holds a
        // reference to the effect, which stays valid because nothing more is added to the
        // generator item after it.
        const auto parameter = [&](const QString& id, const QString& name, XmlElement value) {
            XmlElement& added = effect.add(XmlElement(QStringLiteral("parameter")));
            added.addText(QStringLiteral("parameterid"), id);
            added.addText(QStringLiteral("name"), name);
            added.add(std::move(value));
        };
        const auto text = [](const QString& value) { return XmlElement::text(QStringLiteral("value"), value); };
        parameter(QStringLiteral("str"), QStringLiteral("Text"), text(title.text));
        parameter(QStringLiteral("fontname"), QStringLiteral("Font"), text(QStringLiteral("Helvetica Neue")));
        parameter(QStringLiteral("fontsize"), QStringLiteral("Size"), text(num(title.fontSize)));
        parameter(QStringLiteral("fontstyle"), QStringLiteral("Style"), text(QStringLiteral("2")));     // bold
        parameter(QStringLiteral("fontalign"), QStringLiteral("Alignment"), text(QStringLiteral("2"))); // centre
        // The colour is split into separate channels from 0 to 255, with alpha first.
        const QColor color = RenderArt::rgba(title.colorHex);
        XmlElement colorValue(QStringLiteral("value"));
        colorValue.addText(QStringLiteral("alpha"), integer(color.alpha()));
        colorValue.addText(QStringLiteral("red"), integer(color.red()));
        colorValue.addText(QStringLiteral("green"), integer(color.green()));
        colorValue.addText(QStringLiteral("blue"), integer(color.blue()));
        parameter(QStringLiteral("fontcolor"), QStringLiteral("Font Color"), std::move(colorValue));
        // center() reads nothing but the placement's centre, so the scale of 1 by 1 is just a
        // filler.
        parameter(QStringLiteral("origin"), QStringLiteral("Origin"), center(NLEPlacement{{1, 1}, title.center}));
        return element;
    }

    // Writes one track with its items in timeline order. The list is taken by value so that
    // sorting leaves the caller's order alone; items with the same start keep their given order.
    XmlElement track(std::vector<const NLEItem*> items)
    {
        std::stable_sort(items.begin(), items.end(),
                         [](const NLEItem* a, const NLEItem* b) { return a->start < b->start; });
        XmlElement element(QStringLiteral("track"));
        for (const NLEItem* item : items) {
            // A title item with its text set becomes a generator. Anything else is tried as a clip
            // and dropped if it has no asset.
            if (item->role == NLEItem::Role::title && item->title) {
                element.add(generatorItem(*item));
            } else if (std::optional<XmlElement> clip = clipItem(*item)) {
                element.add(std::move(*clip));
            }
        }
        element.addText(QStringLiteral("enabled"), QStringLiteral("TRUE"));
        element.addText(QStringLiteral("locked"), QStringLiteral("FALSE"));
        return element;
    }

private:
    const NLEPlan& plan_;
    // Raised before use, so ids start at 1 and go on from track to track instead of restarting.
    std::int64_t clips_ = 0;
    std::int64_t generators_ = 0;
    // Asset id to the file id given at its first use.
    std::map<QString, QString> files_;
};

} // namespace

// Each reference returned by add() holds until its parent gets another child. The parts are
// therefore filled strictly one after another: timecode before media, video before audio, and
// markers after all tracks.
QByteArray XMEMLWriter::document(const NLEPlan& plan, const std::vector<NLEItem>& items)
{
    XMEMLBuild build(plan);
    XmlElement root(QStringLiteral("xmeml"), {{QStringLiteral("version"), QStringLiteral("4")}});
    XmlElement& sequence =
        root.add(XmlElement(QStringLiteral("sequence"), {{QStringLiteral("id"), QStringLiteral("sequence-1")}}));
    sequence.addText(QStringLiteral("name"), plan.name);
    sequence.addText(QStringLiteral("duration"), integer(plan.durationFrames));
    sequence.add(build.rate());
    XmlElement& timecode = sequence.add(XmlElement(QStringLiteral("timecode")));
    timecode.add(build.rate());
    // The sequence counts from zero in non-drop-frame timecode, whatever its rate.
    timecode.addText(QStringLiteral("string"), QStringLiteral("00:00:00:00"));
    timecode.addText(QStringLiteral("frame"), QStringLiteral("0"));
    timecode.addText(QStringLiteral("displayformat"), QStringLiteral("NDF"));
    XmlElement& media = sequence.add(XmlElement(QStringLiteral("media")));

    XmlElement& video = media.add(XmlElement(QStringLiteral("video")));
    XmlElement& characteristics =
        video.add(XmlElement(QStringLiteral("format"))).add(XmlElement(QStringLiteral("samplecharacteristics")));
    characteristics.add(build.rate());
    characteristics.addText(QStringLiteral("width"), integer(std::int64_t(plan.size.width())));
    characteristics.addText(QStringLiteral("height"), integer(std::int64_t(plan.size.height())));
    characteristics.addText(QStringLiteral("anamorphic"), QStringLiteral("FALSE"));
    characteristics.addText(QStringLiteral("pixelaspectratio"), QStringLiteral("square"));
    characteristics.addText(QStringLiteral("fielddominance"), QStringLiteral("none"));
    characteristics.addText(QStringLiteral("colordepth"), QStringLiteral("24"));
    // Tracks are written from the bottom layer up, so this list sets what covers what: the
    // background lies lowest and the camera highest.
    for (const NLEItem::Role role : {NLEItem::Role::background, NLEItem::Role::shadow, NLEItem::Role::screen,
                                     NLEItem::Role::corners, NLEItem::Role::cursor, NLEItem::Role::camera}) {
        std::vector<const NLEItem*> ofRole;
        for (const NLEItem& item : items) {
            // Items without an asset would yield no clip, so they are left out here and a role
            // made up of nothing else gets no empty track.
            if (item.role == role && item.asset) {
                ofRole.push_back(&item);
            }
        }
        if (!ofRole.empty()) {
            video.add(build.track(ofRole));
        }
    }
    // Captions and text overlays on top.
    for (const std::vector<const NLEItem*>& titles : NLEItem::titleTracks(items)) {
        video.add(build.track(titles));
    }

    // Adding audio may move the video element in memory, so the video reference must not be used
    // from here on.
    XmlElement& audio = media.add(XmlElement(QStringLiteral("audio")));
    audio.addText(QStringLiteral("numOutputChannels"), QStringLiteral("2"));
    XmlElement& audioCharacteristics =
        audio.add(XmlElement(QStringLiteral("format"))).add(XmlElement(QStringLiteral("samplecharacteristics")));
    audioCharacteristics.addText(QStringLiteral("depth"), QStringLiteral("16"));
    audioCharacteristics.addText(QStringLiteral("samplerate"), QStringLiteral("48000"));
    // Sorted from the highest lane down: lanes 1, -1 and -2 become the first, second and third
    // audio track.
    std::map<std::int64_t, std::vector<const NLEItem*>, std::greater<>> audioTracks;
    for (const NLEItem& item : items) {
        if (item.isAudio() && item.asset) {
            audioTracks[item.lane()].push_back(&item);
        }
    }
    for (const auto& [lane, trackItems] : audioTracks) {
        audio.add(build.track(trackItems));
    }

    for (const NLEMarker& marker : plan.markers) {
        // Growing the sequence's children here can invalidate media, video and audio, so no track
        // may be added after this loop starts.
        XmlElement& element = sequence.add(XmlElement(QStringLiteral("marker")));
        element.addText(QStringLiteral("comment"), marker.note);
        element.addText(QStringLiteral("name"), marker.name);
        element.addText(QStringLiteral("in"), integer(marker.frame));
        // A marker shorter than two frames marks a point and has -1 as its out. One at frame 100
        // lasting 30 frames ends at 130.
        element.addText(QStringLiteral("out"),
                        integer(marker.durationFrames < 2 ? -1 : marker.frame + marker.durationFrames));
    }
    return root.document(QStringLiteral("xmeml"));
}

} // namespace vorlen
