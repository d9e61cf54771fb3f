/*
 * Checks the tool catalogue, the path of a call from name lookup through argument checks to its
 * handler, and the helpers that find clips and items, check times and build the answer of an edit.
 * Most tests walk a table of rows in one loop. A three-clip project lasting 6 seconds underlies
 * the clip, time and edit tests, so its lengths fix the numbers expected there. The last test
 * covers the throttle that thins out progress reports.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/ContextFixtures.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/ProgressThrottle.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Tools/ToolFixture.h"
#include "Base/Coding.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace vorlen {
namespace {

using fixtures::runTool;
using fixtures::text;

Args toolboxArgsOf(JSONValue::Object object)
{
    return Args{std::move(object)};
}

// Three recording clips of 2, 3 and 1 timeline seconds.
Project toolboxThreeClips()
{
    // Laid end to end the clips span 0 to 2, 2 to 5 and 5 to 6 seconds. Changing a length shifts
    // the expected values in the clip, time and edit tests.
    return fixtures::clipsOf({2.0, 3.0, 1.0}, QStringLiteral("Three"));
}

TEST(AgentToolboxTest, CatalogueIsJoinedInOrderWithUniqueNames)
{
    const std::vector<AgentTool>& all = AgentToolbox::all();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().name, QStringLiteral("help"));

    // The expected order is the groups joined as listed below, so moving a group, or leaving one
    // out of all(), fails the comparison. A new group has to be added to this list as well.
    std::vector<QString> expected;
    for (const std::vector<AgentTool>* list :
         {&AgentToolbox::projectTools(), &AgentToolbox::timelineTools(), &AgentToolbox::zoomTools(),
          &AgentToolbox::markerTools(), &AgentToolbox::overlayTools(), &AgentToolbox::privacyTools(),
          &AgentToolbox::styleTools(), &AgentToolbox::captionTools(), &AgentToolbox::outputTools(),
          &AgentToolbox::historyTools()}) {
        for (const AgentTool& tool : *list) {
            expected.push_back(tool.name);
        }
    }
    std::vector<QString> names;
    std::set<QString> unique;
    // The names are collected twice: the vector keeps their order for the comparison, the set
    // drops duplicates for the count.
    for (const AgentTool& tool : all) {
        names.push_back(tool.name);
        unique.insert(tool.name);
        EXPECT_TRUE(tool.run) << text(tool.name) << " has a handler";
        EXPECT_FALSE(tool.title.isEmpty()) << text(tool.name);
        EXPECT_FALSE(tool.description.isEmpty()) << text(tool.name);
    }
    EXPECT_EQ(names, expected);
    // Two tools sharing a name would make the set smaller than the catalogue. A map by name would
    // lose one of them too, leaving it out of reach of a lookup.
    EXPECT_EQ(unique.size(), all.size());
    EXPECT_EQ(AgentToolbox::byName().size(), all.size());
}

TEST(AgentToolboxTest, LookupIsExact)
{
    EXPECT_TRUE(AgentToolbox::tool(QStringLiteral("get_project")).has_value());
    // Wrong case, a trailing blank, a mere prefix and empty text must all miss: the name is
    // neither trimmed nor folded before the lookup.
    for (const char* name : {"Get_Project", "get_project ", "get", ""}) {
        EXPECT_FALSE(AgentToolbox::tool(QString::fromUtf8(name)).has_value()) << name;
    }
}

TEST(AgentToolboxTest, ExecuteChecksNameThenArgumentKindThenSchema)
{
    // The first row is wrong in both name and argument kind but reports the name, which proves
    // that the name is checked first. The last row passes an object and fails only on its unknown
    // key. The text column is a fragment that the message must contain, not the whole message.
    const struct {
        const char* tool;
        std::optional<JSONValue> arguments;
        AgentError::Kind kind;
        const char* text;
    } cases[] = {
        {"Get_Project", JSONValue::array({1}), AgentError::Kind::unknownTool, "Get_Project"},
        {"get_project", JSONValue::array({1}), AgentError::Kind::invalidArgument, "arguments must be a JSON object"},
        {"get_project", JSONValue(QStringLiteral("x")), AgentError::Kind::invalidArgument,
         "arguments must be a JSON object"},
        {"get_project", JSONValue::object({{QStringLiteral("nonsense"), 1}}), AgentError::Kind::invalidArgument,
         "nonsense"},
    };
    for (const auto& row : cases) {
        const AgentResult<ToolOutput> result = runTool(QString::fromUtf8(row.tool), row.arguments);
        // A row that unexpectedly succeeds ends the whole test here, because there would be no
        // error to read below.
        ASSERT_FALSE(result.has_value()) << row.tool;
        EXPECT_EQ(result.error().kind, row.kind) << row.tool;
        EXPECT_TRUE(result.error().text.contains(QString::fromUtf8(row.text))) << text(result.error().text);
    }
}

TEST(AgentToolboxTest, AbsentAndNullArgumentsRunAsAnEmptyObject)
{
    QTemporaryDir root;
    const QString bundle = QDir(root.path()).filePath(QStringLiteral("A.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(toolboxThreeClips(), bundle).has_value());
    // get_project needs its project: with no arguments at all the handler is reached and reports the project
    // it cannot resolve, not an argument error.
    for (const std::optional<JSONValue>& arguments :
         {std::optional<JSONValue>(), std::optional<JSONValue>(JSONValue())}) {
        // Without a project argument the outcome depends on what the resolver can find on the
        // machine, so success is accepted too and only an argument error is ruled out.
        const AgentResult<ToolOutput> result = runTool(QStringLiteral("get_project"), arguments);
        if (!result) {
            EXPECT_NE(result.error().kind, AgentError::Kind::invalidArgument) << text(result.error().description());
        }
    }
    // Naming the bundle by path takes that dependence away, so here the result can be checked
    // exactly.
    const AgentResult<ToolOutput> named =
        runTool(QStringLiteral("get_project"), JSONValue::object({{QStringLiteral("project"), bundle}}));
    ASSERT_TRUE(named.has_value()) << text(named.error().description());
    ASSERT_TRUE(named.value().json["name"]);
    // The bundle folder is A.vorlen, so "Three" can come only from the saved document and not from
    // the file name.
    EXPECT_EQ(named.value().json["name"]->stringValue(), QStringLiteral("Three"));
}

TEST(AgentToolboxTest, RequireAnyNamesEveryListedArgument)
{
    // The schemas are left null because only the names matter to requireAny().
    const std::vector<AgentTool::Property> properties{{QStringLiteral("color"), JSONValue()},
                                                      {QStringLiteral("padding"), JSONValue()}};
    // Zero counts as given: the check is about presence, not about whether the value is truthy.
    EXPECT_TRUE(AgentToolbox::requireAny({{QStringLiteral("padding"), 0}}, properties).has_value());
    // Three ways of passing nothing useful: no arguments, a listed one set to null, and one that
    // is not in the list.
    for (const JSONValue::Object& args :
         {JSONValue::Object{}, JSONValue::Object{{QStringLiteral("color"), JSONValue()}},
          JSONValue::Object{{QStringLiteral("other"), 1}}}) {
        const AgentResult<void> result = AgentToolbox::requireAny(args, properties);
        ASSERT_FALSE(result.has_value());
        // The message names both properties in their declared order, whichever arguments were
        // sent.
        EXPECT_EQ(result.error(), AgentError::invalidArgument(QStringLiteral("pass at least one of: color, padding")));
    }
}

TEST(ToolHelpersTest, ClipIsFoundByIdFirstThenByIndex)
{
    const Project project = toolboxThreeClips();
    const QString secondID = uuidText(project.clips[1].id).toLower();
    const QChar ellipsis(0x2026);
    // Rows that set index expect a clip and leave kind and message empty, as those are read only
    // for errors. 2.0 is a whole number and works as an index. 1.5 is not, so it is treated as no
    // index at all and gets the "pass the clip" message instead of the range one; an id of only
    // blanks ends the same way.
    const struct {
        JSONValue::Object args;
        std::optional<std::int64_t> index; // the clip found, or an error
        AgentError::Kind kind;
        QString message;
    } cases[] = {
        {{{QStringLiteral("index"), 2}}, 2, {}, {}},
        {{{QStringLiteral("index"), 2.0}}, 2, {}, {}},
        // The id wins even with an index out of range; lower case matches the upper-case canonical text.
        {{{QStringLiteral("id"), secondID}, {QStringLiteral("index"), 9}}, 1, {}, {}},
        {{{QStringLiteral("id"), QStringLiteral("  ") + secondID + QStringLiteral(" ")}}, 1, {}, {}},
        {{{QStringLiteral("id"), QStringLiteral("nope")}, {QStringLiteral("index"), 0}},
         std::nullopt,
         AgentError::Kind::notFound,
         QStringLiteral("No clip with id nope. get_project lists clip ids.")},
        {{{QStringLiteral("index"), 3}},
         std::nullopt,
         AgentError::Kind::invalidArgument,
         QStringLiteral("clip index 3 is out of range (the timeline has 3 clip(s): 0") + ellipsis +
             QStringLiteral("2)")},
        {{{QStringLiteral("index"), 1.5}},
         std::nullopt,
         AgentError::Kind::invalidArgument,
         QStringLiteral("pass the clip 'index' (0-based) or 'id'")},
        {{{QStringLiteral("id"), QStringLiteral("   ")}},
         std::nullopt,
         AgentError::Kind::invalidArgument,
         QStringLiteral("pass the clip 'index' (0-based) or 'id'")},
    };
    for (const auto& row : cases) {
        const AgentResult<PlacedClip> found = ToolHelpers::clip(toolboxArgsOf(row.args), project);
        // The arguments as compact JSON identify the failing row in the output.
        const std::string label = JSONValue(row.args).compact().toStdString();
        if (row.index) {
            ASSERT_TRUE(found.has_value()) << label << ": " << text(found.error().text);
            EXPECT_EQ(found.value().index, *row.index) << label;
            // Comparing the id as well shows that the returned index and the returned clip belong
            // together.
            EXPECT_EQ(found.value().clip.id, project.clips[static_cast<std::size_t>(*row.index)].id) << label;
        } else {
            ASSERT_FALSE(found.has_value()) << label;
            EXPECT_EQ(found.error().kind, row.kind) << label;
            EXPECT_EQ(found.error().text, row.message) << label;
        }
    }
    // A placed clip also carries its timeline span: index 1 starts after the first 2 seconds and
    // runs for 3, hence 2 to 5.
    const AgentResult<PlacedClip> placed = ToolHelpers::clip(toolboxArgsOf({{QStringLiteral("index"), 1}}), project);
    ASSERT_TRUE(placed.has_value());
    EXPECT_DOUBLE_EQ(placed.value().start, 2.0);
    EXPECT_DOUBLE_EQ(placed.value().end, 5.0);
}

TEST(ToolHelpersTest, ItemMessagesNameTheNoun)
{
    // The lookup by id below expects index 1, which relies on default-built markers having ids
    // that differ.
    std::vector<Marker> markers(2);
    const QChar ellipsis(0x2026);
    const struct {
        // How many of the two markers the row offers. With 0 the list is empty and has its own
        // message, since no index range could be printed for it.
        std::size_t count;
        JSONValue::Object args;
        std::optional<std::int64_t> index;
        QString message;
    } cases[] = {
        {2, {{QStringLiteral("index"), 1}}, 1, {}},
        {2, {{QStringLiteral("id"), uuidText(markers[1].id).toLower()}}, 1, {}},
        {0, {{QStringLiteral("index"), 0}}, std::nullopt, QStringLiteral("there are no markers")},
        {2,
         {{QStringLiteral("index"), 2}},
         std::nullopt,
         QStringLiteral("marker index 2 is out of range (0") + ellipsis + QStringLiteral("1)")},
        {2, {{QStringLiteral("id"), QStringLiteral("abc")}}, std::nullopt, QStringLiteral("No marker with id abc.")},
        {2, {}, std::nullopt, QStringLiteral("pass the marker 'index' (0-based) or 'id'")},
    };
    for (const auto& row : cases) {
        // Copies the first count markers, so the ids in the rows still match.
        const std::vector<Marker> items(markers.begin(), markers.begin() + static_cast<std::ptrdiff_t>(row.count));
        const AgentResult<std::int64_t> found =
            ToolHelpers::item(toolboxArgsOf(row.args), items, QStringLiteral("marker"));
        if (row.index) {
            ASSERT_TRUE(found.has_value()) << text(found.error().text);
            EXPECT_EQ(found.value(), *row.index);
        } else {
            ASSERT_FALSE(found.has_value());
            EXPECT_EQ(found.error().text, row.message);
        }
    }
}

TEST(ToolHelpersTest, CheckTimeAllowsAMillisecondPastTheEnd)
{
    const Project project = toolboxThreeClips(); // 6 s
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The slack differs at the two ends. Past the end 6.0009 passes and 6.002 fails, while below
    // zero -0.0000005 passes but -0.00001 already fails. NaN needs its own row because every
    // ordered comparison with it is false, so a check that only looked for too small or too large
    // would let it through.
    const struct {
        double t;
        bool accepted;
    } cases[] = {{0, true},         {-0.0000005, true}, {6.0009, true}, {3, true},
                 {-0.00001, false}, {6.002, false},     {nan, false}};
    for (const auto& row : cases) {
        EXPECT_EQ(ToolHelpers::checkTime(row.t, project, QStringLiteral("at")).has_value(), row.accepted) << row.t;
    }
    // Well past the slack, to pin the wording: the message carries the argument's name, the time
    // as given, and the length as 6 without decimals.
    const AgentResult<void> late = ToolHelpers::checkTime(7.25, project, QStringLiteral("at"));
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().text,
              QStringLiteral("'at' = 7.25 s is outside the timeline (0") + QChar(0x2026) + QStringLiteral("6 s)"));
}

TEST(ToolHelpersTest, FourCharacterCodes)
{
    // The bytes are read from the highest down: 0x61, 0x76, 0x63 and 0x31 are the characters a, v,
    // c and 1.
    EXPECT_EQ(ToolHelpers::fourCC(0x61766331u), QStringLiteral("avc1"));
    EXPECT_EQ(ToolHelpers::fourCC(0x6C706376u), QStringLiteral("lpcv"));
    EXPECT_EQ(ToolHelpers::fourCC(0x61616320u), QStringLiteral("aac")); // trailing blank trimmed
    // The top byte 0x80 is not an ASCII character, so the whole code is printed as an unsigned
    // decimal number. Read as signed, it would come out negative.
    EXPECT_EQ(ToolHelpers::fourCC(0x80616263u), QStringLiteral("2153865827"));
}

TEST(ToolHelpersTest, EditedAnswer)
{
    const fixtures::FixedContext context(toolboxThreeClips(), true); // 6 s, live
    // 7.00049 is reported as 7, so noise below a millisecond does not reach the answer. The
    // current duration comes from the context's project, and the extra field is added beside the
    // standard ones.
    const ToolOutput changed =
        ToolHelpers::edited(context, QStringLiteral("Cut 1–2"), true, 7.00049, {{QStringLiteral("removed"), 1}});
    EXPECT_EQ(changed.json, JSONValue::object({{QStringLiteral("summary"), QStringLiteral("Cut 1–2")},
                                               {QStringLiteral("changed"), true},
                                               {QStringLiteral("duration"), 6},
                                               {QStringLiteral("live"), true},
                                               {QStringLiteral("previousDuration"), 7},
                                               {QStringLiteral("removed"), 1}}));
    EXPECT_TRUE(changed.images.empty());

    // The extra fields win over the standard ones: the given summary replaces the generated text,
    // prefix included. previousDuration is absent, with nothing changed and 6.0004 within a
    // millisecond of the current 6.
    const ToolOutput same = ToolHelpers::edited(context, QStringLiteral("Nothing"), false, 6.0004,
                                                {{QStringLiteral("summary"), QStringLiteral("replaced")}});
    EXPECT_EQ(same.json, JSONValue::object({{QStringLiteral("summary"), QStringLiteral("replaced")},
                                            {QStringLiteral("changed"), false},
                                            {QStringLiteral("duration"), 6},
                                            {QStringLiteral("live"), true}}));
    // When nothing changed, the summary gets a "No change: " prefix, and a missing previous
    // duration is accepted.
    EXPECT_EQ(ToolHelpers::edited(context, QStringLiteral("S"), false, std::nullopt).json["summary"]->stringValue(),
              QStringLiteral("No change: S"));
}

TEST(ProgressThrottleTest, ReportsOnlyWholePercentChanges)
{
    // One throttle serves all the steps and remembers the last percentage it reported, so the rows
    // depend on their order.
    ProgressThrottle throttle;
    // Percentages are cut, not rounded: 0.0099 is still 0 and 0.019 is still 1, so neither is
    // reported. Infinity is dropped without disturbing the state, since the 1 after it is reported
    // as 100 percent, and the repeated 1 is then silent.
    const struct {
        double fraction;
        bool reported;
    } steps[] = {{0, true},
                 {0.001, false},
                 {0.0099, false},
                 {0.01, true},
                 {0.019, false},
                 {0.5, true},
                 {std::numeric_limits<double>::infinity(), false},
                 {1, true},
                 {1, false}};
    for (const auto& step : steps) {
        EXPECT_EQ(throttle.shouldReport(step.fraction), step.reported) << step.fraction;
    }
}

} // namespace
} // namespace vorlen
