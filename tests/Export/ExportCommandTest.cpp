/*
 * These tests drive the export command on two levels. The table-driven suites give argument lists
 * to ExportCommand::parse and check which alternative of the returned request they become (file
 * export, hand-off or usage error) and with what values, and a small suite feeds fractions to the
 * progress printer. The run tests then call ExportCommand::run on a generated demo bundle and look
 * at the status, the lines written to both outputs and the files left in a folder of their own.
 * That bundle is built once per suite and shared, so a test that needs another document works on a
 * changed copy.
 */
#include "Export/ExportCommand.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Overlay.h"
#include "Core/Document/Project.h"
#include "Core/Document/Redaction.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/WrittenMedia.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// Expected paths are built from the current folder, because the parser is expected to return
// absolute ones. QDir::absoluteFilePath joins the text without looking at the disk, so neither
// p.vorlen nor out.mp4 has to exist for the parser tests.
QString inWorkingFolder(const QString& name)
{
    return QDir::current().absoluteFilePath(name);
}

// The tables keep plain C strings so that their rows stay short; they become the QStringList that
// parse takes here. An empty table entry gives an empty list, which is how the noArguments row is
// made.
QStringList argumentList(const std::vector<const char*>& arguments)
{
    QStringList list;
    for (const char* argument : arguments) {
        list.append(QString::fromUtf8(argument));
    }
    return list;
}

// ---- Single-file exports: what the arguments make of the options

struct FileCase {
    // Serves as the suffix of the generated test name, so it must be unique within its table and
    // hold only letters, digits or underscores, as GoogleTest demands.
    const char* name;
    std::vector<const char*> arguments;
    ExportKind kind;
    // Checked for every kind, not just for movies: a GIF or subtitle row still expects the default
    // mp4HEVC, and o.mov with --gif expects movProRes although the kind stays gif.
    ExportFormat format;
    ExportResolution resolution;
    double frameRate;
    // Three states matter here: unset when neither flag is given, true for --watermark, and false
    // for --no-watermark, which also wins when both are present. Unset and false are therefore
    // different results.
    std::optional<bool> watermark;
    // Filled in for each row even when nothing is exported as subtitles; "srt" is the default, and
    // an output ending in .vtt turns it into "vtt", even with --srt.
    const char* subtitleFormat;
    bool movContainer = false; // H.264 or HEVC in a MOV
};

// Each FileCase row runs the one test body below as a separate test, so a wrong row is reported
// under its own name and does not hide the others.
class FileRequestTest : public testing::TestWithParam<FileCase> {};

TEST_P(FileRequestTest, BuildsTheOptions)
{
    const FileCase& row = GetParam();
    const ExportCommand::Request request = ExportCommand::parse(argumentList(row.arguments));
    const auto* file = std::get_if<ExportCommand::FileExport>(&request);
    // std::get_if gives null when the request holds another alternative, such as a usage error.
    // The fatal assertion ends the test before the pointer is used.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->options.kind, row.kind);
    EXPECT_EQ(file->options.format, row.format);
    EXPECT_EQ(file->options.resolution, row.resolution);
    // Compares within a few units in the last place, which suits a rate such as 29.97 that has no
    // exact binary form.
    EXPECT_DOUBLE_EQ(file->options.frameRate, row.frameRate);
    EXPECT_EQ(file->options.watermark, row.watermark);
    EXPECT_EQ(file->options.subtitleFormat, QString::fromLatin1(row.subtitleFormat));
    EXPECT_EQ(file->options.movContainer, row.movContainer);
}

using writtenmedia::folderEntries;
using K = ExportKind;
using F = ExportFormat;
using R = ExportResolution;
// Shortens the rows: it converts to an empty std::optional<bool>, so the watermark column reads as
// "no flag was given".
constexpr std::nullopt_t kUnset = std::nullopt;

