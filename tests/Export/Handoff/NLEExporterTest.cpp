/*
 * Runs the hand-off exporter on a shared demo recording and checks what it leaves on disk. The
 * fixture takes the demo project, a test alters it, and run() exports it into a folder below a
 * temporary directory. The checks then compare the returned NLEResult with the written files,
 * probe the media and search the timelines and the readme. Parameterised suites cover refused
 * exports and the states of a mask. The 29.97 fps test builds its own movie and project, and the
 * last stand-alone test goes through the command line entry instead of the exporter class.
 */
#include "Export/Handoff/NLEExporter.h"

#include "Base/JSONValue.h"
#include "Export/ExportCommand.h"
#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/MediaFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorlen {
namespace {

using fixtures::ExportDemo;

// A file that cannot be opened reads the same as an empty one, so comparing two results says
// something only when one of the files is known to hold data.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A blur overlay with an API key redaction that has a single key rectangle, set at 0.5 s. The
// tests differ in the status they pass, which decides whether the screen file is re-encoded or
// copied.
Overlay handoffMask(RedactionStatus status)
{
    Overlay overlay(Overlay::Kind::blur, 0, 1, QRectF(0, 0, 1, 1));
    Redaction redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f"), 0.5, 1.5,
                        {RedactionKey{0.5, CGRectCodable(0.1, 0.1, 0.3, 0.2)}});
    // The status has to be set before the redaction is put into the overlay, since the overlay
    // receives it as it stands at that point.
    redaction.status = status;
    overlay.redaction = redaction;
    return overlay;
}

// Lists files only, as sorted paths relative to the folder, because the iterator promises no
// order. Empty subfolders do not show up, and a folder that does not exist gives an empty list
// just as an empty one does.
QStringList entriesBelow(const QString& folder)
{
    QStringList names;
    // Hidden and system entries are included so that a leftover temporary file with a leading dot
    // would be counted too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QDir(folder).relativeFilePath(it.next());
    }
    names.sort();
    return names;
}

class NLEExporterTest : public testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body. Each test runs on a new fixture
    // object, so its edits to project_ do not reach the next test.
    void SetUp() override
    {
        ASSERT_TRUE(ExportDemo::shared().isValid());
        project_ = ExportDemo::shared().project();
    }

    // The exporter is built from project_ as it is at the time of the call, so edits must come
    // first. It lives only for this call; a test that has to cancel needs an exporter of its own.
    Result<NLEResult> run(const QString& folder, NLEOptions options = {}, NLEExporter::Progress progress = {},
                          const std::vector<TimeRange>& speech = {})
    {
        NLEExporter exporter(project_, ExportDemo::shared().bundle(), options);
        return exporter.run(folder, progress, speech);
    }

    // A 3.5 s mono music file at 44.1 kHz, played by an extra audio track from `start`.
    QUuid addMusic(double start, bool loop)
    {
        const QString path = work_.filePath(QStringLiteral("Bed.wav"));
        fixtures::MovieSpec spec;
        // A MovieSpec comes with a video track already set, so it has to be dropped to get a file
        // with sound alone.
        spec.video.reset();
        spec.audio = fixtures::AudioSpec{44100, 1, 3.5, fixtures::AudioCodec::pcmS16};
        // EXPECT rather than ASSERT, because the fatal form needs a function that returns void and
        // this one returns the id.
        EXPECT_TRUE(fixtures::writeTestMovie(path, spec).has_value());
        MediaItem item(QStringLiteral("Bed.wav"), path, MediaItem::Kind::audio);
        project_.media.push_back(item);
        ExtraAudioTrack track;
        // The track finds its file through the media item's id. The same id is returned, as it is
        // the key under which the result lists the music stem.
        track.mediaID = item.id;
        track.start = start;
        track.loop = loop;
        track.volume = 0.5;
        project_.audio.extraTracks.push_back(track);
        return item.id;
    }

    // Deletes itself with everything below it when the fixture is destroyed, so tests can use
    // fixed folder names without meeting files from one another.
    QTemporaryDir work_;
    Project project_{QString()};
};

