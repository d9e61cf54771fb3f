/*
 * Builds sample projects, turns them into a plan, media and items, writes these as FCPXML, XMEML
 * and OTIO, and reads the results back to see that the formats agree. Three small readers reduce a
 * document to a set of placed media clips, which is compared with the set taken straight from the
 * items. Titles and gain keyframes are left out of those sets and have tests of their own. The
 * order is fixed: the plan comes first, the media are made from the plan, and the items from both,
 * so a change to the plan must happen before the items are built. Two further groups hand written
 * files to outside tools and check the plan by itself.
 */
#include "Export/Handoff/AlphaLayerWriter.h"
#include "Export/Handoff/FCPXMLWriter.h"
#include "Export/Handoff/NLEExporter.h"
#include "Export/Handoff/NLEItem.h"
#include "Export/Handoff/OTIOWriter.h"
#include "Export/Handoff/XMEMLWriter.h"

#include "Base/JSONValue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vorlen {
namespace {

// One clip of a timeline as a writer placed it: where it sits (frames) and the source second it starts from.
struct Placed {
    QString track; // role case name
    std::int64_t start = 0;
    std::int64_t frames = 0;
    NLETime sourceStart;
    // Equality looks at all four fields while the ordering below looks at track and start only. A
    // set therefore holds one clip for a given track and start, yet two sets still differ when
    // just a length or a source start differs.
    bool operator==(const Placed&) const = default;
    bool operator<(const Placed& other) const { return std::tie(track, start) < std::tie(other.track, other.start); }
};

// Lets a failed comparison print its clips in readable form, such as "screen@60+30 from" and the
// source time.
std::ostream& operator<<(std::ostream& out, const Placed& placed)
{
    return out << placed.track.toStdString() << "@" << placed.start << "+" << placed.frames << " from "
               << placed.sourceStart.text().toStdString();
}

// A recording of `clipCount` clips laid end to end over `seconds`, some sped up, one frozen, with markers and a
// caption; the recording runs at `frameRate`.
Project makeProject(double frameRate, int clipCount, double seconds, const QString& name)
{
    Project project(name);
    // The recording is twice as long as the edit because the clips skip ahead in it: the last one
    // can reach 1.5 × `seconds` into the source.
    RecordingInfo recording(1920, 1080, QRectF(0, 0, 960, 540), seconds * 2);
    recording.frameRate = frameRate;
    recording.microphoneFile = QStringLiteral("mic.wav");
    recording.systemAudioFile = QStringLiteral("system.wav");
    project.recording = recording;
    const double length = seconds / clipCount;
    for (int i = 0; i < clipCount; ++i) {
        // Sources start 1.5 lengths apart while a plain clip uses one length, so source time and
        // timeline time drift apart from the second clip on. With 4 clips over 8 s, clip 1 sits at
        // 2 s but reads from 3 s. A mix-up of the two times then shows in the comparison.
        Clip clip(i * length * 1.5, i * length * 1.5 + length, RecordingSource{});
        if (i % 3 == 1) {
            // A sped-up clip takes 1.5 lengths of source at speed 1.5 and so still fills one
            // length of timeline. With 2 s clips it reads source 3 s to 6 s in 2 s, and the total
            // stays at `seconds`.
            clip.sourceEnd = clip.sourceStart + length * 1.5;
            clip.speed = 1.5;
        }
        // The middle clip is held for one length, so the total does not change. With 7, 5, 4 or
        // 300 clips it is not one of the sped-up ones; with 2 clips it is, as both conditions pick
        // clip 1.
        if (i == clipCount / 2) {
            clip.freezeDuration = length;
        }
        clip.fadeIn = i == 0 ? 0.5 : 0;
        project.clips.push_back(clip);
    }
    Marker chapter(seconds / 3, 0, QStringLiteral("A-Roll"));
    // The ampersand and angle brackets here, and the quotes in the caption, would break the XML
    // documents if a writer did not escape them.
    chapter.note = QStringLiteral("Intro & <setup>");
    project.markers.push_back(chapter);
    project.markers.push_back(Marker(seconds / 2, 1, std::nullopt));
    CaptionSegment caption;
    caption.start = 0.5;
    caption.end = 1.5;
    caption.text = QStringLiteral("Caption \"one\" & <two>");
    project.captions.segments.push_back(caption);
    // A looping bed under the whole edit and a second one from the middle, ducked under two stretches of speech.
    for (const double start : {0.0, seconds / 2}) {
        ExtraAudioTrack bed;
        // Fixed ids instead of random ones: the bed at 0 ends in 1, the later one in 2. makeMedia
        // uses the same ids as keys for the music files.
        bed.mediaID =
            QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000%1}").arg(start > 0 ? 2 : 1));
        bed.start = start;
        bed.loop = start == 0;
        project.audio.extraTracks.push_back(bed);
    }
    return project;
}

// Places both stretches relative to the length of the plan, so the same shape suits 12 seconds and
// an hour. Over 12 s they are 1.2 to 2.4 s and 7.2 to 7.8 s; the second lies past the middle,
// where both beds are present. Call this before NLEItem::items, which reads the gain from the plan
// it is given.
void addDucking(NLEPlan& plan)
{
    const double seconds = plan.duration().seconds();
    plan.duck =
        DuckShape({TimeRange{seconds * 0.1, seconds * 0.2}, TimeRange{seconds * 0.6, seconds * 0.65}}, 0.5, 0.3);
}