// Without --preset the options are the defaults: HEVC, Match Canvas, 30 fps, watermark unset, SRT.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, FileRequestTest,
    testing::Values(
        FileCase{"defaults", {"p.vorlen", "out.mp4"}, K::video, F::mp4HEVC, R::canvas, 30, kUnset, "srt"},
        FileCase{"youtubePreset", {"p.vorlen", "out.mp4", "--preset", "youtube"}, K::video, F::mp4H264, R::p2160, 60,
                 kUnset, "srt"},
        FileCase{"presetNameIgnoresCase", {"p.vorlen", "out.mp4", "--preset", "YouTube"}, K::video, F::mp4H264,
                 R::p2160, 60, kUnset, "srt"},
        FileCase{"unknownPresetIsTheDefaults", {"p.vorlen", "out.mp4", "--preset", "nope"}, K::video, F::mp4HEVC,
                 R::canvas, 30, kUnset, "srt"},
        FileCase{"resolution720", {"p.vorlen", "o.mp4", "--resolution", "720"}, K::video, F::mp4HEVC, R::p720, 30,
                 kUnset, "srt"},
        FileCase{"resolution1440", {"p.vorlen", "o.mp4", "--resolution", "1440"}, K::video, F::mp4HEVC, R::p1440,
                 30, kUnset, "srt"},
        FileCase{"resolution4k", {"p.vorlen", "o.mp4", "--resolution", "4k"}, K::video, F::mp4HEVC, R::p2160, 30,
                 kUnset, "srt"},
        FileCase{"resolution2160", {"p.vorlen", "o.mp4", "--resolution", "2160"}, K::video, F::mp4HEVC, R::p2160,
                 30, kUnset, "srt"},
        // The profile's 4K stays: a capital K and "720p" are not names of the option.
        FileCase{"resolutionCapitalKIgnored", {"p.vorlen", "o.mp4", "--preset", "youtube", "--resolution", "4K"},
                 K::video, F::mp4H264, R::p2160, 60, kUnset, "srt"},
        FileCase{"resolution720pIgnored", {"p.vorlen", "o.mp4", "--resolution", "720p"}, K::video, F::mp4HEVC,
                 R::canvas, 30, kUnset, "srt"},
        FileCase{"resolutionCanvasOverPreset", {"p.vorlen", "o.mp4", "--preset", "youtube", "--resolution", "canvas"},
                 K::video, F::mp4H264, R::canvas, 60, kUnset, "srt"},
        FileCase{"formatH264", {"p.vorlen", "o.mp4", "--format", "h264"}, K::video, F::mp4H264, R::canvas, 30,
                 kUnset, "srt"},
        FileCase{"formatNameIsCaseSensitive", {"p.vorlen", "o.mp4", "--format", "H264"}, K::video, F::mp4HEVC,
                 R::canvas, 30, kUnset, "srt"},
        FileCase{"proResInAnMp4Name", {"p.vorlen", "o.mp4", "--format", "prores"}, K::video, F::movProRes, R::canvas,
                 30, kUnset, "srt"},
        // A MOV holds ProRes unless --format names H.264 or HEVC, which it then holds.
        FileCase{"movIsProRes", {"p.vorlen", "o.mov"}, K::video, F::movProRes, R::canvas, 30, kUnset, "srt"},
        FileCase{"movInCapitalsHoldsTheNamedH264", {"p.vorlen", "o.MOV", "--format", "h264"}, K::video, F::mp4H264,
                 R::canvas, 30, kUnset, "srt", true},
        FileCase{"movHoldsTheNamedHevc", {"p.vorlen", "o.mov", "--format", "hevc"}, K::video, F::mp4HEVC, R::canvas,
                 30, kUnset, "srt", true},
        FileCase{"movWithProResNamed", {"p.vorlen", "o.mov", "--format", "prores"}, K::video, F::movProRes,
                 R::canvas, 30, kUnset, "srt"},
        FileCase{"movWithAnUnknownFormatIsProRes", {"p.vorlen", "o.mov", "--format", "H264"}, K::video,
                 F::movProRes, R::canvas, 30, kUnset, "srt"},
        FileCase{"decimalFrameRate", {"p.vorlen", "o.mp4", "--fps", "29.97"}, K::video, F::mp4HEVC, R::canvas, 29.97,
                 kUnset, "srt"},
        FileCase{"frameRateWithPlus", {"p.vorlen", "o.mp4", "--fps", "+24"}, K::video, F::mp4HEVC, R::canvas, 24,
                 kUnset, "srt"},
        FileCase{"frameRateNotANumberIgnored", {"p.vorlen", "o.mp4", "--fps", "fast"}, K::video, F::mp4HEVC,
                 R::canvas, 30, kUnset, "srt"},
        FileCase{"frameRateWithUnitIgnored", {"p.vorlen", "o.mp4", "--fps", "24fps"}, K::video, F::mp4HEVC,
                 R::canvas, 30, kUnset, "srt"},
        FileCase{"frameRateAsLastArgumentIgnored", {"p.vorlen", "o.mp4", "--fps"}, K::video, F::mp4HEVC, R::canvas,
                 30, kUnset, "srt"},
        FileCase{"firstOccurrenceGivesTheValue", {"p.vorlen", "o.mp4", "--fps", "24", "--fps", "50"}, K::video,
                 F::mp4HEVC, R::canvas, 24, kUnset, "srt"},
        FileCase{"watermarkOn", {"p.vorlen", "o.mp4", "--watermark"}, K::video, F::mp4HEVC, R::canvas, 30, true,
                 "srt"},
        FileCase{"noWatermarkWins", {"p.vorlen", "o.mp4", "--watermark", "--no-watermark"}, K::video, F::mp4HEVC,
                 R::canvas, 30, false, "srt"},
        FileCase{"gifInCapitals", {"p.vorlen", "o.GIF"}, K::gif, F::mp4HEVC, R::canvas, 30, kUnset, "srt"},
        FileCase{"gifFlag", {"p.vorlen", "o.mp4", "--gif"}, K::gif, F::mp4HEVC, R::canvas, 30, kUnset, "srt"},
        FileCase{"wavOverGifFlag", {"p.vorlen", "o.wav", "--gif"}, K::audio, F::mp4HEVC, R::canvas, 30, kUnset,
                 "srt"},
        FileCase{"m4a", {"p.vorlen", "o.m4a"}, K::audio, F::mp4HEVC, R::canvas, 30, kUnset, "srt"},
        FileCase{"audioFlag", {"p.vorlen", "o.mp4", "--audio"}, K::audio, F::mp4HEVC, R::canvas, 30, kUnset, "srt"},
        FileCase{"srtFlagOverGif", {"p.vorlen", "o.gif", "--srt"}, K::subtitles, F::mp4HEVC, R::canvas, 30, kUnset,
                 "srt"},
        FileCase{"srt", {"p.vorlen", "o.srt"}, K::subtitles, F::mp4HEVC, R::canvas, 30, kUnset, "srt"},
        FileCase{"vtt", {"p.vorlen", "o.vtt"}, K::subtitles, F::mp4HEVC, R::canvas, 30, kUnset, "vtt"},
        FileCase{"vttWithSrtFlag", {"p.vorlen", "o.vtt", "--srt"}, K::subtitles, F::mp4HEVC, R::canvas, 30, kUnset,
                 "vtt"},
        FileCase{"txtWithSrtFlagIsSrt", {"p.vorlen", "o.txt", "--srt"}, K::subtitles, F::mp4HEVC, R::canvas, 30,
                 kUnset, "srt"},
        FileCase{"movKeepsTheKind", {"p.vorlen", "o.mov", "--gif"}, K::gif, F::movProRes, R::canvas, 30, kUnset,
                 "srt"},
        FileCase{"noExtensionIsAMovie", {"p.vorlen", "movie"}, K::video, F::mp4HEVC, R::canvas, 30, kUnset, "srt"},
        FileCase{"gifAtItsHighestFrameRate", {"p.vorlen", "o.gif", "--fps", "50"}, K::gif, F::mp4HEVC, R::canvas, 50,
                 kUnset, "srt"},
        FileCase{"movieAtItsHighestFrameRate", {"p.vorlen", "o.mp4", "--fps", "240"}, K::video, F::mp4HEVC,
                 R::canvas, 240, kUnset, "srt"}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST(FileRequestPathsTest, TakesTheFirstTwoArgumentsAsPathsWhateverTheyLookLike)
{
    // The first two positions are paths by position alone. Here "--gif" becomes the project path
    // and p.vorlen the output, while out.mp4 in third place is not taken as a path. The same
    // "--gif" is still seen as a flag, which is why the kind is gif although the output name does
    // not end in .gif.
    const ExportCommand::Request request = ExportCommand::parse(argumentList({"--gif", "p.vorlen", "out.mp4"}));
    const auto* file = std::get_if<ExportCommand::FileExport>(&request);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->projectPath, inWorkingFolder(QStringLiteral("--gif")));
    EXPECT_EQ(file->outputPath, inWorkingFolder(QStringLiteral("p.vorlen")));
    EXPECT_EQ(file->options.kind, ExportKind::gif);
}