// Checks a whole export in one go: the names, the order of the result's file list, the files on
// disk, the readme's first line, the untouched screen copy and the progress values.
TEST_F(NLEExporterTest, WritesTimelinesReadmeScreenCopyAndStemsUnderAwkwardNames)
{
    project_.name = QStringLiteral("Caf\u00E9 & <\"Demo\"> 'n' a/b:c");
    // The folder's name is taken as given. Its quotes, colon and angle brackets stay, and the
    // expected paths below are built on it unchanged.
    const QString folder = work_.filePath(QStringLiteral("Out \u00E9 & <x> 'q' \"d\" : Hand-off"));
    std::vector<double> fractions;
    const Result<NLEResult> result =
        run(folder, {}, [&](double fraction, const QString&) { fractions.push_back(fraction); });
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();

    // In file names the angle brackets, double quotes, slash and colon each turn into one hyphen,
    // so <" becomes two. The accent, the ampersand, the single quotes and the spaces are kept.
    const QString base = QStringLiteral("Caf\u00E9 & --Demo-- 'n' a-b-c");
    const QDir dir(folder);
    std::vector<QString> expected{dir.filePath(base + QStringLiteral(".fcpxml")),
                                  dir.filePath(base + QStringLiteral(".otio")),
                                  dir.filePath(base + QStringLiteral(" (Premiere).xml"))};
    // Captions are optional in the result. When there is a subtitle file, it comes after the
    // timelines and before the readme.
    if (result->captions) {
        expected.push_back(dir.filePath(base + QStringLiteral(".srt")));
    }
    expected.push_back(dir.filePath(QStringLiteral("README.txt")));
    // The media bottom to top. The demo has rounded corners, a shadow and a recorded cursor, and no camera.
    for (const char* layer : {"Media/background.png", "Media/screen-shadow.png", "Media/screen.mov",
                              "Media/screen-corners.png", "Media/cursor.mov"}) {
        expected.push_back(dir.filePath(QLatin1String(layer)));
    }
    expected.push_back(dir.filePath(QStringLiteral("Media/mic.wav")));
    expected.push_back(dir.filePath(QStringLiteral("Media/system.wav")));
    // This compares the order as well as the names: timelines, captions, readme, picture layers
    // from bottom to top, then the stems.
    EXPECT_EQ(result->files(), expected);
    // The list comes from the result alone, so each path is looked up on disk as well.
    for (const QString& file : expected) {
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
    // Nothing but the hand-off's own files: no temporary leftovers.
    EXPECT_EQ(entriesBelow(folder).size(), expected.size());
    // The readme keeps the name as typed.
    EXPECT_TRUE(QString::fromUtf8(bytesOf(dir.filePath(QStringLiteral("README.txt"))))
                    .startsWith(project_.name + QStringLiteral(" \u2014 exported from Vorlen for a pro editor\n")));
    // The screen is the recording byte for byte.
    const QString recording = QDir(ExportDemo::shared().bundle()).filePath(project_.recording->screenFile);
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("Media/screen.mov"))), bytesOf(recording));
    // Progress only moves forward and ends at 1.
    ASSERT_FALSE(fractions.empty());
    // Equal neighbours pass, so a step may report the same fraction more than once, for instance
    // with a new label.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(NLEExporterTest, StemsAre24BitWAVOfTheWholeRecording)
{
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("h")));
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    for (const char* name : {"Media/mic.wav", "Media/system.wav"}) {
        const Result<MediaInfo> info = probeMedia(QDir(result->folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(info.has_value()) << name;
        // Fatal, because the lines below index the first track.
        ASSERT_EQ(info->audioTracks.size(), 1u);
        EXPECT_EQ(info->audioTracks[0].codecName, QStringLiteral("pcm_s24le"));
        // This is the rate of the demo's own sources, not a fixed output rate: a stem made from a
        // 44100 Hz file stays at 44100, as the music test shows.
        EXPECT_EQ(info->audioTracks[0].sampleRate, 48000);
        // The length must match the full recording to within 0.05 s, whatever part of it the clips
        // use.
        EXPECT_NEAR(info->durationSeconds, ExportDemo::kSeconds, 0.05) << name;
    }
    const Result<MediaInfo> screen = probeMedia(result->media.screen->path);
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(screen->videoTracks.at(0).naturalWidth, ExportDemo::kWidth);
    EXPECT_EQ(result->media.screen->size, QSizeF(ExportDemo::kWidth, ExportDemo::kHeight));
}

// Three files are in the target beforehand. Two have names the exporter does not write, one of
// them inside Media, and must keep their bytes; README.txt is a name it does write, so its old
// text must go.
TEST_F(NLEExporterTest, AnExistingFolderKeepsFilesTheHandOffDoesNotWrite)
{
    const QString folder = work_.filePath(QStringLiteral("Existing"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Media")));
    QFile unrelated(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.write("keep me");
    // Closing flushes the buffered bytes, so the file has its content on disk before the export
    // starts.
    unrelated.close();
    QFile oldReadme(folder + QStringLiteral("/README.txt"));
    ASSERT_TRUE(oldReadme.open(QIODevice::WriteOnly));
    oldReadme.write("old");
    oldReadme.close();
    QFile mediaNote(folder + QStringLiteral("/Media/mine.png"));
    ASSERT_TRUE(mediaNote.open(QIODevice::WriteOnly));
    mediaNote.write("png");
    mediaNote.close();

    const Result<NLEResult> result = run(folder);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/notes.txt")), QByteArray("keep me"));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/Media/mine.png")), QByteArray("png"));
    EXPECT_NE(bytesOf(folder + QStringLiteral("/README.txt")), QByteArray("old"));
}

// Here a directory with a file in it occupies the path of the screen copy. The export has to fail
// rather than clear it away, and must leave no output of its own behind.
TEST_F(NLEExporterTest, AFolderWhereAFileGoesIsRefusedAndNothingIsRemoved)
{
    const QString folder = work_.filePath(QStringLiteral("Blocked"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Media/screen.mov/inside")));
    QFile inside(folder + QStringLiteral("/Media/screen.mov/inside/file"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    inside.close();
    const Result<NLEResult> result = run(folder);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/Media/screen.mov/inside/file")), QByteArray("x"));
    // The full listing proves both halves at once: the file that was there is still there, and no
    // timeline, readme, media or temporary file has joined it.
    EXPECT_EQ(entriesBelow(folder), QStringList{QStringLiteral("Media/screen.mov/inside/file")});

    // The second case makes the target itself an ordinary file, so no folder can be created there.
    // The message has to contain its name.
    QFile file(work_.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Result<NLEResult> onFile = run(file.fileName());
    ASSERT_FALSE(onFile.has_value());
    EXPECT_TRUE(onFile.error().message.contains(QStringLiteral("plain")));
}

// Cancels from inside the progress callback, so the request arrives while run() is still working.
// This needs direct access to the exporter, which the fixture's run() does not give.
TEST_F(NLEExporterTest, CancelLeavesNoPartialFile)
{
    const QString folder = work_.filePath(QStringLiteral("Cancelled"));
    NLEExporter exporter(project_, ExportDemo::shared().bundle(), {});
    const Result<NLEResult> result = exporter.run(folder, [&](double, const QString& label) {
        // The label has to match the exporter's text exactly. If it were reworded, cancel() would
        // not be called, the export would finish and the assertion after it would fail.
        if (label == QLatin1String("Writing audio stems")) {
            exporter.cancel();
        }
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(ExportError::isCancelled(result.error()));
    // The folder need not be empty, since media finished before the stems may remain. What must
    // not be there are temporaries, stems and the FCPXML timeline.
    for (const QString& name : entriesBelow(folder)) {
        EXPECT_FALSE(name.contains(QStringLiteral(".partial"))) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QStringLiteral(".wav"))) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QStringLiteral(".fcpxml"))) << name.toStdString();
    }
}

TEST_F(NLEExporterTest, ReadOnlyFolderFailsWithItsName)
{
    // Root can write regardless of the mode bits, so the export would succeed and the test would
    // fail for the wrong reason.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    const QString folder = work_.filePath(QStringLiteral("ReadOnly"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Without the write bit the owner can still enter and list the folder but cannot create
    // anything in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const Result<NLEResult> result = run(folder);
    // Restored before the first assertion, because a fatal one leaves the test at once and the
    // folder would stay locked.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(entriesBelow(folder).isEmpty());
}

// One row of a refused export: change spoils the project or the options, and message is a piece of
// text the error has to contain. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct FailureCase {
    const char* name;
    std::function<void(Project&, NLEOptions&)> change;
    const char* message;
};

class NLEExporterFailures : public NLEExporterTest, public testing::WithParamInterface<FailureCase> {};

// The target folder is not created beforehand. The last check passes whether the exporter left it
// missing or made it and wrote no file.
TEST_P(NLEExporterFailures, FailBeforeWritingAnything)
{
    NLEOptions options;
    GetParam().change(project_, options);
    const QString folder = work_.filePath(QStringLiteral("Failed"));
    const Result<NLEResult> result = run(folder, options);
    ASSERT_FALSE(result.has_value());
    // The expected text is decoded as UTF-8 because one of the rows contains a dash outside ASCII.
    EXPECT_TRUE(result.error().message.contains(QString::fromUtf8(GetParam().message)))
        << result.error().message.toStdString();
    EXPECT_TRUE(entriesBelow(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NLEExporterFailures,
    testing::Values(FailureCase{"noRecording",
                                [](Project& project, NLEOptions& options) {
                                    project.recording.reset();
                                    // Two things are wrong in this row on purpose. The expected
                                    // message names the recording, which fixes the order of the
                                    // checks: the recording is looked at before the formats.
                                    options.formats.clear();
                                },
                                "Project has no recording"},
                    FailureCase{"noFormats", [](Project&, NLEOptions& options) { options.formats.clear(); },
                                "Choose at least one timeline format."},
                    FailureCase{"emptyTimeline", [](Project& project, NLEOptions&) { project.clips.clear(); },
                                "Nothing to export \u2014 the timeline is empty."},
                    FailureCase{"missingRecording",
                                [](Project& project, NLEOptions&) {
                                    // The project still has a recording and only its file is
                                    // absent, so the error must name the file instead of saying
                                    // there is no recording.
                                    project.recording->screenFile = QStringLiteral("gone.mov");
                                },
                                "gone.mov"}),
    [](const auto& row) { return std::string(row.param.name); });

// Unlike a missing screen file, a missing microphone file does not stop the export. The stem is
// absent from the media, and no item may refer to it.
TEST_F(NLEExporterTest, MissingMicrophoneFileIsLeftOut)
{
    project_.recording->microphoneFile = QStringLiteral("no-such-mic.m4a");
    NLEOptions options;
    // With a single format chosen, the count of timelines below must be exactly one.
    options.formats = {NLEFormat::otio};
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("NoMic")), options);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_FALSE(result->media.mic.has_value());
    EXPECT_EQ(result->timelines.size(), 1u);
    for (const NLEItem& item : result->items) {
        EXPECT_NE(item.role, NLEItem::Role::mic);
    }
}

// A real movie at 29.97 fps handed off at the rate the recording suggests: the sequence counts the movie's own
// frames, the screen clips reach its last frame, and the timelines and the readme say 29.97, not 30.
TEST(NLEExporterNTSC, ARecordingAt2997KeepsItsFrames)
{
    QTemporaryDir bundle;
    const QString movie = bundle.filePath(QStringLiteral("screen.mp4"));
    fixtures::MovieSpec spec;
    // The width can be set through the pointer straight away because a new MovieSpec already holds
    // a video track.
    spec.video->width = 64;
    spec.video->height = 36;
    spec.video->frameRateNumerator = 30000;
    spec.video->frameRateDenominator = 1001;
    // At 30000/1001 frames per second, 150 frames last 150 × 1001 / 30000 = 5.005 s.
    spec.video->frameCount = 150;
    ASSERT_TRUE(fixtures::writeTestMovie(movie, spec).has_value());
    const Result<MediaInfo> info = probeMedia(movie);
    ASSERT_TRUE(info.has_value());
    Project project(QStringLiteral("NTSC"));
    RecordingInfo recording(64, 36, QRectF(0, 0, 64, 36), info->durationSeconds);
    recording.screenFile = movie;
    recording.frameRate = info->videoTracks.at(0).nominalFrameRate;
    // The movie is the only file in this folder, so the recording names no events file, and the
    // cursor and camera layers are switched off below.
    recording.eventsFile.reset();
    project.recording = recording;
    // The cut at 2 s falls at frame 59.94, between two frames of the movie, so the clips have to
    // be rounded to the grid without losing the last frame.
    project.clips = {Clip(0, 2, RecordingSource{}), Clip(2, recording.duration, RecordingSource{})};
    NLEOptions options;
    options.cursorLayer = false;
    options.cameraLayer = false;
    // The rate is derived from the project, so this has to follow the lines that set the recording
    // and its frame rate.
    options.frameRate = NLEOptions::defaultFrameRate(project);
    NLEExporter exporter(project, bundle.path(), options);
    const Result<NLEResult> result = exporter.run(bundle.filePath(QStringLiteral("Out")), {});
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();

    // The rate is held as an exact fraction. A rounded 29.97 or a plain 30 would not compare
    // equal.
    EXPECT_EQ(result->plan.fps, NLERate(30000, 1001));
    EXPECT_EQ(result->plan.durationFrames, 150);
    std::int64_t screenEnd = 0;
    // The recording is cut into two clips, so the end of the screen layer is the largest end among
    // its items.
    for (const NLEItem& item : result->items) {
        if (item.role == NLEItem::Role::screen) {
            screenEnd = std::max(screenEnd, item.end());
        }
    }
    EXPECT_EQ(screenEnd, 150);
    const QByteArray xml = bytesOf(result->timelines.at(NLEFormat::xmeml));
    EXPECT_TRUE(xml.contains("<duration>150</duration>"));
    EXPECT_TRUE(xml.contains("<timebase>30</timebase>"));
    // XMEML writes 29.97 as a timebase of 30 with an NTSC flag. No element may say FALSE, because
    // a single one would mean true 30 fps for its part of the sequence.
    EXPECT_FALSE(xml.contains("<ntsc>FALSE</ntsc>"));
    // FCPXML states the length of one frame, which is the rate turned upside down.
    EXPECT_TRUE(bytesOf(result->timelines.at(NLEFormat::fcpxml)).contains("frameDuration=\"1001/30000s\""));
    // The escapes are the UTF-8 bytes of the middle dot, since the readme is searched here as raw
    // bytes.
    EXPECT_TRUE(bytesOf(result->readme).contains(" \xC2\xB7 29.97 fps \xC2\xB7 "));
}

// Drives the export through command line arguments, first to the end and then with a stop already
// requested, and checks exit status, path list and progress lines.
TEST(NLEExportVerb, WritesTheFolderAndListsEveryFile)
{
    ASSERT_TRUE(ExportDemo::shared().isValid());
    QTemporaryDir work;
    QStringList out;
    QStringList err;
    // Guards err, so that progress lines can arrive from more than one thread. The reads further
    // down happen after the command has returned.
    std::mutex mutex;
    const ExportCommand::Output output{[&](const QString& line) { out << line; },
                                       [&](const QString& line) {
                                           const std::scoped_lock lock(mutex);
                                           err << line;
                                       }};
    ExportCommand::Stop stop;
    // The extension does not end up in a file of this name. The target becomes a folder called
    // Cut, and the timelines in it are named after the project, Demo.
    const QString target = work.filePath(QStringLiteral("Cut.fcpxml"));
    const int status = ExportCommand::run(
        {ExportDemo::shared().bundle(), target, QStringLiteral("--formats"), QStringLiteral("fcpxml,xml")}, output,
        stop);
    ASSERT_EQ(status, 0) << err.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.first().endsWith(QStringLiteral("/Cut/Demo.fcpxml"))) << out.first().toStdString();
    EXPECT_TRUE(out.at(1).endsWith(QStringLiteral("/Cut/Demo (Premiere).xml"))) << out.at(1).toStdString();
    // Every line of normal output has to be the path of an existing file. Progress goes to the
    // error stream, even when the export succeeds.
    for (const QString& file : out) {
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
    EXPECT_EQ(err.first(), QStringLiteral("0% Planning the timeline"));
    EXPECT_EQ(err.last(), QStringLiteral("100% Done"));

    ExportCommand::Stop stopped;
    // The stop is requested before the command starts, so the run must end with status 1 and the
    // cancellation message.
    stopped.request();
    QStringList ignored;
    const ExportCommand::Output quiet{[&](const QString& line) { ignored << line; },
                                      [&](const QString& line) {
                                          const std::scoped_lock lock(mutex);
                                          ignored << line;
                                      }};
    EXPECT_EQ(ExportCommand::run(
                  {ExportDemo::shared().bundle(), work.filePath(QStringLiteral("Stopped")), QStringLiteral("--nle")},
                  quiet, stopped),
              1);
    EXPECT_TRUE(ignored.contains(QStringLiteral("error: Export cancelled")))
        << ignored.join(QLatin1Char('|')).toStdString();
}

// isMasked tells whether the status should lead to a burnt-in copy. A mask still waiting for a
// decision counts as live, so only the rejected row has false.
struct MaskStatusCase {
    const char* name;
    RedactionStatus status;
    bool isMasked;
};

class HandoffScreenMasks : public NLEExporterTest, public testing::WithParamInterface<MaskStatusCase> {};

TEST_P(HandoffScreenMasks, LiveMasksAreBurntInAndRejectedOnesLeaveTheCopy)
{
    project_.overlays.push_back(handoffMask(GetParam().status));
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("Hand-off")));
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    ASSERT_TRUE(result->media.screen.has_value());
    const NLEAsset& screen = *result->media.screen;
    const QString recording = QDir(ExportDemo::shared().bundle()).filePath(project_.recording->screenFile);
    const Result<MediaInfo> info = probeMedia(screen.path);
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->videoTracks.size(), 1u);
    const QString readme = QString::fromUtf8(bytesOf(result->readme));
    // A live mask means new pixels, so the screen is encoded again as HEVC without sound and
    // cannot equal the recording byte for byte.
    if (GetParam().isMasked) {
        EXPECT_EQ(QFileInfo(screen.path).fileName(), QStringLiteral("screen.mov"));
        EXPECT_EQ(screen.name, QStringLiteral("Screen (Secret Shield masks applied)"));
        EXPECT_EQ(info->videoTracks[0].codecName, QStringLiteral("hevc"));
        EXPECT_TRUE(info->audioTracks.empty());
        EXPECT_NE(bytesOf(screen.path), bytesOf(recording));
        // The readme wraps this entry, so the expected text includes the line break and the 22
        // spaces that line up the second line.
        const QString row = QStringLiteral("Media/screen.mov \u2014 the recording with Secret Shield's masks burnt "
                                           "in (no secret reaches this\n") +
                            QString(22, QLatin1Char(' ')) + QStringLiteral("folder), cut, retimed and placed");
        EXPECT_TRUE(readme.contains(row)) << readme.toStdString();
    } else {
        // With the mask rejected there is nothing to draw, and the file must be an exact copy,
        // described as such in both the asset's name and the readme.
        EXPECT_EQ(screen.name, QStringLiteral("Screen (as recorded)"));
        EXPECT_EQ(bytesOf(screen.path), bytesOf(recording));
        EXPECT_TRUE(readme.contains(QStringLiteral("the recording exactly as captured")));
    }
    // These hold on both paths: masking must not change the picture size, and the asset must not
    // announce sound.
    EXPECT_EQ(screen.size, QSizeF(ExportDemo::kWidth, ExportDemo::kHeight));
    EXPECT_FALSE(screen.hasAudio);
}

