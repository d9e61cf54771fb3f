/*
 * Checks the wording of the export sheet by building an ExportSheetForm, changing its settings and
 * comparing the strings that ExportSheetTexts makes from it. The form holds the choices and the
 * rules between them, such as an upload falling back to a file; the texts object takes the form, a
 * measured size if there is one, and whether a measurement is going. No encoder or measurement is
 * started here, so the results follow from the form, the preferences and those two values.
 * Preferences are written before the form that should see them is made. Larger sets of sizes and
 * formats run as parameterized tests with one row per case.
 */
#include "Export/ExportSheetTexts.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportSheetFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// The texts of a form without a measured size.
class ExportSheetTextsTest : public testing::Test {
protected:
    // A fresh form per call, so settings made on one do not reach the next within a test. What
    // carries over is what the test wrote to the preferences.
    static ExportSheetForm makeForm(Project project = fixtures::exportSheetProject(), bool nle = false,
                                    const std::optional<QString>& start = std::nullopt, QSizeF canvas = {1920, 1080},
                                    double duration = 60)
    {
        return ExportSheetForm(fixtures::exportSheetSource(std::move(project), canvas, duration), nle, start);
    }
    // No measured size and no measurement going, so a summary made through this helper leads with
    // an estimate. Tests of the measured lead build ExportSheetTexts themselves.
    static ExportSheetTexts texts(const ExportSheetForm& form) { return ExportSheetTexts(form, std::nullopt, false); }

    // The storage and watermark tests write preferences. As a member it is made anew for every
    // test, before the body runs.
    ScopedPrefsFile prefs_;
};

// ---- the form's rows

TEST_F(ExportSheetTextsTest, TheRangeStartsOnWithEitherPointAndTheDurationFollowsIt)
{
    // Only the out point is set. The missing in point counts as the start, so the range is 30 - 0
    // = 30 s, shown as 0:30.
    Project onlyOut = fixtures::exportSheetProject();
    onlyOut.outPoint = 30;
    ExportSheetForm out = makeForm(onlyOut);
    EXPECT_TRUE(out.options().useInOut);
    EXPECT_TRUE(out.nleOptions().useInOut);
    EXPECT_DOUBLE_EQ(out.duration(), 30);
    EXPECT_EQ(texts(out).inOutRangeDetail(), QStringLiteral("0:30"));

    Project backwards = fixtures::exportSheetProject();
    // The in point lies after the out point: 10 - 40 would be -30 s, and the duration stops at 0
    // instead of going negative.
    backwards.inPoint = 40;
    backwards.outPoint = 10;
    ExportSheetForm reversed = makeForm(backwards);
    EXPECT_DOUBLE_EQ(reversed.duration(), 0);
    EXPECT_EQ(texts(reversed).inOutRangeDetail(), QStringLiteral("0:00"));

    ExportSheetForm none = makeForm();
    EXPECT_FALSE(none.options().useInOut);
    EXPECT_EQ(texts(none).inOutRangeDetail(), QStringLiteral("not set"));
    // The setter takes the call but keeps the option off, since the project has neither point. The
    // duration therefore stays at the full 60 s, shown as 1:00.
    none.setUseInOut(true);
    EXPECT_FALSE(none.options().useInOut) << "In/Out does nothing without points";
    EXPECT_DOUBLE_EQ(none.duration(), 60);
    EXPECT_EQ(texts(none).fullRangeDetail(), QStringLiteral("1:00"));
    EXPECT_FALSE(none.nleOptions().cameraLayer) << "no camera file";
}

