#include "App/AgentFrontEnds.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(ProjectToolsFrontEndTest, ProjectAndHistoryToolsAnswerAlikeOnBothRoads)
{
    VorlenProcess vorlen;
    const QDir work(vorlen.workFolder());
    Project project(QStringLiteral("Front end"));
    Clip clip;
    clip.sourceEnd = 2.5;
    project.clips.push_back(clip);
    const QString listed = work.filePath(QStringLiteral("Listed/Only.vorlen"));
    ASSERT_TRUE(QDir().mkpath(listed));
    ASSERT_TRUE(ProjectBundle::save(project, listed).has_value());
    const QString original = work.filePath(QStringLiteral("original/Demo.vorlen"));
    ASSERT_TRUE(QDir().mkpath(original));
    ASSERT_TRUE(ProjectBundle::save(project, original).has_value());
    const RoadBundles bundles = AgentFrontEnds::copiesFor(original, work.path());

    const QString appRequired = QStringLiteral(" needs the project open in the Vorlen app (call open_project first).");
    // A success holding `key` (with `value`, unless null), and a refusal whose error begins with `start`. What names
    // the road's own bundle or process (stat, open_project, save, get_project) is not compared between the roads.
    const auto holds = [](FrontEndCall call, const char* key, JSONValue value, SameAnswer same = SameAnswer::exactly) {
        return FrontEndRow{std::move(call), {}, {}, {{QString::fromUtf8(key), std::move(value)}}, -1, same};
    };
    const auto refuses = [](FrontEndCall call, QString start, SameAnswer same = SameAnswer::exactly) {
        return FrontEndRow{std::move(call), std::move(start), {}, {}, -1, same, true};
    };
    const std::vector<FrontEndRow> expected = {
        holds({QStringLiteral("help"), JSONValue::object(), false}, "toolCount", JSONValue()),
        holds({QStringLiteral("help"), JSONValue::object({{QStringLiteral("tool"), "undo"}}), false}, "title", "Undo"),
        refuses({QStringLiteral("help"), JSONValue::object({{QStringLiteral("tool"), "Stat"}}), false},
                QStringLiteral("No tool named 'Stat'. Call help without arguments for the list.")),
        holds({QStringLiteral("stat"), JSONValue::object(), false}, "mode", "headless", SameAnswer::no),
        holds({QStringLiteral("list_projects"), JSONValue::object({{QStringLiteral("folder"), "Listed"}}), false},
              "count", 1),
        holds({QStringLiteral("get_project")}, "duration", 2.5, SameAnswer::no),
        refuses({QStringLiteral("undo")},
                QStringLiteral("Nothing to undo (no agent edits recorded for this project).")),
        holds({QStringLiteral("save")}, "summary", "Saved Demo.vorlen", SameAnswer::no),
        refuses({QStringLiteral("seek"), JSONValue::object({{QStringLiteral("time"), 1}})},
                QStringLiteral("seek") + appRequired),
        refuses({QStringLiteral("get_playhead")}, QStringLiteral("get_playhead") + appRequired),
        refuses({QStringLiteral("show_export")}, QStringLiteral("show_export") + appRequired),
        refuses({QStringLiteral("open_project")}, QStringLiteral("Opening an editor window needs the Vorlen app."),
                SameAnswer::no),
        refuses({QStringLiteral("create_project_from_video"),
                 JSONValue::object({{QStringLiteral("path"), "missing.mov"}}), false},
                QStringLiteral("No file at ") + work.filePath(QStringLiteral("missing.mov"))),
    };
    AgentFrontEnds(vorlen).checkBothRoads(expected, bundles);
}

} // namespace
} // namespace vorlen
