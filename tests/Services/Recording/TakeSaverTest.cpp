#include "Services/Recording/TakeSaver.h"
#include "Services/Shield/SecretShield.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/WrittenMedia.h"
#include "Services/Recording/TakeRecovery.h"
#include "TakeFixtures.h"

#include <gtest/gtest.h>

#include <QStorageInfo>

#include <string>

namespace vorlen {
namespace {

using fixtures::displayTarget;

// Start at host 100; pauses of 3 s and 2 s end at recording 12.0 and 30.5 (hosts 112 → 115 and 133.5 → 135.5).
CaptureTimeline twoPauses()
{
    CaptureTimeline timeline(100.0);
    timeline.pause(112);
    timeline.resume(115);
    timeline.pause(133.5);
    timeline.resume(135.5);
    return timeline;
}

class TakeSaverTest : public fixtures::TakeTest {};

TEST_F(TakeSaverTest, SavesABundleWithCutsMarkersZoomsAndMasks)
{
    TakeManifest take = manifestFor(displayTarget());
    take.timeline = twoPauses();
    take.flags = {103, 140, 113}; // recording 3, 35 and inside the first pause (12)
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder) << fixtures::describe(folder.error());
    FinishedTake files = filesIn(*folder, take.timeline, 40, true);
    files.repeatedFrames = 3;

    EventNormalizer::RawEvents events;
    const QRectF area = take.captureRect;
    events.cursor = {{101, QPointF(756, 491), area, QStringLiteral("arrow")},
                     {113, QPointF(0, 0), area, std::nullopt}, // inside a pause: dropped
                     {116, QPointF(0, 982), area, std::nullopt}};
    events.clicks = {{102, QPointF(756, 491), area, 0, true}, {102.1, QPointF(756, 491), area, 0, false}};
    events.keys = {{104, 4, QStringLiteral("h"), 0, true}};
    events.zoomHolds = {{101, 103}};
    events.secureFields = {{120, QRectF(100, 500, 300, 30), area}, {120.2, QRectF(100, 500, 300, 30), area}};

    const Result<RecordingOutput> output = TakeRecovery::saveAndRemove(*folder, take, events, files);
    ASSERT_TRUE(output) << fixtures::describe(output.error());

    // The bundle appears under its name with every file; the work folder and the empty takes folder are gone.
    EXPECT_EQ(bundles(), QStringList{QStringLiteral("Notes - 2025-03-03 14.05.09.vorlen")});
    EXPECT_EQ(entries(output->url),
              (QStringList{"cache", "events.json", "media", "mic.m4a", "project.json", "screen.mov", "system.m4a"}));
    EXPECT_FALSE(QDir(take.options.workFolder).exists());
    EXPECT_FALSE(QDir(TakeFolder::takesFolder(projects())).exists());