TEST_F(ExportSheetTextsTest, AStartDestinationIsHonouredOnceAndAnUploadWithoutStorageFallsBackToAFile)
{
    // A share needs no storage, so the start destination is kept as given.
    ExportSheetForm share = makeForm(fixtures::exportSheetProject(), false, QStringLiteral("share"));
    EXPECT_EQ(share.destination(), QStringLiteral("share"));
    EXPECT_FALSE(share.s3Missing());
    EXPECT_EQ(texts(share).exportButtonTitle(), QStringLiteral("Export & share"));

    // No bucket or key has been set yet, so s3 turns into file. The flag remembers that an upload
    // was asked for, and it is what adds the second sentence to the hint.
    ExportSheetForm missing = makeForm(fixtures::exportSheetProject(), false, QStringLiteral("s3"));
    EXPECT_EQ(missing.destination(), QStringLiteral("file"));
    EXPECT_TRUE(missing.s3Missing());
    EXPECT_EQ(texts(missing).destinationHint(),
              QStringLiteral("Saved to ~/VorlenProjects. No cloud storage is connected yet."));

    // A bucket and an access key ID are enough for the form to count storage as connected; the
    // test sets nothing else. Setting a preference can fail, hence the assertions.
    ASSERT_TRUE(Prefs::set(Prefs::s3Bucket, QStringLiteral("bucket")).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::s3AccessKeyID, QStringLiteral("key")).has_value());
    // Made after the preferences are written. The earlier form is not asked again, so the test
    // makes no claim that an open form picks up new storage.
    ExportSheetForm upload = makeForm(fixtures::exportSheetProject(), false, QStringLiteral("s3"));
    EXPECT_EQ(upload.destination(), QStringLiteral("s3"));
    EXPECT_FALSE(upload.s3Missing());
    EXPECT_EQ(texts(upload).exportButtonTitle(), QStringLiteral("Export & upload"));
    // The name in brackets is the stored bucket preference; the word before it belongs to the
    // sentence.
    EXPECT_EQ(texts(upload).destinationHint(),
              QStringLiteral("Uploads to your bucket (bucket) and copies a share link."));

    // Storage is connected by now, yet a form without a start destination still begins with file.
    // As no upload was asked for, the flag is off and the hint has no second sentence.
    ExportSheetForm plain = makeForm();
    EXPECT_EQ(plain.destination(), QStringLiteral("file"));
    EXPECT_FALSE(plain.s3Missing());
    EXPECT_EQ(texts(plain).destinationHint(), QStringLiteral("Saved to ~/VorlenProjects"));
}

TEST_F(ExportSheetTextsTest, TheHandOffLineCountsTimelinesAndGivesTheSequenceSize)
{
    ExportSheetForm form = makeForm(fixtures::exportSheetProject(), true);
    // With these two formats off one timeline is left, which also checks the singular word at the
    // end of the line.
    form.setNLEFormat(NLEFormat::otio, false);
    form.setNLEFormat(NLEFormat::fcpxml, false);
    // Compares the end of the line alone, so the text before the size is left open.
    EXPECT_TRUE(
        texts(form).summary().endsWith(QStringLiteral(" \u00B7 1920\u00D71080 \u00B7 30 fps \u00B7 1 timeline")))
        << texts(form).summary().toStdString();
    // The hand-off has a resolution of its own: 1920×1080 brought to 720 lines gives 1280×720.
    form.setNLEResolution(ExportResolution::p720);
    EXPECT_EQ(texts(form).nleSizeText(), QStringLiteral("1280\u00D7720"));
}

// ---- the video rows

struct SheetResolutionCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    QSizeF canvas;
    // Goes into the project, while the canvas goes into the source. The rows here use equal sizes
    // for both.
    QSizeF recording;
    ExportResolution resolution;
    ExportFormat format;
    // Compared in full. It holds the × sign as UTF-8, so it must be read with fromUtf8.
    const char* description;
    // How many warnings are expected; their wording is not compared, but it is printed when the
    // count is wrong.
    int warnings;
};

class ExportSheetResolutionTest : public ExportSheetTextsTest,
                                  public testing::WithParamInterface<SheetResolutionCase> {};

// The format is part of a row because it can limit the size: the same 5120×2880 canvas is
// described differently for H.264 and HEVC.
TEST_P(ExportSheetResolutionTest, DescribesTheEncodedSizeAndWarns)
{
    const SheetResolutionCase& row = GetParam();
    ExportSheetForm form = makeForm(fixtures::exportSheetProject(30, row.recording), false, std::nullopt, row.canvas);
    form.setFormat(row.format);
    form.setResolution(row.resolution);
    EXPECT_EQ(texts(form).resolutionDescription(), QString::fromUtf8(row.description));
    EXPECT_EQ(texts(form).resolutionWarnings().size(), row.warnings)
        << texts(form).resolutionWarnings().join('|').toStdString();
}