// Describes the media files without creating any; the paths are only text for the writers. The
// space in the folder name makes them encode their file URLs. The plan's project must have a
// recording, because its duration is read without a check.
NLEMedia makeMedia(const NLEPlan& plan, double frameRate)
{
    NLEMedia media;
    media.folder = QStringLiteral("/hand off/Media");
    NLEAsset screen;
    screen.id = QStringLiteral("screen");
    screen.name = QStringLiteral("Screen (as recorded)");
    screen.path = QStringLiteral("/hand off/Media/screen.mov");
    screen.size = QSizeF(1920, 1080);
    screen.frameRate = frameRate;
    // Rounded to the microsecond, so the length need not be a whole number of frames.
    screen.duration = NLETime::fromSeconds(plan.project.recording->duration, 1000000);
    media.screen = screen;
    // The background still is what the FCPXML's primary storyline is made of; everything else connects to it.
    NLEAsset background;
    background.id = QStringLiteral("background");
    background.name = QStringLiteral("Background");
    background.path = QStringLiteral("/hand off/Media/background.png");
    background.kind = NLEAsset::Kind::still;
    background.size = QSizeF(1920, 1080);
    media.background = background;
    for (const auto& [id, name] : {std::pair{QStringLiteral("mic"), QStringLiteral("Microphone")},
                                   std::pair{QStringLiteral("system"), QStringLiteral("System Audio")}}) {
        NLEAsset stem;
        stem.id = id;
        stem.name = name;
        stem.path = QStringLiteral("/hand off/Media/") + id + QStringLiteral(".wav");
        stem.kind = NLEAsset::Kind::audio;
        stem.hasAudio = true;
        stem.audioChannels = 1;
        // Stems are measured in whole samples at 48000 a second; the cast drops a part sample at
        // the end.
        stem.duration = NLETime(std::int64_t(plan.project.recording->duration * 48000), 48000);
        (id == QLatin1String("mic") ? media.mic : media.system) = stem;
    }
    for (const ExtraAudioTrack& bed : plan.project.audio.extraTracks) {
        NLEAsset music;
        music.id = QStringLiteral("music-") + bed.mediaID.toString(QUuid::WithoutBraces).left(8);
        music.name = music.id + QStringLiteral(".wav");
        music.path = QStringLiteral("/hand off/Media/") + music.name;
        music.kind = NLEAsset::Kind::audio;
        music.hasAudio = true;
        music.audioChannels = 2;
        music.sampleRate = 44100;
        // About 7.028 s, which is 210.84 frames at 30 frames per second. The loop of the first bed
        // therefore does not come round on a frame, and the pieces have to be fitted to the frame
        // grid.
        music.duration = NLETime(7 * 44100 + 1234, 44100);
        media.music[bed.mediaID] = music;
    }
    return media;
}

// The reference the readers are measured against. Items without an asset are passed over, just as
// the readers return only clips that have media. The track is the role's case name, so the readers
// must produce the same words.
std::set<Placed> fromItems(const std::vector<NLEItem>& items)
{
    std::set<Placed> placed;
    for (const NLEItem& item : items) {
        if (item.asset) {
            placed.insert({caseName(item.role), item.start, item.frames, item.sourceStart});
        }
    }
    return placed;
}

// A time attribute "a/bs" or "as" as an exact time.
NLETime parseTime(const QString& text)
{
    // Cuts off the unit letter, so the text must not be empty. "1001/30000s" becomes 1001 over
    // 30000, and "5s", which has no slash, becomes 5 over 1.
    const QString body = text.chopped(1);
    const qsizetype slash = body.indexOf(QLatin1Char('/'));
    return slash < 0 ? NLETime(body.toLongLong(), 1)
                     : NLETime(body.left(slash).toLongLong(), body.mid(slash + 1).toLongLong());
}

// Multiplies by the rate as fractions, with no floating point in between: 1001/30000 s at
// 30000/1001 comes to exactly 1 frame. The check relies on NLETime reducing its fraction, since
// only then does a scale of 1 mean a whole number. After a failed check the value is still
// returned and the reading goes on.
std::int64_t exactFrames(const NLETime& time, const NLERate& rate)
{
    const NLETime frames(time.value * rate.num, time.scale * rate.den);
    EXPECT_EQ(frames.scale, 1) << time.text().toStdString() << " is not a whole number of frames at "
                               << rate.text().toStdString();
    return frames.value;
}

QString laneTrack(std::int64_t lane)
{
    // Lanes above zero lie over the background, lanes below it hold sound. The names have to match
    // the role case names that fromItems uses. A lane not listed here counts as music, so beds on
    // lanes of their own all end up under one track name.
    static const std::map<std::int64_t, QString> tracks{
        {0, QStringLiteral("background")}, {1, QStringLiteral("shadow")},  {2, QStringLiteral("screen")},
        {3, QStringLiteral("corners")},    {4, QStringLiteral("cursor")},  {5, QStringLiteral("camera")},
        {-1, QStringLiteral("mic")},       {-2, QStringLiteral("system")}, {-3, QStringLiteral("clipAudio")}};
    const auto found = tracks.find(lane);
    return found != tracks.end() ? found->second : QStringLiteral("music");
}

