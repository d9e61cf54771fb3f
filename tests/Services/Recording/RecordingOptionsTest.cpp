#include "Services/Recording/RecordingOptions.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Services/Recording/CaptureSettings.h"
#include "Services/Recording/TakeFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <string>

namespace vorlen {
namespace {

CaptureTarget notesWindow()
{
    CaptureTarget target;
    target.kind = CaptureTarget::Kind::window;
    target.windowID = 42;
    target.rect = QRectF(10, 20, 640, 480);
    target.name = QStringLiteral("Notes");
    return target;
}

TEST(RecordingOptionsTest, DefaultsForATarget)
{
    const RecordingOptions options(notesWindow(), QStringLiteral("/srv/projects"));
    EXPECT_EQ(options.codec, "h264");
    EXPECT_EQ(options.frameRate, 60);
    EXPECT_EQ(options.systemAudioSource, "all");
    EXPECT_FALSE(options.microphoneID);
    EXPECT_FALSE(options.cameraID);
    EXPECT_FALSE(options.matchRefreshRate);
    EXPECT_TRUE(options.newClipOnResume);
    EXPECT_FALSE(options.projectsFolder);
    // The work folder is hidden beside the projects, named after a fresh upper-case UUID, and not made yet.
    EXPECT_TRUE(options.workFolder.startsWith(QStringLiteral("/srv/projects/.vorlen-takes/Vorlen-Recording-")));
    const QString uuid = options.workFolder.section(QStringLiteral("Vorlen-Recording-"), 1);
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_NE(RecordingOptions(notesWindow(), QStringLiteral("/srv/projects")).workFolder, options.workFolder);
    EXPECT_FALSE(QDir(options.workFolder).exists());
    // Without a projects folder the take works in the system's temporary folder.
    EXPECT_TRUE(RecordingOptions(notesWindow()).workFolder.startsWith(QDir::tempPath() + QLatin1Char('/')));
}

TEST(RecordingOptionsTest, SettingsReadOnceCarryThePreferences)
{
    const ScopedPrefsFile prefs;
    ASSERT_TRUE(Prefs::set(Prefs::outputFolder, QStringLiteral("/srv/projects")));
    ASSERT_TRUE(Prefs::set(Prefs::manualZoomHold, true));
    ASSERT_TRUE(Prefs::set(Prefs::manualZoomKey, QStringLiteral("control")));
    ASSERT_TRUE(Prefs::set(Prefs::recordKeystrokes, false));
    ASSERT_TRUE(Prefs::set(Prefs::excludedWindows, QStringLiteral("Slack, 0x2a")));
    ASSERT_TRUE(Prefs::set(Prefs::manualZoomHoldDelay, 0.5));
    const CaptureSettings settings = CaptureSettings::read();
    EXPECT_EQ(settings.projectsFolder, "/srv/projects");
    EXPECT_EQ(settings.saving.projectsFolder, "/srv/projects");
    EXPECT_EQ(settings.events.zoomFlag, KeyEvent::controlMask);
    EXPECT_FALSE(settings.events.recordKeys);
    EXPECT_EQ(settings.exclusions.excludedWindows, "Slack, 0x2a");
    EXPECT_EQ(settings.saving.zoomHoldDelay, 0.5);
    // A take keeps what it began with: later changes of the preferences do not reach the options made from it.
    const RecordingOptions options = RecordingOptions::fromSettings(notesWindow(), false, {}, settings);
    ASSERT_TRUE(Prefs::set(Prefs::captureCodec, QStringLiteral("prores")));
    EXPECT_EQ(options.codec, "h264");
    EXPECT_TRUE(options.workFolder.startsWith(QStringLiteral("/srv/projects/.vorlen-takes/")));
}

TEST(RecordingOptionsTest, SettingsDefaultsAreThePreferencesDefaults)
{
    const ScopedPrefsFile prefs;
    CaptureSettings defaults = CaptureSettings::read();
    defaults.projectsFolder.clear();
    defaults.saving.projectsFolder.clear();
    defaults.saving.project = CaptureSettings{}.saving.project;
    // The hot keys come from the shortcut store, not the preferences.
    defaults.events.hotKeys.clear();
    EXPECT_EQ(defaults.codec, CaptureSettings{}.codec);
    EXPECT_EQ(defaults.events, CaptureSettings{}.events);
    EXPECT_EQ(defaults.exclusions, CaptureSettings{}.exclusions);
    EXPECT_EQ(defaults.matchRefreshRate, CaptureSettings{}.matchRefreshRate);
    EXPECT_EQ(defaults.microphoneID, CaptureSettings{}.microphoneID);
}

struct FrameRateCase {
    const char* name;
    JSONValue stored;
    std::int64_t expected;
};

class FrameRateFromPrefsTest : public testing::TestWithParam<FrameRateCase> {};

TEST_P(FrameRateFromPrefsTest, KeepsOnlySupportedRates)
{
    const ScopedPrefsFile prefs;
    if (!GetParam().stored.isNull()) {
        ASSERT_TRUE(
            Prefs::set(Prefs::Key<JSONValue>{QStringLiteral("recording.frameRate"), JSONValue()}, GetParam().stored));
    }
    EXPECT_EQ(RecordingOptions::fromPrefs(notesWindow(), false).frameRate, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameRateFromPrefsTest,
    testing::Values(FrameRateCase{"unset", JSONValue(), 60}, FrameRateCase{"unsupported48", JSONValue(48), 60},
                    FrameRateCase{"kept120", JSONValue(120), 120}, FrameRateCase{"kept25", JSONValue(25), 25},
                    FrameRateCase{"negative", JSONValue(-30), 60}, FrameRateCase{"text", JSONValue("30"), 60}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RecordingOptionsTest, FromPrefsReadsTheRecordingKeys)
{
    const ScopedPrefsFile prefs;
    const RecordingOptions defaults = RecordingOptions::fromPrefs(notesWindow(), false);
    EXPECT_EQ(defaults.codec, "h264");
    EXPECT_EQ(defaults.microphoneID, QStringLiteral("default"));
    EXPECT_FALSE(defaults.cameraID); // the camera preference is empty by default
    EXPECT_TRUE(defaults.matchRefreshRate);
    EXPECT_EQ(defaults.cameraResolution, "auto");
    EXPECT_EQ(defaults.cameraFrameRate, 30);

    ASSERT_TRUE(Prefs::set(Prefs::captureCodec, QStringLiteral("hevc")));
    ASSERT_TRUE(Prefs::set(Prefs::systemAudioSource, QStringLiteral("none")));
    ASSERT_TRUE(Prefs::set(Prefs::cameraDeviceID, QStringLiteral("/dev/video0")));
    ASSERT_TRUE(Prefs::set(Prefs::cameraFrameRate, 24));
    ASSERT_TRUE(Prefs::set(Prefs::matchDisplayRefreshRate, false));
    ASSERT_TRUE(Prefs::set(Prefs::newClipOnResume, false));
    ASSERT_TRUE(Prefs::set(Prefs::recordMicStereo, true));
    const RecordingOptions chosen = RecordingOptions::fromPrefs(notesWindow(), false);
    EXPECT_EQ(chosen.codec, "hevc");
    EXPECT_EQ(chosen.systemAudioSource, "none");
    EXPECT_EQ(chosen.cameraID, QStringLiteral("/dev/video0"));
    EXPECT_EQ(chosen.cameraFrameRate, 24);
    EXPECT_FALSE(chosen.matchRefreshRate);
    EXPECT_FALSE(chosen.newClipOnResume);
    EXPECT_TRUE(chosen.micStereo);

    EXPECT_EQ(RecordingOptions::fromPrefs(notesWindow(), true).systemAudioSource, "all");
    const RecordingOptions denied = RecordingOptions::fromPrefs(notesWindow(), false, CaptureAccess{false, false});
    EXPECT_FALSE(denied.microphoneID);
    EXPECT_FALSE(denied.cameraID);

    ASSERT_TRUE(Prefs::set(Prefs::microphoneDeviceID, QString()));
    EXPECT_FALSE(RecordingOptions::fromPrefs(notesWindow(), false).microphoneID);
}

TEST(RecordingOptionsTest, ManifestFormRoundTrips)
{
    const ScopedPrefsFile prefs;
    RecordingOptions options(notesWindow());
    options.codec = QStringLiteral("prores");
    options.frameRate = 30;
    options.newClipOnResume = false;
    options.projectsFolder = QStringLiteral("/srv/elsewhere");
    options.microphoneID = QStringLiteral("alsa_input.usb");
    options.cameraID = QStringLiteral("/dev/video2");
    options.hideSelf = false;
    options.matchRefreshRate = true;
    EXPECT_EQ(RecordingOptions::fromJSON(options.toJSON()), options);
    // A damaged identifier is bounded, not undefined.
    const RecordingOptions damaged = RecordingOptions::fromJSON(
        JSONValue::object({{"target", JSONValue::object({{"kind", "area"}, {"displayID", -5e20}})}}));
    EXPECT_EQ(damaged.target.kind, CaptureTarget::Kind::area);
    EXPECT_EQ(damaged.target.displayID, 0u);
}

struct AreaCase {
    const char* name;
    const char* stored;
    std::optional<QRectF> expected;
};

class LastAreaRectTest : public testing::TestWithParam<AreaCase> {};

TEST_P(LastAreaRectTest, ReadsTheStoredText)
{
    const ScopedPrefsFile prefs;
    ASSERT_TRUE(Prefs::set(Prefs::lastCaptureArea, QString::fromUtf8(GetParam().stored)));
    EXPECT_EQ(Prefs::lastAreaRect(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, LastAreaRectTest,
                         testing::Values(AreaCase{"plain", "120,88,1280,720", QRectF(120, 88, 1280, 720)},
                                         AreaCase{"narrow", "120,88,8,720", std::nullopt},
                                         AreaCase{"threeNumbers", "120,88,1280", std::nullopt},
                                         AreaCase{"wordDropped", "x,120,88,1280,720", QRectF(120, 88, 1280, 720)},
                                         AreaCase{"emptyPieceDropped", "120,,88,1280,720", QRectF(120, 88, 1280, 720)},
                                         AreaCase{"empty", "", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LastAreaRectTest, WritesWholePointsTowardZero)
{
    const ScopedPrefsFile prefs;
    ASSERT_TRUE(Prefs::setLastAreaRect(QRectF(10.7, -3.5, 640.9, 480.2)));
    EXPECT_EQ(Prefs::value(Prefs::lastCaptureArea), "10,-3,640,480");
    EXPECT_EQ(Prefs::lastAreaRect(), QRectF(10, -3, 640, 480));
    ASSERT_TRUE(Prefs::setLastAreaRect(std::nullopt));
    EXPECT_EQ(Prefs::value(Prefs::lastCaptureArea), "");
}

TEST(CapturePrefsTest, UnsetKeysReadTheirDefaults)
{
    const ScopedPrefsFile prefs;
    EXPECT_EQ(Prefs::value(Prefs::magnifierZoom), 2.0);
    EXPECT_EQ(Prefs::value(Prefs::toolbarMode), "display");
    EXPECT_EQ(Prefs::value(Prefs::screenshotBackgroundID), "bigsur");
    EXPECT_EQ(Prefs::value(Prefs::teleprompterText).size(), 143);
}

} // namespace
} // namespace vorlen
