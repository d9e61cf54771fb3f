/*
 * Pins the JSON that a tool publishes about itself and the way a call finds its project. The first
 * half builds bare AgentTool values and compares whole schemas and descriptors with parsed
 * literals, so an extra or missing key fails just like a wrong value. The second half drives a
 * ToolCall against a host that records every context request, using bundle folders made in a
 * temporary directory. The tools built here get no run handler, because these tests never execute
 * them.
 */
#include "Agent/Framework/AgentTool.h"
#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentHost.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolSchema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// A malformed literal fails the test with its text in the message, yet the helper still returns a
// default JSONValue: gtest's ASSERT macros cannot be used in a function that returns a value. The
// comparison that follows may then fail as well, so read the parse message first.
JSONValue parsed(const char* json)
{
    auto value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value ? value.value() : JSONValue();
}

AgentTool tool(const char* name, AgentTool::Kind kind, bool needsProject = false)
{
    AgentTool made;
    made.name = QString::fromLatin1(name);
    // The descriptor test spells out this title and the description below as literals, so a change
    // here has to be made there too.
    made.title = QStringLiteral("Title");
    made.description = QStringLiteral("Does it.");
    made.kind = kind;
    made.needsProject = needsProject;
    return made;
}

TEST(AgentToolKindTest, RawValuesReadBack)
{
    // The kinds are listed by hand, so a new enumerator is not covered until it is added here.
    for (const auto kind : {AgentTool::Kind::read, AgentTool::Kind::edit, AgentTool::Kind::app}) {
        EXPECT_EQ(AgentTool::kindFromRaw(AgentTool::rawValue(kind)), kind);
    }
    EXPECT_EQ(AgentTool::rawValue(AgentTool::Kind::edit), QStringLiteral("edit"));
    // Reading is case-sensitive, and unknown text gives nullopt instead of falling back to some
    // default kind.
    EXPECT_EQ(AgentTool::kindFromRaw(QStringLiteral("Read")), std::nullopt);
}

TEST(AgentToolSchemaTest, ToolWithoutArguments)
{
    // With nothing to declare, "properties" is still written as an empty object while "required"
    // is left out altogether.
    EXPECT_EQ(tool("stat", AgentTool::Kind::read).inputSchema(),
              parsed(R"({"type": "object", "properties": {}, "additionalProperties": false})"));
}

TEST(AgentToolSchemaTest, ProjectOnlyToolHasNoRequiredList)
{
    // needsProject alone adds the shared project fragment to the properties but does not make it
    // required, so a caller may leave the argument out.
    const JSONValue schema = tool("get_project", AgentTool::Kind::read, true).inputSchema();
    // Indexing gives a pointer that is null for an absent key, so this must stop the test before
    // the next line dereferences it.
    ASSERT_NE(schema["properties"], nullptr);
    EXPECT_EQ(*schema["properties"], JSONValue::object({{QStringLiteral("project"), ToolSchema::project()}}));
    EXPECT_EQ(schema["required"], nullptr);
}

TEST(AgentToolSchemaTest, LaterPropertyReplacesEarlierAndRequiredKeepsOrder)
{
    AgentTool made = tool("t", AgentTool::Kind::edit, true);
    // "b" is declared twice and the number schema wins over the string one. The tool's own integer
    // "project" likewise displaces the fragment that needsProject would add.
    made.properties = {{QStringLiteral("b"), parsed(R"({"type": "string"})")},
                       {QStringLiteral("project"), parsed(R"({"type": "integer"})")},
                       {QStringLiteral("b"), parsed(R"({"type": "number"})")}};
    // Sorting would turn this into a, b, so the expected b, a shows that the order is kept. "a"
    // stays listed although no property of that name is declared.
    made.required = {QStringLiteral("b"), QStringLiteral("a")};
    EXPECT_EQ(made.inputSchema(), parsed(R"({"type": "object", "additionalProperties": false,
        "properties": {"b": {"type": "number"}, "project": {"type": "integer"}}, "required": ["b", "a"]})"));
}

// One row of the annotation table: name, kind and writesFiles go into the tool, while readOnly and
// destructive are the hints expected back.
struct HintCase {
    // Also used as the suffix of the generated test name, so it must be unique among the rows and
    // hold only letters, digits and underscores.
    const char* name;
    AgentTool::Kind kind;
    bool writesFiles;
    bool readOnly;
    bool destructive;
};

class AgentToolHintsTest : public testing::TestWithParam<HintCase> {};