// Reads the FCPXML back as an editor would: the spine's primary elements (the background still, or a gap where
// there is none) must tile the sequence without a hole or overlap; every clip connected to one of them is placed
// at the primary's offset plus its own. Also checks that every reference resolves, that each primary's connected
// clips come in lane order and that every time on the sequence is a whole number of frames. Returns the clips as
// placed, the background included.
std::set<Placed> readFCPXML(const QByteArray& document, const NLERate& fps)
{
    std::set<QString> ids;
    std::vector<QString> refs;
    std::set<Placed> placed;
    QXmlStreamReader reader(document);
    // Names of the elements now open, outermost first. Its size is the current depth, which tells
    // a primary from a clip connected to it and from anything nested deeper.
    std::vector<QString> open;
    std::int64_t sequenceFrames = -1;
    std::int64_t spineEnd = 0;
    std::int64_t primaryOffset = 0;
    std::size_t primaryDepth = 0;
    std::int64_t lastLaneKey = -1000;
    // A clip is held back here after its start tag, because a time map inside it may still change
    // its source start. It goes into the set when its element ends or the next clip begins.
    std::optional<Placed> pending;
    const auto flush = [&] {
        if (pending) {
            placed.insert(*pending);
            pending.reset();
        }
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            // The ending element is still on the stack at this point, so the sizes stand for a
            // direct child of the primary and for the primary itself. Deeper elements, such as the
            // points of a time map, leave the pending clip alone.
            if (open.size() == primaryDepth + 1 || open.size() == primaryDepth) {
                flush();
            }
            open.pop_back();
            continue;
        }
        if (!reader.isStartElement()) {
            continue;
        }
        const QString parent = open.empty() ? QString() : open.back();
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString element = reader.name().toString();
        open.push_back(element);
        if (attributes.hasAttribute(QStringLiteral("id"))) {
            ids.insert(attributes.value(QStringLiteral("id")).toString());
        }
        for (const char* key : {"ref", "format"}) {
            if (attributes.hasAttribute(QLatin1String(key)) && element != QLatin1String("sequence") &&
                element != QLatin1String("asset") && element != QLatin1String("format")) {
                // References are only collected here and looked up after the whole document is
                // read, so one may stand before the element it names.
                refs.push_back(attributes.value(QLatin1String(key)).toString());
            }
        }
        const auto frames = [&](const char* name) {
            return exactFrames(parseTime(attributes.value(QLatin1String(name)).toString()), fps);
        };
        if (element == QLatin1String("sequence")) {
            sequenceFrames = frames("duration");
            continue;
        }
        if (parent == QLatin1String("spine")) {
            flush();
            EXPECT_TRUE(element == QLatin1String("gap") || element == QLatin1String("video"))
                << element.toStdString() << " in the spine";
            primaryOffset = frames("offset");
            // Comparing with the end of the previous primary finds holes and overlaps alike. If
            // the last one ended at frame 60, the next must start at 60: 61 would be a hole and 59
            // an overlap.
            EXPECT_EQ(primaryOffset, spineEnd) << "the spine has a hole or an overlap";
            const std::int64_t length = frames("duration");
            spineEnd = primaryOffset + length;
            primaryDepth = open.size();
            // Lane order starts afresh under each primary, so the key goes back to a value lower
            // than those of the lanes in use.
            lastLaneKey = -1000;
            if (element == QLatin1String("video")) {
                // Only a still in the spine stands for a background item. A gap takes up time but
                // places nothing.
                pending = Placed{QStringLiteral("background"), primaryOffset, length,
                                 parseTime(attributes.value(QStringLiteral("start")).toString())};
            }
            continue;
        }
        if (primaryDepth && open.size() == primaryDepth + 1 &&
            (element == QLatin1String("asset-clip") || element == QLatin1String("title") ||
             element == QLatin1String("video"))) {
            flush();
            const std::int64_t lane = attributes.value(QStringLiteral("lane")).toLongLong();
            // Turns the lanes into one rising order: 0 and up come first, then the sound lanes
            // going down, as -1 becomes 101 and -2 becomes 102. Equal keys are allowed, since
            // several clips can share a lane.
            const std::int64_t key = lane >= 0 ? lane : 100 - lane;
            EXPECT_LE(lastLaneKey, key) << "lanes out of order";
            lastLaneKey = key;
            const std::int64_t offset = frames("offset");
            const std::int64_t length = frames("duration");
            // Titles take part in the lane and whole-frame checks above but have no media, so they
            // are not returned.
            if (element == QLatin1String("title")) {
                continue;
            }
            pending = Placed{laneTrack(lane), primaryOffset + offset, length,
                             parseTime(attributes.value(QStringLiteral("start")).toString())};
        }
        if (pending && element == QLatin1String("timept") &&
            attributes.value(QStringLiteral("time")) != QLatin1String("0s")) {
            // A retimed clip's start is in the time map's input: map it back to source time.
            const NLETime input = parseTime(attributes.value(QStringLiteral("time")).toString());
            const NLETime output = parseTime(attributes.value(QStringLiteral("value")).toString());
            // The ratio of value to time is the clip's speed. For a point at 2 s with value 3 s it
            // is 1.5, and a start of 2 s becomes 3 s in the source. Each point other than 0s
            // multiplies the start again, so this suits a map with a single such point.
            const double ratio = output.seconds() / input.seconds();
            pending->sourceStart = pending->sourceStart * NLERatio(ratio);
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(spineEnd, sequenceFrames) << "the spine does not fill the sequence";
    for (const QString& ref : refs) {
        EXPECT_TRUE(ids.count(ref)) << "unresolved reference " << ref.toStdString();
    }
    return placed;
}

// Clips name their file by id, and the file's name is kept from the first time it is seen, so
// later clips with just the id still find their track. The source start is read as frames at
// `fps`, so the result can only equal the items when their source starts lie on that frame grid.
std::set<Placed> readXMEML(const QByteArray& document, const NLERate& fps)
{
    std::set<Placed> placed;
    QXmlStreamReader reader(document);
    std::map<QString, QString> fileNames;
    QString currentFile;
    std::optional<Placed> clip;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("clipitem")) {
            const QString name = fileNames[currentFile];
            // The track comes from the file name: "screen.mov" gives screen, a name starting with
            // "music-" gives music, and for the rest the part before the first dot counts, as in
            // "mic.wav" or "background.png".
            clip->track = name.startsWith(QLatin1String("screen"))   ? QStringLiteral("screen")
                          : name.startsWith(QLatin1String("music-")) ? QStringLiteral("music")
                                                                     : name.section(QLatin1Char('.'), 0, 0);
            placed.insert(*clip);
            clip.reset();
        }
        if (!reader.isStartElement()) {
            continue;
        }
        const QString element = reader.name().toString();
        if (element == QLatin1String("clipitem")) {
            clip = Placed{};
        } else if (clip && element == QLatin1String("file")) {
            currentFile = reader.attributes().value(QStringLiteral("id")).toString();
        } else if (clip && element == QLatin1String("name") && !currentFile.isEmpty() &&
                   !fileNames.count(currentFile)) {
            // Reading the text also moves past the end tag, so the loop does not see that tag.
            fileNames[currentFile] = reader.readElementText();
        } else if (clip && !clip->frames &&
                   (element == QLatin1String("start") || element == QLatin1String("end") ||
                    element == QLatin1String("in"))) {
            // Open only until the length is known, so start and end values nested later in the
            // clip cannot overwrite the placement. The order start, end, in matters: an "in" that
            // comes before the end is read here and dropped, and one after it reaches the branch
            // below.
            const std::int64_t value = reader.readElementText().toLongLong();
            if (element == QLatin1String("start")) {
                clip->start = value;
            } else if (element == QLatin1String("end")) {
                clip->frames = value - clip->start;
            }
        } else if (clip && element == QLatin1String("in")) {
            clip->sourceStart = NLETime::frames(reader.readElementText().toLongLong(), fps);
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return placed;
}

// OTIO stores no position for a clip: it follows from the lengths before it on the track. Children
// of 30, 60 and 45 frames start at 0, 30 and 90. Gaps and titles are not returned but must still
// move the cursor on, or the clips after them would come out too early.
std::set<Placed> readOTIO(const JSONValue& timeline)
{
    std::set<Placed> placed;
    const JSONValue::Array& tracks = *(*timeline[QStringLiteral("tracks")])[QStringLiteral("children")]->arrayValue();
    for (const JSONValue& track : tracks) {
        std::int64_t cursor = 0;
        for (const JSONValue& child : *track[QStringLiteral("children")]->arrayValue()) {
            const JSONValue& range = *child[QStringLiteral("source_range")];
            const JSONValue& duration = *range[QStringLiteral("duration")];
            const std::int64_t frames = std::llround(*duration[QStringLiteral("value")]->doubleValue());
            const JSONValue* references = child[QStringLiteral("media_references")];
            // Null for a child without media references, such as a gap, so the test below passes
            // over it.
            const JSONValue* reference = references ? (*references)[QStringLiteral("DEFAULT_MEDIA")] : nullptr;
            // Titles are generator clips with no media: HandoffTitles reads those.
            if (reference &&
                (*reference)[QStringLiteral("OTIO_SCHEMA")]->stringValue() == QStringLiteral("ExternalReference.1")) {
                const JSONValue& start = *range[QStringLiteral("start_time")];
                const double rate = *start[QStringLiteral("rate")]->doubleValue();
                const double value = *start[QStringLiteral("value")]->doubleValue();
                const QString layer =
                    *(*(*child[QStringLiteral("metadata")])[QStringLiteral("vorlen")])[QStringLiteral("layer")]
                         ->stringValue();
                // The start is given as a value at a rate, so dividing gives seconds, which are
                // then put on the microsecond grid used by toMicroseconds.
                placed.insert({layer, cursor, frames, NLETime::fromSeconds(value / rate, 1000000)});
            }
            cursor += frames;
        }
    }
    return placed;
}

// OTIO source starts carry six decimals: compare them to the microsecond.
std::set<Placed> toMicroseconds(std::set<Placed> placed)
{
    std::set<Placed> out;
    // Elements of a set cannot be changed in place, so copies go into a new one. Track and start
    // stay as they are, so no two clips fall together.
    for (Placed clip : placed) {
        clip.sourceStart = NLETime::fromSeconds(clip.sourceStart.seconds(), 1000000);
        out.insert(clip);
    }
    return out;
}

// One project to plan and write. In the short row, 12 s over 7 clips at 30 frames per second makes
// 51.43 frames a clip, so the inner cuts all fall between frames and have to be rounded.
struct PlanCase {
    const char* name;
    double frameRate;
    int clips;
    double seconds;
};

class HandoffTimelines : public testing::TestWithParam<PlanCase> {};

TEST_P(HandoffTimelines, AllThreeAgreeWithTheItemsFrameForFrame)
{
    const PlanCase& row = GetParam();
    NLEOptions options;
    options.frameRate = row.frameRate;
    NLEPlan plan = NLEPlan::make(makeProject(row.frameRate, row.clips, row.seconds, QStringLiteral("Plan")), options);
    addDucking(plan);
    const NLEMedia media = makeMedia(plan, row.frameRate);
    const std::vector<NLEItem> items = NLEItem::items(plan, media);
    // The two beds alone would give two music items. More than two shows that a bed was laid down
    // in several pieces, which the loop is there to cause.
    ASSERT_GT(std::count_if(items.begin(), items.end(),
                            [](const NLEItem& item) { return item.role == NLEItem::Role::music; }),
              2);

    // No drift: the segments tile the timeline and the last one ends where the project does.
    ASSERT_FALSE(plan.segments.empty());
    for (size_t i = 1; i < plan.segments.size(); ++i) {
        ASSERT_EQ(plan.segments[i].start, plan.segments[i - 1].end);
    }
    // The length in frames must match the project's end converted in one step, not a sum of clip
    // lengths that were rounded one by one.
    EXPECT_EQ(plan.durationFrames, plan.frame(plan.project.duration()));

    // One set serves all three formats; only the OTIO comparison is loosened, and only in the
    // source starts.
    const std::set<Placed> expected = fromItems(items);
    EXPECT_EQ(readFCPXML(FCPXMLWriter::document(plan, media, items), plan.fps), expected);
    EXPECT_EQ(readXMEML(XMEMLWriter::document(plan, items), plan.fps), expected);
    EXPECT_EQ(readOTIO(OTIOWriter::timeline(plan, items)), toMicroseconds(expected));
}

// The hour rows reach frame numbers past 200,000 on NTSC sequences (1001/30000 s frames), where a rounding per clip
// would add up to a visible drift over their 300 cuts; the 2,000-clip hour is the benchmark's
// (bench/Export/HandoffBench.cpp).
INSTANTIATE_TEST_SUITE_P(Rows, HandoffTimelines,
                         testing::Values(PlanCase{"short30", 30, 7, 12},
                                         PlanCase{"hourAt2997", 30000.0 / 1001, 300, 3600},
                                         PlanCase{"hourAt5994", 60000.0 / 1001, 300, 3600}),
                         [](const auto& row) { return std::string(row.param.name); });

// Ten minutes recorded at an NTSC rate, handed off at the rate the recording suggests: the sequence runs exactly
// the recording's frames, every time is on the 1001/30000 (or 1001/60000) s grid, the screen clips fill the
// sequence to its last frame, and each format says the rate as it can.
struct NTSCCase {
    const char* name;
    std::int64_t num; // frames per second × 1001
    // Length of the recording: 17982 frames at 30000/1001 last 599.9994 s, a little under ten
    // minutes.
    std::int64_t frames;
};

class HandoffNTSC : public testing::TestWithParam<NTSCCase> {};

TEST_P(HandoffNTSC, TenMinuteRecordingsKeepTheirFrames)
{
    const NTSCCase& row = GetParam();
    const NLERate rate(row.num, 1001);
    Project project = makeProject(rate.value(), 5, 1, QStringLiteral("NTSC"));
    // One clip over the whole recording, cut into pieces by a camera scene in the middle.
    project.recording->duration = NLETime::frames(row.frames, rate).seconds();
    // Replaces the clips from makeProject, whose one second only served to set up the rest. The
    // scene's edges are whole frames at these rates: 200.2 s is frame 6000 at 30000/1001, and
    // 400.4 s is frame 12000.
    project.clips = {Clip(0, project.recording->duration, RecordingSource{})};
    project.scenes.push_back(CameraScene(200.2, 400.4, CameraScene::Layout::screenOnly));
    NLEOptions options;
    options.frameRate = NLEOptions::defaultFrameRate(project);
    const NLEPlan plan = NLEPlan::make(project, options);
    // Has to hold as an exact fraction before going on, since the counts below are all measured in
    // this rate.
    ASSERT_EQ(plan.fps, rate);
    EXPECT_EQ(plan.durationFrames, row.frames);
    NLEMedia media = makeMedia(plan, rate.value());
    // As probed: the file's length to the microsecond.
    media.screen->duration = NLETime::fromSeconds(project.recording->duration, 1000000);
    // The cursor and camera layers over the whole recording: the sequence's rate and frames.
    for (const auto& [low, high] : {std::pair{24, 120}, std::pair{15, 60}}) {
        const NLERate layer = AlphaLayerWriter::layerRate(plan.fps, low, high);
        EXPECT_EQ(layer, rate) << low;
        EXPECT_EQ(AlphaLayerWriter::layerFrames(media.screen->duration.seconds(), layer), row.frames) << low;
    }
    const std::vector<NLEItem> items = NLEItem::items(plan, media);

    const QByteArray fcpxml = FCPXMLWriter::document(plan, media, items);
    std::int64_t screenEnd = 0;
    for (const Placed& clip : readFCPXML(fcpxml, rate)) {
        if (clip.track == QLatin1String("screen")) {
            screenEnd = std::max(screenEnd, clip.start + clip.frames);
        }
    }
    EXPECT_EQ(screenEnd, row.frames);
    EXPECT_TRUE(fcpxml.contains(QStringLiteral("frameDuration=\"1001/%1s\"").arg(row.num).toUtf8()));
    EXPECT_TRUE(fcpxml.contains(
        (QStringLiteral("<sequence format=\"r1\" duration=\"") + plan.duration().text() + QLatin1Char('"')).toUtf8()));

    const QByteArray xmeml = XMEMLWriter::document(plan, items);
    QXmlStreamReader reader(xmeml);
    // Path of open elements, needed because "duration" and "name" mean different things under a
    // sequence and under a file. Reading an element's text moves past its end tag, so those
    // branches have to take the element off the path themselves.
    std::vector<QString> path;
    std::int64_t sequenceFrames = -1;
    std::int64_t screenFileFrames = -1;
    std::set<std::pair<QString, QString>> rates;
    QString fileName;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            path.pop_back();
            continue;
        }
        if (!reader.isStartElement()) {
            continue;
        }
        const QString parent = path.empty() ? QString() : path.back();
        path.push_back(reader.name().toString());
        if (path.back() == QLatin1String("rate")) {
            // Expects the timebase first and the NTSC flag second, then skips to the end of the
            // rate element so that the path stays in step.
            reader.readNextStartElement();
            const QString timebase = reader.readElementText();
            reader.readNextStartElement();
            rates.insert({timebase, reader.readElementText()});
            reader.skipCurrentElement();
            path.pop_back();
        } else if (path.back() == QLatin1String("duration") && parent == QLatin1String("sequence")) {
            sequenceFrames = reader.readElementText().toLongLong();
            path.pop_back();
        } else if (path.back() == QLatin1String("name") && parent == QLatin1String("file")) {
            fileName = reader.readElementText();
            path.pop_back();
        } else if (path.back() == QLatin1String("duration") && parent == QLatin1String("file") &&
                   fileName == QLatin1String("screen.mov")) {
            // Counts only if the file's name has already been read, as the length is matched to
            // the name that came last.
            screenFileFrames = reader.readElementText().toLongLong();
            path.pop_back();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(sequenceFrames, row.frames);
    EXPECT_EQ(screenFileFrames, row.frames);
    // A set keeps one copy of each pair, so one entry means that the rates in the document all
    // agree. XMEML has no fractions here: 29.97 is written as timebase 30 with the NTSC flag TRUE.
    EXPECT_EQ(rates,
              (std::set<std::pair<QString, QString>>{{QString::number(rate.timebase()), QStringLiteral("TRUE")}}));
    for (const Placed& clip : readXMEML(xmeml, rate)) {
        EXPECT_LE(clip.start + clip.frames, row.frames);
    }

    const JSONValue timeline = OTIOWriter::timeline(plan, items);
    EXPECT_EQ(*(*timeline[QStringLiteral("global_start_time")])[QStringLiteral("rate")]->doubleValue(), rate.value());
    std::int64_t screenFrames = 0;
    for (const Placed& clip : readOTIO(timeline)) {
        // Adds up lengths instead of taking the last end, so a missing piece would show. The scene
        // cuts the 17982 frames into 6000, 6000 and 5982.
        screenFrames += clip.track == QLatin1String("screen") ? clip.frames : 0;
    }
    EXPECT_EQ(screenFrames, row.frames);
}

INSTANTIATE_TEST_SUITE_P(Rows, HandoffNTSC,
                         // The odd counts make lengths that probing to the microsecond rounds down, a hair short
                         // of their last frame.
                         testing::Values(NTSCCase{"at2997", 30000, 17982}, NTSCCase{"at5994", 60000, 35964},
                                         NTSCCase{"at2997Odd", 30000, 17981}, NTSCCase{"at5994Odd", 60000, 35962}),
                         [](const auto& row) { return std::string(row.param.name); });

// Gain keyframes as each writer carries them: FCPXML keyframes in decibels, OTIO "duckingGain" entries, XMEML
// audio level keyframes (which also hold the fades).
TEST(HandoffDucking, EveryTimelineCarriesTheItemsEnvelopes)
{
    NLEOptions options;
    NLEPlan plan = NLEPlan::make(makeProject(30, 7, 12, QStringLiteral("Duck")), options);
    addDucking(plan);
    const NLEMedia media = makeMedia(plan, 30);
    const std::vector<NLEItem> items = NLEItem::items(plan, media);
    std::size_t gainPoints = 0;
    std::size_t levelKeyframes = 0;
    for (const NLEItem& item : items) {
        // Only system sound and music may be ducked; the microphone must keep its level.
        EXPECT_TRUE(item.gain.empty() || item.role == NLEItem::Role::system || item.role == NLEItem::Role::music);
        gainPoints += item.gain.size();
        if (item.isAudio()) {
            // A fade is written as two level keyframes, one at either end, on top of the gain
            // points. Fades on picture items are left out because only audio levels are counted in
            // the XMEML.
            levelKeyframes += item.gain.size() + (item.fadeIn > 0 ? 2 : 0) + (item.fadeOut > 0 ? 2 : 0);
        }
    }
    // Makes sure there is something to count; with no gain points the comparisons below would hold
    // at zero.
    ASSERT_GT(gainPoints, 8u);

    std::size_t fcpxmlPoints = 0;
    QXmlStreamReader fcpxml(FCPXMLWriter::document(plan, media, items));
    while (!fcpxml.atEnd()) {
        // The dB ending picks out the gain keyframes, so keyframes of other values are not
        // counted.
        if (fcpxml.readNext() == QXmlStreamReader::StartElement && fcpxml.name() == QLatin1String("keyframe") &&
            fcpxml.attributes().value(QStringLiteral("value")).endsWith(QLatin1String("dB"))) {
            ++fcpxmlPoints;
        }
    }
    EXPECT_EQ(fcpxmlPoints, gainPoints);

    std::size_t otioPoints = 0;
    const JSONValue timeline = OTIOWriter::timeline(plan, items);
    for (const JSONValue& track : *(*timeline[QStringLiteral("tracks")])[QStringLiteral("children")]->arrayValue()) {
        for (const JSONValue& child : *track[QStringLiteral("children")]->arrayValue()) {
            const JSONValue* metadata = child[QStringLiteral("metadata")];
            const JSONValue* vorlen = metadata ? (*metadata)[QStringLiteral("vorlen")] : nullptr;
            const JSONValue* gain = vorlen ? (*vorlen)[QStringLiteral("duckingGain")] : nullptr;
            // Children without the entry add nothing, whichever step of the lookup comes back
            // null.
            otioPoints += gain && gain->arrayValue() ? gain->arrayValue()->size() : 0;
        }
    }
    EXPECT_EQ(otioPoints, gainPoints);

    std::size_t xmemlKeyframes = 0;
    QString effect;
    QXmlStreamReader xmeml(XMEMLWriter::document(plan, items));
    while (!xmeml.atEnd()) {
        if (xmeml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xmeml.name() == QLatin1String("effectid")) {
            // Holds until the next effect id, so a keyframe belongs to the effect named last
            // before it. This needs the id to stand before the keyframes in the document.
            effect = xmeml.readElementText();
        } else if (xmeml.name() == QLatin1String("keyframe") && effect == QLatin1String("audiolevels")) {
            ++xmemlKeyframes;
        }
    }
    EXPECT_EQ(xmemlKeyframes, levelKeyframes);
}

// The timelines written to files with awkward names, then checked by tools of their own: xmllint for the XML
// documents and a JSON Schema of the OpenTimelineIO objects (ajv) for the .otio file.
class HandoffFiles : public testing::Test {
protected:
    // The project name packs in what can go wrong in XML, JSON or a path: an accent, an ampersand,
    // angle brackets, both kinds of quote, a slash and a colon. The members are filled in order,
    // since the media need the plan and the items need both.
    void SetUp() override
    {
        NLEOptions options;
        Project project = makeProject(30, 5, 10, QStringLiteral("Caf\u00E9 & <\"quotes\"> 'n' a/b:c"));
        plan_ = NLEPlan::make(project, options);
        media_ = makeMedia(plan_, 30);
        items_ = NLEItem::items(plan_, media_);
    }

    // The file is closed when this returns, so its bytes are on disk before an outside tool opens
    // the path.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The folder and its files are deleted with the fixture, after the outside tools have
    // finished.
    QTemporaryDir folder_;
    NLEPlan plan_;
    NLEMedia media_;
    std::vector<NLEItem> items_;
};

TEST_F(HandoffFiles, XMLDocumentsAreWellFormedForXmllint)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    const QStringList files{write(QStringLiteral("t.fcpxml"), FCPXMLWriter::document(plan_, media_, items_)),
                            write(QStringLiteral("t.xml"), XMEMLWriter::document(plan_, items_))};
    QProcess process;
    // With --noout the tool parses the files and reports errors but does not print the documents,
    // so the exit code carries the result.
    process.start(xmllint, QStringList{QStringLiteral("--noout")} + files);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST_F(HandoffFiles, OTIOFileMatchesTheSchema)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString data = qEnvironmentVariable("VORLEN_TEST_DATA");
    if (node.isEmpty() || data.isEmpty()) {
        GTEST_SKIP() << "node or the test data folder is missing";
    }
    const QString otio = write(QStringLiteral("t.otio"), OTIOWriter::timeline(plan_, items_).pretty());
    QProcess process;
    process.start(node, {QDir(data).filePath(QStringLiteral("handoff/check-otio.mjs")),
                         QDir(data).filePath(QStringLiteral("handoff/otio.schema.json")), otio});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The script's exit codes are told apart here: 77 means its validator is missing and skips the
    // test, 0 means the file matches. The malformed timeline further down expects 1.
    if (process.exitCode() == 77) {
        GTEST_SKIP() << "ajv is not installed (npm ci in tests/sdk)";
    }
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString()
                                     << process.readAllStandardError().toStdString();
    // The JSON keeps slashes and the name as typed.
    QFile file(otio);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The space in the folder must appear as %20, while the slashes stay plain and are not written
    // as \/.
    EXPECT_TRUE(bytes.contains("\"target_url\": \"file:///hand%20off/Media/screen.mov\""))
        << bytes.left(2000).toStdString();
    EXPECT_EQ(*(*JSONValue::parse(bytes))[QStringLiteral("name")]->stringValue(), plan_.name);
}

