/*
 * Tests how an outside screen movie and its events file become a project bundle. The first half
 * calls the steps directly: decoding captions, cleaning their times, describing the recording,
 * staging a bundle and parsing the arguments. The second half runs make-project as a child process
 * and opens the bundle it wrote, with a generated two-second movie and an events file as input. A
 * recurring rule is that a bundle appears under its final name only when it is complete, and a
 * failed run leaves none behind.
 */
#include "App/Verbs/ProjectImport.h"

#include "App/Verbs/CommandLine.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Bundle/StagedBundle.h"
#include "Core/Document/Project.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/MediaFixtures.h"
#include "TestNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

using Narration = ProjectImport::Narration;

// A file that can't be opened gives the same empty result as an empty file, so two missing files
// would compare equal. Callers compare against an input they know has content.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT needs it. A failed assertion leaves only this function, and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Entries of a folder, hidden ones included.
QStringList entries(const QString& folder)
{
    // Sorted by name, so tests can compare with a fixed list. Hidden entries matter because a
    // leftover staging folder would otherwise go unnoticed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ---- Narration: the captions an events file may carry

struct NarrationCase {
    const char* name;
    const char* json;
    // An empty value stands for a file without usable captions; decoding has no separate error
    // result.
    Narration expected;
};

class NarrationDecodeTest : public ::testing::TestWithParam<NarrationCase> {};

TEST_P(NarrationDecodeTest, ReadsCaptionsOrNoneAtAll)
{
    // Bad input and input without captions must look the same to the caller, so an events file is
    // never refused because of its captions.
    EXPECT_EQ(Narration::decode(QByteArray(GetParam().json)), GetParam().expected);
}

// In the row with the bad word, the time "1" is a string instead of a number, and even the good
// first segment is lost. The last row shows what is tolerated: unknown keys are skipped, and
// "words" may be null or absent.
INSTANTIATE_TEST_SUITE_P(
    Rows, NarrationDecodeTest,
    ::testing::Values(NarrationCase{"noCaptionsKey", R"({"cursor": [], "clicks": [], "keys": []})", {}},
                      NarrationCase{"notJSON", "{captions", {}}, NarrationCase{"notAnObject", "[1]", {}},
                      NarrationCase{"captionsNotAList", R"({"captions": {}})", {}},
                      NarrationCase{"segmentWithoutText", R"({"captions": [{"start": 0, "end": 1}]})", {}},
                      // One bad segment drops them all, as a failed decoding of the whole narration does.
                      NarrationCase{"oneBadWordDropsAll",
                                    R"({"captions": [{"start": 0, "end": 1, "text": "a"},
                                       {"start": 1, "end": 2, "text": "b",
                                        "words": [{"start": "1", "end": 2, "text": "b"}]}]})",
                                    {}},
                      NarrationCase{
                          "segmentsWithAndWithoutWords",
                          R"({"keys": [], "captions": [{"start": 0.5, "end": 1.5, "text": "hi there", "extra": 1,
                          "words": [{"start": 0.5, "end": 1, "text": "hi"}, {"start": 1, "end": 1.5, "text": "there"}]},
                          {"start": 2, "end": 3, "text": "bye", "words": null}]})",
                          Narration{{{0.5, 1.5, "hi there", {{0.5, 1, "hi"}, {1, 1.5, "there"}}}, {2, 3, "bye", {}}}}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Caption times from outside files are checked

struct CaptionCase {
    const char* name;
    std::vector<Narration::Segment> segments;
    // Only the times are compared, so a row shows which segments survive, how they were cut and in
    // which order they come out.
    std::vector<std::pair<double, double>> expectedSpans; // in order
};

class CaptionSegmentsTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionSegmentsTest, DropsClampsAndSorts)
{
    // Every row uses a movie of 10 seconds, the limit that the row values refer to.
    const std::vector<CaptionSegment> segments = ProjectImport::captionSegments(Narration{GetParam().segments}, 10.0);
    std::vector<std::pair<double, double>> spans;
    for (const CaptionSegment& segment : segments) {
        spans.emplace_back(segment.start, segment.end);
    }
    EXPECT_EQ(spans, GetParam().expectedSpans);
}