TEST(FileRequestPathsTest, KeepsAbsolutePathsAndNeverChangesTheExtension)
{
    // ProRes is asked for with a name ending in .Mp4, a mismatch that could tempt the parser to
    // rename the file. The output must come back letter for letter, capitals included, because it
    // is the path the caller will look for.
    const ExportCommand::Request request =
        ExportCommand::parse(argumentList({"/data/p.vorlen", "/data/Out.Mp4", "--format", "prores"}));
    const auto* file = std::get_if<ExportCommand::FileExport>(&request);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->projectPath, QStringLiteral("/data/p.vorlen"));
    EXPECT_EQ(file->outputPath, QStringLiteral("/data/Out.Mp4"));
}

// ---- Wrong arguments

struct UsageCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* expectedLine; // nullptr: the usage line
};

// Covers the argument lists that parse must refuse. Values it merely ignores, such as "--fps fast"
// or "--resolution 720p", belong to the FileCase table, so moving a row from one table to the
// other changes the command's contract.
class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, AsksForStatusTwoWithOneLine)
{
    const ExportCommand::Request request = ExportCommand::parse(argumentList(GetParam().arguments));
    const auto* usage = std::get_if<ExportCommand::UsageError>(&request);
    ASSERT_NE(usage, nullptr);
    // A null line stands for the usage line, expected when fewer than two arguments are given. Its
    // text is taken from usageLine() here and pinned down once, in UsageLineIsExact, so a change
    // of wording touches one test.
    const QString expected =
        GetParam().expectedLine ? QString::fromUtf8(GetParam().expectedLine) : ExportCommand::usageLine();
    EXPECT_EQ(usage->line, expected);
}

// Both ends of the range are allowed to be reached: 240 is accepted in the FileCase table, while
// 240.5 and 0.5 are refused here. Text that reads as a number but is no usable rate (inf, nan,
// 1e400) gets this line too, unlike "fast" or "24fps", which leave the default in place.
constexpr const char* kMovieFrameRateError = "error: --fps takes 1 to 240 frames per second";
// The limit for a GIF is 50, which the FileCase table accepts; 51 is refused when --gif makes the
// kind, and 60 when the .gif name does.
constexpr const char* kGIFFrameRateError = "error: --fps takes 1 to 50 frames per second for a GIF";
// Shown when the list leaves no known format, as with "mp4" or " , ". One known name is enough to
// avoid it: " xml , fcp,bogus" drops "bogus" and goes on with the other two.
constexpr const char* kFormatsError = "error: --formats takes fcpxml, otio, xml";

