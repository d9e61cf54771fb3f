#include "Export/ExportTimeEstimate.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

TEST(ExportTimeEstimate, ScalesTheOutputsPixelsByTheFormatsSpeed)
{
    ExportOptions options;
    options.resolution = ExportResolution::canvas;
    options.frameRate = 30;
    options.format = ExportFormat::mp4H264;
    // 1920 × 1080 × 30 fps × 12 s = 746,496,000 pixels, at 175 million a second for H.264.
    EXPECT_NEAR(ExportTimeEstimate::seconds(options, QSizeF(1920, 1080), 12), 4.26569, 1e-5);
    // ProRes 4444 gets through 60 million a second.
    options.format = ExportFormat::movProRes4444;
    EXPECT_NEAR(ExportTimeEstimate::seconds(options, QSizeF(1920, 1080), 12), 12.4416, 1e-5);
    EXPECT_EQ(ExportTimeEstimate::seconds(options, QSizeF(1920, 1080), 0), 0);
}

struct TimeTextCase {
    const char* name;
    double seconds;
    const char* expected;
};

class ExportTimeTextTest : public testing::TestWithParam<TimeTextCase> {};

TEST_P(ExportTimeTextTest, ReadsAsTheSummaryShowsIt)
{
    EXPECT_EQ(ExportTimeEstimate::text(GetParam().seconds), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, ExportTimeTextTest,
                         testing::Values(TimeTextCase{"nothing", 0, "1s"}, TimeTextCase{"underASecond", 0.4, "1s"},
                                         TimeTextCase{"wholeSecondsCutDown", 59.9, "59s"},
                                         TimeTextCase{"oneMinute", 60, "1min"},
                                         // 61 s is a minute and a bit: minutes round up.
                                         TimeTextCase{"minutesRoundedUp", 61, "2min"}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
