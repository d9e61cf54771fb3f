#include "Services/Recording/TakeRecovery.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportCommand.h"
#include "Platform/FragmentCuts.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/MediaTools.h"
#include "Platform/WrittenMedia.h"
#include "Services/Recording/CaptureFileWriter.h"
#include "Services/Recording/FrameJournal.h"
#include "TakeFixtures.h"
#include "TakeProbe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vorlen {
namespace {

using fixtures::displayTarget;
using fragmentcuts::CutPlace;

class TakeRecoveryTest : public fixtures::TakeTest {
protected:
    // Starts the take in a child process that then dies without cleaning up, as a crash leaves it: the work folder,
    // its manifest and a lock file naming a process that no longer runs.
    static void startTakeAndCrash(const TakeManifest& manifest)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Result<TakeFolder> folder = TakeFolder::create(manifest);
            _exit(folder ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(QFileInfo::exists(QDir(manifest.options.workFolder).filePath(TakeFolder::kLockFile)));
    }

    // A crashed take of 6 s with a pause after 2 s and a flag at 4 s, holding a movie and system audio.
    TakeManifest crashedTake()
    {
        TakeManifest manifest = manifestFor(displayTarget());
        manifest.timeline.pause(102);
        manifest.timeline.resume(110);
        manifest.flags = {112};
        startTakeAndCrash(manifest);
        writeScreenMovie(QDir(manifest.options.workFolder).filePath("screen.mov"), 6);
        writeAudio(QDir(manifest.options.workFolder).filePath("system.m4a"), 1);
        return manifest;
    }
};

TEST_F(TakeRecoveryTest, ACrashedTakeIsFoundAndSavedFromItsFiles)
{
    const TakeManifest manifest = crashedTake();
    const std::vector<InterruptedTake> found = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].workFolder, manifest.options.workFolder);
    EXPECT_TRUE(found[0].hasScreenMovie);
    EXPECT_EQ(found[0].manifest, manifest);
    // What the offer lists: the movie's length and the files beside it.
    ASSERT_TRUE(found[0].duration);
    EXPECT_NEAR(*found[0].duration, 6, 1e-6);
    EXPECT_TRUE(found[0].hasSystemAudio);
    EXPECT_FALSE(found[0].hasMicrophone || found[0].hasCamera || found[0].hasEvents);

    const Result<RecordingOutput> output = TakeRecovery::recover(found[0].workFolder);
    ASSERT_TRUE(output) << fixtures::describe(output.error());
    EXPECT_FALSE(QDir(manifest.options.workFolder).exists());
    EXPECT_TRUE(TakeRecovery::interruptedTakes(projects()).empty());

    const Result<Project> project = ProjectBundle::load(output->url);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, "Notes - 2025-03-03 14.05.09");
    // The length comes from the movie; the cut and the marker from the manifest's pause and flag.
    EXPECT_NEAR(project->recording->duration, 6, 1e-6);
    EXPECT_EQ(project->recording->pixelWidth, 160);
    EXPECT_EQ(project->recording->systemAudioFile, QStringLiteral("system.m4a"));
    // The frames are the movie's; without a frame journal the repeats among them are not known.
    const auto movie = takeprobe::probeStream(QDir(output->url).filePath("screen.mov"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(project->recording->frameCount, std::int64_t(movie->packetTimes.size()));
    EXPECT_FALSE(project->recording->repeatedFrames);
    ASSERT_EQ(project->clips.size(), 2u);
    EXPECT_EQ(project->clips[0].sourceEnd, 2);
    ASSERT_EQ(project->markers.size(), 1u);
    EXPECT_EQ(project->markers[0].flagTime(), 4);
    EXPECT_EQ(RecordingEvents::load(QDir(output->url).filePath("events.json")), RecordingEvents{});
    const Result<MediaInfo> screen = probeMedia(QDir(output->url).filePath("screen.mov"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->videoTracks.size(), 1u);
}

// The screen movie and microphone track a take of `seconds` leaves in `folder`, written by the take's own writer
// (in short fragments, straight to their names), from host 100 on.
void writeTakeFiles(const QString& folder, int seconds)
{
    constexpr int kRate = 30;
    CaptureFileWriter::Options options;
    options.folder = folder;
    options.frameRate = kRate;
    options.systemAudio = false;
    options.microphone = true;
    options.constantFrameRate = true;
    options.realTimePacer = false;
    options.waitsForEncoder = true;
    CaptureFileWriter writer(options);
    for (int step = 0; step < seconds * 100; ++step) {
        const double host = 100 + step / 100.0;
        if (step % 3 == 0) {
            QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 30, 40));
            QPainter painter(&image);
            for (int bar = 0; bar < 6; ++bar) {
                painter.fillRect(QRect((step + bar * 50) % 320, bar * 30, 40, 25), QColor(250, 40 * bar, 90));
            }
            painter.end();
            (void)writer.appendVideo(CaptureVideoFrame{image, host});
        }
        auto samples = std::make_shared<std::vector<float>>(480);
        for (std::size_t i = 0; i < samples->size(); ++i) {
            (*samples)[i] = float(0.4 * std::sin(0.05 * double(step * 480 + int(i)) * (1 + step % 7)));
        }
        ASSERT_TRUE(writer.appendMicrophone(CaptureAudioBuffer{host, 48000, 1, samples}));
    }
    ASSERT_TRUE(writer.finish(100 + seconds));
}