// Proves that the schema check can fail: if the script accepted whatever it got, the matching test
// above would mean nothing.
TEST(HandoffSchema, RejectsAMalformedTimeline)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString data = qEnvironmentVariable("VORLEN_TEST_DATA");
    if (node.isEmpty() || data.isEmpty()) {
        GTEST_SKIP() << "node or the test data folder is missing";
    }
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("bad.otio")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A clip without its source range, in a track of an unknown kind.
    file.write(R"({"OTIO_SCHEMA": "Timeline.1", "name": "x", "global_start_time": null, "metadata": {},
      "tracks": {"OTIO_SCHEMA": "Stack.1", "name": "Tracks", "enabled": true, "source_range": null, "effects": [],
      "markers": [], "metadata": {}, "children": [{"OTIO_SCHEMA": "Track.1", "name": "V", "kind": "Picture",
      "enabled": true, "source_range": null, "effects": [], "markers": [], "metadata": {}, "children": [
      {"OTIO_SCHEMA": "Clip.2", "name": "c", "enabled": true, "effects": [], "markers": [], "metadata": {},
       "media_references": {}, "active_media_reference_key": "DEFAULT_MEDIA"}]}]}})");
    // Closing writes out what is still buffered, so the script reads the whole document.
    file.close();
    QProcess process;
    process.start(node, {QDir(data).filePath(QStringLiteral("handoff/check-otio.mjs")),
                         QDir(data).filePath(QStringLiteral("handoff/otio.schema.json")), file.fileName()});
    ASSERT_TRUE(process.waitForFinished(60000));
    if (process.exitCode() == 77) {
        GTEST_SKIP() << "ajv is not installed (npm ci in tests/sdk)";
    }
    EXPECT_EQ(process.exitCode(), 1);
}