TEST_P(AgentToolHintsTest, AnnotationsFollowKindNameAndFileOutput)
{
    const HintCase& row = GetParam();
    AgentTool made = tool(row.name, row.kind);
    made.writesFiles = row.writesFiles;
    const JSONValue descriptor = made.mcpDescriptor();
    // idempotentHint is expected to equal readOnlyHint, and openWorldHint is false in every row,
    // so neither has a column of its own.
    const JSONValue expectedAnnotations = JSONValue::object({
        {QStringLiteral("title"), "Title"},
        {QStringLiteral("readOnlyHint"), row.readOnly},
        {QStringLiteral("destructiveHint"), row.destructive},
        {QStringLiteral("idempotentHint"), row.readOnly},
        {QStringLiteral("openWorldHint"), false},
    });
    // The input schema is taken from the same tool, so this proves only that the descriptor
    // carries it unchanged. What the schema contains is checked by the tests above.
    EXPECT_EQ(descriptor, JSONValue::object({
                              {QStringLiteral("name"), made.name},
                              {QStringLiteral("title"), "Title"},
                              {QStringLiteral("description"), "Does it."},
                              {QStringLiteral("inputSchema"), made.inputSchema()},
                              {QStringLiteral("annotations"), expectedAnnotations},
                          }));
}

