/*
 * Tests the camera self-test in two layers: judgeCameraTrack on invented tracks, and runCamera
 * with a replaced environment. Frame times count from the camera's first frame, while resume
 * points and the reported gap position are in screen time; the track's offset is what separates
 * them. The run tests cover a machine without a camera, a display that cannot be used, and a full
 * take on the capture rig. Failed runs keep their folder, so those tests remove it themselves.
 */
#include "SelfTest/CameraRun.h"

#include "Platform/Capture/FFmpegCameraCapture.h"
#include "SelfTest/CaptureRig.h"
#include "SelfTest/RunFolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

CameraChoice choiceOf(int width, int height, double fps)
{
    return CameraChoice{QStringLiteral("Test Camera"), width,  height, fps, QStringLiteral("BGRA"),
                        QStringLiteral("h264"),        4000000};
}

// Frames every 1/30 s from `from` to `to` (camera seconds).
std::vector<double> steadyFrames(double from, double to)
{
    std::vector<double> times;
    // Each time is computed from the index, so rounding errors do not add up, and the 1e-9 keeps
    // the frame that falls on `to`: 0 to 3.0 gives 91 frames.
    for (int i = 0; from + i / 30.0 <= to + 1e-9; ++i) {
        times.push_back(from + i / 30.0);
    }
    return times;
}

// The numbers depend on each other: offset 0.1 plus duration 3.1 ends at the 3.2 s the tests pass
// to the judge, and the resume at screen time 1.6 is camera time 1.5, well inside the frames.
// Change one and several checks move.
CameraTrack goodTrack()
{
    CameraTrack track;
    track.times = steadyFrames(0, 3.0);
    track.offset = 0.1;
    track.resumeTimes = {1.6};
    track.duration = 3.1;
    track.size = QStringLiteral("1280x720");
    track.codec = QStringLiteral("avc1");
    return track;
}

// Returns null when the judge added no such check, as happens to the size check when no format was
// chosen.
const Check* cameraCheck(const std::vector<Check>& checks, const char* name)
{
    for (const Check& check : checks) {
        if (check.name == QString::fromUtf8(name)) {
            return &check;
        }
    }
    return nullptr;
}

TEST(CameraJudgeTest, ASteadyCameraThatCoversTheResumePasses)
{
    CameraReport report;
    report.format = choiceOf(1280, 720, 30);
    Checks checks;
    judgeCameraTrack(report, goodTrack(), 3.2, checks);
    for (const Check& check : checks.items) {
        EXPECT_TRUE(check.passed) << check.name.toStdString() << ": " << check.detail.toStdString();
    }
    EXPECT_EQ(checks.items.size(), 8u);
    // Frames from 0 to 3.0 s at 30 a second make 91 with both ends counted, 90 intervals apart.
    // Each interval is 33.3 ms, reported as a whole 33.
    EXPECT_EQ(report.cameraFrames, 91);
    EXPECT_EQ(report.cameraFPS, 30.0);
    EXPECT_EQ(report.maxGapMs, 33.0);
    EXPECT_EQ(report.gapAtResumeMs, 33.0);
    EXPECT_EQ(cameraCheck(checks.items, "size matches chosen format")->detail,
              QStringLiteral("1280x720 vs 1280x720 (BGRA)"));
    EXPECT_EQ(cameraCheck(checks.items, "frame rate")->detail,
              QStringLiteral("30.0 fps (chosen 30.0); low light can halve it"));
    EXPECT_EQ(cameraCheck(checks.items, "no hole / drift across the pause")->detail,
              QStringLiteral("33.0 ms gap at the resume point (1 frame = 33 ms)"));
}