// A caption and a text overlay that share frames: each timeline carries both with their words and frames, the
// FCPXML as titles, the Premiere XML as Text generators and the OTIO as Text generator clips on tracks of their
// own, so neither is cut short.
TEST(HandoffTitles, EveryTimelineCarriesCaptionsAndTextOverlays)
{
    Project project = makeProject(30, 4, 8, QStringLiteral("Titles"));
    // At 30 frames per second the overlay covers frames 30 to 90 and the caption from makeProject
    // 15 to 45, so they share 30 to 45.
    Overlay overlay(Overlay::Kind::text, 1, 3, QRectF(0.1, 0.1, 0.3, 0.1));
    overlay.text = QStringLiteral("Look <here>");
    overlay.colorHex = QStringLiteral("#FFF");
    project.overlays.push_back(overlay);
    const NLEPlan plan = NLEPlan::make(project, {});
    const NLEMedia media = makeMedia(plan, 30);
    const std::vector<NLEItem> items = NLEItem::items(plan, media);
    // Words → [start, end) frames, as the plan has them.
    std::map<QString, std::pair<std::int64_t, std::int64_t>> expected;
    for (const NLETitle& title : plan.titles) {
        // Keyed by the words, so the two titles need different texts; the size check below would
        // notice if they fell together.
        expected[title.text] = {title.start, title.end};
    }
    ASSERT_EQ(expected.size(), 2u);
    // Confirms the overlap this test depends on. Without shared frames, a single track could hold
    // both titles and nothing would need to be cut.
    ASSERT_LT(expected[QStringLiteral("Look <here>")].first, expected[plan.titles[0].text].second);

    std::map<QString, std::pair<std::int64_t, std::int64_t>> otio;
    const JSONValue timeline = OTIOWriter::timeline(plan, items);
    for (const JSONValue& track : *(*timeline[QStringLiteral("tracks")])[QStringLiteral("children")]->arrayValue()) {
        // Positions are found as in readOTIO, by adding up lengths, starting from zero on each
        // track.
        std::int64_t cursor = 0;
        for (const JSONValue& child : *track[QStringLiteral("children")]->arrayValue()) {
            const std::int64_t frames = std::llround(
                *(*(*child[QStringLiteral("source_range")])[QStringLiteral("duration")])[QStringLiteral("value")]
                     ->doubleValue());
            const JSONValue* references = child[QStringLiteral("media_references")];
            const JSONValue* reference = references ? (*references)[QStringLiteral("DEFAULT_MEDIA")] : nullptr;
            if (reference &&
                (*reference)[QStringLiteral("OTIO_SCHEMA")]->stringValue() == QStringLiteral("GeneratorReference.1")) {
                const QString words =
                    *(*(*reference)[QStringLiteral("parameters")])[QStringLiteral("text")]->stringValue();
                otio[words] = {cursor, cursor + frames};
            }
            cursor += frames;
        }
    }
    EXPECT_EQ(otio, expected);

    std::map<QString, std::pair<std::int64_t, std::int64_t>> xmeml;
    QXmlStreamReader reader(XMEMLWriter::document(plan, items));
    std::int64_t start = -1;
    std::int64_t end = -1;
    QString parameter;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == QLatin1String("generatoritem")) {
            // Forgets the times of the element before. After this the first start and the first
            // end win, because the branches below only accept a value while theirs is still
            // negative.
            start = end = -1;
        } else if (reader.name() == QLatin1String("start") && start < 0) {
            start = reader.readElementText().toLongLong();
        } else if (reader.name() == QLatin1String("end") && end < 0) {
            end = reader.readElementText().toLongLong();
        } else if (reader.name() == QLatin1String("parameterid")) {
            parameter = reader.readElementText();
        } else if (reader.name() == QLatin1String("value") && parameter == QLatin1String("str")) {
            // The words are the value of the parameter with the id "str". The id must come before
            // the value, as it is remembered from the element read earlier.
            xmeml[reader.readElementText()] = {start, end};
        }
    }
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(xmeml, expected);

    // The short colour is the white the rendered overlay shows, in every format.
    EXPECT_TRUE(FCPXMLWriter::document(plan, media, items).contains("fontColor=\"1 1 1 1\""));

    // The readme says where each timeline put them, and what the OTIO cannot do with them.
    const QString readme = NLEExporter::readme(
        plan, media, {{NLEFormat::otio, QStringLiteral("/h/T.otio")}, {NLEFormat::xmeml, QStringLiteral("/h/T.xml")}},
        QStringLiteral("/h/T.srt"));
    EXPECT_TRUE(readme.contains(
        QStringLiteral("Text generators in the Premiere XML, Text generator clips in the OTIO and the .srt\n")))
        << readme.toStdString();
    EXPECT_FALSE(readme.contains(QStringLiteral("titles in the FCPXML")));
    EXPECT_TRUE(readme.contains(QStringLiteral("OTIO has no standard text clip")));
}

