/*
 * Checks how a project's recording decides two things: the source size a context reports, and the
 * audio file loadWaveform reads. The waveform tests share a fixture that puts one audio file
 * inside a temporary bundle and another beside it, then vary the microphone name in the project.
 * Two of them also look for the bundle's cache folder, which appears after a successful load and
 * not when there is no recording.
 */
#include "Agent/Context/AgentContext.h"

#include "Agent/Context/ContextFixtures.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using DocumentContext = fixtures::FixedContext;

// With std::nullopt the project still has a recording and its size, but no microphone file.
Project recordedProject(std::optional<QString> microphoneFile)
{
    Project project(QStringLiteral("Talk"));
    project.recording = RecordingInfo(1280, 720, QRectF(0, 0, 640, 360), 1.0);
    project.recording->microphoneFile = std::move(microphoneFile);
    return project;
}

TEST(AgentContextTest, SourceSizeIsTheRecordingsOr1080p)
{
    EXPECT_EQ(DocumentContext(Project(QStringLiteral("Empty"))).sourceSize(), QSizeF(1920, 1080));
    // The expected size is the recording's 1280 by 720, not the 640 by 360 rectangle that
    // recordedProject also sets.
    EXPECT_EQ(DocumentContext(recordedProject(std::nullopt)).sourceSize(), QSizeF(1280, 720));
}

class LoadWaveformTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        bundle_ = root_.filePath(QStringLiteral("Talk.vorlen"));
        ASSERT_TRUE(QDir().mkpath(bundle_));
        fixtures::MovieSpec audioOnly;
        audioOnly.video = std::nullopt;
        audioOnly.audio = fixtures::AudioSpec{};
        ASSERT_TRUE(fixtures::writeTestMovie(bundle_ + QStringLiteral("/mic.m4a"), audioOnly));
        ASSERT_TRUE(fixtures::writeTestMovie(root_.filePath(QStringLiteral("elsewhere.m4a")), audioOnly));
    }

    // Blocks until the coroutine finishes, so a test can check the result and the disk straight
    // afterwards.
    std::optional<Waveform> load(const Project& project) { return QCoro::waitFor(loadWaveform(project, bundle_)); }

    QTemporaryDir root_;
    QString bundle_;
};

TEST_F(LoadWaveformTest, AbsentWithoutRecording)
{
    EXPECT_FALSE(load(Project(QStringLiteral("Empty"))));
    EXPECT_FALSE(QFileInfo::exists(ProjectBundle::cacheFolderPath(bundle_)));
}

TEST_F(LoadWaveformTest, BareNameIsInsideTheBundle)
{
    const std::optional<Waveform> waveform = load(recordedProject(QStringLiteral("mic.m4a")));
    ASSERT_TRUE(waveform);
    EXPECT_FALSE(waveform->mic.empty());
    EXPECT_TRUE(QFileInfo::exists(ProjectBundle::cacheFolderPath(bundle_)));
}

TEST_F(LoadWaveformTest, NameWithSlashIsAnAbsolutePath)
{
    const std::optional<Waveform> waveform = load(recordedProject(root_.filePath(QStringLiteral("elsewhere.m4a"))));
    ASSERT_TRUE(waveform);
    EXPECT_FALSE(waveform->mic.empty());
}

TEST_F(LoadWaveformTest, RelativeNameLeadingOutOfTheBundleIsNotRead)
{
    // SetUp wrote elsewhere.m4a one level above the bundle, so this path leads to a real file and
    // the empty result can't come from a missing one.
    EXPECT_FALSE(load(recordedProject(QStringLiteral("../elsewhere.m4a"))));
}

} // namespace
} // namespace vorlen