INSTANTIATE_TEST_SUITE_P(
    Rows, UsageErrorTest,
    testing::Values(UsageCase{"noArguments", {}, nullptr}, UsageCase{"oneArgument", {"p.vorlen"}, nullptr},
                    UsageCase{"zeroFrameRate", {"p.vorlen", "o.mp4", "--fps", "0"}, kMovieFrameRateError},
                    UsageCase{"belowOne", {"p.vorlen", "o.mp4", "--fps", "0.5"}, kMovieFrameRateError},
                    UsageCase{"negative", {"p.vorlen", "o.mp4", "--fps", "-30"}, kMovieFrameRateError},
                    UsageCase{"aboveTheMovieLimit", {"p.vorlen", "o.mp4", "--fps", "240.5"}, kMovieFrameRateError},
                    UsageCase{"infinite", {"p.vorlen", "o.mp4", "--fps", "inf"}, kMovieFrameRateError},
                    UsageCase{"tooLargeForADouble", {"p.vorlen", "o.mp4", "--fps", "1e400"}, kMovieFrameRateError},
                    UsageCase{"notANumber", {"p.vorlen", "o.mp4", "--fps", "nan"}, kMovieFrameRateError},
                    UsageCase{"aboveTheGIFLimit", {"p.vorlen", "o.gif", "--fps", "60"}, kGIFFrameRateError},
                    // The kind decides the limit: WAV over --gif is audio, so 60 is allowed; GIF by flag is not.
                    UsageCase{"gifByFlag", {"p.vorlen", "o.mp4", "--gif", "--fps", "51"}, kGIFFrameRateError},
                    UsageCase{"handOffFrameRate", {"p.vorlen", "Out", "--nle", "--fps", "0"}, kMovieFrameRateError},
                    UsageCase{"unknownFormats", {"p.vorlen", "Out", "--nle", "--formats", "mp4"}, kFormatsError},
                    UsageCase{"emptyFormats", {"p.vorlen", "Cut.fcpxml", "--formats", " , "}, kFormatsError},
                    // A timeline cannot hold 12.5 frames a second; it is refused, not rounded unseen.
                    UsageCase{
                        "handOffFractionalRate",
                        {"p.vorlen", "Out", "--nle", "--fps", "12.5"},
                        "error: --fps takes a whole number or an NTSC rate (23.976, 29.97, 59.94) for a hand-off"}),
    [](const auto& row) { return std::string(row.param.name); });

// A plain TEST can share the name UsageErrorTest because the parameterized suite is registered
// with its prefix, as Rows/UsageErrorTest. The full text is spelled out here since the other tests
// compare against usageLine() itself and would follow any change to it.
TEST(UsageErrorTest, UsageLineIsExact)
{
    EXPECT_EQ(ExportCommand::usageLine(),
              QStringLiteral("usage: vorlen export <project.vorlen> <output> [--preset "
                             "youtube|social|web|draft|udemy|coursera|skillshare|<your profile>] [--resolution 1080] "
                             "[--format hevc] [--fps 30] [--watermark|--no-watermark]"));
}

// ---- Hand-off requests

struct HandOffCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* expectedFolder; // in the working folder
    // QStringList equality includes the order, so this also checks that formats keep the order in
    // which they were typed. The names are the stored ones, not the typed ones: "xml" and
    // "premiere" both become "xmeml", and "fcp" becomes "fcpxml".
    QStringList expectedFormats;
    // Empty when --fps is absent. A file export fills in 30 in that case, while a hand-off request
    // leaves the rate open.
    std::optional<double> expectedFrameRate;
    // Both layers are on by default and are switched off by --no-cursor and --no-camera, whereas
    // useInOut is off until --in-out is given.
    bool cursorLayer;
    bool cameraLayer;
    bool useInOut;
};

// Covers both ways to ask for a hand-off: the --nle flag with any output name, or an output ending
// in a timeline extension such as .fcpxml or .OTIO.
class HandOffRequestTest : public testing::TestWithParam<HandOffCase> {};

TEST_P(HandOffRequestTest, ReadsTheFolderAndHandOffOptions)
{
    const HandOffCase& row = GetParam();
    const ExportCommand::Request request = ExportCommand::parse(argumentList(row.arguments));
    const auto* handOff = std::get_if<ExportCommand::HandOff>(&request);
    ASSERT_NE(handOff, nullptr);
    EXPECT_EQ(handOff->projectPath, inWorkingFolder(QStringLiteral("p.vorlen")));
    // The extension is dropped only where it is what named the hand-off: Cut.fcpxml gives the
    // folder Cut, but Out.mp4 with --nle stays Out.mp4.
    EXPECT_EQ(handOff->folderPath, inWorkingFolder(QString::fromUtf8(row.expectedFolder)));
    EXPECT_EQ(handOff->formats, row.expectedFormats);
    // Compares the optionals exactly, without a tolerance: an empty one equals only another empty
    // one, and 29.97 must parse to the same double as the literal in the row.
    EXPECT_EQ(handOff->frameRate, row.expectedFrameRate);
    EXPECT_EQ(handOff->cursorLayer, row.cursorLayer);
    EXPECT_EQ(handOff->cameraLayer, row.cameraLayer);
    EXPECT_EQ(handOff->useInOut, row.useInOut);
}

