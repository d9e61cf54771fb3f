/*
 * Checks the whole project document: the defaults of a new one, its JSON form in both directions,
 * its duration and its equality. Most JSON tests start from fullProject, change one thing in its
 * object tree, and decode the result. The reload tests take the longer path through
 * encodeDocument, formatted text, the parser and decodeDocument. The two key lists state the file
 * format: required keys must be present and not null, while optional ones may be missing or null.
 * Failures must carry an error code or a path that leads to the bad value.
 */
#include "Core/Document/Project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vorlen {
namespace {

// The list serves as the exact key set of a new document and as the parameters of the missing-key
// test. A new required field has to be added here, or the size check fails.
const char* const kRequiredKeys[] = {"version", "id",         "name",       "createdAt", "media",  "clips",
                                     "zooms",   "markers",    "markerTags", "overlays",  "scenes", "captions",
                                     "canvas",  "background", "screen",     "cursor",    "camera", "keystrokes",
                                     "audio",   "autoZoom",   "motion"};
// These are written only when they hold a value, so a new document has none of them.
const char* const kOptionalKeys[] = {"recording", "inPoint", "outPoint", "thumbnailTime", "secretScan"};

// A document with every field away from its default, including all five optional ones.
Project fullProject()
{
    Project project(QStringLiteral("Quarterly demo"));
    project.version = 1;
    RecordingInfo recording(2880, 1800, QRectF(0, 0, 1440, 900), 42.5);
    recording.microphoneFile = QStringLiteral("mic.m4a");
    project.recording = recording;

    MediaItem item(QStringLiteral("B-roll"), QStringLiteral("media/broll.mp4"), MediaItem::Kind::video);
    item.duration = 8;
    project.media.push_back(item);

    project.clips.emplace_back(0, 10, RecordingSource{});
    Clip fast(10, 20, RecordingSource{});
    fast.speed = 2;
    project.clips.push_back(fast);
    // The clip refers to the media item by id, and the copy already stored in project.media keeps
    // that same id.
    Clip still(3, 4, MediaSource{item.id});
    still.freezeDuration = 3;
    project.clips.push_back(still);

    project.zooms.emplace_back(1, 4, 2, FixedFocus{0.25, 0.75});
    // One marker has a tag and the next has none, so both JSON forms of a marker are in the
    // document.
    project.markers.emplace_back(2, 1.5, QString(Marker::mistakeTag));
    project.markers.emplace_back(7, 0, std::nullopt);
    project.markerTags.push_back(QStringLiteral("Intro"));

    Overlay title(Overlay::Kind::text, 0, 3, QRectF(0.1, 0.1, 0.8, 0.2));
    title.text = QStringLiteral("Hello, “world”");
    project.overlays.push_back(title);
    // A plain title and a mask together cover overlays with and without a redaction.
    Overlay mask(Overlay::Kind::blur, 1, 2, QRectF(0, 0, 1, 1));
    mask.redaction = Redaction(SecretKind::creditCard, QStringLiteral("•••• 4242"), QStringLiteral("0a1b"), 1, 2,
                               {RedactionKey{1, CGRectCodable(0.2, 0.2, 0.1, 0.05)}});
    project.overlays.push_back(mask);
    project.scenes.emplace_back(5, 9, CameraScene::Layout::sideBySide);
    project.captions.segments.push_back(
        CaptionSegment(0.5, 1.5, QStringLiteral("hi"), std::vector<CaptionWord>{{0.5, 1.5, QStringLiteral("hi")}}));

    project.inPoint = 1;
    project.outPoint = 17.5;
    project.thumbnailTime = 2.25;
    project.secretScan =
        SecretScanInfo(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC), 0.5, 1200, 300, 4, 12.75);
    return project;
}

// Uses EXPECT and not ASSERT because a fatal assertion returns from its function without a value,
// which works only in functions returning void.
Result<Project> decodeText(const QByteArray& text)
{
    const Result<JSONValue> json = JSONValue::parse(text);
    EXPECT_TRUE(json.has_value());
    return decodeDocument<Project>(json.value());
}

