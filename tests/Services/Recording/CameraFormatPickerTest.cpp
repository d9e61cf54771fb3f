#include "Services/Recording/CameraFormatPicker.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using Candidate = CameraFormatPicker::Candidate;

Candidate format(const char* fourCC, int width, int height, double maxFPS)
{
    return {0, QString::fromLatin1(fourCC), width, height, maxFPS};
}

std::vector<Candidate> numbered(std::vector<Candidate> list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].index = int(i);
    }
    return list;
}

struct PickCase {
    const char* name;
    std::vector<Candidate> candidates;
    const char* resolution;
    int frameRate;
    int expectedIndex;
    double expectedRate;
};

class CameraFormatPickerTest : public testing::TestWithParam<PickCase> {};

TEST_P(CameraFormatPickerTest, ChoosesTheFormat)
{
    const PickCase& row = GetParam();
    const auto chosen = CameraFormatPicker::choose(numbered(row.candidates), row.resolution, row.frameRate);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->first.index, row.expectedIndex);
    EXPECT_DOUBLE_EQ(chosen->second, row.expectedRate);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CameraFormatPickerTest,
    testing::Values(
        // 720 with 480 and 1080 lines offered: the largest below.
        PickCase{"largestBelow", {format("YUYV", 640, 480, 30), format("YUYV", 1920, 1080, 30)}, "720", 30, 0, 30},
        // auto (1080) with only 1440 and 2160: the smallest above.
        PickCase{"smallestAbove", {format("YUYV", 3840, 2160, 30), format("YUYV", 2560, 1440, 30)}, "auto", 30, 1, 30},
        PickCase{"fourK", {format("MJPG", 1920, 1080, 30), format("MJPG", 3840, 2160, 30)}, "4k", 30, 1, 30},
        // Meeting the rate comes first: YUYV reaches only 5 fps at 1080p, MJPG 30.
        PickCase{"rateFirst", {format("YUYV", 1920, 1080, 5), format("MJPG", 1920, 1080, 30)}, "1080", 30, 1, 30},
        // Both meet the rate: uncompressed 4:2:0 is preferred, NV12 above planar YU12.
        PickCase{"nv12Preferred",
                 {format("MJPG", 1920, 1080, 60), format("YU12", 1920, 1080, 30), format("NV12", 1920, 1080, 30)},
                 "auto",
                 30,
                 2,
                 30},
        // Tolerance 0.01: 29.995 meets 30, 29.97 does not.
        PickCase{"withinTolerance",
                 {format("YUYV", 1280, 720, 29.97), format("MJPG", 1280, 720, 29.995)},
                 "720",
                 30,
                 1,
                 29.995},
        // Rate 60 where the best reaches 30: runs at 30.
        PickCase{"slowerCamera", {format("YUYV", 1920, 1080, 30)}, "auto", 60, 0, 30},
        // Equal scores: the earlier format wins.
        PickCase{"tieKeepsFirst", {format("MJPG", 1920, 1080, 30), format("MJPG", 1920, 1080, 30)}, "auto", 30, 0, 30},
        // Same height: the wider one.
        PickCase{"wider", {format("YUYV", 1440, 1080, 30), format("YUYV", 1920, 1080, 30)}, "auto", 30, 1, 30}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CameraFormatPickerListTest, ListsEverySizeOfEveryFormat)
{
    CameraDevice camera;
    camera.formats = {
        {QStringLiteral("YUYV"), QStringLiteral("YUYV 4:2:2"), false, {{640, 480, {30, 15}}, {1920, 1080, {5}}}},
        {QStringLiteral("MJPG"), QStringLiteral("Motion-JPEG"), true, {{1920, 1080, {}}}}};
    const auto list = CameraFormatPicker::candidates(camera);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (Candidate{0, "YUYV", 640, 480, 30}));
    EXPECT_EQ(list[1], (Candidate{1, "YUYV", 1920, 1080, 5}));
    // No rates listed: 30.
    EXPECT_EQ(list[2], (Candidate{2, "MJPG", 1920, 1080, 30}));
    EXPECT_FALSE(CameraFormatPicker::choose({}, "auto", 30));
}

} // namespace
} // namespace vorlen