// A segment needs finite times, a start of at least 0 and an end after its start, or it is
// dropped. An end past the movie is cut, so 9 to 12 becomes 9 to 10, while 10 to 12 would have no
// length left and is dropped. Segments with the same start keep their order, hence 1 to 3 stays
// ahead of 1 to 2.
INSTANTIATE_TEST_SUITE_P(Rows, CaptionSegmentsTest,
                         ::testing::Values(CaptionCase{"kept", {{1, 2, "a", {}}}, {{1, 2}}},
                                           CaptionCase{"negativeStart", {{-0.5, 2, "a", {}}}, {}},
                                           CaptionCase{"inverted", {{3, 2, "a", {}}}, {}},
                                           CaptionCase{"empty", {{2, 2, "a", {}}}, {}},
                                           CaptionCase{"notFinite", {{kNaN, 2, "a", {}}, {1, kInfinity, "b", {}}}, {}},
                                           CaptionCase{"endCutToTheDuration", {{9, 12, "a", {}}}, {{9, 10}}},
                                           CaptionCase{"startsAtTheEnd", {{10, 12, "a", {}}}, {}},
                                           CaptionCase{"sortedByStartStably",
                                                       {{5, 6, "c", {}}, {1, 3, "a", {}}, {1, 2, "b", {}}},
                                                       {{1, 3}, {1, 2}, {5, 6}}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CaptionSegmentsWordsTest, WordsAreCheckedLikeSegmentsAndKeepTheirText)
{
    // The words come in the wrong order and two of them are invalid: one starts below 0 and one
    // ends before it starts. The remaining three are sorted by start, and "four" is cut from 10.5
    // to 10.
    const Narration narration{
        {{8,
          11,
          "one two three four",
          {{9.5, 10.5, "four"}, {8, 8.5, "one"}, {-1, 8, "bad"}, {8.5, 8.4, "inverted"}, {8.5, 9, "two"}}}}};
    const std::vector<CaptionSegment> segments = ProjectImport::captionSegments(narration, 10.0);
    ASSERT_EQ(segments.size(), 1u);
    // The segment's text stays whole even though some of its words are dropped; it is not put
    // together again from the words that remain.
    EXPECT_EQ(segments[0].text, QStringLiteral("one two three four"));
    const std::vector<CaptionWord> expected{{8, 8.5, "one"}, {8.5, 9, "two"}, {9.5, 10, "four"}};
    EXPECT_EQ(segments[0].words, expected);
    // Events files carry no ids, so the import has to give each segment one.
    EXPECT_FALSE(segments[0].id.isNull());
}

// ---- The recording description of an imported screen movie

struct RecordingInfoCase {
    const char* name;
    double nominalRate;
    double averageRate;
    double expectedRate;
};

class ImportedFrameRateTest : public ::testing::TestWithParam<RecordingInfoCase> {};

TEST_P(ImportedFrameRateTest, FallsBackToTheAverageRateThenThirty)
{
    // Only the two rates vary between rows; duration and size are ordinary values that don't
    // affect the result.
    MediaInfo movie;
    movie.durationSeconds = 2;
    VideoTrackInfo track;
    track.naturalWidth = 640;
    track.naturalHeight = 360;
    track.nominalFrameRate = GetParam().nominalRate;
    track.averageFrameRate = GetParam().averageRate;
    movie.videoTracks = {track};
    EXPECT_EQ(ProjectImport::recordingInfo(movie, std::nullopt, QStringLiteral("x")).frameRate,
              GetParam().expectedRate);
}

// A rate counts only if it is finite and above 0. The nominal rate is tried first, then the
// average, then 30 is used: 0 and 24 give 24, while -5 and infinity give 30.
INSTANTIATE_TEST_SUITE_P(Rows, ImportedFrameRateTest,
                         ::testing::Values(RecordingInfoCase{"nominal", 60, 59.5, 60},
                                           RecordingInfoCase{"zeroNominal", 0, 24, 24},
                                           RecordingInfoCase{"nanNominal", kNaN, 25, 25},
                                           RecordingInfoCase{"neither", 0, 0, 30},
                                           RecordingInfoCase{"negativeAndInfinite", -5, kInfinity, 30}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ImportedRecordingInfoTest, DescribesARetinaWindowTake)
{
    MediaInfo movie;
    movie.durationSeconds = 3.5;
    VideoTrackInfo track;
    // The fraction shows which values are rounded: the pixel width is cut down to 2880, but the
    // capture rectangle uses the full size, 2880.7 / 2 = 1440.35.
    track.naturalWidth = 2880.7;
    track.naturalHeight = 1800;
    track.nominalFrameRate = 60;
    movie.videoTracks = {track};
    const RecordingInfo info = ProjectImport::recordingInfo(movie, QStringLiteral("camera.MOV"), QStringLiteral("N"));
    // The stored names are fixed ones inside the bundle and don't depend on what the input files
    // were called.
    EXPECT_EQ(info.screenFile, QStringLiteral("screen.mov"));
    // The movie described here has no audio track, so no system audio is recorded. With sound, the
    // screen movie itself would be named, as the export test further down shows.
    EXPECT_EQ(info.systemAudioFile, std::nullopt);
    EXPECT_EQ(info.microphoneFile, std::nullopt);
    EXPECT_EQ(info.cameraFile, std::optional<QString>(QStringLiteral("camera.MOV")));
    EXPECT_EQ(info.eventsFile, std::optional<QString>(QStringLiteral("events.json")));
    EXPECT_EQ(info.pixelWidth, 2880);
    EXPECT_EQ(info.pixelHeight, 1800);
    // The scale of 2 is assumed for imported movies; nothing in the movie information given above
    // states it.
    EXPECT_EQ(info.scale, 2.0);
    EXPECT_EQ(info.captureRect, CGRectCodable(0, 0, 1440.35, 900));
    EXPECT_EQ(info.duration, 3.5);
    EXPECT_EQ(info.frameRate, 60.0);
    EXPECT_EQ(info.sourceKind, QStringLiteral("window"));
    EXPECT_EQ(info.targetName, QStringLiteral("N"));
}

// ---- Staged bundles

TEST(StagedBundleTest, AppearsUnderItsNameOnlyWhenCommitted)
{
    QTemporaryDir root;
    // Neither of the two folders exists yet, so begin() has to create the whole path.
    const QString parent = QDir(root.path()).filePath(QStringLiteral("projects/new"));
    Result<StagedBundle> staged = StagedBundle::begin(parent);
    ASSERT_TRUE(staged.has_value());
    writeFile(QDir(staged->path()).filePath(QStringLiteral("project.json")), "{}");
    // The staged folder already lies on disk and holds a project file, yet a listing must not show
    // it before the commit.
    EXPECT_TRUE(ProjectBundle::list(parent).empty());
    // Takes the wanted name while the other bundle is still staged. The commit then has to find a
    // free name, which shows that the name is settled at that moment and not at the beginning.
    ASSERT_TRUE(ProjectBundle::create(QStringLiteral("Take"), parent).has_value());

    const Result<QString> committed = staged->commit(QStringLiteral("Take"));
    ASSERT_TRUE(committed.has_value()) << committed.error().message.toStdString();
    EXPECT_EQ(QFileInfo(*committed).fileName(), QStringLiteral("Take 2.vorlen"));
    // The test wrote only project.json; the cache and media folders come from the staging itself.
    EXPECT_EQ(entries(*committed), (QStringList{"cache", "media", "project.json"}));
    // Only the two finished bundles remain, so the commit moved the staged folder and left no copy
    // behind.
    EXPECT_EQ(entries(parent), (QStringList{"Take 2.vorlen", "Take.vorlen"}));
    // A bundle made this way is as open to others as one ProjectBundle::create() makes.
    EXPECT_EQ(QFileInfo(*committed).permissions(), QFileInfo(QDir(parent).filePath("Take.vorlen")).permissions());
}

TEST(StagedBundleTest, LeavesNothingWhenAbandoned)
{
    QTemporaryDir root;
    {
        // The inner block ends the life of the staged bundle without a commit, and its destructor
        // has to remove the folder with everything in it.
        Result<StagedBundle> staged = StagedBundle::begin(root.path());
        ASSERT_TRUE(staged.has_value());
        writeFile(QDir(staged->path()).filePath(QStringLiteral("screen.mov")), "half");
        // Shows that there is something to clean up; otherwise the check after the block would
        // pass without proving anything.
        EXPECT_EQ(entries(root.path()).size(), 1u);
    }
    EXPECT_TRUE(entries(root.path()).isEmpty());
}

// ---- make-project: arguments

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    // Written in the rows as name, camera, positional arguments and the auto-zoom flag, in that
    // order. The name is "Demo" when none is given.
    CommandLine::MakeProjectArguments expected;
};

class MakeProjectArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(MakeProjectArgumentsTest, ReadsFromLeftToRight)
{
    EXPECT_EQ(CommandLine::parseMakeProjectArguments(GetParam().arguments), GetParam().expected);
}

// An option that takes a value takes the next word whatever it looks like, so "--name -x" names
// the project "-x". Unknown words starting with two dashes are dropped, a single dash stays
// positional, and an option with no word after it is ignored. The number of positional arguments
// is not judged here; the verb does that.
INSTANTIATE_TEST_SUITE_P(
    Rows, MakeProjectArgumentsTest,
    ::testing::Values(
        ArgumentsCase{
            "positionalOnly", {"s.mov", "e.json", "out"}, {"Demo", std::nullopt, {"s.mov", "e.json", "out"}, false}},
        ArgumentsCase{"optionsAnywhere",
                      {"--auto-zoom", "s.mov", "--name", "-x", "e.json", "--camera", "c.MOV", "out", "--other"},
                      {"-x", QStringLiteral("c.MOV"), {"s.mov", "e.json", "out"}, true}},
        ArgumentsCase{"trailingNameIgnored", {"s", "e", "o", "--name"}, {"Demo", std::nullopt, {"s", "e", "o"}, false}},
        // "--auto-zoom" becomes the name and is still found anywhere.
        ArgumentsCase{"nameTakesAnOption",
                      {"s", "e", "o", "--name", "--auto-zoom"},
                      {"--auto-zoom", std::nullopt, {"s", "e", "o"}, true}},
        ArgumentsCase{"lastValueWins",
                      {"--name", "a", "--name", "b", "--camera", "x", "--camera", "y"},
                      {"b", QStringLiteral("y"), {}, false}},
        ArgumentsCase{
            "singleDashIsPositional", {"-", "e", "o", "p"}, {"Demo", std::nullopt, {"-", "e", "o", "p"}, false}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- make-project: the verb

class MakeProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The space in the name checks that the path reaches the program and the file copy as one
        // word.
        screen_ = vorlen_.path(QStringLiteral("screen input.mov"));
        fixtures::MovieSpec spec;
        spec.video->width = 160;
        spec.video->height = 90;
        spec.video->frameCount = 60; // 2 s at 30 fps
        const Result<void> written = fixtures::writeTestMovie(screen_, spec);
        ASSERT_TRUE(written.has_value()) << fixtures::describe(written.error());
        camera_ = vorlen_.path(QStringLiteral("cam.MOV"));
        // The camera movie is a copy of the screen movie, as only its bytes and its name matter.
        // The capital suffix must survive the import.
        ASSERT_TRUE(QFile::copy(screen_, camera_));
        // Left uncreated on purpose: successful runs have to make both levels, and early failures
        // must not make either.
        output_ = vorlen_.path(QStringLiteral("out/nested"));
    }

    // Events with clicks inside the 2-second movie, one click after its end, and the given captions.
    QString writeEvents(const QByteArray& captionsJSON, bool withKeys = true)
    {
        RecordingEvents events;
        // Thirteen samples, from 0 to 2.4 seconds in steps of 0.2. The last two, at 2.2 and 2.4,
        // lie past the end of the movie.
        for (int i = 0; i <= 12; ++i) {
            events.cursor.push_back(CursorSample{i * 0.2, 0.1 + i * 0.05, 0.5, QStringLiteral("arrow")});
        }
        events.clicks = {ClickEvent{0.5, 0.3, 0.5, 0, true}, ClickEvent{0.6, 0.3, 0.5, 0, false},
                         ClickEvent{2.3, 0.9, 0.5, 0, true}};
        events.keys = {KeyEvent{1.0, 1, QStringLiteral("s"), KeyEvent::commandMask, true}};
        // Captions are not part of RecordingEvents, so they are added to the encoded text: the
        // closing brace is cut off, the new key is appended and the brace is put back. This needs
        // the encoding to end with the brace itself.
        QByteArray json = *events.encode();
        json.chop(1);
        json += ",\"captions\":" + captionsJSON + "}";
        // Renaming the key keeps the JSON valid, so the import fails because the keys are missing
        // and not because of a syntax error.
        if (!withKeys) {
            json.replace("\"keys\"", "\"other\"");
        }
        // Each call writes to the same path, so a test that calls this twice must be done with the
        // first content before the second call.
        const QString path = vorlen_.path(QStringLiteral("events.json"));
        writeFile(path, json);
        return path;
    }

    VorlenProcess vorlen_;
    QString screen_;
    QString camera_;
    QString output_;
};

TEST_F(MakeProjectTest, WrongPositionalCountPrintsTheUsageLine)
{
    // The third row has four words after the verb, but "c" is taken as the name, which leaves only
    // two positional arguments.
    for (const QStringList& arguments :
         {QStringList{"make-project", "a", "b"}, QStringList{"make-project", "a", "b", "c", "d"},
          QStringList{"make-project", "a", "b", "--name", "c"}}) {
        const ProcessRun run = vorlen_.run(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, QStringLiteral("usage: vorlen make-project <screen.mov> <events.json> <out-folder> "
                                          "[--name <name>] [--camera <camera.mov>] [--auto-zoom]\n"));
        EXPECT_EQ(run.err, QString());
    }
}

TEST_F(MakeProjectTest, BuildsABundleFromTheMovieEventsCaptionsAndCamera)
{
    // Of the four captions, two must survive: "early", and "late" with its end cut from 2.5 to the
    // end of the movie. They are given in the wrong order so that the sorting shows.
    const QString events = writeEvents(
        R"([{"start": 1.5, "end": 2.5, "text": "late", "words": [{"start": 1.5, "end": 2.5, "text": "late"}]},
                                            {"start": -1, "end": 0.5, "text": "negative"},
                                            {"start": 0.2, "end": 1.0, "text": "early"},
                                            {"start": 1.2, "end": 1.1, "text": "inverted"}])");
    const ProcessRun run = vorlen_.run(
        {"make-project", screen_, events, output_, "--name", "Tour/One", "--camera", camera_, "--auto-zoom"});
    ASSERT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_EQ(run.err, QString());
    // A slash can't be part of a file name, so it becomes a dash in the folder. The project itself
    // keeps the name as typed, which is checked below.
    const QString bundle = QDir(output_).filePath(QStringLiteral("Tour-One.vorlen"));
    // The path is the only output, so a script can pass it on to the next command, as the export
    // test does.
    EXPECT_EQ(run.out, bundle + QLatin1Char('\n'));
    EXPECT_EQ(entries(output_), QStringList{"Tour-One.vorlen"});
    EXPECT_EQ(entries(bundle),
              (QStringList{"cache", "camera.MOV", "events.json", "media", "project.json", "screen.mov"}));
    // The movies are copied byte for byte, not encoded again.
    EXPECT_EQ(fileBytes(QDir(bundle).filePath("screen.mov")), fileBytes(screen_));
    EXPECT_EQ(fileBytes(QDir(bundle).filePath("camera.MOV")), fileBytes(camera_));

    const QByteArray storedEvents = fileBytes(QDir(bundle).filePath("events.json"));
    // Captions belong to the project document after the import; the stored events are written anew
    // without them.
    EXPECT_FALSE(storedEvents.contains("captions"));
    const Result<RecordingEvents> decoded = RecordingEvents::decode(storedEvents);
    ASSERT_TRUE(decoded.has_value());
    // The cursor sample at 2.4 s and the click at 2.3 s lie past the 2-second movie.
    EXPECT_EQ(decoded->cursor.size(), 11u);
    EXPECT_EQ(decoded->clicks.size(), 2u);
    EXPECT_EQ(decoded->keys.size(), 1u);

    const Result<Project> project = ProjectBundle::load(bundle);
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->name, QStringLiteral("Tour/One"));
    ASSERT_TRUE(project->recording);
    const RecordingInfo& info = *project->recording;
    EXPECT_EQ(info.pixelWidth, 160);
    EXPECT_EQ(info.pixelHeight, 90);
    EXPECT_EQ(info.captureRect, CGRectCodable(0, 0, 80, 45));
    // The length is measured from the movie file, which may differ slightly from 60 frames at 30
    // per second. Later checks therefore compare with this stored value and not with 2.
    EXPECT_NEAR(info.duration, 2.0, 0.05);
    EXPECT_DOUBLE_EQ(info.frameRate, 30.0);
    EXPECT_EQ(info.cameraFile, std::optional<QString>(QStringLiteral("camera.MOV")));
    EXPECT_EQ(info.sourceKind, QStringLiteral("window"));
    EXPECT_TRUE(project->camera.show);
    // The clicks in the events file give --auto-zoom something to work with; the test asks only
    // for at least one zoom, not for its times.
    EXPECT_FALSE(project->zooms.empty());
    ASSERT_EQ(project->captions.segments.size(), 2u);
    EXPECT_EQ(project->captions.segments[0].text, QStringLiteral("early"));
    EXPECT_EQ(project->captions.segments[1].text, QStringLiteral("late"));
    EXPECT_DOUBLE_EQ(project->captions.segments[1].end, info.duration);
    EXPECT_DOUBLE_EQ(project->captions.segments[1].words.at(0).end, info.duration);
    // The names are stored relative to the bundle, so each one must lead to a real file when
    // resolved against it.
    for (const QString& stored : {info.screenFile, *info.cameraFile, *info.eventsFile}) {
        const Result<QString> resolved = ProjectBundle::resolve(bundle, stored);
        ASSERT_TRUE(resolved.has_value());
        EXPECT_TRUE(QFileInfo(*resolved).isFile()) << stored.toStdString();
    }

    // The same name again gets the next free name.
    const ProcessRun again = vorlen_.run({"make-project", screen_, events, output_, "--name", "Tour/One"});
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.out, QDir(output_).filePath(QStringLiteral("Tour-One 2.vorlen")) + QLatin1Char('\n'));
    const Result<Project> second = ProjectBundle::load(QDir(output_).filePath(QStringLiteral("Tour-One 2.vorlen")));
    ASSERT_TRUE(second.has_value());
    // The second run was given no camera, and nothing of the first bundle may show up in the new
    // one.
    EXPECT_FALSE(second->recording->cameraFile);
}