// In h264Limit the width is cut from 5120 to 4096, a factor of 0.8, so the height becomes 2880 ×
// 0.8 = 2304 and one warning is due. The upscale row enlarges 1280×720 by 1.5 and also warns,
// while withinTwoPercent grows from 1900 to 1916, less than 1 percent, and does not. In the
// portrait row 720 applies to the shorter side: 1080 becomes 720 and 1920 becomes 1280.
INSTANTIATE_TEST_SUITE_P(Rows, ExportSheetResolutionTest,
                         testing::Values(SheetResolutionCase{"canvas",
                                                             {1920, 1080},
                                                             {1920, 1080},
                                                             ExportResolution::canvas,
                                                             ExportFormat::mp4HEVC,
                                                             "1920×1080. Uses the edited canvas size.",
                                                             0},
                                         SheetResolutionCase{"scaled",
                                                             {1920, 1080},
                                                             {1920, 1080},
                                                             ExportResolution::p1080,
                                                             ExportFormat::mp4HEVC,
                                                             "1920×1080. Scaled from the 1920×1080 canvas.",
                                                             0},
                                         SheetResolutionCase{"h264Limit",
                                                             {5120, 2880},
                                                             {5120, 2880},
                                                             ExportResolution::canvas,
                                                             ExportFormat::mp4H264,
                                                             "4096×2304. Uses the edited canvas size.",
                                                             1},
                                         SheetResolutionCase{"hevcFull",
                                                             {5120, 2880},
                                                             {5120, 2880},
                                                             ExportResolution::canvas,
                                                             ExportFormat::mp4HEVC,
                                                             "5120×2880. Uses the edited canvas size.",
                                                             0},
                                         SheetResolutionCase{"upscale",
                                                             {1280, 720},
                                                             {1280, 720},
                                                             ExportResolution::p1080,
                                                             ExportFormat::mp4HEVC,
                                                             "1920×1080. Scaled from the 1280×720 canvas.",
                                                             1},
                                         SheetResolutionCase{"withinTwoPercent",
                                                             {1900, 1070},
                                                             {1900, 1070},
                                                             ExportResolution::p1080,
                                                             ExportFormat::mp4HEVC,
                                                             "1916×1078. Scaled from the 1900×1070 canvas.",
                                                             0},
                                         SheetResolutionCase{"portrait",
                                                             {1080, 1920},
                                                             {1080, 1920},
                                                             ExportResolution::p720,
                                                             ExportFormat::mp4HEVC,
                                                             "720×1280. Scaled from the 1080×1920 canvas.",
                                                             0}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the summary line

// An MP4 of the quality's own bitrate can come out smaller than its estimate: a bound until measured.
TEST_F(ExportSheetTextsTest, AnMP4LineLeadsWithABoundUntilItsSizeIsMeasured)
{
    const ExportSheetForm form = makeForm();
    // The lead depends on the format, so the test stops here if a new form no longer starts with
    // HEVC.
    ASSERT_EQ(form.options().format, ExportFormat::mp4HEVC);
    EXPECT_TRUE(ExportSheetTexts(form, std::nullopt, false).summary().startsWith(QStringLiteral("up to ")));
    // While a measurement is going and has given no figure, the estimate is not shown at all.
    EXPECT_TRUE(ExportSheetTexts(form, std::nullopt, true)
                    .summary()
                    .startsWith(QStringLiteral("Measuring size\u2026 \u00B7 ")));
    // A figure wins over the measuring flag, so a size that is already known stays visible during
    // a pass. 12'000'000 bytes are 12 MB in powers of ten.
    EXPECT_TRUE(ExportSheetTexts(form, 12'000'000, true).summary().startsWith(QStringLiteral("\u2248 12 MB \u00B7 ")));
}

TEST_F(ExportSheetTextsTest, ProResAndAFixedBitrateNeverSayUpTo)
{
    ExportSheetForm form = makeForm();
    // ProRes leads with an approximate size even when nothing has been measured.
    form.setFormat(ExportFormat::movProRes);
    EXPECT_TRUE(texts(form).summary().startsWith(QStringLiteral("\u2248 "))) << texts(form).summary().toStdString();
    form.setFormat(ExportFormat::mp4H264);
    // The same H.264 format would lead with a bound at the quality's own bitrate. The preset sets
    // a fixed one, and that is what changes the lead, so it has to be applied before the summary
    // is read.
    form.applyPreset(QStringLiteral("Skillshare"));
    EXPECT_TRUE(texts(form).summary().startsWith(QStringLiteral("\u2248 ")));
}

// One row of the summary test. The canvas serves as the recording size too, and the duration is in
// seconds.
struct SheetSummaryCase {
    const char* name;
    QSizeF canvas;
    double duration;
    double fps;
    ExportFormat format;
    // Not a setting of the form: the test writes it to the preferences, and the summary's last
    // part follows it.
    bool watermark;
    const char* tail; // what follows the size lead
};

class ExportSheetSummaryTest : public ExportSheetTextsTest, public testing::WithParamInterface<SheetSummaryCase> {};

TEST_P(ExportSheetSummaryTest, TheVideoLineNamesSizeCodecRateTimeAndBadge)
{
    const SheetSummaryCase& row = GetParam();
    // Written before the form and its texts are made, so they see the row's value.
    ASSERT_TRUE(Prefs::set(Prefs::exportBrandWatermark, row.watermark).has_value());
    ExportSheetForm form =
        makeForm(fixtures::exportSheetProject(30, row.canvas), false, std::nullopt, row.canvas, row.duration);
    form.setFormat(row.format);
    form.setFrameRate(row.fps);
    // Compares the end of the line, which leaves the size lead free and lets a row start its tail
    // later: the tiny row names just the time and the watermark.
    EXPECT_TRUE(texts(form).summary().endsWith(QString::fromUtf8(row.tail))) << texts(form).summary().toStdString();
}

// The expected time is what this machine's encoders take at quality Best (the demo, 12 s at 1080p30: H.264 about
// 4 s, HEVC about 6 s, ProRes 422 about 9 s).
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportSheetSummaryTest,
    testing::Values(
        SheetSummaryCase{"hd",
                         {1920, 1080},
                         60,
                         30,
                         ExportFormat::mp4HEVC,
                         false,
                         " · 1920×1080 · HEVC MP4 · 30 fps · ~29s · no watermark"},
        SheetSummaryCase{"demoH264",
                         {1920, 1080},
                         12,
                         30,
                         ExportFormat::mp4H264,
                         false,
                         " · H.264 MP4 · 30 fps · ~4s · no watermark"},
        SheetSummaryCase{"demoHEVC",
                         {1920, 1080},
                         12,
                         30,
                         ExportFormat::mp4HEVC,
                         false,
                         " · HEVC MP4 · 30 fps · ~5s · no watermark"},
        SheetSummaryCase{"demoProRes",
                         {1920, 1080},
                         12,
                         30,
                         ExportFormat::movProRes,
                         false,
                         " · ProRes 422 MOV · 30 fps · ~8s · no watermark"},
        SheetSummaryCase{"demoProRes4444",
                         {1920, 1080},
                         12,
                         30,
                         ExportFormat::movProRes4444,
                         false,
                         " · ProRes 4444 MOV · 30 fps · ~12s · no watermark"},
        SheetSummaryCase{"proresLong",
                         {3840, 2160},
                         600,
                         60,
                         ExportFormat::movProRes,
                         true,
                         " · 3840×2160 · ProRes 422 MOV · 60 fps · ~59min · with watermark"},
        SheetSummaryCase{"tiny", {640, 360}, 0.5, 30, ExportFormat::mp4H264, false, " · ~1s · no watermark"},
        SheetSummaryCase{
            "justUnderAMinute", {1000, 1000}, 349.5, 30, ExportFormat::mp4H264, false, " · ~59s · no watermark"},
        SheetSummaryCase{
            "exactlyAMinute", {1000, 1000}, 350, 30, ExportFormat::mp4H264, false, " · ~1min · no watermark"},
        SheetSummaryCase{
            "overAMinute", {1000, 1000}, 356, 30, ExportFormat::mp4H264, false, " · ~2min · no watermark"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExportSheetTextsTest, AudioGifAndCaptionLinesFollowTheirSettings)
{
    Project captioned = fixtures::exportSheetProject();
    // One segment with default values is enough to count as a caption; its text is not looked at
    // here.
    captioned.captions.segments.push_back(CaptionSegment{});
    ExportSheetForm form = makeForm(captioned);
    form.setTab(QStringLiteral("Audio only"));
    // 192500 / 1000 is 192.5, and the line must show 192, not 193.
    form.setAudioBitrate(192500);
    EXPECT_TRUE(texts(form).summary().endsWith(QStringLiteral(" \u00B7 AAC 192 kbps")))
        << texts(form).summary().toStdString();
    EXPECT_TRUE(form.usesAudioBitrate());
    // Width and frame rate are not set in this test, so 960 px and 15 fps are what a new form
    // starts with. The tab change also ends the use of the audio bitrate set above.
    form.setTab(QStringLiteral("GIF"));
    EXPECT_TRUE(texts(form).summary().endsWith(QStringLiteral(" \u00B7 GIF 960 px \u00B7 15 fps")));
    EXPECT_FALSE(form.usesAudioBitrate());
    form.setTab(QStringLiteral("Subtitles only"));
    // Compared as a whole: a caption line has no size lead, and a count of one takes the singular.
    EXPECT_EQ(texts(form).summary(), QStringLiteral("1 caption line"));
    EXPECT_FALSE(texts(form).nothingToExport().has_value());
}

TEST_F(ExportSheetTextsTest, StatusLineEstimatesTheTimeLeft)
{
    // A quarter done after 10 s makes 10 / 0.25 = 40 s in total, which leaves 30 s.
    EXPECT_EQ(ExportSheetTexts::statusLine(0.25, 10), QStringLiteral("25% \u00B7 about 30s left"));
    // The same sum would give 10 / 0.02 - 10 = 490 s here, but at so small a share no time is
    // given yet.
    EXPECT_EQ(ExportSheetTexts::statusLine(0.02, 10), QStringLiteral("2% \u00B7 starting\u2026"));
    // Before any progress there is nothing to divide by, and the line must still come out
    // readable.
    EXPECT_EQ(ExportSheetTexts::statusLine(0, 0), QStringLiteral("0% \u00B7 starting\u2026"));
}

} // namespace
} // namespace vorlen