struct TakeCutCase {
    const char* name;
    CutPlace screenCut;
    CutPlace microphoneCut;
};

class TakeRecoveryCutTest : public TakeRecoveryTest, public testing::WithParamInterface<TakeCutCase> {};

// The take the disk filled up under: its movie and sound end where the writes that failed left them, inside a packet
// or where the parts of a fragment meet. Recovery repairs both, tells how far each plays, and the project opens and
// exports.
TEST_P(TakeRecoveryCutTest, ATakeCutByAFullDiskIsRepairedAndExports)
{
    TakeManifest manifest = manifestFor(displayTarget());
    startTakeAndCrash(manifest);
    const QDir work(manifest.options.workFolder);
    writeTakeFiles(work.path(), 5);
    ASSERT_FALSE(HasFatalFailure());
    // The take's frame journal: every second two more repeats; its last line was cut off as the program died.
    ASSERT_TRUE(writtenmedia::writeFile(work.filePath(FrameJournal::kFileName), "30 2\n60 4\n90 6\n120 8\n150 10\n15"));
    for (const auto& [name, place, keptFraction] :
         {std::tuple{QStringLiteral("screen.mov"), GetParam().screenCut, 0.7},
          std::tuple{QStringLiteral("mic.m4a"), GetParam().microphoneCut, 0.55}}) {
        const QString path = work.filePath(name);
        // A take's fragments hold a few packets each: the sound's two, the movie's five.
        ASSERT_TRUE(fragmentcuts::cutAt(path, place, keptFraction, 1)) << name.toStdString();
        EXPECT_FALSE(mediatools::decodeToNull(path).errors.isEmpty()) << name.toStdString();
    }

    // The offer tells the length the recovered take will have, not what the cut movie's index promised.
    const std::vector<InterruptedTake> offered = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(offered.size(), 1u);
    const std::optional<double> offeredLength = offered[0].duration;

    const Result<RecordingOutput> recovered = TakeRecovery::recover(work.path());
    ASSERT_TRUE(recovered) << fixtures::describe(recovered.error());
    EXPECT_FALSE(work.exists());
    ASSERT_TRUE(recovered->project.recording);
    const double duration = recovered->project.recording->duration;
    // A movie cut inside a fragment's index cannot be opened until it is repaired: then no length is offered.
    if (GetParam().screenCut == CutPlace::insideAFragmentsIndex) {
        EXPECT_FALSE(offeredLength);
    } else {
        ASSERT_TRUE(offeredLength);
        EXPECT_NEAR(*offeredLength, duration, 0.04);
    }
    EXPECT_GT(duration, 1.5);
    EXPECT_LT(duration, 5);
    EXPECT_EQ(recovered->project.recording->microphoneFile, QStringLiteral("mic.m4a"));
    // The frames the repaired movie holds, and the repeats the journal counted within them.
    const auto repairedMovie = takeprobe::probeStream(QDir(recovered->url).filePath("screen.mov"));
    ASSERT_TRUE(repairedMovie);
    const auto frames = std::int64_t(repairedMovie->packetTimes.size());
    EXPECT_EQ(recovered->project.recording->frameCount, frames);
    EXPECT_EQ(recovered->project.recording->repeatedFrames, frames / 30 * 2);
    // The person learns which files lost their ends, and where they end now.
    ASSERT_EQ(recovered->writer.captureErrors.size(), 2u);
    EXPECT_TRUE(recovered->writer.captureErrors[0].text.startsWith(QStringLiteral("screen.mov was cut off")))
        << recovered->writer.captureErrors[0].text.toStdString();
    EXPECT_TRUE(recovered->writer.captureErrors[0].text.contains(QString::number(duration, 'f', 1)));
    EXPECT_TRUE(recovered->writer.captureErrors[1].text.startsWith(QStringLiteral("mic.m4a was cut off")));
    for (const QString& name : {QStringLiteral("screen.mov"), QStringLiteral("mic.m4a")}) {
        const mediatools::ToolRun decoded = mediatools::decodeToNull(QDir(recovered->url).filePath(name));
        EXPECT_EQ(decoded.status, 0) << name.toStdString();
        EXPECT_TRUE(decoded.errors.isEmpty()) << name.toStdString() << ": " << decoded.errors.toStdString();
    }

    // The export verb reads the whole recovered take.
    const QString movie = root_.filePath(QStringLiteral("recovered.mp4"));
    QStringList errors;
    ExportCommand::Output lines{[](const QString&) {}, [&errors](const QString& line) { errors.append(line); }};
    ExportCommand::Stop stop;
    ASSERT_EQ(
        ExportCommand::run({recovered->url, movie, QStringLiteral("--resolution"), QStringLiteral("720")}, lines, stop),
        0)
        << errors.join(QLatin1Char('\n')).toStdString();
    const std::optional<double> exported = mediatools::probedSeconds(movie);
    ASSERT_TRUE(exported);
    EXPECT_NEAR(*exported, duration, 0.1);
    EXPECT_TRUE(mediatools::decodeToNull(movie).errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TakeRecoveryCutTest,
    testing::Values(TakeCutCase{"insidePackets", CutPlace::insideAPacket, CutPlace::insideAPacket},
                    TakeCutCase{"screenAtAPacketsStart", CutPlace::atAPacketsStart, CutPlace::insideAPacket},
                    TakeCutCase{"screenAfterAFragmentsIndex", CutPlace::afterAFragmentsIndex, CutPlace::insideAPacket},
                    TakeCutCase{"insideFragmentsIndexes", CutPlace::insideAFragmentsIndex,
                                CutPlace::insideAFragmentsIndex}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TakeRecoveryTest, ALiveTakeIsNeitherOfferedNorTouched)
{
    const TakeManifest manifest = manifestFor(displayTarget());
    Result<TakeFolder> live = TakeFolder::create(manifest);
    ASSERT_TRUE(live);
    writeScreenMovie(live->filePath("screen.mov"), 2);
    EXPECT_TRUE(TakeRecovery::interruptedTakes(projects()).empty());
    const Result<RecordingOutput> recovered = TakeRecovery::recover(live->path());
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error().code, Error::Code::alreadyExists);
    const Result<void> discarded = TakeRecovery::discard(live->path());
    ASSERT_FALSE(discarded);
    EXPECT_EQ(discarded.error().code, Error::Code::alreadyExists);
    EXPECT_TRUE(QFileInfo(live->filePath("screen.mov")).isFile());
    EXPECT_TRUE(bundles().isEmpty());
}

TEST_F(TakeRecoveryTest, AFailedRecoveryKeepsTheTakeUntilDiscarded)
{
    TakeManifest manifest = manifestFor(displayTarget());
    const QString blocker = root_.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writtenmedia::writeFile(blocker, "x"));
    manifest.options.projectsFolder = QDir(blocker).filePath(QStringLiteral("Projects"));
    startTakeAndCrash(manifest);
    writeScreenMovie(QDir(manifest.options.workFolder).filePath("screen.mov"), 2);

    ASSERT_FALSE(TakeRecovery::recover(manifest.options.workFolder));
    const std::vector<InterruptedTake> found = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].manifest.state, TakeManifest::State::saveFailed);
    EXPECT_TRUE(found[0].hasScreenMovie);

    ASSERT_TRUE(TakeRecovery::discard(found[0].workFolder));
    EXPECT_FALSE(QDir(manifest.options.workFolder).exists());
    EXPECT_TRUE(TakeRecovery::interruptedTakes(projects()).empty());
}