TEST(ProjectTest, NewDocumentDefaults)
{
    // createdAt drops its milliseconds, so it can lie before this reading. If the clock shows
    // 10:00:00.700, the project gets 10:00:00.000, and the lower bound must be cut to the whole
    // second as well.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Project project(QStringLiteral("Demo"));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(project.version, 1);
    EXPECT_EQ(project.name, QStringLiteral("Demo"));
    EXPECT_FALSE(project.id.isNull());
    EXPECT_NE(project.id, Project(QStringLiteral("Demo")).id);
    EXPECT_EQ(project.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(project.createdAt.time().msec(), 0);
    // Creation time to the whole second, taken between the two readings of the clock.
    EXPECT_GE(project.createdAt, before.addMSecs(-before.time().msec()));
    EXPECT_LE(project.createdAt, after);
    EXPECT_FALSE(project.recording);
    EXPECT_TRUE(project.media.empty() && project.clips.empty() && project.zooms.empty() && project.markers.empty() &&
                project.overlays.empty() && project.scenes.empty());
    // A new document is not entirely empty: it starts with two marker tags, and their order
    // counts.
    EXPECT_EQ(project.markerTags, (std::vector<QString>{QStringLiteral("B-Roll"), QStringLiteral("A-Roll")}));
    EXPECT_EQ(project.captions, CaptionTrack());
    EXPECT_EQ(project.canvas, CanvasSettings());
    EXPECT_EQ(project.background, BackgroundSettings());
    EXPECT_EQ(project.screen, ScreenStyle());
    EXPECT_EQ(project.cursor, CursorSettings());
    EXPECT_EQ(project.camera, CameraSettings());
    EXPECT_EQ(project.keystrokes, KeystrokeSettings());
    EXPECT_EQ(project.audio, AudioSettings());
    EXPECT_EQ(project.autoZoom, AutoZoomSettings());
    EXPECT_EQ(project.motion, MotionSettings());
    EXPECT_FALSE(project.inPoint || project.outPoint || project.thumbnailTime || project.secretScan);
    EXPECT_EQ(project.duration(), 0);
}

TEST(ProjectTest, NewDocumentEqualsItsReload)
{
    // Equality on createdAt is finer than a second, so the reload succeeds only if the text
    // restores the exact instant.
    const Project project(QStringLiteral("Fresh"));
    const Result<JSONValue> json = encodeDocument(project);
    ASSERT_TRUE(json.has_value());
    const Result<Project> reloaded = decodeText(json.value().pretty());
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error().message.toStdString();
    EXPECT_EQ(reloaded.value(), project);
}

TEST(ProjectTest, NewDocumentWritesEveryKeyButTheOptionalOnes)
{
    Project project(QStringLiteral("Demo"));
    JSONValue json = project.toJSON();
    // The size together with the lookups below proves that the written keys are exactly the
    // required ones, with no extras.
    EXPECT_EQ(json.objectValue()->size(), std::size(kRequiredKeys));
    for (const char* key : kRequiredKeys) {
        EXPECT_NE(json[key], nullptr) << key;
    }
    for (const char* key : kOptionalKeys) {
        EXPECT_EQ(json[key], nullptr) << key;
    }
    // Setting one optional field is enough to make its key appear in the next toJSON call.
    project.inPoint = 3;
    json = project.toJSON();
    ASSERT_NE(json["inPoint"], nullptr);
    EXPECT_EQ(json["inPoint"]->doubleValue(), 3.0);
}

TEST(ProjectTest, FullDocumentRoundTripsByteForByte)
{
    const Project project = fullProject();
    const Result<JSONValue> first = encodeDocument(project);
    ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
    // Confirms that the fixture really fills all the optional fields. Otherwise the round trip
    // could pass without testing them.
    for (const char* key : kOptionalKeys) {
        EXPECT_NE(first.value()[key], nullptr) << key;
    }
    const QByteArray text = first.value().pretty();

    const Result<Project> decoded = decodeText(text);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded.value(), project);
    // Comparing the text as well as the objects catches differences that equality cannot see, such
    // as a changed key order or number format.
    const Result<JSONValue> second = encodeDocument(decoded.value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second.value().pretty(), text);
}

class ProjectRequiredKeyTest : public testing::TestWithParam<const char*> {};

TEST_P(ProjectRequiredKeyTest, MissingKeyFailsNamingIt)
{
    // The fixture is rebuilt for each key, so exactly one key is missing per run.
    JSONValue json = fullProject().toJSON();
    json.objectValue()->erase(QString::fromUtf8(GetParam()));
    const Result<Project> project = decodeDocument<Project>(json);
    ASSERT_FALSE(project.has_value());
    EXPECT_EQ(project.error().code, Error::Code::decoding);
    // The key is searched for with its quotes, so a short one such as id cannot match by chance
    // inside a longer word of the message.
    EXPECT_TRUE(project.error().message.contains(QStringLiteral("\"%1\"").arg(QLatin1String(GetParam()))))
        << project.error().message.toStdString();
}

// The keys double as test names, so they must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, ProjectRequiredKeyTest, testing::ValuesIn(kRequiredKeys),
                         [](const auto& row) { return std::string(row.param); });

TEST(ProjectTest, NestedFailureNamesItsPath)
{
    // The damage is done to the third clip, so the path must give the zero-based index 2 as well
    // as the missing field.
    JSONValue json = fullProject().toJSON();
    (*(*json.objectValue())[QStringLiteral("clips")].arrayValue())[2].objectValue()->erase(
        QStringLiteral("sourceStart"));
    const Result<Project> project = decodeDocument<Project>(json);
    ASSERT_FALSE(project.has_value());
    EXPECT_TRUE(project.error().message.contains(QLatin1String("clips[2]"))) << project.error().message.toStdString();
    EXPECT_TRUE(project.error().message.contains(QLatin1String("sourceStart")));
}

