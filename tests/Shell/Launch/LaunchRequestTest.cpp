#include "App/LaunchRequest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

struct LaunchArgumentsCase {
    const char* name;
    QStringList arguments;
    // Relative to the working folder; "@" stands for it. None: a verb's arguments.
    std::optional<QStringList> expectedOpen;
    bool isBackground = false;
};

class LaunchArgumentsTest : public testing::TestWithParam<LaunchArgumentsCase> {};

// What the launcher hands to a running application, and what stays a verb: a verb's words never name a file here
// (so `vorlen export …` is never forwarded, even with a file called "export" in the folder).
TEST_P(LaunchArgumentsTest, TellsTheApplicationsArgumentsFromVerbs)
{
    QTemporaryDir working;
    for (const char* existing : {"take.mp4", "export", "notes.txt"}) {
        QFile file(working.filePath(QString::fromLatin1(existing)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::optional<LaunchRequest> request = LaunchRequest::parse(GetParam().arguments, working.path());
    ASSERT_EQ(request.has_value(), GetParam().expectedOpen.has_value());
    if (!request) {
        return;
    }
    QStringList expected = *GetParam().expectedOpen;
    expected.replaceInStrings(QStringLiteral("@"), QDir(working.path()).absolutePath());
    EXPECT_EQ(request->open, expected);
    EXPECT_EQ(request->isBackground, GetParam().isBackground);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchArgumentsTest,
    testing::Values(
        LaunchArgumentsCase{"nothing", {}, QStringList{}},
        LaunchArgumentsCase{"background", {"--background"}, QStringList{}, true},
        // Bundles and looks need not exist yet: the application says what is wrong with them.
        LaunchArgumentsCase{"relativeBundle", {"Talk.vorlen/"}, QStringList{"@/Talk.vorlen"}},
        LaunchArgumentsCase{"bundleDot", {"Talk.vorlen/."}, QStringList{"@/Talk.vorlen"}},
        LaunchArgumentsCase{"bundleDotDot", {"a/../Talk.vorlen"}, QStringList{"@/Talk.vorlen"}},
        LaunchArgumentsCase{"look", {"/looks/Warm.vorlenpreset"}, QStringList{"/looks/Warm.vorlenpreset"}},
        LaunchArgumentsCase{
            "fileURL", {"file:///home/me/Warm%20Tones.vorlenpreset"}, QStringList{"/home/me/Warm Tones.vorlenpreset"}},
        LaunchArgumentsCase{
            "signInLink", {"vorlen://auth/callback?code=x%2By"}, QStringList{"vorlen://auth/callback?code=x%2By"}},
        LaunchArgumentsCase{"movie", {"take.mp4", "Talk.vorlen"}, QStringList{"@/take.mp4", "@/Talk.vorlen"}},
        LaunchArgumentsCase{"missingMovie", {"gone.mp4"}, std::nullopt},
        LaunchArgumentsCase{"fileNamedLikeAVerb", {"export"}, std::nullopt},
        LaunchArgumentsCase{"verbWithBundle", {"export", "Talk.vorlen", "out.mp4"}, std::nullopt},
        LaunchArgumentsCase{"snapshot", {"--snapshot", "all", "out"}, std::nullopt},
        LaunchArgumentsCase{"option", {"-platform", "xcb"}, std::nullopt},
        LaunchArgumentsCase{"help", {"help"}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