// What --nle yields without --formats, and also when --formats is the last argument and has no
// value. An output named Cut.fcpxml without --formats asks for one timeline instead of these
// three.
const QStringList kAllFormats{QStringLiteral("fcpxml"), QStringLiteral("otio"), QStringLiteral("xmeml")};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, HandOffRequestTest,
    testing::Values(
        // The file named is the one timeline asked for, unless --formats says otherwise.
        HandOffCase{"fcpxmlNamesTheFolder", {"p.vorlen", "Cut.fcpxml"}, "Cut", {QStringLiteral("fcpxml")},
                    std::nullopt, true, true, false},
        HandOffCase{"otioInCapitals", {"p.vorlen", "Cut.OTIO"}, "Cut", {QStringLiteral("otio")}, std::nullopt, true,
                    true, false},
        HandOffCase{"formatsOverTheExtension", {"p.vorlen", "Cut.fcpxml", "--formats", "xml,fcpxml"}, "Cut",
                    {QStringLiteral("xmeml"), QStringLiteral("fcpxml")}, std::nullopt, true, true, false},
        HandOffCase{"nleFlagKeepsThePath", {"p.vorlen", "Out", "--nle"}, "Out", kAllFormats, std::nullopt, true, true,
                    false},
        HandOffCase{"nleFlagWithAMovieName", {"p.vorlen", "Out.mp4", "--nle"}, "Out.mp4", kAllFormats, std::nullopt,
                    true, true, false},
        HandOffCase{"formatsOnceEach", {"p.vorlen", "Out", "--nle", "--formats", "otio,,OTIO"}, "Out",
                    {QStringLiteral("otio")}, std::nullopt, true, true, false},
        HandOffCase{"premiereIsXMEML", {"p.vorlen", "Out", "--nle", "--formats", "premiere"}, "Out",
                    {QStringLiteral("xmeml")}, std::nullopt, true, true, false},
        HandOffCase{"formatsTrimmedInTheirOrder", {"p.vorlen", "Out", "--nle", "--formats", " xml , fcp,bogus"},
                    "Out", {QStringLiteral("xmeml"), QStringLiteral("fcpxml")}, std::nullopt, true, true, false},
        HandOffCase{"formatsAsLastArgumentKeepsAll", {"p.vorlen", "Out", "--nle", "--formats"}, "Out", kAllFormats,
                    std::nullopt, true, true, false},
        HandOffCase{"layersAndInOut", {"p.vorlen", "Out", "--nle", "--no-cursor", "--no-camera", "--in-out"}, "Out",
                    kAllFormats, std::nullopt, false, false, true},
        HandOffCase{"frameRate", {"p.vorlen", "Out", "--nle", "--fps", "60"}, "Out", kAllFormats, 60.0, true, true,
                    false},
        HandOffCase{"ntscFrameRate", {"p.vorlen", "Out", "--nle", "--fps", "29.97"}, "Out", kAllFormats, 29.97, true,
                    true, false}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// ---- Progress lines

struct CommandProgressCase {
    const char* name;
    // Fed in this order to a single printer, so a row describes a whole run and not separate
    // calls. The expected lines hold just the calls that printed something.
    std::vector<double> fractions;
    QStringList expectedLines;
};

class ProgressLinesTest : public testing::TestWithParam<CommandProgressCase> {};

TEST_P(ProgressLinesTest, PrintsEachTensStepOnce)
{
    // One object takes all the fractions of a row because it has to remember the step it printed
    // last. With 0.1, 0.19, 0.23 it prints 10%, then nothing since 19 is still in the first tens
    // step, then 23%. A new object for each fraction would lose that memory and print 19% as well.
    ExportCommand::ProgressLines progress;
    QStringList lines;
    for (const double fraction : GetParam().fractions) {
        // No value means that nothing is due. The percentage is cut off, not rounded: 0.625 prints
        // as 62% and 0.999 as 99%, so 100% is not shown before the end.
        if (const std::optional<QString> line = progress.line(fraction)) {
            lines.append(*line);
        }
    }
    EXPECT_EQ(lines, GetParam().expectedLines);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressLinesTest,
    testing::Values(CommandProgressCase{"nothingBelowTen", {0, 0.05, 0.099}, {}},
                    // 0.19 is still the tens step of 10 %; 0.23 reaches the next one and prints its own percentage.
                    CommandProgressCase{"percentageWhenTheStepIsReached",
                                        {0, 0.1, 0.19, 0.23, 0.3, 0.999, 1.0},
                                        {QStringLiteral("10%"), QStringLiteral("23%"), QStringLiteral("30%"),
                                         QStringLiteral("99%"), QStringLiteral("100%")}},
                    CommandProgressCase{
                        "aJumpSkipsSteps", {0.05, 0.625, 1.0}, {QStringLiteral("62%"), QStringLiteral("100%")}},
                    CommandProgressCase{"neverBackwards", {0.5, 0.3, 0.5}, {QStringLiteral("50%")}},
                    CommandProgressCase{"outOfRangeAndNaN", {std::nan(""), -0.5, 1.5, 1.0}, {QStringLiteral("100%")}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Whole runs on a small demo project

// Lines written by a run, gathered from whatever thread writes them.
class CollectedOutput {
public:
    // The returned callbacks hold a pointer to this object, so it must outlive the run and stay at
    // the same address. The first callback collects standard output and the second standard error.
    ExportCommand::Output output()
    {
        return {[this](const QString& line) { add(out_, line); },
                [this](const QString& line) {
                    add(err_, line);
                    // Runs after add has released the lock, so the hook may call out() or err()
                    // without locking the mutex a second time. The hook itself is read without the
                    // lock and therefore has to be set before the run starts.
                    if (onErr) {
                        onErr(line);
                    }
                }};
    }
    // Returns a copy made under the lock, so a caller can go through it while another thread is
    // still adding lines.
    QStringList out() const
    {
        const std::scoped_lock lock(mutex_);
        return out_;
    }
    QStringList err() const
    {
        const std::scoped_lock lock(mutex_);
        return err_;
    }
    // Called for each line of standard error, on whatever thread wrote it. A test can use it to
    // act at a known moment of the run instead of waiting for a length of time.
    std::function<void(const QString&)> onErr;

private:
    // The list passed in must be one of the two members, since the one mutex guards them both.
    void add(QStringList& lines, const QString& line)
    {
        const std::scoped_lock lock(mutex_);
        lines.append(line);
    }
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    QStringList out_;
    QStringList err_;
};

// Picks out the plain percentages by their last character. The Secret Shield and error lines end
// otherwise, and so does the hand-off's closing "100% Done", which is not counted here.
QStringList progressLines(const QStringList& err)
{
    QStringList lines;
    for (const QString& line : err) {
        if (line.endsWith(QLatin1Char('%'))) {
            lines.append(line);
        }
    }
    return lines;
}

const QString kNotScannedLine = QStringLiteral("Secret Shield: recording not scanned (vorlen agent scan_secrets).");

// The demo bundle is the costly part and is shared through static members, while outputs,
// collected lines and the stop are ordinary members. GoogleTest builds a new fixture object for
// each test, so files and stop requests do not carry over. Tests must leave the shared bundle
// unchanged.
class ExportRunTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        const Result<QString> bundle =
            SampleProject::create(folder_->path(), QStringLiteral("Demo"), 2.0, QSizeF(160, 100), 10, false, false);
        // Leaves the function on failure, before the result is read and before bundle_ is set.
        // SetUp looks at bundle_ for that reason.
        ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
        bundle_ = *bundle;
    }
    // Destroying the QTemporaryDir deletes the folder and the bundle in it. SecretWarningTest
    // inherits these static functions and is a suite of its own, so it gets a newly made bundle.
    static void TearDownTestSuite() { folder_.reset(); }

    // A fatal failure in SetUp keeps the test body from running, so no test starts with an empty
    // project path.
    void SetUp() override { ASSERT_FALSE(bundle_.isEmpty()); }

    // Gives back the exit status: the tests below expect 0 for success, 1 for a failed or
    // cancelled export and 2 for wrong arguments.
    int run(const QStringList& arguments) { return ExportCommand::run(arguments, collected_.output(), stop_); }
    QString outputPath(const QString& name) const { return QDir(outputFolder_.path()).filePath(name); }

    static std::unique_ptr<QTemporaryDir> folder_;
    static QString bundle_;
    // New for each test, which lets a test compare the complete folder listing and so notice
    // leftover temporary files as well as missing outputs.
    QTemporaryDir outputFolder_;
    CollectedOutput collected_;
    ExportCommand::Stop stop_;
};

// Static members that are not inline need this one definition outside the class.
std::unique_ptr<QTemporaryDir> ExportRunTest::folder_;
QString ExportRunTest::bundle_;

TEST_F(ExportRunTest, WritesTheMovieAndPrintsItsPathWithProgressOnStandardError)
{
    const QString output = outputPath(QStringLiteral("demo.mp4"));
    // On failure the collected error lines are added to the message, since the bare status would
    // not tell why the export failed.
    ASSERT_EQ(run({bundle_, output, QStringLiteral("--format"), QStringLiteral("h264")}), 0)
        << collected_.err().join(QLatin1Char('\n')).toStdString();
    // The whole of standard output is the path, so a script can read it directly; warnings and
    // progress must stay on standard error.
    EXPECT_EQ(collected_.out(), QStringList{output});

    const Result<MediaInfo> info = probeMedia(output);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    ASSERT_EQ(info->videoTracks.size(), 1u);
    EXPECT_EQ(info->videoTracks.front().codecName, QStringLiteral("h264"));

    const QStringList err = collected_.err();
    ASSERT_FALSE(err.isEmpty());
    // The demo has a recording and no scan record.
    EXPECT_EQ(err.first(), kNotScannedLine);
    const QStringList progress = progressLines(err);
    ASSERT_FALSE(progress.isEmpty());
    // The tens steps from 10 to 100 allow ten lines at most. Fewer is fine, because a short export
    // may jump over steps.
    EXPECT_LE(progress.size(), 10);
    EXPECT_EQ(progress.last(), QStringLiteral("100%"));
    // Starting from zero makes the first line pass with any step from one up. For "10%", "23%",
    // "30%" the steps are 1, 2 and 3; "23%" followed by "29%" would fail, as both are in step 2.
    int previousStep = 0;
    for (const QString& line : progress) {
        const int percent = line.chopped(1).toInt();
        EXPECT_GE(percent, 10) << line.toStdString();
        EXPECT_GT(percent / 10, previousStep) << line.toStdString();
        previousStep = percent / 10;
    }
    // The listing must hold the movie and nothing else, so a working file left beside it would
    // fail the test.
    EXPECT_EQ(folderEntries(outputFolder_.path()), QStringList{QStringLiteral("demo.mp4")});
}

// `--format h264` with a .mov output writes H.264 in a QuickTime file, as the help says.
TEST_F(ExportRunTest, AMovWithANamedFormatHoldsThatFormat)
{
    const QString output = outputPath(QStringLiteral("demo.mov"));
    ASSERT_EQ(run({bundle_, output, QStringLiteral("--format"), QStringLiteral("h264")}), 0)
        << collected_.err().join(QLatin1Char('\n')).toStdString();
    const Result<MediaInfo> info = probeMedia(output);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    ASSERT_EQ(info->videoTracks.size(), 1u);
    EXPECT_EQ(info->videoTracks.front().codecName, QStringLiteral("h264"));
    // The codec name is the same in an MP4, so the container has to be read from the file itself.
    // Bytes 0 to 3 are the size of the first box, 4 to 7 its type and 8 to 11 the major brand;
    // reading 12 and skipping 4 leaves type and brand.
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file type box of a QuickTime movie names the brand "qt  ".
    EXPECT_EQ(file.read(12).mid(4), QByteArray("ftypqt  "));
}

TEST_F(ExportRunTest, AudioExportPrintsNoSecretLine)
{
    const QString output = outputPath(QStringLiteral("demo.wav"));
    ASSERT_EQ(run({bundle_, output}), 0) << collected_.err().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(collected_.out(), QStringList{output});
    // Looks for this one line instead of demanding an empty list, because progress lines may be
    // there. The same demo project does print it for a movie, so the difference comes from the
    // audio kind.
    EXPECT_FALSE(collected_.err().contains(kNotScannedLine));
    const Result<MediaInfo> info = probeMedia(output);
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->videoTracks.empty());
    EXPECT_EQ(info->audioTracks.size(), 1u);
}

TEST_F(ExportRunTest, AMissingProjectFailsWithStatusOneAndWritesNothing)
{
    const QString output = outputPath(QStringLiteral("demo.mp4"));
    EXPECT_EQ(run({outputPath(QStringLiteral("missing.vorlen")), output}), 1);
    EXPECT_TRUE(collected_.out().isEmpty());
    // Exactly one line is expected: no progress and no Secret Shield line may come before the
    // error. The size is asserted fatally because first() needs a line to exist.
    ASSERT_EQ(collected_.err().size(), 1);
    EXPECT_TRUE(collected_.err().first().startsWith(QStringLiteral("error: ")))
        << collected_.err().first().toStdString();
    EXPECT_TRUE(folderEntries(outputFolder_.path()).isEmpty());
}

TEST_F(ExportRunTest, AStopBeforeTheStartCancelsAndLeavesNothing)
{
    // The request is made before run is called, so the command must honour a stop it finds already
    // set, not just one that arrives later.
    stop_.request();
    const QString output = outputPath(QStringLiteral("demo.mp4"));
    EXPECT_EQ(run({bundle_, output}), 1);
    EXPECT_TRUE(collected_.out().isEmpty());
    // Takes the last line, since others may come first: the demo is unscanned, and that warning is
    // written before the export starts.
    EXPECT_EQ(collected_.err().last(), QStringLiteral("error: Export cancelled"));
    EXPECT_TRUE(folderEntries(outputFolder_.path()).isEmpty());
}

// The stop arrives from another thread while frames are being encoded, as Ctrl+C does.
TEST_F(ExportRunTest, AStopDuringTheExportRemovesThePartialFileAndKeepsAnOlderOne)
{
    const QString output = outputPath(QStringLiteral("demo.mp4"));
    {
        // The inner scope closes the file, and so writes out its buffer, before the export begins.
        // Its content is what later tells an untouched file from a replaced one.
        QFile older(output);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    // The first percentage appears at 10% or above, so some work is done by then and the stop
    // falls in the middle of the export. The Secret Shield line comes earlier but ends in a full
    // stop and does not trigger it.
    collected_.onErr = [this](const QString& line) {
        if (line.endsWith(QLatin1Char('%'))) {
            stop_.request();
        }
    };
    EXPECT_EQ(run({bundle_, output, QStringLiteral("--format"), QStringLiteral("h264")}), 1);
    EXPECT_TRUE(collected_.out().isEmpty());
    EXPECT_EQ(collected_.err().last(), QStringLiteral("error: Export cancelled"));
    // One entry under the old name shows that no partial file stayed beside it; the content check
    // below shows that this entry is still the older file.
    EXPECT_EQ(folderEntries(outputFolder_.path()), QStringList{QStringLiteral("demo.mp4")});
    QFile older(output);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older"));
}

TEST_F(ExportRunTest, ArgumentErrorsReadNothingAndHandOffsWriteTheirFolder)
{
    // A single argument is too few, so the run ends with status 2. The usage line goes to standard
    // output and standard error stays empty, the reverse of a failed export, whose message goes to
    // standard error.
    EXPECT_EQ(run({bundle_}), 2);
    EXPECT_EQ(collected_.out(), QStringList{ExportCommand::usageLine()});
    EXPECT_TRUE(collected_.err().isEmpty());
    EXPECT_TRUE(folderEntries(outputFolder_.path()).isEmpty());

    // An output ending in ".fcpxml" names the hand-off folder without its extension, and is the only timeline.
    CollectedOutput handOff;
    EXPECT_EQ(ExportCommand::run({bundle_, outputPath(QStringLiteral("Cut.fcpxml"))}, handOff.output(), stop_), 0);
    EXPECT_EQ(folderEntries(outputFolder_.path()), QStringList{QStringLiteral("Cut")});
    ASSERT_FALSE(handOff.out().isEmpty());
    // A hand-off can print several paths, and each must lie inside the folder Cut. The first one
    // is the timeline.
    for (const QString& file : handOff.out()) {
        EXPECT_TRUE(file.startsWith(outputPath(QStringLiteral("Cut/")))) << file.toStdString();
    }
    EXPECT_TRUE(handOff.out().first().endsWith(QStringLiteral(".fcpxml"))) << handOff.out().first().toStdString();
    // Filters for the extensions of all three timeline formats, so an extra .otio or .xml would
    // raise the count above one, while other files in the folder do not matter.
    const QStringList timelines =
        QDir(outputPath(QStringLiteral("Cut")))
            .entryList({QStringLiteral("*.fcpxml"), QStringLiteral("*.otio"), QStringLiteral("*.xml")}, QDir::Files);
    EXPECT_EQ(timelines.size(), 1) << timelines.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(handOff.err().last(), QStringLiteral("100% Done"));
}

// ---- Secret warnings: which line, for which kinds

class SecretWarningTest : public ExportRunTest {
protected:
    // A copy of the demo bundle, beside the outputs, with its document changed by `change`.
    QString bundleWith(const std::function<void(Project&)>& change)
    {
        // Loads its own copy of the document, so the change does not reach the bundle that the
        // other tests share.
        Result<Project> project = ProjectBundle::load(bundle_);
        EXPECT_TRUE(project.has_value());
        change(*project);
        const Result<QString> copy = ProjectBundle::create(QStringLiteral("Copy"), outputFolder_.path());
        EXPECT_TRUE(copy.has_value());
        for (const QFileInfo& file : QDir(bundle_).entryInfoList(QDir::Files)) {
            // The project file is left out because save writes the changed one into the copy
            // below. QFile::copy also refuses to overwrite an existing file and would return
            // false.
            if (file.fileName() != QLatin1String(ProjectBundle::projectFile)) {
                EXPECT_TRUE(QFile::copy(file.filePath(), QDir(*copy).filePath(file.fileName())));
            }
        }
        EXPECT_TRUE(ProjectBundle::save(*project, *copy).has_value());
        return *copy;
    }
};

// A blurred area whose redaction carries no review decision, so the command counts it as one
// finding not reviewed. Overlay and redaction key use the same rectangle.
Overlay pendingFinding()
{
    Overlay overlay(Overlay::Kind::blur, 0, 1, QRectF(0.1, 0.1, 0.2, 0.1));
    overlay.redaction = Redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f1"), 0, 1,
                                  {RedactionKey{0, CGRectCodable(0.1, 0.1, 0.2, 0.1)}});
    return overlay;
}

TEST_F(SecretWarningTest, CountsUnreviewedFindingsForAMovieButNotForSubtitles)
{
    const QString bundle = bundleWith([](Project& project) { project.overlays.push_back(pendingFinding()); });
    // Subtitles come first: a subtitle export never prints the line, and a failure there must not hide it.
    CollectedOutput subtitles;
    // The status is not checked, because this part is about the warning alone. It must run before
    // the stop is requested below, since both runs share the one stop_ and a stopped run would
    // prove little about subtitles.
    ExportCommand::run({bundle, outputPath(QStringLiteral("s.srt"))}, subtitles.output(), stop_);
    for (const QString& line : subtitles.err()) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("Secret Shield"))) << line.toStdString();
    }

    stop_.request(); // the line comes before the export starts; no need to encode
    run({bundle, outputPath(QStringLiteral("g.gif"))});
    ASSERT_FALSE(collected_.err().isEmpty());
    // The copy has no scan record either, as the demo has none, yet the first line is the count of
    // findings and not the "not scanned" one.
    EXPECT_EQ(collected_.err().first(),
              QStringLiteral("Secret Shield: 1 finding(s) not reviewed — they are blurred in this export."));
}

TEST_F(SecretWarningTest, AScannedProjectWithNothingPendingPrintsNoLine)
{
    // Setting the scan record, with no pending overlay added, is the one difference from the plain
    // demo, whose runs begin with the "not scanned" line.
    const QString bundle = bundleWith([](Project& project) {
        project.secretScan = SecretScanInfo(QDateTime::currentDateTimeUtc(), 1, 10, 10, 0, 0.5);
    });
    stop_.request();
    run({bundle, outputPath(QStringLiteral("m.mp4"))});
    // Compares the whole list: the cancellation is the only line allowed, so a Secret Shield line
    // of any wording would fail here.
    EXPECT_EQ(collected_.err(), QStringList{QStringLiteral("error: Export cancelled")});
}

} // namespace
} // namespace vorlen