struct OffsetCase {
    double offset;
    bool passes;
};
// The offset may be zero but must stay below 1.5. Moving it also shifts the camera's end and the
// resume point, so other checks may fail in these rows and only the offset check is read.
class CameraOffsetTest : public testing::TestWithParam<OffsetCase> {};
TEST_P(CameraOffsetTest, TheOffsetLiesWithinTheFirstSecondAndAHalf)
{
    CameraReport report;
    report.format = choiceOf(1280, 720, 30);
    CameraTrack track = goodTrack();
    track.offset = GetParam().offset;
    Checks checks;
    judgeCameraTrack(report, track, 3.2, checks);
    EXPECT_EQ(cameraCheck(checks.items, "camera offset sane")->passed, GetParam().passes);
}
// The rows sit on both sides of each bound: -0.001 and 0 at the lower, 1.499 and 1.5 at the upper.
INSTANTIATE_TEST_SUITE_P(Rows, CameraOffsetTest,
                         testing::Values(OffsetCase{-0.001, false}, OffsetCase{0, true}, OffsetCase{1.499, true},
                                         OffsetCase{1.5, false}));

TEST(CameraJudgeTest, FewFramesNoResumeAndNoFormat)
{
    CameraReport report;
    CameraTrack track;
    // A single frame has no interval, so the rate and the largest gap are zero and the gap has no
    // position. The frame rate check fails on that, while the steadiness check passes because
    // there is no gap to object to.
    track.times = {0.5};
    track.size = QStringLiteral("640x480");
    Checks checks;
    judgeCameraTrack(report, track, 3.2, checks);
    EXPECT_EQ(report.cameraFPS, 0.0);
    EXPECT_EQ(report.maxGapMs, 0.0);
    EXPECT_FALSE(report.maxGapAt.has_value());
    EXPECT_FALSE(report.gapAtResumeMs.has_value());
    EXPECT_FALSE(report.toJSON().objectValue()->contains(QStringLiteral("maxGapAt")));
    EXPECT_FALSE(report.toJSON().objectValue()->contains(QStringLiteral("format")));
    ASSERT_FALSE(checks.items.empty());
    // A missing format is reported first, as a failure of its own, and the size comparison is then
    // left out because there is nothing to compare with.
    EXPECT_EQ(checks.items[0], (Check{QStringLiteral("format chosen"), false, {}}));
    EXPECT_EQ(cameraCheck(checks.items, "size matches chosen format"), nullptr);
    EXPECT_FALSE(cameraCheck(checks.items, "frame rate")->passed);
    EXPECT_TRUE(cameraCheck(checks.items, "steady frames")->passed);
    EXPECT_EQ(cameraCheck(checks.items, "no hole / drift across the pause")->detail,
              QStringLiteral("camera did not cover the resume point"));
    // Without a duration only the offset is compared with the screen.
    EXPECT_EQ(cameraCheck(checks.items, "camera ends with the screen")->detail,
              QStringLiteral("offset 0.0 + 0.0 vs screen 0.0"));
}

TEST(CameraJudgeTest, ASmallFormatFailsTheResolutionAndAHoleFailsThePause)
{
    CameraReport report;
    report.format = choiceOf(640, 480, 30);
    CameraTrack track = goodTrack();
    track.size = QStringLiteral("640x480");
    // No frame for 0.2 s after the resume point.
    std::erase_if(track.times, [](double t) { return t > 1.51 && t < 1.7; });
    Checks checks;
    judgeCameraTrack(report, track, 3.2, checks);
    // The track matches its chosen format here, so what fails is the 480-line height itself, not a
    // mismatch between the two.
    EXPECT_EQ(*cameraCheck(checks.items, "resolution setting honoured"),
              (Check{QStringLiteral("resolution setting honoured"), false, QStringLiteral("480p")}));
    EXPECT_FALSE(cameraCheck(checks.items, "no hole / drift across the pause")->passed);
    EXPECT_FALSE(cameraCheck(checks.items, "steady frames")->passed);
    ASSERT_TRUE(report.maxGapAt.has_value());
    // The gap is reported by its start, the last frame before it, with the 0.1 s offset added to
    // turn camera time into screen time.
    EXPECT_NEAR(*report.maxGapAt, 1.5 + 0.1, 0.0011);
}

