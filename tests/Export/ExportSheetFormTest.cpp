/*
 * Exercises the state behind the export sheet: the options it starts with, the chosen preset's
 * name, the key for size estimates, the saved profiles and the output names. A form is built from
 * a fixture project and then driven through its setters, with its getters read after each step.
 * Its starting options come from the preferences, so a test that needs other ones writes them
 * before building the form. Saved profiles go to the same preferences, which is why the fixture
 * holds a ScopedPrefsFile.
 */
#include "Export/ExportSheetForm.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportSheetFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

class ExportSheetFormTest : public testing::Test {
protected:
    // The project is taken by value and moved into the form's source, so a test can pass a
    // temporary and keeps no link to the form's copy.
    static ExportSheetForm makeForm(Project project = fixtures::exportSheetProject(), bool nle = false,
                                    const std::optional<QString>& start = std::nullopt)
    {
        return ExportSheetForm(fixtures::exportSheetSource(std::move(project)), nle, start);
    }

    ScopedPrefsFile prefs_;
};

// ---- set-up

struct SheetSetUpCase {
    const char* name;
    const char* encoder; // empty: unset
    const char* format;
    double recordingFPS;
    ExportFormat expectedFormat;
    bool expectedMov;
    ExportKind expectedKind;
    double expectedFPS;
};

class ExportSheetSetUpTest : public ExportSheetFormTest, public testing::WithParamInterface<SheetSetUpCase> {};

TEST_P(ExportSheetSetUpTest, SeedsTheOptionsFromThePreferencesAndTheRecording)
{
    const SheetSetUpCase& row = GetParam();
    // An empty encoder skips the write, so the "unset" row tests a missing preference and not one
    // that holds empty text.
    if (*row.encoder != '\0') {
        ASSERT_TRUE(Prefs::set(Prefs::exportEncoder, QString::fromLatin1(row.encoder)).has_value());
    }
    ASSERT_TRUE(Prefs::set(Prefs::exportFormat, QString::fromLatin1(row.format)).has_value());
    const ExportSheetForm form = makeForm(fixtures::exportSheetProject(row.recordingFPS));
    EXPECT_EQ(form.options().format, row.expectedFormat);
    EXPECT_EQ(form.options().movContainer, row.expectedMov);
    EXPECT_EQ(form.options().kind, row.expectedKind);
    EXPECT_EQ(form.options().frameRate, row.expectedFPS);
    EXPECT_EQ(form.nleOptions().frameRate, row.expectedFPS);
    // Encoder and format preferences change the options, but the form still starts without a named
    // preset.
    EXPECT_EQ(form.preset(), QStringLiteral("Custom"));
}

// The recording's rate becomes 30 or 60, and not simply the nearer one: 48 gives 30 although 60 is
// closer, while 50 gives 60. An unknown encoder such as "vp9" falls back to HEVC. The "mov"
// preference keeps H.264 and sets the container flag, whereas ProRes is a format of its own and
// leaves the flag off.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportSheetSetUpTest,
    testing::Values(SheetSetUpCase{"unset", "", "mp4", 30, ExportFormat::mp4HEVC, false, ExportKind::video, 30},
                    SheetSetUpCase{"hevc", "hevc", "mp4", 48, ExportFormat::mp4HEVC, false, ExportKind::video, 30},
                    SheetSetUpCase{"other", "vp9", "mp4", 30, ExportFormat::mp4HEVC, false, ExportKind::video, 30},
                    SheetSetUpCase{"h264", "h264", "mov", 50, ExportFormat::mp4H264, true, ExportKind::video, 60},
                    SheetSetUpCase{"prores", "prores", "mp4", 60, ExportFormat::movProRes, false, ExportKind::video,
                                   60},
                    SheetSetUpCase{"gif", "h264", "gif", 30, ExportFormat::mp4H264, false, ExportKind::gif, 30}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExportSheetFormTest, HandOffFormatsKeepAtLeastOne)
{
    ExportSheetForm form = makeForm(fixtures::exportSheetProject(), true);
    form.setNLEFormat(NLEFormat::fcpxml, false);
    form.setNLEFormat(NLEFormat::otio, false);
    // By now xmeml is the only format left, so this call is ignored and the list never becomes
    // empty.
    form.setNLEFormat(NLEFormat::xmeml, false);
    EXPECT_EQ(form.nleOptions().formats, std::vector<NLEFormat>{NLEFormat::xmeml});
    form.setNLEFormat(NLEFormat::fcpxml, true);
    // A format that is switched on again takes its fixed place ahead of xmeml instead of going to
    // the end.
    EXPECT_EQ(form.nleOptions().formats, (std::vector<NLEFormat>{NLEFormat::fcpxml, NLEFormat::xmeml}));
}

// ---- the estimate key

