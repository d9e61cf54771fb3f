#include "Editor/Model/ProjectMerge.h"

#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;

JSONValue json(const char* text)
{
    auto parsed = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? *parsed : JSONValue();
}

struct MergeCase {
    const char* name;
    const char* base;
    const char* theirs;
    const char* ours;
    const char* expected;
};

class ProjectMergeJSONTest : public testing::TestWithParam<MergeCase> {};

TEST_P(ProjectMergeJSONTest, JoinsTheTwoSidesMemberByMember)
{
    const MergeCase& row = GetParam();
    EXPECT_EQ(ProjectMerge::mergeJSON(json(row.base), json(row.theirs), json(row.ours)), json(row.expected))
        << ProjectMerge::mergeJSON(json(row.base), json(row.theirs), json(row.ours)).compact().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectMergeJSONTest,
    testing::Values(
        MergeCase{"eachSideChangedItsOwnMember", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":3})",
                  R"({"a":2,"b":3})"},
        MergeCase{"nestedMembersJoin", R"({"look":{"radius":12,"pad":0.06}})", R"({"look":{"radius":12,"pad":0.1}})",
                  R"({"look":{"radius":30,"pad":0.06}})", R"({"look":{"radius":30,"pad":0.1}})"},
        MergeCase{"bothChangedOneValueOursWins", R"({"name":"A"})", R"({"name":"Theirs"})", R"({"name":"Ours"})",
                  R"({"name":"Ours"})"},
        MergeCase{"bothMadeTheSameChange", R"({"name":"A","n":1})", R"({"name":"B","n":2})", R"({"name":"B","n":1})",
                  R"({"name":"B","n":2})"},
        // Lists are whole values: a list both sides changed is ours, a list one side changed is that side's.
        MergeCase{"listChangedByBothIsOurs", R"({"zooms":[1]})", R"({"zooms":[1,2]})", R"({"zooms":[1,3]})",
                  R"({"zooms":[1,3]})"},
        MergeCase{"listChangedByTheirsOnly", R"({"zooms":[1],"x":0})", R"({"zooms":[]})", R"({"zooms":[1],"x":1})",
                  R"({"zooms":[],"x":1})"},
        MergeCase{"memberRemovedByTheirs", R"({"inPoint":2,"x":0})", R"({"x":0})", R"({"inPoint":2,"x":1})",
                  R"({"x":1})"},
        MergeCase{"memberAddedByOurs", R"({"x":0})", R"({"x":5})", R"({"x":0,"outPoint":9})",
                  R"({"x":5,"outPoint":9})"},
        // Removed by us, changed by them: our removal holds.
        MergeCase{"oursRemovedWhatTheyChanged", R"({"inPoint":2})", R"({"inPoint":3})", R"({})", R"({})"},
        MergeCase{"objectsAddedByBothJoin", R"({})", R"({"scan":{"a":1}})", R"({"scan":{"b":2}})",
                  R"({"scan":{"a":1,"b":2}})"},
        MergeCase{"nothingChangedByUs", R"({"a":1})", R"({"a":2,"b":[1]})", R"({"a":1})", R"({"a":2,"b":[1]})"}),
    [](const auto& row) { return std::string(row.param.name); });

// The editor's case: the user applies a look while another program renames the project.
TEST(ProjectMergeTest, KeepsTheLookOfOneSideAndTheNameOfTheOther)
{
    const Project base = recordedProject();
    Project theirs = base;
    theirs.name = QStringLiteral("Renamed by an agent");
    theirs.markers.push_back(Marker(2.0, 0, std::nullopt));
    Project ours = base;
    ours.screen.radius = 30;
    ours.background.padding = 0.12;

    const Project merged = ProjectMerge::merge(base, theirs, ours);

    Project expected = theirs;
    expected.screen = ours.screen;
    expected.background = ours.background;
    EXPECT_EQ(merged, expected);
}

} // namespace
} // namespace vorlen