TEST(HandoffPlan, MarkersTitlesAndSegmentsFollowTheProject)
{
    NLEOptions options;
    const NLEPlan plan = NLEPlan::make(makeProject(30, 4, 8, QStringLiteral("P")), options);
    ASSERT_EQ(plan.markers.size(), 2u);
    EXPECT_TRUE(plan.markers[0].isChapter);
    // The marker's note becomes the name shown and its own name moves to the note. A marker with
    // neither, like the second one, is called "Marker".
    EXPECT_EQ(plan.markers[0].name, QStringLiteral("Intro & <setup>"));
    EXPECT_EQ(plan.markers[0].note, QStringLiteral("A-Roll"));
    EXPECT_EQ(plan.markers[1].name, QStringLiteral("Marker"));
    EXPECT_EQ(plan.markers[1].durationFrames, 30);
    ASSERT_EQ(plan.titles.size(), 1u);
    // The caption runs from 0.5 to 1.5 s, which is frames 15 to 45 at 30 per second.
    EXPECT_EQ(plan.titles[0].start, 15);
    EXPECT_EQ(plan.titles[0].end, 45);
    // The freeze clip holds its source frame at speed 1; the sped-up clip keeps its exact ratio.
    EXPECT_TRUE(plan.segments[2].isFreeze);
    EXPECT_TRUE(plan.segments[2].speed.isOne());
    EXPECT_EQ(plan.segments[1].speed, NLERatio(1.5));
}