INSTANTIATE_TEST_SUITE_P(Rows, HandoffScreenMasks,
                         testing::Values(MaskStatusCase{"pending", RedactionStatus::pending, true},
                                         MaskStatusCase{"accepted", RedactionStatus::accepted, true},
                                         MaskStatusCase{"rejected", RedactionStatus::rejected, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(NLEExporterTest, MasksOutsideTheInOutRangeStillCoverTheWholeRecording)
{
    Overlay early = handoffMask(RedactionStatus::pending);
    early.start = 0;
    early.end = 0.4;
    project_.overlays.push_back(early);
    project_.inPoint = 1.0;
    project_.outPoint = 2.0;
    NLEOptions options;
    options.useInOut = true;
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("Hand-off")), options);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    // From 1.0 to 2.0 s at 30 fps is 30 frames. The sequence is trimmed, yet the screen file has
    // to be the masked one, because an editor can pull a clip's edge out beyond the chosen range.
    EXPECT_EQ(result->plan.durationFrames, 30);
    EXPECT_EQ(result->media.screen->name, QStringLiteral("Screen (Secret Shield masks applied)"));
}

TEST_F(NLEExporterTest, StemsKeepTheirSourceRateAndMusicLoopsOnTheTimeline)
{
    const QUuid music = addMusic(0.5, true);
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("Hand-off")));
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();

    // Checked first, because at() throws when the key is missing.
    ASSERT_EQ(result->media.music.count(music), 1u);
    const NLEAsset& stem = result->media.music.at(music);
    // The file on disk gets a music- prefix, while the asset keeps the media item's own name.
    EXPECT_EQ(QFileInfo(stem.path).fileName(), QStringLiteral("music-Bed.wav"));
    EXPECT_EQ(stem.name, QStringLiteral("Bed.wav"));
    EXPECT_EQ(stem.sampleRate, 44100);
    EXPECT_EQ(stem.audioChannels, 1);
    EXPECT_NEAR(stem.duration.seconds(), 3.5, 0.001);
    // Every stem is written at the rate of the file it comes from.
    const QDir bundle(ExportDemo::shared().bundle());
    // Pairs each written stem with its source. The microphone and system names are resolved
    // against the bundle folder, and the music lies in the temporary directory.
    for (const auto& [written, from] :
         {std::pair{stem.path, work_.filePath(QStringLiteral("Bed.wav"))},
          std::pair{result->media.mic->path, bundle.filePath(*project_.recording->microphoneFile)},
          std::pair{result->media.system->path, bundle.filePath(*project_.recording->systemAudioFile)}}) {
        const Result<MediaInfo> out = probeMedia(written);
        const Result<MediaInfo> in = probeMedia(from);
        ASSERT_TRUE(out.has_value() && in.has_value());
        EXPECT_EQ(out->audioTracks.at(0).codecName, QStringLiteral("pcm_s24le"));
        EXPECT_EQ(out->audioTracks.at(0).sampleRate, in->audioTracks.at(0).sampleRate) << written.toStdString();
    }
    // Music comes last in the list of all media, after the picture layers and the recording's own
    // stems.
    EXPECT_EQ(result->media.all().back(), stem);

    // 2 s at 30 fps = 60 frames; the bed starts at frame 15 and lasts 105 frames, so one piece reaches the end.
    std::vector<NLEItem> pieces;
    for (const NLEItem& item : result->items) {
        if (item.role == NLEItem::Role::music) {
            pieces.push_back(item);
        }
    }
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].start, 15);
    // The 105-frame file is cut to the 60 - 15 = 45 frames that are left, and its last 30 frames,
    // one second, fade out.
    EXPECT_EQ(pieces[0].frames, 45);
    EXPECT_EQ(pieces[0].fadeOut, 30);
    EXPECT_EQ(pieces[0].volume, 0.5);
    const QString readme = QString::fromUtf8(bytesOf(result->readme));
    EXPECT_TRUE(readme.contains(QStringLiteral("ducking): mic.wav, system.wav, music-Bed.wav\n")))
        << readme.toStdString();
}

