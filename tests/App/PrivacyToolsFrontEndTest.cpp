#include "App/AgentFrontEnds.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "Services/Shield/ScreenFixtures.h"
#include "Services/Shield/ScreenMovie.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

std::int64_t integer(const JSONValue& answer, const char* key)
{
    const JSONValue* value = answer[key];
    return value && value->intValue() ? *value->intValue() : -1;
}

// A terminal showing an environment file with four secrets is scanned, scanned again and audited through
// `vorlen agent` and `vorlen mcp`: the second scan updates the masks of the first, and the render of the masked
// project leaks nothing.
TEST(PrivacyToolsFrontEndTest, ScanRescanAndAuditThroughBothFrontEnds)
{
    const VorlenProcess sealed;
    QTemporaryDir root;
    const std::optional<RoadBundles> demo = AgentFrontEnds::demoCopies(root.path(), 3);
    ASSERT_TRUE(demo.has_value());
    const ScreenFixture screen = drawScreen(terminalScreen(), 16, ScreenTheme::dark, QSize(960, 540));
    for (const QString& bundle : {demo->agent, demo->mcp}) {
        ASSERT_TRUE(writeScreenMovie(QDir(bundle).filePath(QStringLiteral("terminal.mp4")), 30, 10,
                                     [&](int) { return screen.image; }));
        fixtures::changeProject(bundle, [](Project& project) {
            project.recording->screenFile = QStringLiteral("terminal.mp4");
            project.recording->pixelWidth = 960;
            project.recording->pixelHeight = 540;
        });
    }
    const std::vector<FrontEndRow> sequence{
        {{QStringLiteral("audit_redactions"), JSONValue::object({{"verify", false}})},
         {},
         "Not scanned yet — run scan_secrets."},
        {{QStringLiteral("scan_secrets"), JSONValue::object({{"start", 5}})},
         "Invalid argument: 'end' must be after 'start'"},
        {{QStringLiteral("scan_secrets"), JSONValue::object({{"kinds", JSONValue::Array{"none"}}})},
         "Invalid argument: ",
         {},
         {},
         -1,
         std::nullopt,
         true},
        {{QStringLiteral("scan_secrets")}, {}, {}, {}, 0, SameAnswer::no},
        {{QStringLiteral("scan_secrets")}, {}, {}, {}, 0, SameAnswer::no},
        {{QStringLiteral("audit_redactions")}, {}, {}, {}, 0, SameAnswer::no},
    };
    const RoadAnswers answers = AgentFrontEnds(sealed).checkBothRoads(sequence, *demo, SameAnswer::withoutIDs);
    ASSERT_EQ(answers.agent.size(), sequence.size());
    for (const std::vector<FrontEndAnswer>* road : {&answers.agent, &answers.mcp}) {
        const JSONValue& first = (*road)[3].json;
        const JSONValue& second = (*road)[4].json;
        const JSONValue& audit = (*road)[5].json;
        EXPECT_GE(integer(first, "added"), 4) << first.compact().constData();
        EXPECT_EQ(integer(first, "framesRead"), 1);
        EXPECT_EQ(integer(second, "added"), 0) << second.compact().constData();
        EXPECT_EQ(integer(second, "updated"), integer(first, "added"));
        EXPECT_EQ(integer(second, "redactions"), integer(first, "redactions"));
        EXPECT_FALSE(second.compact().contains("AKIAIOSFODNN7EXAMPLE")); // previews only
        ASSERT_NE(audit["leaks"], nullptr) << audit.compact().constData();
        EXPECT_TRUE(audit["leaks"]->arrayValue()->empty()) << audit.compact().constData();
        EXPECT_GT(integer(audit, "checkedTimes"), 0);
        EXPECT_EQ(integer(audit, "pending"), integer(first, "added"));
    }
}

} // namespace
} // namespace vorlen