    const Result<MediaInfo> screen = probeMedia(QDir(output->url).filePath(QStringLiteral("screen.mov")));
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->videoTracks.size(), 1u);
    EXPECT_NEAR(screen->videoTracks[0].durationSeconds, 40, 1e-6);
    const Result<MediaInfo> mic = probeMedia(QDir(output->url).filePath(QStringLiteral("mic.m4a")));
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->audioTracks.size(), 1u);

    const Result<Project> saved = ProjectBundle::load(output->url);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, output->project);
    const Project& project = *saved;
    EXPECT_EQ(project.name, "Notes - 2025-03-03 14.05.09");

    ASSERT_TRUE(project.recording);
    const RecordingInfo& recording = *project.recording;
    EXPECT_EQ(recording.systemAudioFile, QStringLiteral("system.m4a"));
    EXPECT_EQ(recording.microphoneFile, QStringLiteral("mic.m4a"));
    EXPECT_FALSE(recording.cameraFile);
    EXPECT_EQ(recording.cameraOffset, 0);
    EXPECT_EQ(recording.duration, 40);
    EXPECT_EQ(recording.pixelWidth, 160);
    EXPECT_EQ(recording.sourceKind, "display");
    EXPECT_EQ(recording.targetName, "Notes");
    EXPECT_EQ(recording.captureRect.rect(), area);
    EXPECT_EQ(recording.frameRate, 60);
    EXPECT_EQ(recording.frameCount, files.frameCount);
    EXPECT_EQ(recording.repeatedFrames, 3);

    // One clip per recorded stretch, cut where the recording resumed, with no fades at the cuts.
    ASSERT_EQ(project.clips.size(), 3u);
    EXPECT_EQ(project.clips[0].sourceEnd, 12.0);
    EXPECT_EQ(project.clips[1].sourceStart, 12.0);
    EXPECT_EQ(project.clips[1].sourceEnd, 30.5);
    EXPECT_EQ(project.clips[2].sourceStart, 30.5);
    EXPECT_EQ(project.clips[2].sourceEnd, 40.0);
    EXPECT_NE(project.clips[0].id, project.clips[1].id);
    EXPECT_NE(project.clips[1].id, project.clips[2].id);
    EXPECT_EQ(project.clips[0].fadeOut, 0);
    EXPECT_EQ(project.clips[1].fadeIn, 0);

    // Mistake markers: 5 s before each flag; the one made while paused sits where the pause began.
    ASSERT_EQ(project.markers.size(), 3u);
    EXPECT_EQ(project.markers[0].time, 0);
    EXPECT_EQ(project.markers[0].duration, 3);
    EXPECT_EQ(project.markers[1].time, 30);
    EXPECT_EQ(project.markers[1].duration, 5);
    EXPECT_EQ(project.markers[2].flagTime(), 12);
    EXPECT_EQ(project.markers[0].tag, QStringLiteral("Mistake"));
    EXPECT_EQ(project.markers[0].note, "Flagged while recording");
    EXPECT_EQ(project.markers[0].colorHex, "#E5484D");
    EXPECT_EQ(std::count(project.markerTags.begin(), project.markerTags.end(), QStringLiteral("Mistake")), 1);

    // The held zoom key replaced the zooms and switched automatic zooms off.
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_NEAR(project.zooms[0].start, 1.3, 1e-9);
    EXPECT_EQ(project.zooms[0].end, 3.0);
    EXPECT_EQ(project.zooms[0].scale, 1.5);
    EXPECT_FALSE(project.autoZoom.enabled);

    // The password field became one mask, in recording time 17 to 17.2 widened by a poll each way.
    ASSERT_EQ(project.overlays.size(), 1u);
    const Overlay& mask = project.overlays[0];
    ASSERT_TRUE(mask.redaction);
    EXPECT_EQ(mask.redaction->fingerprint, "secure-field-0");
    EXPECT_NEAR(mask.redaction->sourceStart, 16.8, 1e-9);
    EXPECT_NEAR(mask.redaction->sourceEnd, 17.4, 1e-9);
    EXPECT_NEAR(mask.start, 16.8, 1e-9);
    EXPECT_NEAR(mask.end, 17.4, 1e-9);
    // Boxed in canvas space, as the shield's masks are: the recording sits inside the canvas's padding.
    const QRectF onCanvas = SecretShield::canvasRect(mask.redaction->track[0].rect.rect(), project);
    EXPECT_NEAR(mask.rect.rect().x(), onCanvas.x(), 1e-9);
    EXPECT_NEAR(mask.rect.rect().y(), onCanvas.y(), 1e-9);
    EXPECT_NEAR(mask.rect.rect().width(), onCanvas.width(), 1e-9);
    EXPECT_NEAR(mask.rect.rect().height(), onCanvas.height(), 1e-9);
    EXPECT_NE(mask.rect.rect(), mask.redaction->track[0].rect.rect());
    const Overlay shield = SecretShield::overlay(*mask.redaction, project);
    EXPECT_EQ(mask.text, shield.text);
    EXPECT_EQ(mask.blurRadius, shield.blurRadius);
    EXPECT_EQ(mask.backgroundHex, shield.backgroundHex);

    // events.json: compact, in recording time, the paused sample gone.
    const Result<RecordingEvents> written = RecordingEvents::read(QDir(output->url).filePath("events.json"));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->cursor.size(), 2u);
    EXPECT_EQ(written->cursor[0], (CursorSample{1.0, 0.5, 0.5, QStringLiteral("arrow")}));
    EXPECT_EQ(written->cursor[1], (CursorSample{13.0, 0.0, 0.0, std::nullopt})); // the top left corner
    EXPECT_EQ(written->clicks.size(), 2u);
    EXPECT_EQ(written->keys.size(), 1u);
    EXPECT_EQ(output->eventCounts, (RecordingOutput::EventCounts{2, 2, 1}));
}