// The three edit rows without file output differ only in name, and cut_range is destructive while
// add_zoom is not, so the name decides there. get_playhead shows the reverse: its name reads like
// a query, but the app kind keeps it from being read-only.
INSTANTIATE_TEST_SUITE_P(Rows, AgentToolHintsTest,
                         testing::Values(HintCase{"get_project", AgentTool::Kind::read, false, true, false},
                                         HintCase{"set_captions", AgentTool::Kind::edit, false, false, true},
                                         HintCase{"cut_range", AgentTool::Kind::edit, false, false, true},
                                         HintCase{"add_zoom", AgentTool::Kind::edit, false, false, false},
                                         HintCase{"get_playhead", AgentTool::Kind::app, false, false, false},
                                         // a read tool with a destructive edit's name is still read-only
                                         HintCase{"remove_zoom", AgentTool::Kind::read, false, true, false},
                                         // tools that write files are never advertised as read-only, but they replace a
                                         // file only when told to, so writing alone is not destructive
                                         HintCase{"render_frame", AgentTool::Kind::read, true, false, false},
                                         HintCase{"export", AgentTool::Kind::read, true, false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ToolSchemaBuildersTest, FragmentsCarryTheirWordingAndBounds)
{
    // The description ends in a parenthesis followed by a quote, which would close a plain raw
    // string early; the j delimiter prevents that.
    EXPECT_EQ(ToolSchema::clipIndex(), parsed(R"j({"type": "integer", "minimum": 0,
        "description": "0-based clip index on the timeline (see get_project)"})j"));
    EXPECT_EQ(ToolSchema::time(QStringLiteral("Start")),
              parsed(R"j({"type": "number", "minimum": 0, "description": "Start (timeline seconds)"})j"));
    EXPECT_EQ(ToolSchema::string(QStringLiteral("Mode")), parsed(R"({"type": "string", "description": "Mode"})"));
    // An empty list that is passed explicitly still writes "enum": [], whereas leaving the
    // argument out, as in the check above, writes no enum key.
    EXPECT_EQ(ToolSchema::string(QStringLiteral("Mode"), QStringList{}, QStringLiteral("a")),
              parsed(R"({"type": "string", "description": "Mode", "enum": [], "default": "a"})"));
    EXPECT_EQ(ToolSchema::project(),
              parsed(R"j({"type": "string", "description": "Target project: a .vorlen path, a project )j"
                     R"j(name, or \"current\". Omit to use the frontmost editor window (app running) or )j"
                     R"j(the most recently modified project."})j"));
    // Comparing addresses shows that both calls hand out the same object by reference, not a fresh
    // copy.
    EXPECT_EQ(&ToolSchema::project(), &ToolSchema::project());
}

TEST(ToolSchemaBuildersTest, RectJoinsThePrefixAndBoundsTheSides)
{
    // The prefix is joined to the wording of each side, and the sides come back in the order x, y,
    // width, height.
    const std::vector<AgentTool::Property> sides = ToolSchema::rect(QStringLiteral("Box"));
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_EQ(sides[0].first, QStringLiteral("x"));
    EXPECT_EQ(sides[0].second, parsed(R"j({"type": "number", "minimum": 0, "maximum": 1,
        "description": "Box left edge, normalized 0–1 of the canvas width (0 = left)"})j"));
    EXPECT_EQ(sides[1].first, QStringLiteral("y"));
    EXPECT_EQ(sides[2].first, QStringLiteral("width"));
    // The height starts at 0.01 where the left edge may be 0, so the schema rules out a flat
    // rectangle.
    EXPECT_EQ(sides[3].second, parsed(R"({"type": "number", "minimum": 0.01, "maximum": 1,
        "description": "Box height, normalized 0–1 of the canvas height"})"));
}

TEST(ToolSchemaBuildersTest, ObjectKeepsTheFirstOfANameAndRequiredWhenGiven)
{
    // Here the first "a" stays and the value 2 is dropped, the opposite of inputSchema(), where
    // the later property wins. Without a required list the key is absent.
    EXPECT_EQ(ToolSchema::object(QStringLiteral("Box"),
                                 {{QStringLiteral("a"), JSONValue(1)}, {QStringLiteral("a"), JSONValue(2)}}),
              parsed(R"({"type": "object", "description": "Box", "properties": {"a": 1},
                         "additionalProperties": false})"));
    EXPECT_EQ(*ToolSchema::object(QStringLiteral("Box"), ToolSchema::rect(QStringLiteral("B")),
                                  {QStringLiteral("x")})["required"],
              parsed(R"(["x"])"));
}

// ---- The project of a call

class FakeContext : public AgentContext {
public:
    explicit FakeContext(QString bundle) : bundle_(std::move(bundle)) {}
    QString bundleURL() const override { return bundle_; }
    Project project() const override { return Project(QStringLiteral("Demo")); }
    AgentResult<RecordingEvents> events() const override { return RecordingEvents(); }
    bool isLive() const override { return false; }
    std::optional<double> playhead() const override { return std::nullopt; }
    bool isPlaying() const override { return false; }
    // Seeking and showing the export answer appRequired, in keeping with a context that is not
    // live.
    AgentResult<void> seek(double) override { return AgentError::appRequired(QStringLiteral("no")); }
    AgentResult<bool> applyEdit(const QString&, const Edit&) override { return false; }
    AgentResult<void> save() override { return {}; }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    AgentResult<QString> undo(bool) override { return AgentError::failed(QStringLiteral("no")); }
    AgentResult<QString> redo(bool) override { return AgentError::failed(QStringLiteral("no")); }
    QCoro::Task<std::optional<Waveform>> waveform() override { co_return std::nullopt; }
    AgentResult<void> showExport() override { return AgentError::appRequired(QStringLiteral("no")); }

private:
    QString bundle_;
};

class CountingHost : public AgentHost {
public:
    bool isApp() const override { return false; }
    std::vector<QString> openProjects() const override { return {}; }
    std::optional<QString> frontmostProject() const override { return std::nullopt; }
    AgentResult<std::shared_ptr<AgentContext>> context(const QString& bundleURL) override
    {
        // Recorded before the context is made, so the length of the list is the number of times a
        // call reached the host.
        requested.push_back(bundleURL);
        // A new context is made on every request. Equal pointers in a test can therefore come only
        // from the ToolCall keeping its context, not from the host reusing one.
        return std::shared_ptr<AgentContext>(std::make_shared<FakeContext>(bundleURL));
    }
    QCoro::Task<AgentResult<void>> openEditor(QString) override
    {
        co_return AgentError::appRequired(QStringLiteral("no"));
    }

    std::vector<QString> requested;
};

bool makeBundle(const QString& path)
{
    // This only names the file. The && chain then has to create the folder before opening, because
    // opening a file for writing does not create its parent folders.
    QFile file(path + QStringLiteral("/project.json"));
    return QDir().mkpath(path) && file.open(QIODevice::WriteOnly) && file.write("{}") == 2;
}

TEST(ToolCallContextTest, ResolvesTheProjectOncePerCall)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bundle = folder.filePath(QStringLiteral("Demo.vorlen"));
    ASSERT_TRUE(makeBundle(bundle));
    CountingHost host;
    Args args;
    // The blanks and the newline around the path must be stripped before it is resolved; the host
    // is later expected to see the bare path.
    args.raw[QStringLiteral("project")] = QStringLiteral("  ") + bundle + QStringLiteral("\n");
    ToolCall call(tool("get_project", AgentTool::Kind::read, true), args, host);

    const auto first = call.context();
    const auto second = call.context();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    // These are shared pointers, so equality means the same context object.
    EXPECT_EQ(first.value(), second.value());
    ASSERT_EQ(host.requested.size(), 1u);
    // The host is handed the canonical form of the path, so the expectation goes through the same
    // function instead of using the raw temporary path.
    EXPECT_EQ(host.requested[0], ProjectResolver::canonical(bundle));
    call.progress(0.5, std::nullopt); // a call made without progress still takes reports
}

TEST(ToolCallContextTest, FailureIsNotKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Only a path so far: nothing exists there until makeBundle() runs halfway through the test.
    const QString bundle = folder.filePath(QStringLiteral("Later.vorlen"));
    CountingHost host;
    Args args;
    args.raw[QStringLiteral("project")] = bundle;
    ToolCall call(tool("get_project", AgentTool::Kind::read, true), args, host);

    const auto missing = call.context();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, AgentError::Kind::notFound);
    // The missing bundle is rejected while resolving, before the host is asked for a context.
    EXPECT_TRUE(host.requested.empty());

    ASSERT_TRUE(makeBundle(bundle));
    // The same ToolCall is asked again. Had it kept the notFound result, this would fail although
    // the bundle now exists.
    EXPECT_TRUE(call.context().has_value());
    EXPECT_EQ(host.requested.size(), 1u);
}

} // namespace
} // namespace vorlen