TEST(CameraRunTest, WithoutACameraTheTestIsSkippedAndMakesNoFolder)
{
    CameraEnvironment environment;
    // An empty optional stands for a machine with no camera.
    environment.defaultCamera = [] { return std::optional<std::pair<QString, QString>>(); };
    const CameraReport report = runCamera(Config{}, environment);
    EXPECT_TRUE(report.skipped);
    EXPECT_EQ(report.status, QStringLiteral("skipped: no camera"));
    EXPECT_TRUE(report.checks.empty());
    // A skipped run does not count as passed, so a caller has to look at skipped to tell it from a
    // failure.
    EXPECT_FALSE(report.passed);
}

TEST(CameraRunTest, AFailedRunKeepsItsFolderAndSaysWhere)
{
    CameraEnvironment environment;
    // The camera is supplied so that the run is not skipped and gets far enough to make its folder
    // before the display fails it.
    environment.capture.display = QStringLiteral(":987");
    environment.defaultCamera = [] {
        return std::optional<std::pair<QString, QString>>(std::pair{QStringLiteral("0"), QStringLiteral("Camera")});
    };
    const CameraReport report = runCamera(Config{}, environment);
    EXPECT_FALSE(report.passed);
    ASSERT_TRUE(report.keptFolder.has_value());
    EXPECT_TRUE(QDir(*report.keptFolder).exists());
    EXPECT_EQ(report.toJSON().objectValue()->at(QStringLiteral("keptFolder")).stringValue().value_or(QString()),
              *report.keptFolder);
    // The rig test below expects to find no camera-* folder under the self-test root, so this one
    // must not stay behind.
    removeRunFolder(*report.keptFolder, false);
}

class CameraRigTest : public test::CaptureRigTest {};

// The rig's camera: FFmpeg's lavfi source at 720p, paced to real time like a webcam. Five pictures a second: the
// sanitized build converts a 720p picture too slowly for thirty.
TEST_F(CameraRigTest, ATakeWithTheRigCameraPassesAndCleansUp)
{
    CameraEnvironment environment;
    environment.capture.display = rig_.display->display();
    environment.capture.pulseServer = rig_.sound->address();
    // The factory ignores the device and format it is asked for and always opens the generated
    // picture source.
    environment.capture.camera = [](const QString&, const QString&, int) -> Result<std::unique_ptr<CameraCapture>> {
        // The pointer is converted to the base type first, so that Result is built from exactly
        // the type it holds.
        return std::unique_ptr<CameraCapture>(std::make_unique<FFmpegCameraCapture>(
            FFmpegCameraCapture::Source{QStringLiteral("lavfi"),
                                        QStringLiteral("testsrc2=size=1280x720:rate=5,realtime"),
                                        {},
                                        QStringLiteral("Test Camera")}));
    };
    environment.defaultCamera = [] {
        // Without this entry the run would be skipped as having no camera. The second string is
        // the name that comes back as the report's status.
        return std::optional<std::pair<QString, QString>>({QStringLiteral("test"), QStringLiteral("Test Camera")});
    };
    Config config;
    // Has to match the rate=5 in the source above, since the judge compares the measured frame
    // rate with the chosen one.
    config.cameraFPS = 5;
    const CameraReport report = runCamera(config, environment);
    const QByteArray json = report.toJSON().pretty();
    EXPECT_FALSE(report.skipped);
    EXPECT_EQ(report.status, QStringLiteral("Test Camera"));
    ASSERT_TRUE(report.format.has_value()) << json.constData();
    EXPECT_EQ(report.format->width, 1280);
    EXPECT_EQ(report.cameraCodec, QStringLiteral("avc1"));
    EXPECT_TRUE(report.passed) << json.constData();
    // 3.2 s of screen: 1.6 s, a 0.6 s pause, 1.6 s.
    EXPECT_NEAR(report.screenDuration, 3.2, 0.05);
    // A failed run keeps its folder for a person to look into; the test clears it so no later run finds it.
    if (report.keptFolder) {
        removeRunFolder(*report.keptFolder, false);
    }
    const Result<QString> root = selfTestRoot();
    ASSERT_TRUE(root);
    // On a passing run nothing in the test has removed a folder, so an empty list shows that the
    // run cleaned up after itself.
    EXPECT_TRUE(QDir(*root).entryList({QStringLiteral("camera-*")}, QDir::Dirs).isEmpty());
}

} // namespace
} // namespace vorlen::CaptureSelfTest