TEST_F(TakeSaverTest, ResumesNearTheEdgesOrSwitchedOffKeepOneClip)
{
    TakeManifest take = manifestFor(displayTarget());
    // Resumes at recording 0.01 and 9.99 of a 10 s take: within 0.02 s of the clip's edges.
    take.timeline.pause(100.01);
    take.timeline.resume(101);
    take.timeline.pause(110.98); // 10.98 − 0.99 paused
    take.timeline.resume(111);
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder);
    const FinishedTake files = filesIn(*folder, take.timeline, 10, false);
    EXPECT_EQ(
        TakeSaver::buildProject(take, std::nullopt, files, RecordingInfo(160, 90, QRectF(), 10), "A", {}).clips.size(),
        1u);

    take.timeline = twoPauses();
    take.options.newClipOnResume = false;
    EXPECT_EQ(
        TakeSaver::buildProject(take, std::nullopt, files, RecordingInfo(160, 90, QRectF(), 40), "A", {}).clips.size(),
        1u);
}

TEST_F(TakeSaverTest, DeviceTakeHidesTheCursorAndHasNoEvents)
{
    CaptureTarget device;
    device.kind = CaptureTarget::Kind::device;
    device.name = QStringLiteral("Phone");
    device.deviceID = QStringLiteral("usb-1");
    TakeManifest take = manifestFor(device);
    take.captureRect = QRectF(0, 0, 393, 852);
    take.scale = 3;
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder);
    const Result<RecordingOutput> output =
        TakeRecovery::saveAndRemove(*folder, take, std::nullopt, filesIn(*folder, take.timeline, 4, false));
    ASSERT_TRUE(output) << fixtures::describe(output.error());
    EXPECT_FALSE(output->project.cursor.show);
    EXPECT_EQ(output->project.recording->sourceKind, "device");
    EXPECT_EQ(output->project.recording->scale, 3);
    EXPECT_FALSE(output->project.recording->systemAudioFile);
    EXPECT_FALSE(output->project.recording->microphoneFile);
    EXPECT_EQ(output->project.recording->eventsFile, QStringLiteral("events.json"));
    EXPECT_TRUE(output->project.overlays.empty());
    EXPECT_EQ(RecordingEvents::load(QDir(output->url).filePath("events.json")), RecordingEvents{});
    EXPECT_EQ(entries(output->url), (QStringList{"cache", "events.json", "media", "project.json", "screen.mov"}));
}

TEST_F(TakeSaverTest, ATakenNameGetsANumberInsideTheProjectToo)
{
    ASSERT_TRUE(QDir().mkpath(QDir(projects()).filePath(QStringLiteral("Notes - 2025-03-03 14.05.09.vorlen"))));
    const TakeManifest take = manifestFor(displayTarget());
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder);
    const Result<RecordingOutput> output =
        TakeRecovery::saveAndRemove(*folder, take, std::nullopt, filesIn(*folder, take.timeline, 2, false));
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->url.endsWith(QStringLiteral("Notes - 2025-03-03 14.05.09 2.vorlen")));
    EXPECT_EQ(output->project.name, "Notes - 2025-03-03 14.05.09 2");
    EXPECT_EQ(ProjectBundle::load(output->url)->name, "Notes - 2025-03-03 14.05.09 2");
}

// What a failed save must leave: the work folder with all its media, marked for a later try, and no bundle.
void expectTakeKept(const QString& workFolder, const QString& projects)
{
    for (const char* name : {"screen.mov", "take.json"}) {
        EXPECT_TRUE(QFileInfo(QDir(workFolder).filePath(QString::fromLatin1(name))).isFile()) << name;
    }
    EXPECT_TRUE(
        QDir(projects)
            .entryList({QStringLiteral("*.vorlen"), QStringLiteral(".vorlen-build-*")}, QDir::AllEntries | QDir::Hidden)
            .isEmpty());
    const Result<TakeManifest> manifest = TakeManifest::load(QDir(workFolder).filePath("take.json"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->state, TakeManifest::State::saveFailed);
}

TEST_F(TakeSaverTest, UnwritableProjectsFolderKeepsTheTake)
{
    TakeManifest take = manifestFor(displayTarget());
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder);
    const FinishedTake files = filesIn(*folder, take.timeline, 2, true);
    // A plain file where a folder is needed stops even a privileged user.
    const QString blocker = root_.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writtenmedia::writeFile(blocker, "x"));
    take.options.projectsFolder = QDir(blocker).filePath(QStringLiteral("Projects"));
    const Result<RecordingOutput> output = TakeRecovery::saveAndRemove(*folder, take, std::nullopt, files);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().code, Error::Code::io);
    EXPECT_TRUE(output.error().message.contains(QStringLiteral("blocker"))) << output.error().message.toStdString();
    expectTakeKept(folder->path(), projects());
    EXPECT_TRUE(QFileInfo(*files.microphoneFile).isFile());
}