// The movie's sound becomes the project's system audio, so the export carries it (the screen movie of the other
// tests has none, and their projects none either).
TEST_F(MakeProjectTest, AMovieWithSoundExportsWithIt)
{
    const QString voiced = vorlen_.path(QStringLiteral("voiced.mov"));
    fixtures::MovieSpec spec;
    spec.video->frameCount = 60; // 2 s at 30 fps
    fixtures::AudioSpec tone;
    tone.durationSeconds = 2; // 440 Hz at amplitude 0.5
    spec.audio = tone;
    ASSERT_TRUE(fixtures::writeTestMovie(voiced, spec).has_value());

    const ProcessRun made = vorlen_.run({"make-project", voiced, writeEvents("[]"), output_, "--name", "Voiced"});
    ASSERT_EQ(made.status, 0) << made.out.toStdString();
    // The printed path, without its newline, is used directly, so this also tests that the output
    // names the finished bundle.
    const QString bundle = made.out.trimmed();
    const Result<Project> project = ProjectBundle::load(bundle);
    ASSERT_TRUE(project.has_value());
    // The sound is not extracted to a file of its own; the project names the screen movie as its
    // audio source.
    EXPECT_EQ(project->recording->systemAudioFile, std::optional<QString>(QStringLiteral("screen.mov")));

    const QString movie = vorlen_.path(QStringLiteral("voiced-export.mp4"));
    const ProcessRun exported = vorlen_.run({"export", bundle, movie, "--format", "h264", "--resolution", "720"});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    Result<AudioReader> reader = AudioReader::open(movie, 1);
    ASSERT_TRUE(reader.has_value()) << reader.error().message.toStdString();
    const Result<std::vector<float>> samples = reader->readAll();
    ASSERT_TRUE(samples.has_value());
    // The loudest sample is enough to tell sound from silence. The limit of 0.2 lies well below
    // the tone's amplitude of 0.5, so changes from encoding and mixing don't fail the test.
    float peak = 0;
    for (const float sample : *samples) {
        peak = std::max(peak, std::abs(sample));
    }
    EXPECT_GT(peak, 0.2f) << "the export is silent";
}

