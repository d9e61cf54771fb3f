/*
 * Checks how a movie file is turned into a project bundle, at two levels. The first half feeds
 * hand-made probe results to importedRecordingInfo and compares the description it returns,
 * without touching the disk. The second half writes real movies with the media fixtures, runs
 * ProjectBundle::importMovie on them and then inspects the folder and the project loaded back from
 * it. The fixture gives each test a temporary root with a source folder and a Projects path that
 * the import itself has to create. Failure tests list both folders afterwards, so a leftover
 * bundle or a changed source shows up.
 */
#include "Core/Bundle/MovieImport.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/FileBytes.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsDefaults.h"
#include "Core/SourceMovies.h"
#include "Platform/MediaFixtures.h"
#include "TestNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace vorlen {
namespace {

using fixtures::AudioSpec;
using fixtures::MovieSpec;
using fixtures::VideoSpec;

// The defaults give a 30 fps picture without rotation, so a row names a rate or a turn only when
// that is what it tests.
VideoSpec video(int width, int height, int rateNumerator = 30, int rateDenominator = 1, int rotation = 0)
{
    VideoSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frameRateNumerator = rateNumerator;
    spec.frameRateDenominator = rateDenominator;
    // Rounding matters for fractional rates: 60000 / 1001 is about 59.94 and gives 60 frames,
    // which last 1.001 seconds. 30 / 1 gives exactly 30 frames.
    spec.frameCount = int(std::lround(double(rateNumerator) / rateDenominator)); // one second
    spec.rotationDegrees = rotation;
    return spec;
}

// Lasts one second like the pictures made by video(), so a movie with both tracks has one
// duration, close to that of either track alone.
AudioSpec sound()
{
    AudioSpec spec;
    spec.channels = 2;
    spec.durationSeconds = 1.0;
    return spec;
}

// ---- The recording description made of a probed movie

VideoTrackInfo track(double naturalWidth, double naturalHeight, double nominalRate, double averageRate)
{
    VideoTrackInfo info;
    info.naturalWidth = naturalWidth;
    info.naturalHeight = naturalHeight;
    info.nominalFrameRate = nominalRate;
    info.averageFrameRate = averageRate;
    return info;
}

// Compares the whole description at once, so a field filled in unexpectedly fails the test as much
// as a wrong one does.
TEST(ImportedRecordingInfoTest, DescribesAnImportedMovie)
{
    MediaInfo movie;
    movie.durationSeconds = 12.5;
    // The two tracks differ in size and in rate. Taking the second track, the larger rate or a mix
    // of both would give values other than 1280 × 720 at 25.
    movie.videoTracks = {track(1280, 720, 25, 25), track(640, 360, 60, 60)};
    movie.audioTracks = {AudioTrackInfo{}};

    // The movie's sound stays in the movie file, so the screen file and the system audio file
    // carry the same name. The microphone, camera and events entries are reset explicitly, because
    // the comparison needs them absent rather than at whatever value a new RecordingInfo starts
    // with.
    RecordingInfo expected;
    expected.screenFile = QStringLiteral("screen.mp4");
    expected.systemAudioFile = QStringLiteral("screen.mp4");
    expected.microphoneFile.reset();
    expected.cameraFile.reset();
    expected.eventsFile.reset();
    expected.cameraOffset = 0;
    expected.pixelWidth = 1280; // the first video track's
    expected.pixelHeight = 720;
    expected.scale = 1;
    expected.captureRect = CGRectCodable(0, 0, 1280, 720);
    expected.duration = 12.5;
    expected.frameRate = 25;
    expected.sourceKind = QStringLiteral("import");
    expected.targetName = QStringLiteral("Talk");
    EXPECT_EQ(importedRecordingInfo(movie, QStringLiteral("screen.mp4"), QStringLiteral("Talk")), expected);
}

// One probed movie and the description it must give. The pixel size is whole and the capture size
// is a double, because the two may differ for the same movie: 853 against 853.33 in the fractional
// row.
struct RecordingRuleCase {
    const char* name;
    // Without a value the movie gets an empty list of video tracks, which is how a sound file
    // looks here.
    std::optional<VideoTrackInfo> video;
    bool hasAudio;
    std::int64_t pixelWidth;
    std::int64_t pixelHeight;
    double captureWidth;
    double captureHeight;
    double frameRate;
};

class ImportedRecordingRuleTest : public testing::TestWithParam<RecordingRuleCase> {};

TEST_P(ImportedRecordingRuleTest, TakesSizeRateAndSoundFromTheMovie)
{
    const RecordingRuleCase& row = GetParam();
    MediaInfo movie;
    movie.durationSeconds = 3;
    if (row.video) {
        movie.videoTracks = {*row.video};
    }
    if (row.hasAudio) {
        movie.audioTracks = {AudioTrackInfo{}};
    }
    const RecordingInfo info = importedRecordingInfo(movie, QStringLiteral("screen.mov"), QStringLiteral("Clip"));
    EXPECT_EQ(info.pixelWidth, row.pixelWidth);
    EXPECT_EQ(info.pixelHeight, row.pixelHeight);
    EXPECT_DOUBLE_EQ(info.captureRect.width, row.captureWidth);
    EXPECT_DOUBLE_EQ(info.captureRect.height, row.captureHeight);
    // The rectangle starts at the origin for each row, including those whose size is a fallback.
    EXPECT_DOUBLE_EQ(info.captureRect.x, 0);
    EXPECT_DOUBLE_EQ(info.captureRect.y, 0);
    EXPECT_DOUBLE_EQ(info.frameRate, row.frameRate);
    // With sound, the name expected is the one passed in as the screen file; without it the
    // optional must be empty, not an empty string.
    EXPECT_EQ(info.systemAudioFile,
              row.hasAudio ? std::optional<QString>(QStringLiteral("screen.mov")) : std::optional<QString>());
}

// The rows spell out the order of choices. A usable nominal rate wins (24 over an average of
// 23.5), then the average when the nominal one is 0 or NaN, then 60 when neither is a positive
// finite number. The size falls back as a pair: a NaN width discards the good height of 720 too
// and gives 1920 × 1080. A movie without a video track takes both fallbacks, 1920 × 1080 at 60.
INSTANTIATE_TEST_SUITE_P(
    Rows, ImportedRecordingRuleTest,
    testing::Values(
        RecordingRuleCase{"nominalRate", track(1920, 1080, 24, 23.5), false, 1920, 1080, 1920, 1080, 24},
        RecordingRuleCase{"ntscRateKept", track(1920, 1080, 60000.0 / 1001, 60000.0 / 1001), true, 1920, 1080, 1920,
                          1080, 60000.0 / 1001},
        RecordingRuleCase{"zeroNominalUsesAverage", track(640, 360, 0, 25), false, 640, 360, 640, 360, 25},
        RecordingRuleCase{"nanNominalUsesAverage", track(640, 360, kNaN, 25), false, 640, 360, 640, 360, 25},
        RecordingRuleCase{"noRateAtAll", track(640, 360, 0, 0), false, 640, 360, 640, 360, 60},
        RecordingRuleCase{"infiniteRates", track(640, 360, kInfinity, kInfinity), false, 640, 360, 640, 360, 60},
        // A 640 × 480 picture with 4:3 pixels is shown 853.33 wide: truncated for pixels, kept for the rectangle.
        RecordingRuleCase{"fractionalSize", track(640.0 * 4 / 3, 480, 30, 30), false, 853, 480, 640.0 * 4 / 3, 480, 30},
        RecordingRuleCase{"portrait", track(1080, 1920, 30, 30), false, 1080, 1920, 1080, 1920, 30},
        RecordingRuleCase{"zeroSizeFallsBack", track(0, 0, 30, 30), false, 1920, 1080, 1920, 1080, 30},
        RecordingRuleCase{"nanSizeFallsBack", track(kNaN, 720, 30, 30), false, 1920, 1080, 1920, 1080, 30},
        RecordingRuleCase{"audioOnly", std::nullopt, true, 1920, 1080, 1920, 1080, 60}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Importing movie files

class MovieImportTest : public testing::Test {
protected:
    QString sources() const { return root_.filePath(QStringLiteral("sources")); }
    // SetUp leaves this folder unmade on purpose of the tests below: a successful import has to
    // create it, and a failed one must leave nothing to list in it.
    QString projects() const { return root_.filePath(QStringLiteral("Projects")); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // to write below an invalid root.
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(sources()));
    }

    // GoogleTest builds a new fixture object per test, so the preferences file and the temporary
    // root live exactly as long as one test.
    ScopedPrefsFile prefs_;
    QTemporaryDir root_;
};

// One movie to write and the bundle it must become. The project name and the bundle name are
// separate columns since the folder name is sanitised and the project name is not.
struct ImportCase {
    const char* name;
    QString fileName;
    MovieSpec spec;
    QString writtenAs; // a name the fixture can read the container from, when the file's own says nothing
    QString projectName;
    QString bundleName;
    QString screenFile;
    std::int64_t pixelWidth;
    std::int64_t pixelHeight;
    double frameRate;
    bool hasAudio;
};

// Adds the parameter through WithParamInterface instead of TestWithParam, which derives from
// testing::Test itself and would bring in a second Test base beside the fixture's.
class MovieImportRowTest : public MovieImportTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(MovieImportRowTest, MakesACompleteBundleHoldingACopy)
{
    const ImportCase& row = GetParam();
    const QString movie = writeMovie(sources(), row.fileName, row.spec, row.writtenAs);
    // Read before the import, so that the copy and the source can both be compared with what the
    // movie held beforehand.
    const QByteArray movieBytes = readBytes(movie);
    // The probe's duration is the exact value expected in the saved project; the fixture's nominal
    // second is only approximate.
    const Result<MediaInfo> probed = probeMedia(movie);
    ASSERT_TRUE(probed.has_value()) << text(probed.error());

    const Result<QString> bundle = ProjectBundle::importMovie(movie, true, projects(), readNewProjectDefaults(true));
    ASSERT_TRUE(bundle.has_value()) << text(bundle.error());

    EXPECT_EQ(QFileInfo(*bundle).fileName(), row.bundleName);
    // Exactly one entry may appear in the folder, so a half-made bundle under another name would
    // fail here.
    EXPECT_EQ(entriesOf(projects()), QStringList{row.bundleName});
    // No temporary file is left beside the copy.
    EXPECT_EQ(entriesOf(*bundle), (QStringList{QStringLiteral("cache"), QStringLiteral("media"),
                                               QStringLiteral("project.json"), row.screenFile}));
    // The imported movie lies at the top level of the bundle as the screen file. The media folder
    // is made but stays empty.
    EXPECT_TRUE(entriesOf(ProjectBundle::mediaFolderPath(*bundle)).isEmpty());
    EXPECT_TRUE(entriesOf(ProjectBundle::cacheFolderPath(*bundle)).isEmpty());
    EXPECT_EQ(readBytes(QDir(*bundle).filePath(row.screenFile)), movieBytes);
    // Rules out an import that moves or rewrites the user's file.
    EXPECT_EQ(readBytes(movie), movieBytes);

    // Going through load checks what reached project.json, not merely what the import held in
    // memory.
    const Result<Project> project = ProjectBundle::load(*bundle);
    ASSERT_TRUE(project.has_value()) << text(project.error());
    EXPECT_EQ(project->name, row.projectName);
    ASSERT_TRUE(project->recording.has_value());
    const RecordingInfo& recording = *project->recording;
    EXPECT_EQ(recording.screenFile, row.screenFile);
    EXPECT_EQ(recording.systemAudioFile, row.hasAudio ? std::optional<QString>(row.screenFile) : std::nullopt);
    EXPECT_EQ(recording.microphoneFile, std::nullopt);
    EXPECT_EQ(recording.cameraFile, std::nullopt);
    EXPECT_EQ(recording.eventsFile, std::nullopt);
    EXPECT_EQ(recording.pixelWidth, row.pixelWidth);
    EXPECT_EQ(recording.pixelHeight, row.pixelHeight);
    // Comparing with whole numbers works because no row here has a fractional display size; the
    // fractional case is covered by the description tests above.
    EXPECT_EQ(recording.captureRect, CGRectCodable(0, 0, double(row.pixelWidth), double(row.pixelHeight)));
    EXPECT_DOUBLE_EQ(recording.scale, 1);
    EXPECT_DOUBLE_EQ(recording.frameRate, row.frameRate);
    EXPECT_EQ(recording.sourceKind, QStringLiteral("import"));
    EXPECT_EQ(recording.targetName, row.projectName);
    // Every fixture lasts about a second; AAC priming may add a little.
    EXPECT_NEAR(recording.duration, 1.0, 0.1);
    // Holds the duration to the probed value after a trip through the JSON file, which the wide
    // tolerance above would not catch.
    EXPECT_DOUBLE_EQ(recording.duration, probed->durationSeconds);

    // The new timeline is a single clip from zero to the full duration. The cursor and camera
    // parts are hidden, matching a recording with neither an events file nor a camera file.
    ASSERT_EQ(project->clips.size(), 1u);
    EXPECT_DOUBLE_EQ(project->clips[0].sourceStart, 0);
    EXPECT_DOUBLE_EQ(project->clips[0].sourceEnd, recording.duration);
    EXPECT_FALSE(project->cursor.show);
    EXPECT_FALSE(project->camera.show);
}

// Several rows turn on the file name. "Talk.final.mp4" loses just its last extension, "Demo.MP4"
// keeps its capitals in "screen.MP4", and "Recording" has no extension, so the screen file takes
// "mov" from the container. The quarter turn swaps 160 × 90 into 90 × 160, and the sound file gets
// the fallback of 1920 × 1080 at 60.
INSTANTIATE_TEST_SUITE_P(
    Rows, MovieImportRowTest,
    testing::Values(ImportCase{"movieWithSound", QStringLiteral("Talk.mp4"), MovieSpec{video(160, 90), sound()},
                               QString(), QStringLiteral("Talk"), QStringLiteral("Talk.vorlen"),
                               QStringLiteral("screen.mp4"), 160, 90, 30, true},
                    ImportCase{"movieWithoutSound", QStringLiteral("Silent.mov"),
                               MovieSpec{video(160, 90), std::nullopt}, QString(), QStringLiteral("Silent"),
                               QStringLiteral("Silent.vorlen"), QStringLiteral("screen.mov"), 160, 90, 30, false},
                    ImportCase{"quarterTurnIsPortrait", QStringLiteral("Phone.mov"),
                               MovieSpec{video(160, 90, 30, 1, 90), std::nullopt}, QString(), QStringLiteral("Phone"),
                               QStringLiteral("Phone.vorlen"), QStringLiteral("screen.mov"), 90, 160, 30, false},
                    // The movie's own rate is kept: 59.94 stays 59.94.
                    ImportCase{"ntscRate", QStringLiteral("Game.mp4"),
                               MovieSpec{video(64, 36, 60000, 1001), std::nullopt}, QString(), QStringLiteral("Game"),
                               QStringLiteral("Game.vorlen"), QStringLiteral("screen.mp4"), 64, 36, 60000.0 / 1001,
                               false},
                    ImportCase{"filmRate", QStringLiteral("Film.mp4"), MovieSpec{video(64, 36, 24), std::nullopt},
                               QString(), QStringLiteral("Film"), QStringLiteral("Film.vorlen"),
                               QStringLiteral("screen.mp4"), 64, 36, 24, false},
                    ImportCase{"audioOnly", QStringLiteral("Song.m4a"), MovieSpec{std::nullopt, sound()}, QString(),
                               QStringLiteral("Song"), QStringLiteral("Song.vorlen"), QStringLiteral("screen.m4a"),
                               1920, 1080, 60, true},
                    ImportCase{"noExtension", QStringLiteral("Recording"), MovieSpec{video(64, 36), std::nullopt},
                               QStringLiteral("Recording.mov"), QStringLiteral("Recording"),
                               QStringLiteral("Recording.vorlen"), QStringLiteral("screen.mov"), 64, 36, 30, false},
                    ImportCase{"onlyTheLastExtensionGoes", QStringLiteral("Talk.final.mp4"),
                               MovieSpec{video(64, 36), std::nullopt}, QString(), QStringLiteral("Talk.final"),
                               QStringLiteral("Talk.final.vorlen"), QStringLiteral("screen.mp4"), 64, 36, 30, false},
                    ImportCase{"upperCaseExtension", QStringLiteral("Demo.MP4"), MovieSpec{video(64, 36), std::nullopt},
                               QStringLiteral("Demo.mp4"), QStringLiteral("Demo"), QStringLiteral("Demo.vorlen"),
                               QStringLiteral("screen.MP4"), 64, 36, 30, false},
                    // The bundle's name is sanitised; the project keeps the file's.
                    ImportCase{"reservedCharacters", QStringLiteral("Talk: Part 1.mp4"),
                               MovieSpec{video(64, 36), std::nullopt}, QString(), QStringLiteral("Talk: Part 1"),
                               QStringLiteral("Talk- Part 1.vorlen"), QStringLiteral("screen.mp4"), 64, 36, 30, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MovieImportTest, TakenBundleNamesGetANumber)
{
    const QString movie = writeMovie(sources(), QStringLiteral("Talk.mp4"), MovieSpec{video(64, 36), sound()});
    // The name is taken by a bare bundle that has no project.json, so it is the folder's existence
    // that counts, not whether a project can be loaded from it.
    ASSERT_TRUE(ProjectBundle::create(QStringLiteral("Talk"), projects()).has_value());

    const Result<QString> second = ProjectBundle::importMovie(movie, true, projects(), readNewProjectDefaults(true));
    ASSERT_TRUE(second.has_value()) << text(second.error());
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("Talk 2.vorlen"));
    EXPECT_EQ(entriesOf(*second), (QStringList{QStringLiteral("cache"), QStringLiteral("media"),
                                               QStringLiteral("project.json"), QStringLiteral("screen.mp4")}));
    const Result<Project> project = ProjectBundle::load(*second);
    ASSERT_TRUE(project.has_value()) << text(project.error());
    // The number belongs to the folder alone: the bundle is "Talk 2.vorlen", while the project and
    // its target keep the movie's name.
    EXPECT_EQ(project->name, QStringLiteral("Talk"));
    ASSERT_TRUE(project->recording.has_value());
    EXPECT_EQ(project->recording->targetName, QStringLiteral("Talk"));

    // The same movie may be imported again. With "Talk" and "Talk 2" both taken the search goes on
    // to 3.
    const Result<QString> third = ProjectBundle::importMovie(movie, true, projects(), readNewProjectDefaults(true));
    ASSERT_TRUE(third.has_value()) << text(third.error());
    EXPECT_EQ(QFileInfo(*third).fileName(), QStringLiteral("Talk 3.vorlen"));
    // The earlier bundle is untouched by the later import.
    EXPECT_TRUE(ProjectBundle::load(*second).has_value());
}

// One path that cannot be imported, with a function that prepares it and the error code expected.
struct FailedImportCase {
    const char* name;
    QString fileName;
    // Makes whatever stands at the path; nothing for a missing file.
    std::function<void(const QString& path)> make;
    Error::Code code;
    bool needsPermissions; // unreadable files are readable to root
};

class FailedImportTest : public MovieImportTest, public testing::WithParamInterface<FailedImportCase> {};

// Each failure must carry the right code, quote the file's name in its message, leave no bundle
// behind and leave the source folder as it was.
TEST_P(FailedImportTest, FailsNamingTheFileAndLeavesNothing)
{
    const FailedImportCase& row = GetParam();
    const QString path = QDir(sources()).filePath(row.fileName);
    // A std::function built from nullptr is empty and converts to false, so the missing-file row
    // creates nothing.
    if (row.make) {
        row.make(path);
    }
    // This has to come after the file is made. If the process can read the file in spite of its
    // permissions, as root can, the import would have no reason to fail and the row would prove
    // nothing.
    if (row.needsPermissions && QFileInfo(path).isReadable()) {
        GTEST_SKIP() << "running with the rights to read any file";
    }
    // Taken after the file is prepared, so the list compared at the end already includes it.
    const QStringList sourcesBefore = entriesOf(sources());

    const Result<QString> bundle = ProjectBundle::importMovie(path, true, projects(), readNewProjectDefaults(true));
    ASSERT_FALSE(bundle.has_value());
    EXPECT_EQ(bundle.error().code, row.code) << text(bundle.error());
    EXPECT_TRUE(bundle.error().message.contains(QStringLiteral("“%1”").arg(row.fileName))) << text(bundle.error());
    EXPECT_TRUE(entriesOf(projects()).isEmpty());
    EXPECT_EQ(entriesOf(sources()), sourcesBefore);
}

// The codes separate three causes: notFound for a path with nothing there, media for a readable
// file that is no movie, and io for something that cannot be read as a file. "Notes.mp4" and
// "Empty.mov" show that the extension does not make a file a movie; the contents decide.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailedImportTest,
    testing::Values(
        FailedImportCase{"missing", QStringLiteral("Gone.mp4"), nullptr, Error::Code::notFound, false},
        FailedImportCase{"textFile", QStringLiteral("Notes.mp4"),
                         [](const QString& path) { writeBytes(path, "These are notes, not a movie.\n"); },
                         Error::Code::media, false},
        FailedImportCase{"emptyFile", QStringLiteral("Empty.mov"), [](const QString& path) { writeBytes(path, {}); },
                         Error::Code::media, false},
        FailedImportCase{"folder", QStringLiteral("Folder.mov"), [](const QString& path) { QDir().mkpath(path); },
                         Error::Code::io, false},
        FailedImportCase{
            "unreadable", QStringLiteral("Locked.mp4"),
            [](const QString& path) {
                ASSERT_TRUE(fixtures::writeTestMovie(path, MovieSpec{video(64, 36), std::nullopt}).has_value());
                // An empty set of flags takes away the owner's read permission too, and it must
                // come after the movie has been written.
                QFile::setPermissions(path, QFileDevice::Permissions());
            },
            Error::Code::io, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MovieImportTest, AFailureAfterTheBundleWasMadeRemovesIt)
{
    // "screen." and this extension are longer than a file name may be, so the copy fails once the bundle exists.
    const QString extension = QString(249, QLatin1Char('x'));
    // The source name has 2 + 249 = 251 characters and fits the usual limit of 255. The copy's
    // name would have 7 + 249 = 256, one too many.
    const QString fileName = QStringLiteral("M.") + extension;
    const QString movie =
        writeMovie(sources(), fileName, MovieSpec{video(64, 36), std::nullopt}, QStringLiteral("M.mp4"));
    // Shows that the movie itself is good, so the error that follows cannot come from reading or
    // probing it.
    ASSERT_TRUE(probeMedia(movie).has_value());

    const Result<QString> bundle = ProjectBundle::importMovie(movie, true, projects(), readNewProjectDefaults(true));
    ASSERT_FALSE(bundle.has_value());
    EXPECT_TRUE(bundle.error().message.contains(QStringLiteral("“%1”").arg(fileName))) << text(bundle.error());
    EXPECT_TRUE(entriesOf(projects()).isEmpty());
    // The source must outlive the clean-up: only the new bundle is removed.
    EXPECT_EQ(entriesOf(sources()), QStringList{fileName});
}

TEST_F(MovieImportTest, TheParentFolderIsMadeWhenMissing)
{
    const QString movie = writeMovie(sources(), QStringLiteral("Talk.mp4"), MovieSpec{video(64, 36), std::nullopt});
    // Three levels are missing here, since Projects itself does not exist yet either.
    const QString parent = QDir(projects()).filePath(QStringLiteral("deeper/still"));

    const Result<QString> bundle = ProjectBundle::importMovie(movie, true, parent, readNewProjectDefaults(true));
    ASSERT_TRUE(bundle.has_value()) << text(bundle.error());
    // Both sides go through absolutePath, so the comparison does not depend on how the parent path
    // was spelled.
    EXPECT_EQ(QFileInfo(*bundle).absolutePath(), QDir(parent).absolutePath());
}

} // namespace
} // namespace vorlen