TEST_F(TakeSaverTest, MissingScreenMovieFailsAndKeepsTheTake)
{
    const TakeManifest take = manifestFor(displayTarget());
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder);
    (void)filesIn(*folder, take.timeline, 2, false);
    const Result<RecordingOutput> output = TakeRecovery::saveAndRemove(
        *folder, take, std::nullopt, FinishedTake{folder->filePath("gone.mov"), {}, {}, {}, 0, 2, 160, 90, 2, {}, {}});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message, "Could not write the recording: could not move screen.mov into the project");
    expectTakeKept(folder->path(), projects());
}

TEST_F(TakeSaverTest, FullDiskKeepsTheTake)
{
    const TakeManifest take = manifestFor(displayTarget());
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder);
    const FinishedTake files = filesIn(*folder, take.timeline, 30, true);
    EventNormalizer::RawEvents events;
    for (int k = 0; k < 2000; ++k) {
        events.cursor.push_back({100 + k * 0.01, QPointF(k % 1000, 400), take.captureRect, std::nullopt});
    }
    Result<RecordingOutput> output = Error{};
    {
        // The media only gains a link; events.json (tens of kilobytes) is the first write that no longer fits.
        const writtenmedia::FileSizeLimit limit(8192);
        output = TakeRecovery::saveAndRemove(*folder, take, events, files);
    }
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().code, Error::Code::io);
    expectTakeKept(folder->path(), projects());
    // The take can be saved once there is room again.
    EXPECT_TRUE(TakeRecovery::saveAndRemove(*folder, take, events, files));
}

TEST_F(TakeSaverTest, CopiesWhereTheFileSystemsDiffer)
{
    const QString shm = QStringLiteral("/dev/shm");
    if (!QFileInfo(shm).isDir() || QStorageInfo(shm).device() == QStorageInfo(root_.path()).device()) {
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    }
    QTemporaryDir elsewhere(QDir(shm).filePath(QStringLiteral("vorlen-take-XXXXXX")));
    ASSERT_TRUE(elsewhere.isValid());
    TakeManifest take = manifestFor(displayTarget());
    take.options.workFolder = elsewhere.filePath(QStringLiteral("take"));
    Result<TakeFolder> folder = TakeFolder::create(take);
    ASSERT_TRUE(folder);
    const Result<RecordingOutput> output =
        TakeRecovery::saveAndRemove(*folder, take, std::nullopt, filesIn(*folder, take.timeline, 3, true));
    ASSERT_TRUE(output) << fixtures::describe(output.error());
    const Result<MediaInfo> screen = probeMedia(QDir(output->url).filePath(QStringLiteral("screen.mov")));
    ASSERT_TRUE(screen);
    EXPECT_NEAR(screen->durationSeconds, 3, 1e-6);
    EXPECT_FALSE(QDir(take.options.workFolder).exists());
}

struct MarkerCase {
    const char* name;
    double flagHost;
    double expectedTime;
    double expectedDuration;
};

class MistakeMarkersTest : public testing::TestWithParam<MarkerCase> {};

TEST_P(MistakeMarkersTest, CoverTheSecondsBeforeTheFlag)
{
    const std::vector<Marker> markers = TakeSaver::mistakeMarkers({GetParam().flagHost}, twoPauses(), 40);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_DOUBLE_EQ(markers[0].time, GetParam().expectedTime);
    EXPECT_DOUBLE_EQ(markers[0].duration, GetParam().expectedDuration);
    EXPECT_TRUE(markers[0].isMistake());
}

INSTANTIATE_TEST_SUITE_P(Rows, MistakeMarkersTest,
                         testing::Values(MarkerCase{"nearTheStart", 103, 0, 3},
                                         MarkerCase{"later", 145, 35,
                                                    5}, // 45 s after the start, 5 of them paused: recording 40
                                         MarkerCase{"whilePaused", 114, 7, 5},  // the first pause sits at recording 12
                                         MarkerCase{"afterTheEnd", 200, 35, 5}, // clamped to the 40 s end
                                         MarkerCase{"beforeStart", 50, 0, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TakeSaverNamingTest, NamesAfterTargetAndLocalTime)
{
    EXPECT_EQ(TakeSaver::bundleName(QStringLiteral("Notes"), QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))),
              "Notes - 2025-03-03 14.05.09");
    // A time given in another zone is named in the local one.
    const QDateTime local(QDate(2025, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(TakeSaver::bundleName(QStringLiteral("Area"), local.toUTC()), "Area - 2025-12-31 23.59.59");
}

} // namespace
} // namespace vorlen