TEST_F(MakeProjectTest, UnreadableInputsFailBeforeAnythingIsWritten)
{
    const QString noKeys = writeEvents("[]", false);
    const ProcessRun run = vorlen_.run({"make-project", screen_, noKeys, output_});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("error: "))) << run.out.toStdString();
    // The message has to name the missing key, so the person can see what is wrong with the events
    // file.
    EXPECT_TRUE(run.out.contains(QStringLiteral("keys"))) << run.out.toStdString();
    // Both inputs are checked before the output folder is made, so a refused input leaves no empty
    // folder.
    EXPECT_FALSE(QFileInfo::exists(output_));

    const QString audioOnly = vorlen_.path(QStringLiteral("voice.m4a"));
    fixtures::MovieSpec spec;
    // Without a video part the fixture holds only sound: a readable media file that still can't
    // serve as a screen movie.
    spec.video.reset();
    spec.audio = fixtures::AudioSpec{};
    ASSERT_TRUE(fixtures::writeTestMovie(audioOnly, spec).has_value());
    const ProcessRun trackless = vorlen_.run({"make-project", audioOnly, writeEvents("[]"), output_});
    EXPECT_EQ(trackless.status, 1);
    // The message gives only the file's name, not the full path that was passed in.
    EXPECT_EQ(trackless.out, QStringLiteral("error: voice.m4a has no video track\n"));
    EXPECT_FALSE(QFileInfo::exists(output_));
}

// The missing camera is noticed only after work on the output has begun, unlike the bad inputs of
// the test above. The output folder therefore exists afterwards, but the staged bundle in it has
// to be gone, hidden entries included.
TEST_F(MakeProjectTest, AFailureHalfWayLeavesNoBundle)
{
    const ProcessRun run = vorlen_.run(
        {"make-project", screen_, writeEvents("[]"), output_, "--camera", vorlen_.path(QStringLiteral("missing.mov"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("error: "))) << run.out.toStdString();
    EXPECT_TRUE(QFileInfo(output_).isDir());
    EXPECT_TRUE(entries(output_).isEmpty()) << entries(output_).join(' ').toStdString();
}

} // namespace
} // namespace vorlen
