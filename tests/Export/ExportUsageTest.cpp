#include "Export/ExportUsage.h"
#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen {
namespace {

TEST(ExportUsageTest, PropertiesFollowTheOptionsAndTheProject)
{
    Project project(QStringLiteral("p"));
    ExportOptions options;
    options.useInOut = true;
    project.inPoint = 10;
    project.outPoint = 4;
    options.format = ExportFormat::mp4H264;
    options.watermark = true;
    UsageProps props = exportUsageProperties(project, options, std::nullopt, 2.5, QStringLiteral("agent"));
    EXPECT_EQ(props.at(QStringLiteral("seconds")), UsageValue(0.0));
    EXPECT_EQ(props.at(QStringLiteral("width")), UsageValue(1920.0));
    EXPECT_EQ(props.at(QStringLiteral("height")), UsageValue(1080.0));
    EXPECT_EQ(props.at(QStringLiteral("took")), UsageValue(3.0));
    EXPECT_EQ(props.at(QStringLiteral("format")), UsageValue(QStringLiteral("MP4 (H.264)")));
    EXPECT_EQ(props.at(QStringLiteral("badge")), UsageValue(true));
    EXPECT_EQ(props.at(QStringLiteral("source")), UsageValue(QStringLiteral("agent")));
    EXPECT_EQ(props.at(QStringLiteral("camera")), UsageValue(false));
    EXPECT_EQ(props.size(), 13u);

    options.kind = ExportKind::audio;
    props = exportUsageProperties(project, options, QSizeF(1280, 720), 1, QStringLiteral("file"));
    EXPECT_EQ(props.at(QStringLiteral("format")), UsageValue(QStringLiteral("Audio only")));
    EXPECT_EQ(props.at(QStringLiteral("badge")), UsageValue(false));
    EXPECT_EQ(props.at(QStringLiteral("width")), UsageValue(1280.0));

    options.kind = ExportKind::gif;
    options.gifFPS = 12;
    props = exportUsageProperties(project, options, QSizeF(1280, 720), std::nan(""), QStringLiteral("file"));
    EXPECT_EQ(props.at(QStringLiteral("fps")), UsageValue(12.0));
    EXPECT_EQ(props.at(QStringLiteral("took")), UsageValue(0.0));
}

} // namespace
} // namespace vorlen