TEST_F(NLEExporterTest, DuckingDipsSystemAudioAndMusicInEveryTimeline)
{
    addMusic(0, false);
    project_.audio.ducking = true;
    // The dip is the amount taken away, so speech lowers the level to 1 - 0.6 = 0.4.
    project_.audio.duckDip = 0.6;
    project_.audio.duckRelease = 0.2;
    // The speech range is handed in directly, so the expected breakpoints follow from fixed
    // numbers and not from an analysis of the demo's sound.
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("Hand-off")), {}, {}, {TimeRange{0.8, 1.2}});
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    ASSERT_TRUE(result->plan.duck.has_value());

    const NLEItem* music = nullptr;
    for (const NLEItem& item : result->items) {
        if (item.role == NLEItem::Role::system || item.role == NLEItem::Role::music) {
            // Only system audio and music may carry a gain envelope. The microphone, whose speech
            // causes the dip, and the picture layers must have none.
            EXPECT_FALSE(item.gain.empty()) << caseName(item.role).toStdString();
        } else {
            EXPECT_TRUE(item.gain.empty()) << caseName(item.role).toStdString();
        }
        if (item.role == NLEItem::Role::music) {
            music = &item;
        }
    }
    ASSERT_NE(music, nullptr);
    // One item of 60 frames: its ends and the four breakpoints 0.68, 0.8, 1.2 and 1.4 s (frames 20, 24, 36, 42).
    const std::vector<NLEGainPoint> expected{{0, 1.0}, {20, 1.0}, {24, 0.4}, {36, 0.4}, {42, 1.0}, {60, 1.0}};
    // The fall starts at 0.68 s, which is 20.4 frames and lands on 20. The release ends 0.2 s
    // after the speech, at 1.4 s or frame 42.
    ASSERT_EQ(music->gain.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(music->gain[i].frame, expected[i].frame);
        EXPECT_NEAR(music->gain[i].factor, expected[i].factor, 1e-9);
    }

    const Result<JSONValue> otio = JSONValue::parse(bytesOf(result->timelines.at(NLEFormat::otio)));
    ASSERT_TRUE(otio.has_value());
    const JSONValue& timeline = *otio;
    int duckedClips = 0;
    for (const JSONValue& track : *(*timeline[QStringLiteral("tracks")])[QStringLiteral("children")]->arrayValue()) {
        for (const JSONValue& child : *track[QStringLiteral("children")]->arrayValue()) {
            // Looks down through metadata, vorlen and duckingGain, stopping at the first missing
            // level, so children without an envelope are passed over.
            const JSONValue* metadata = child[QStringLiteral("metadata")];
            const JSONValue* vorlen = metadata ? (*metadata)[QStringLiteral("vorlen")] : nullptr;
            const JSONValue* gain = vorlen ? (*vorlen)[QStringLiteral("duckingGain")] : nullptr;
            if (gain && gain->arrayValue()) {
                ++duckedClips;
                if (*(*vorlen)[QStringLiteral("layer")]->stringValue() == QStringLiteral("music")) {
                    EXPECT_EQ(gain->arrayValue()->size(), expected.size());
                }
            }
        }
    }
    std::size_t duckedItems = 0;
    for (const NLEItem& item : result->items) {
        duckedItems += item.gain.empty() ? 0 : 1;
    }
    // Each item with an envelope must appear as one OTIO clip with an envelope, so a lost or
    // doubled one changes the count.
    EXPECT_EQ(std::size_t(duckedClips), duckedItems);

    // FCPXML: the music clip's level falls to 20·log10(0.5 × 0.4) ≈ −13.98 dB.
    const QString fcpxml = QString::fromUtf8(bytesOf(result->timelines.at(NLEFormat::fcpxml)));
    EXPECT_TRUE(fcpxml.contains(QStringLiteral("value=\"-13.98dB\""))) << fcpxml.toStdString();
    // XMEML: the same dip as a linear level of 0.2.
    const QString xmeml = QString::fromUtf8(bytesOf(result->timelines.at(NLEFormat::xmeml)));
    EXPECT_TRUE(xmeml.contains(QStringLiteral("<value>0.2</value>"))) << xmeml.toStdString();
}

TEST_F(NLEExporterTest, EstimatedBytesAreNearWhatIsWritten)
{
    NLEOptions options;
    options.cursorLayer = false;
    options.cameraLayer = false;
    // The estimate is made before the export, for the 2 s of the demo, and with the same options
    // that the export then uses.
    const double estimate = options.estimatedBytes(project_, 2.0);
    const Result<NLEResult> result = run(work_.filePath(QStringLiteral("Hand-off")), options);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    qint64 written = 0;
    // Does not descend into subfolders and starts at the media folder, so the timelines and the
    // readme are not part of the sum.
    QDirIterator it(result->media.folder, QDir::Files);
    while (it.hasNext()) {
        written += QFileInfo(it.next()).size();
    }
    ASSERT_GT(written, 0);
    // The estimate only has to be within a factor of three either way: for 3 MB written, anything
    // between 1 and 9 MB passes.
    EXPECT_GT(estimate, double(written) / 3) << estimate << " against " << written;
    EXPECT_LT(estimate, double(written) * 3) << estimate << " against " << written;
}

} // namespace
} // namespace vorlen
