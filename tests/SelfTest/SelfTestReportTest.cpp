/*
 * Exercises the self-test reports from the checks that feed them to the bytes that come out. The
 * longer tests follow one path: checks are added to a Checks object, finish hands them to a
 * report, toJSON turns the report into a value, and emitReport prints that value and returns
 * whether the report passed. Because emitReport writes to standard output, those tests run it
 * inside capturedOutput and compare or parse what was printed. The shorter tests look at single
 * pieces: the stall budget, the pass rule, absent fields and the number formats.
 */
#include "SelfTest/SelfTestReport.h"
#include "SelfTest/SelfTestOutput.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <unistd.h>

namespace vorlen::CaptureSelfTest {
namespace {

// Runs `work` with standard output sent to a file and returns what it printed.
QByteArray capturedOutput(const std::function<void()>& work)
{
    // Empties the stdio buffer first, or text printed before this call would end up in the file
    // and in the result.
    std::fflush(stdout);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.txt"));
    // Keeps a second descriptor for the real standard output, since the dup2 below makes
    // descriptor 1 refer to the file.
    const int saved = ::dup(1);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    ::dup2(::fileno(file), 1);
    work();
    // Output to a file is buffered, so it has to be flushed while descriptor 1 still points there;
    // after the switch back it would go to the real output and be missing from the result.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(file);
    QFile read(path);
    read.open(QIODevice::ReadOnly);
    // The bytes are in memory before the temporary folder is removed on return.
    return read.readAll();
}

TEST(SelfTestReportTest, TheStallBudgetIsHalfAPercentAndOneSlotForShortTakes)
{
    struct Row {
        std::int64_t missed;
        std::int64_t slotCount;
        bool within;
    };
    // Half a percent of 1800 slots is 9 and of 3600 is 18, so those pass and one more fails. For
    // 60 slots it is only 0.3, yet one missed slot is still allowed and two are not. An empty
    // take, 0 of 0, passes.
    for (const Row row : {Row{0, 0, true}, Row{1, 60, true}, Row{2, 60, false}, Row{9, 1800, true},
                          Row{10, 1800, false}, Row{62, 1800, false}, Row{18, 3600, true}, Row{19, 3600, false}}) {
        EXPECT_EQ(isWithinStallBudget(row.missed, row.slotCount), row.within) << row.missed << " of " << row.slotCount;
    }
}

TEST(SelfTestReportTest, ChecksPassOnlyWhenEveryEntryPassedAndAnEmptyListPasses)
{
    Checks checks;
    EXPECT_TRUE(checks.passed());
    checks.add(QStringLiteral("a"), true);
    EXPECT_TRUE(checks.passed());
    checks.add(QStringLiteral("b"), false, QStringLiteral("why"));
    EXPECT_FALSE(checks.passed());
}

TEST(SelfTestReportTest, AudioReportLeavesAbsentMeasurementsOutButKeepsTheEmptyDelayList)
{
    const JSONValue json = AudioReport{}.toJSON();
    // Refers into `json`, which therefore has to stay a named variable for as long as the object
    // is used.
    const JSONValue::Object& object = *json.objectValue();
    for (const char* absent : {"toneOnset", "toneLaunch", "toneDelayMs", "driftMs"}) {
        EXPECT_EQ(object.count(QString::fromLatin1(absent)), 0u) << absent;
    }
    ASSERT_EQ(object.count(QStringLiteral("toneDelaysMs")), 1u);
    EXPECT_TRUE(object.at(QStringLiteral("toneDelaysMs")).arrayValue()->empty());
}

TEST(SelfTestReportTest, CaptureReportWithoutAudioHasNoAudioKeyAndEveryOtherField)
{
    const JSONValue json = CaptureReport{}.toJSON();
    EXPECT_EQ(json.objectValue()->count(QStringLiteral("audio")), 0u);
    // A field added to CaptureReport that is written by default changes this number.
    EXPECT_EQ(json.objectValue()->size(), 29u); // 30 fields, less the absent audio
}

TEST(SelfTestReportTest, PrintsSortedKeysAndWritesTheSameBytesWithoutTheLineFeedIntoANewFolder)
{
    QTemporaryDir folder;
    // Neither `new` nor `deeper` exists yet, so emitReport has to create both folders before it
    // can write.
    const QString out = folder.filePath(QStringLiteral("new/deeper/report.json"));
    SimpleReport report;
    report.name = QStringLiteral("meter");
    // Goes in before "a", so the last expectation shows sorting and not the order of insertion.
    report.values[QStringLiteral("b")] = QStringLiteral("2");
    report.values[QStringLiteral("a")] = QStringLiteral("1");
    Checks checks;
    checks.add(QStringLiteral("A/V start offset"), true);
    report.finish(checks);
    // Starts as the opposite of the expected result, so the expectation holds only if emitReport's
    // return value arrived.
    bool passed = false;
    const QByteArray printed = capturedOutput([&] { passed = emitReport(report.toJSON(), out); });
    EXPECT_TRUE(passed);
    ASSERT_TRUE(printed.endsWith('\n'));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The printed text ends in one line feed that the file does not have; chopping that byte makes
    // the two equal.
    EXPECT_EQ(file.readAll(), printed.chopped(1));
    EXPECT_LT(printed.indexOf("\"checks\""), printed.indexOf("\"name\""));
    EXPECT_LT(printed.indexOf("\"detail\""), printed.indexOf("\"passed\""));
    EXPECT_LT(printed.indexOf("\"a\""), printed.indexOf("\"b\""));
}

TEST(SelfTestReportTest, ANonFiniteMeasurementFailsTheReportInsteadOfVanishing)
{
    CaptureReport report;
    // JSON has no way to write NaN or infinity, so such a value has to show up as a failed check
    // instead of as a number.
    report.measuredFPS = std::numeric_limits<double>::quiet_NaN();
    report.resumeTimes = {1.0, std::numeric_limits<double>::infinity()};
    Checks checks;
    checks.add(QStringLiteral("files"), true);
    report.finish(checks);
    bool passed = true;
    const QByteArray printed = capturedOutput([&] { passed = emitReport(report.toJSON(), std::nullopt); });
    EXPECT_FALSE(passed);
    const Result<JSONValue> parsed = JSONValue::parse(printed);
    ASSERT_TRUE(parsed.has_value()) << printed.constData();
    const JSONValue::Object& object = *parsed->objectValue();
    EXPECT_EQ(object.at(QStringLiteral("passed")).boolValue(), false);
    const JSONValue::Array& list = *object.at(QStringLiteral("checks")).arrayValue();
    // The test added one passing check; the second entry is the failed one that the non-finite
    // values brought in, and it comes last.
    ASSERT_EQ(list.size(), 2u);
    const JSONValue::Object& finite = *list.back().objectValue();
    EXPECT_EQ(finite.at(QStringLiteral("name")).stringValue(), QStringLiteral("finite measurements"));
    EXPECT_EQ(finite.at(QStringLiteral("passed")).boolValue(), false);
    // Names a list element by its zero-based index: resumeTimes[0] is 1.0 and is not listed, while
    // the infinity at index 1 is.
    EXPECT_EQ(finite.at(QStringLiteral("detail")).stringValue(), QStringLiteral("measuredFPS, resumeTimes[1]"));
}

struct ShortRealCase {
    const char* name;
    double value;
    const char* expected;
};
class ShortRealTest : public testing::TestWithParam<ShortRealCase> {};
// A whole number keeps ".0", so 2.0 does not turn into "2", and a third needs sixteen digits to
// read back as the same double.
TEST_P(ShortRealTest, WritesTheShortestRoundTripWithAFractionalDigit)
{
    EXPECT_EQ(shortReal(GetParam().value), QString::fromLatin1(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Rows, ShortRealTest,
                         testing::Values(ShortRealCase{"whole", 2.0, "2.0"}, ShortRealCase{"tenth", 0.1, "0.1"},
                                         ShortRealCase{"negative", -1.0, "-1.0"},
                                         ShortRealCase{"thirds", 1.0 / 3.0, "0.3333333333333333"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SelfTestReportTest, ShortFloatKeepsSinglePrecisionDigits)
{
    // Widened to double, 0.0123f is 0.01229999959..., so formatting it as a double would give a
    // long tail of digits.
    EXPECT_EQ(shortFloat(0.0123f), QStringLiteral("0.0123"));
}

} // namespace
} // namespace vorlen::CaptureSelfTest