TEST(HandoffPlan, InOutTrimsTheTimelineAndScenesCutSegments)
{
    Project project = makeProject(30, 2, 10, QStringLiteral("P"));
    project.scenes.push_back(CameraScene(2, 3, CameraScene::Layout::cameraOnly));
    project.inPoint = 1;
    project.outPoint = 6;
    NLEOptions options;
    NLEPlan whole = NLEPlan::make(project, options);
    ASSERT_EQ(whole.segments.size(), 4u); // 0–60, 60–90 (camera only), 90–150, 150–300
    EXPECT_EQ(whole.segments[1].scene, CameraScene::Layout::cameraOnly);
    // Still inside the first clip, which reads from source 0 at normal speed, so frame 90 is
    // source second 3.
    EXPECT_EQ(whole.segments[2].sourceStart, NLETime(3, 1));
    // With useInOut left off, the plan covers the whole edit and its copy of the project no longer
    // has an in point.
    EXPECT_FALSE(whole.project.inPoint.has_value());
    options.useInOut = true;
    const NLEPlan trimmed = NLEPlan::make(project, options);
    // From 1 s to 6 s is 5 s, or 150 frames.
    EXPECT_EQ(trimmed.durationFrames, 150);
    // A camera-only stretch has no screen clip.
    const std::vector<NLEItem> items = NLEItem::items(whole, makeMedia(whole, 30));
    for (const NLEItem& item : items) {
        EXPECT_FALSE(item.role == NLEItem::Role::screen && item.segment == 1);
    }
}

} // namespace
} // namespace vorlen