TEST_F(TakeRecoveryTest, DamagedOrEmptyTakes)
{
    // A manifest that cannot be read still lets the movie be saved, under a plain name.
    const QString damaged = TakeFolder::newWorkFolderPath(projects());
    ASSERT_TRUE(QDir().mkpath(damaged));
    ASSERT_TRUE(
        writtenmedia::writeFile(QDir(damaged).filePath(TakeFolder::kManifestFile), "{\"version\": 1, \"options\": ["));
    writeScreenMovie(QDir(damaged).filePath("screen.mov"), 2);

    // A take that died before its first frame holds nothing to save.
    const QString empty = TakeFolder::newWorkFolderPath(projects());
    ASSERT_TRUE(QDir().mkpath(empty));

    const std::vector<InterruptedTake> found = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(found.size(), 2u);
    for (const InterruptedTake& take : found) {
        EXPECT_EQ(take.hasScreenMovie, take.workFolder == damaged) << take.workFolder.toStdString();
    }

    // The manifest named no projects folder: the bundle goes to the one the take's folder lies in.
    const Result<RecordingOutput> output = TakeRecovery::recover(damaged);
    ASSERT_TRUE(output) << fixtures::describe(output.error());
    EXPECT_EQ(QFileInfo(output->url).absolutePath(), QFileInfo(projects()).absoluteFilePath());
    EXPECT_TRUE(output->project.name.startsWith(QStringLiteral("Recording - ")));

    const Result<RecordingOutput> nothing = TakeRecovery::recover(empty);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().code, Error::Code::notFound);
    EXPECT_TRUE(QDir(empty).exists());
}

} // namespace
} // namespace vorlen