TEST(ProjectTest, OptionalKeysMissingOrNullReadAsAbsent)
{
    // The first pass removes the optional keys and the second sets them to null. Both must read as
    // no value.
    for (const bool asNull : {false, true}) {
        JSONValue json = fullProject().toJSON();
        for (const char* key : kOptionalKeys) {
            if (asNull) {
                (*json.objectValue())[QString::fromUtf8(key)] = JSONValue();
            } else {
                json.objectValue()->erase(QString::fromUtf8(key));
            }
        }
        const Result<Project> project = decodeDocument<Project>(json);
        ASSERT_TRUE(project.has_value()) << project.error().message.toStdString();
        EXPECT_FALSE(project.value().recording || project.value().inPoint || project.value().outPoint ||
                     project.value().thumbnailTime || project.value().secretScan);
    }
}

TEST(ProjectTest, RequiredKeyHoldingNullFails)
{
    // Null stands for absence only in optional keys. A required list must be an array, even if it
    // is empty.
    JSONValue json = fullProject().toJSON();
    (*json.objectValue())[QStringLiteral("markerTags")] = JSONValue();
    EXPECT_FALSE(decodeDocument<Project>(json).has_value());
}

TEST(ProjectTest, ExtraKeyIsDroppedAndVersionIsKept)
{
    JSONValue json = fullProject().toJSON();
    (*json.objectValue())[QStringLiteral("futureFeature")] = JSONValue::object({{"enabled", true}});
    (*json.objectValue())[QStringLiteral("version")] = 2;
    // Decoding accepts version 2 although new documents have version 1, and writes the number back
    // unchanged. The unknown key is lost on the next save, because only known fields are kept.
    const Result<Project> project = decodeDocument<Project>(json);
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project.value().version, 2);
    const JSONValue written = project.value().toJSON();
    EXPECT_EQ(written["futureFeature"], nullptr);
    EXPECT_EQ(written["version"]->intValue(), 2);
}

TEST(ProjectTest, NonFiniteNumbersAreNotWritten)
{
    Project project = fullProject();
    // JSON has no form for NaN, so encodeDocument must refuse the whole document and name the
    // field, here the speed of the second clip.
    project.clips[1].speed = std::numeric_limits<double>::quiet_NaN();
    const Result<JSONValue> json = encodeDocument(project);
    ASSERT_FALSE(json.has_value());
    EXPECT_EQ(json.error().code, Error::Code::encoding);
    EXPECT_TRUE(json.error().message.contains(QLatin1String("clips[1].speed"))) << json.error().message.toStdString();
}

struct DurationCase {
    const char* name;
    std::vector<Clip> clips;
    double expected;
};

// Sets speed and freeze directly, so the cases can hold odd values such as a zero speed or a
// reversed range.
Clip clipOf(double start, double end, double speed, std::optional<double> freeze = std::nullopt)
{
    Clip clip(start, end, RecordingSource{});
    clip.speed = speed;
    clip.freezeDuration = freeze;
    return clip;
}

class ProjectDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(ProjectDurationTest, SumsTimelineLengths)
{
    Project project(QStringLiteral("d"));
    project.clips = GetParam().clips;
    // The in and out points and a zoom reaching to 100 are decoys: duration must come from the
    // clips alone.
    project.inPoint = 1;
    project.outPoint = 2;
    project.zooms.emplace_back(0, 100, 2, FollowCursorFocus{});
    EXPECT_DOUBLE_EQ(project.duration(), GetParam().expected);
}

// The mixed row adds 10 / 1 + 10 / 2 + 3 = 18, where the freeze counts its own length. The
// reversed clip 5 to 2 adds 0 and not -3. At zero speed one source second lasts 100, as if the
// speed were 0.01, so the length stays finite.
INSTANTIATE_TEST_SUITE_P(Clips, ProjectDurationTest,
                         testing::Values(DurationCase{"none", {}, 0},
                                         DurationCase{
                                             "mixed", {clipOf(0, 10, 1), clipOf(10, 20, 2), clipOf(4, 4, 1, 3.0)}, 18},
                                         DurationCase{"reversedAddsNothing", {clipOf(0, 10, 1), clipOf(5, 2, 1)}, 10},
                                         DurationCase{"zeroSpeed", {clipOf(0, 1, 0)}, 100}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ProjectTest, EqualityIsOrderAndInstantSensitive)
{
    const Project project = fullProject();
    Project swapped = project;
    // The same two markers in another order make a different document.
    std::swap(swapped.markers[0], swapped.markers[1]);
    EXPECT_NE(swapped, project);

    Project later = project;
    // Half a second is enough to make documents unequal, so the comparison does not round to whole
    // seconds.
    later.createdAt = project.createdAt.addMSecs(500);
    EXPECT_NE(later, project);

    Project copy = project;
    EXPECT_EQ(copy, project);
    // The line is copied, changed and put back with replace. The inequality shows that comparison
    // reaches down to single caption words, and that editing the copy leaves the original project
    // as it was.
    CaptionSegment line = copy.captions.segments[0];
    line.words[0].end = 1.25;
    copy.captions.segments.replace(0, line);
    EXPECT_NE(copy, project);
}

} // namespace
} // namespace vorlen