TEST_F(ExportSheetFormTest, OnlyTheListedSettingsChangeTheEstimateKey)
{
    ExportSheetForm form = makeForm();
    const QString key = form.estimateKey();
    form.setGifWidth(480);
    form.setAudioBitrate(128000);
    form.setColor(ExportColor::rec709);
    form.setSubtitleFormat(QStringLiteral("vtt"));
    form.setDestination(QStringLiteral("clipboard"));
    EXPECT_EQ(form.estimateKey(), key);
    form.setQuality(ExportQuality::web);
    EXPECT_NE(form.estimateKey(), key);
    // Returning to the starting quality gives the first key again, so the key depends on the
    // current values and not on how often they changed.
    form.setQuality(ExportQuality::best);
    EXPECT_EQ(form.estimateKey(), key);
    form.setFrameRate(60);
    EXPECT_NE(form.estimateKey(), key);
}

// ---- presets

TEST_F(ExportSheetFormTest, ChangingAVideoOptionFallsBackToCustomForGood)
{
    ExportSheetForm form = makeForm();
    form.applyPreset(QStringLiteral("YouTube"));
    EXPECT_EQ(form.preset(), QStringLiteral("YouTube"));
    form.setGifWidth(480);
    form.setAudioBitrate(128000);
    EXPECT_EQ(form.preset(), QStringLiteral("YouTube")) << "neither re-checks the preset";
    form.setQuality(ExportQuality::web);
    EXPECT_EQ(form.preset(), QStringLiteral("Custom"));
    // The options equal the YouTube preset again, yet the name stays Custom: a lost preset comes
    // back only through applyPreset.
    form.setQuality(ExportQuality::best);
    EXPECT_EQ(form.preset(), QStringLiteral("Custom"));

    form.applyPreset(QStringLiteral("YouTube"));
    // Profiles do not hold the container flag, but changing it still drops the preset's name.
    form.setMovContainer(true);
    EXPECT_EQ(form.preset(), QStringLiteral("Custom"));
}

TEST_F(ExportSheetFormTest, SavedProfilesAreNamedApartFromPresetsReplacedAndDeleted)
{
    ExportSheetForm form = makeForm();
    form.setQuality(ExportQuality::social);
    // The name equals a preset's apart from case, and a lookup would return the preset, so the
    // form adds a suffix to keep the profile reachable.
    ASSERT_TRUE(form.saveProfile(QStringLiteral("youtube")).has_value());
    EXPECT_EQ(form.preset(), QStringLiteral("youtube (mine)"));
    ASSERT_TRUE(form.saveProfile(QStringLiteral(" custom ")).has_value());
    EXPECT_EQ(form.preset(), QStringLiteral("custom (mine)")) << "the Custom chip stays the Custom chip";
    ASSERT_TRUE(form.saveProfile(QStringLiteral("  Mine  ")).has_value());
    // A blank name reports success but saves nothing.
    ASSERT_TRUE(form.saveProfile(QStringLiteral("   ")).has_value());
    // Matches the earlier "youtube (mine)" without regard to case, so it replaces that entry and
    // goes to the end: [youtube (mine), custom (mine), Mine] becomes [custom (mine), Mine, YOUTUBE
    // (MINE)].
    ASSERT_TRUE(form.saveProfile(QStringLiteral("YOUTUBE (MINE)")).has_value());
    std::vector<QString> names;
    for (const ExportProfile& profile : form.savedProfiles()) {
        names.push_back(profile.name);
    }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("custom (mine)"), QStringLiteral("Mine"),
                                           QStringLiteral("YOUTUBE (MINE)")}));

    form.applyPreset(QStringLiteral("Mine"));
    // Deleting a profile other than the chosen one leaves the choice alone; deleting the chosen
    // one, below, resets it to Custom.
    ASSERT_TRUE(form.deleteProfile(QStringLiteral("custom (mine)")).has_value());
    EXPECT_EQ(form.preset(), QStringLiteral("Mine"));
    ASSERT_TRUE(form.deleteProfile(QStringLiteral("Mine")).has_value());
    EXPECT_EQ(form.preset(), QStringLiteral("Custom"));
    EXPECT_EQ(form.options().quality, ExportQuality::social) << "deleting keeps the options";
}

// ---- output names

TEST_F(ExportSheetFormTest, OutputNamesAreSanitisedWithFallbacks)
{
    ExportSheetForm form = makeForm();
    // An empty name falls back to the project's name, while one made only of spaces, further down,
    // ends as "Untitled".
    form.setFileName(QString());
    EXPECT_EQ(form.outputFileName(), QStringLiteral("Intro.mp4"));
    // The slash and the colon are each replaced by a dash, and the hand-off folder is built from
    // the same cleaned name.
    form.setFileName(QStringLiteral("a/b:c"));
    EXPECT_EQ(form.outputFileName(), QStringLiteral("a-b-c.mp4"));
    EXPECT_EQ(form.handOffFolderName(), QStringLiteral("a-b-c (NLE)"));
    form.setFileName(QStringLiteral("   "));
    EXPECT_EQ(form.outputFileName(), QStringLiteral("Untitled.mp4"));
}

} // namespace
} // namespace vorlen
