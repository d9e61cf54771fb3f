/*
 * Runs the tools render_frame, render_contact_sheet, export and export_nle by name and checks what
 * they answer: JSON facts, PNG bytes, files on disk, progress and errors. SetUp copies the demo
 * bundle into a temporary folder and hands change_ to that copy, so a derived fixture shapes its
 * project by setting change_ in its constructor, before SetUp runs. Most tests then go through
 * call(), which adds the bundle's path, runs the tool headless and gathers progress in reports_,
 * or through failure(), which wraps call() and returns the error. Files saved under default names
 * land in projects_, a second temporary folder announced through an environment variable.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/AgentRender.h"
#include "Agent/Tools/DemoBundle.h"
#include "Agent/Tools/FakeApp.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/ScopedEnvironment.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Media/MediaProbe.h"
#include "Render/Audio/GainEnvelope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

using fixtures::numberAt;
using fixtures::stringAt;
using fixtures::text;

// One progress callback as it arrived. The thread flag has to be worked out inside the callback,
// because the thread can no longer be told once the call has returned.
struct Report {
    double fraction = 0;
    QString message;
    bool onMainThread = false;
};

// Each test works on its own copy of the demo bundle, with the projects folder in its own temporary folder.
class OutputToolsTest : public testing::Test {
protected:
    // change_ is read here and not again, so assigning it in a test body comes too late to affect
    // the bundle.
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with an
        // empty bundle_.
        ASSERT_TRUE(fixtures::outputDemo().isValid());
        bundle_ = fixtures::outputDemo().copyInto(root_, QStringLiteral("Demo.vorlen"), change_);
    }

    // Runs one tool against this test's bundle. The "project" argument is filled in here,
    // replacing one the caller may have passed, so the tests list just the arguments they are
    // about.
    AgentResult<ToolOutput> call(const QString& tool, JSONValue::Object arguments)
    {
        arguments[QStringLiteral("project")] = bundle_;
        // reports_ describes the latest call alone; a test that checks progress must do so before
        // it makes another call.
        reports_.clear();
        // A report without a message is stored with an empty string, so a test can spot it with
        // isEmpty().
        ToolCall::Progress progress = [this](double fraction, const std::optional<QString>& message) {
            reports_.push_back({fraction, message.value_or(QString()), QThread::currentThread() == qApp->thread()});
        };
        return fixtures::runTool(tool, JSONValue(std::move(arguments)), HeadlessAgentHost::shared(),
                                 std::move(progress));
    }

    // The error of a call that must fail.
    AgentError failure(const QString& tool, JSONValue::Object arguments)
    {
        // The result is checked with EXPECT because gtest's ASSERT macros work only in functions
        // returning void. If the tool succeeds against expectation, the test is marked failed and
        // the caller goes on with a default AgentError.
        const AgentResult<ToolOutput> result = call(tool, std::move(arguments));
        EXPECT_FALSE(result.has_value()) << text(tool);
        return result ? AgentError{} : result.error();
    }

    // Joins a relative name to the projects folder and creates nothing, so a test using
    // "shots/frame" also checks that the tool makes the folder.
    QString path(const QString& relative) const { return QDir(projects_.path()).filePath(relative); }

    // The bundle's copy is kept apart from projects_. That lets the refusal tests demand that
    // projects_ is completely empty afterwards.
    QTemporaryDir root_;
    QTemporaryDir projects_;
    // Must stay below projects_: members are initialised in the order of declaration, and this one
    // reads the folder's path. Destruction runs the other way round, so this object is gone before
    // the folder is deleted.
    const ScopedEnvironment projectsFolder_{"VORLEN_PROJECTS_FOLDER", projects_.path().toUtf8()};
    // The edit to the project that SetUp passes to copyInto; it stays empty unless a derived
    // constructor fills it.
    std::function<void(Project&)> change_;
    QString bundle_;
    // Progress of the latest call, in order of arrival.
    std::vector<Report> reports_;
};

// The first three tools are compared by position, so reordering outputTools() fails here even if
// each entry is still right.
TEST_F(OutputToolsTest, CatalogueListsTheOutputToolsAsFileWriters)
{
    const std::vector<AgentTool>& tools = AgentToolbox::outputTools();
    // Fatal, because the loop below indexes entries 0 to 2. Asking for at least three lets further
    // tools follow without touching this test.
    ASSERT_GE(tools.size(), 3u);
    const struct {
        const char* name;
        const char* title;
        double timeout;
    } expected[] = {{"render_frame", "Render frame", 180},
                    {"render_contact_sheet", "Render contact sheet", 300},
                    {"export", "Export", 7200}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tools[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(tools[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(tools[i].timeout, expected[i].timeout);
        // Kind read and writesFiles go together here: the tools produce files but leave the
        // project alone, which ExportLeavesTheProjectAsItWas checks for export and render_frame.
        EXPECT_EQ(tools[i].kind, AgentTool::Kind::read);
        EXPECT_TRUE(tools[i].needsProject);
        EXPECT_TRUE(tools[i].writesFiles);
        EXPECT_TRUE(tools[i].required.isEmpty());
        // A file is replaced only with `overwrite`: not read-only, yet not destructive either.
        const JSONValue descriptor = tools[i].mcpDescriptor();
        // Looking up a key gives a pointer that is null when the key is absent, hence the fatal
        // check before it is followed.
        const JSONValue* annotations = descriptor["annotations"];
        ASSERT_NE(annotations, nullptr);
        EXPECT_EQ(*(*annotations)["readOnlyHint"], JSONValue(false)) << expected[i].name;
        EXPECT_EQ(*(*annotations)["destructiveHint"], JSONValue(false)) << expected[i].name;
    }
}

// ---- render_frame

TEST_F(OutputToolsTest, RenderFrameAnswersThePictureAndItsFacts)
{
    const AgentResult<ToolOutput> result = call(QStringLiteral("render_frame"), {{QStringLiteral("time"), 1.23456}});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& json = result.value().json;
    // The reported time is rounded to milliseconds: 1.23456 becomes 1.235.
    EXPECT_EQ(numberAt(json, "time"), 1.235);
    // The default width 1280 on the 320 × 180 canvas.
    EXPECT_EQ(numberAt(json, "width"), 1280);
    // The height follows from the canvas: 1280 × 180 / 320 = 720.
    EXPECT_EQ(numberAt(json, "height"), 720);
    EXPECT_EQ(numberAt(json, "clipIndex"), 0);
    // No path was asked for, so the answer has no "path" key at all, rather than an empty one.
    EXPECT_FALSE(json["path"]);
    ASSERT_EQ(result.value().images.size(), 1u);
    const AgentImage& image = result.value().images.front();
    EXPECT_EQ(image.mimeType, QStringLiteral("image/png"));
    // "bytes" counts the encoded PNG, not the raw pixels.
    EXPECT_EQ(numberAt(json, "bytes"), double(image.data.size()));
    // Decoding the picture shows that the size in the JSON is the size really drawn and not just a
    // computed figure.
    EXPECT_EQ(QImage::fromData(image.data, "PNG").size(), QSize(1280, 720));
}

TEST_F(OutputToolsTest, RenderFrameDefaultsAndWidthRounding)
{
    const AgentResult<ToolOutput> result = call(QStringLiteral("render_frame"), {{QStringLiteral("width"), 161}});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    EXPECT_EQ(numberAt(result.value().json, "time"), 0) << "headless: no playhead, time 0";
    // The odd 161 comes down to the even 160, and the height is taken from the rounded width: 160
    // × 180 / 320 = 90.
    EXPECT_EQ(numberAt(result.value().json, "width"), 160);
    EXPECT_EQ(numberAt(result.value().json, "height"), 90);
}

TEST_F(OutputToolsTest, RenderFrameAtTheEndHasNoClipPastIt)
{
    // Up to a millisecond past the end the last clip still counts; the frame is the last one.
    const AgentResult<ToolOutput> end =
        call(QStringLiteral("render_frame"), {{QStringLiteral("time"), 4.0}, {QStringLiteral("width"), 64}});
    ASSERT_TRUE(end.has_value()) << text(end.error().description());
    // The demo's timeline runs from 0 to 4 s, so this time is its very end and is still accepted;
    // 9 s is refused in RenderFrameRefusals.
    EXPECT_EQ(numberAt(end.value().json, "time"), 4);
    EXPECT_EQ(numberAt(end.value().json, "clipIndex"), 0);
}

TEST_F(OutputToolsTest, RenderFrameRefusals)
{
    // The first row passes the argument rules and fails against the demo's 4 s length. The other
    // two fail on the arguments themselves, a width too small and a name the tool does not know,
    // yet all three must come back as the same kind of error.
    const struct {
        const char* name;
        JSONValue::Object arguments;
        AgentError::Kind kind;
        const char* text;
    } rows[] = {
        {"pastTheEnd",
         {{QStringLiteral("time"), 9}},
         AgentError::Kind::invalidArgument,
         "'time' = 9 s is outside the timeline (0\u20264 s)"},
        {"widthBelowSchema", {{QStringLiteral("width"), 10}}, AgentError::Kind::invalidArgument, "width"},
        {"unknownArgument", {{QStringLiteral("height"), 10}}, AgentError::Kind::invalidArgument, "height"},
    };
    for (const auto& row : rows) {
        const AgentError error = failure(QStringLiteral("render_frame"), row.arguments);
        EXPECT_EQ(error.kind, row.kind) << row.name;
        // A fragment is enough: the rows for width and height ask just that the message names the
        // argument at fault, which leaves its wording free to change.
        EXPECT_TRUE(error.text.contains(QString::fromUtf8(row.text))) << row.name << ": " << text(error.text);
    }
}

TEST_F(OutputToolsTest, RenderFrameSavesWithoutReplacing)
{
    // The target has no extension and sits in a folder that does not exist yet, so the tool must
    // both create "shots" and append ".png".
    const QString target = path(QStringLiteral("shots/frame"));
    const JSONValue::Object arguments{{QStringLiteral("width"), 64}, {QStringLiteral("path"), target}};
    const AgentResult<ToolOutput> first = call(QStringLiteral("render_frame"), arguments);
    ASSERT_TRUE(first.has_value()) << text(first.error().description());
    EXPECT_EQ(stringAt(first.value().json, "path"), target + QStringLiteral(".png"));
    QFile saved(target + QStringLiteral(".png"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file must hold the very bytes sent back as the image, not a second encoding of the
    // frame.
    EXPECT_EQ(saved.readAll(), first.value().images.front().data);
    // The same QFile is opened again further down, and open() fails on a file that is still open.
    saved.close();

    // The arguments are unchanged, but the first call has left a file at the target, so this time
    // the call is refused. The message has to name the argument that would allow replacing.
    const AgentError again = failure(QStringLiteral("render_frame"), arguments);
    EXPECT_EQ(again.kind, AgentError::Kind::invalidArgument);
    EXPECT_TRUE(again.text.contains(QStringLiteral("overwrite: true"))) << text(again.text);

    JSONValue::Object replacing = arguments;
    replacing[QStringLiteral("overwrite")] = true;
    // Another time than the first call's, so the comparison below is made with a newly rendered
    // frame rather than with a repeat of the first request.
    replacing[QStringLiteral("time")] = 3;
    const AgentResult<ToolOutput> replaced = call(QStringLiteral("render_frame"), replacing);
    ASSERT_TRUE(replaced.has_value()) << text(replaced.error().description());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), replaced.value().images.front().data);

    // An empty path saves nothing.
    const AgentResult<ToolOutput> unsaved =
        call(QStringLiteral("render_frame"), {{QStringLiteral("width"), 64}, {QStringLiteral("path"), "  "}});
    ASSERT_TRUE(unsaved.has_value());
    // The path given was two blanks, which counts as empty, so no "path" is reported.
    EXPECT_FALSE(unsaved.value().json["path"]);
}

// Runs on a project whose recording has been taken out, the one thing render_frame cannot do
// without.
class OutputToolsNoRecordingTest : public OutputToolsTest {
protected:
    OutputToolsNoRecordingTest()
    {
        change_ = [](Project& project) { project.recording.reset(); };
    }
};

TEST_F(OutputToolsNoRecordingTest, RenderFrameNeedsARecording)
{
    const AgentError error = failure(QStringLiteral("render_frame"), {});
    // The arguments are fine and the project is what falls short, so the kind is failed and not
    // invalidArgument. Comparing the whole error pins both kind and text.
    EXPECT_EQ(error, AgentError::failed(QStringLiteral("Project has no recording to render")));
}

// Runs on an extremely tall canvas: 8192 / 16 = 512 pixels of height for each pixel of width.
// Widths that are harmless on the demo's canvas give enormous pictures here, which puts the size
// limits to the test.
class OutputToolsTallCanvasTest : public OutputToolsTest {
protected:
    OutputToolsTallCanvasTest()
    {
        change_ = [](Project& project) {
            project.canvas.preset = AspectPreset::custom;
            project.canvas.customWidth = 16;
            project.canvas.customHeight = 8192;
        };
    }
};

TEST_F(OutputToolsTallCanvasTest, OversizedPicturesAreRefusedBeforeRendering)
{
    // 3840 wide on a 16 × 8192 canvas would be 3840 × 1966080 pixels.
    const AgentError frame = failure(QStringLiteral("render_frame"), {{QStringLiteral("width"), 3840}});
    // The width itself is allowed, as the message shows by giving the resulting size; it is the
    // height, 3840 × 512 = 1966080, that is too much.
    EXPECT_EQ(frame.kind, AgentError::Kind::invalidArgument);
    EXPECT_TRUE(frame.text.startsWith(QStringLiteral("'width' = 3840 gives a 3840 × 1966080 frame")))
        << text(frame.text);

    // 48 frames in one column 4096 wide.
    const AgentError sheet =
        failure(QStringLiteral("render_contact_sheet"),
                {{QStringLiteral("count"), 48}, {QStringLiteral("columns"), 1}, {QStringLiteral("width"), 4096}});
    // A single frame of this sheet would already be 4096 × 512 = 2097152 pixels high, before 48 of
    // them are stacked.
    EXPECT_EQ(sheet.kind, AgentError::Kind::invalidArgument);

    // The smallest frames, 64 wide, are already 64 × 32768: over the side limit.
    const AgentError tall =
        failure(QStringLiteral("render_contact_sheet"),
                {{QStringLiteral("count"), 48}, {QStringLiteral("columns"), 12}, {QStringLiteral("width"), 320}});
    // 320 / 12 is about 26 pixels, which is raised to the minimum frame width of 64; the height is
    // then 64 × 512 = 32768. A small sheet can therefore still be refused because of its frames.
    EXPECT_EQ(tall.kind, AgentError::Kind::invalidArgument);
}

// ---- render_contact_sheet

TEST_F(OutputToolsTest, ContactSheetSamplesMidpointsAndReportsProgress)
{
    const AgentResult<ToolOutput> result =
        call(QStringLiteral("render_contact_sheet"), {{QStringLiteral("count"), 8}, {QStringLiteral("width"), 640}});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& json = result.value().json;
    EXPECT_EQ(numberAt(json, "count"), 8);
    // 16:9 canvas: ceil(sqrt(8 × 1.78 / 1.778)) = 3 columns.
    EXPECT_EQ(numberAt(json, "columns"), 3);
    // Frames 640 / 3 = 213 → 212 wide, 212 × 180 / 320 = 119.25 → 119 → even: 118 high.
    // Cells (640 − 32) / 3 = 202.67 wide, × 118 / 212 = 112.8 high; 3 rows: 32 + 338.4 → 370.
    EXPECT_EQ(numberAt(json, "width"), 640);
    // The 32 in both sums is four gaps of 8 pixels: one at each edge and two between the three
    // columns or rows. The third row holds just two frames, as 8 do not fill 3 × 3, but counts in
    // full.
    EXPECT_EQ(numberAt(json, "height"), 370);
    const JSONValue* times = json["times"];
    // Fatal, and tested in this order, because the loop follows both the pointer to "times" and
    // the pointer to its array.
    ASSERT_TRUE(times && times->arrayValue());
    std::vector<double> sampled;
    for (const JSONValue& time : *times->arrayValue()) {
        sampled.push_back(*time.doubleValue());
    }
    // Midpoints of 8 slices of 0…4: 0.25, 0.75, …
    EXPECT_EQ(sampled, (std::vector<double>{0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25, 3.75}));
    ASSERT_EQ(result.value().images.size(), 1u);
    EXPECT_EQ(numberAt(json, "bytes"), double(result.value().images.front().data.size()));
    EXPECT_EQ(QImage::fromData(result.value().images.front().data, "PNG").size(), QSize(640, 370));

    // Batches of six: 6 of 8, then all.
    ASSERT_EQ(reports_.size(), 2u);
    // Six of eight frames done: 6 / 8 = 0.75. The second batch has the remaining two and brings it
    // to 8 / 8.
    EXPECT_DOUBLE_EQ(reports_[0].fraction, 0.75);
    EXPECT_DOUBLE_EQ(reports_[1].fraction, 1.0);
    for (const Report& report : reports_) {
        EXPECT_EQ(report.message, QStringLiteral("Rendering frames"));
        EXPECT_TRUE(report.onMainThread);
    }
}

// The sheet renders its frames in batches through one composition each; they must be the very frames that
// rendering each time on its own gives (render_frame's path).
TEST_F(OutputToolsTest, ContactSheetFramesAreTheFramesRenderedOneByOne)
{
    const AgentResult<ToolOutput> result =
        call(QStringLiteral("render_contact_sheet"),
             {{QStringLiteral("count"), 8}, {QStringLiteral("width"), 640}, {QStringLiteral("labels"), false}});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    ASSERT_EQ(result.value().images.size(), 1u);
    const QImage sheet = QImage::fromData(result.value().images.front().data, "PNG");
    ASSERT_FALSE(sheet.isNull());

    // The project and its events are loaded afresh from the bundle, so the expected frames owe
    // nothing to the tool call above.
    const Result<Project> project = ProjectBundle::load(bundle_);
    ASSERT_TRUE(project.has_value());
    const RecordingEvents events = ProjectBundle::loadEvents(project.value(), bundle_).value();
    // The midpoints the tool picks for 8 frames over 0 to 4 s. They must match the sheet's own
    // times, or different frames would be compared.
    const std::vector<double> times{0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25, 3.75};
    std::vector<QImage> frames;
    for (const double time : times) {
        // Three columns of a 640-pixel sheet: frames 640 / 3 = 213 wide.
        AgentResult<std::vector<QImage>> one = AgentRender::renderFrames(project.value(), bundle_, events, {time}, 213);
        ASSERT_TRUE(one.has_value()) << text(one.error().description());
        // One time goes in, so one frame must come out; front() below relies on it.
        ASSERT_EQ(one.value().size(), 1u);
        frames.push_back(std::move(one.value().front()));
    }
    // Columns, width and labels repeat what the tool used: 3 is what it derives for 8 frames on
    // this canvas, 640 is the width asked for, and labels are off on both sides.
    const std::optional<QImage> expected = AgentRender::contactSheet(frames, times, 3, 640, false);
    ASSERT_TRUE(expected);
    // QImage equality also looks at the pixel format, and a decoded PNG may have another one than
    // a freshly drawn sheet. Converting both leaves just the pixels to compare.
    EXPECT_EQ(sheet.convertToFormat(QImage::Format_ARGB32), expected->convertToFormat(QImage::Format_ARGB32));
}

TEST_F(OutputToolsTest, ContactSheetColumnsAndRange)
{
    const AgentResult<ToolOutput> result =
        call(QStringLiteral("render_contact_sheet"), {{QStringLiteral("count"), 2},
                                                      {QStringLiteral("columns"), 12},
                                                      {QStringLiteral("width"), 320},
                                                      {QStringLiteral("start"), 1},
                                                      {QStringLiteral("end"), 3},
                                                      {QStringLiteral("labels"), false}});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& json = result.value().json;
    EXPECT_EQ(numberAt(json, "columns"), 12) << "reported as asked, before the layout holds it to the count";
    const JSONValue* times = json["times"];
    ASSERT_TRUE(times && times->arrayValue() && times->arrayValue()->size() == 2);
    // The range 1 to 3 s is cut into two slices of 1 s, and their midpoints are 1.5 and 2.5; times
    // stay on the project's timeline and do not restart at the range's start.
    EXPECT_EQ(*(*times->arrayValue())[0].doubleValue(), 1.5);
    EXPECT_EQ(*(*times->arrayValue())[1].doubleValue(), 2.5);
    // Two columns of (320 − 24) / 2 = 148; frames max(320 / 12, 64) = 64 → 64 × 36; 148 × 36 / 64 = 83.25;
    // 16 + 83.25 → 99.
    EXPECT_EQ(numberAt(json, "height"), 99);
}

TEST_F(OutputToolsTest, ContactSheetRefusals)
{
    // In "endPastTimeline" both values lie beyond 4 s and the message names start, so start is
    // reported first. The count of 49 is one more than the 48 of the last row, which gets past the
    // count check and fails on size. There 2295 is the frame's height scaled to the cell: (4096 −
    // 16) × 2304 / 4096.
    const struct {
        const char* name;
        JSONValue::Object arguments;
        const char* text;
    } rows[] = {
        {"equalEnds", {{QStringLiteral("start"), 2}, {QStringLiteral("end"), 2}}, "end must be after start"},
        {"reversed", {{QStringLiteral("start"), 3}, {QStringLiteral("end"), 1}}, "end must be after start"},
        {"endPastTimeline",
         {{QStringLiteral("start"), 5}, {QStringLiteral("end"), 9}},
         "'start' = 5 s is outside the timeline"},
        {"onlyEndPast", {{QStringLiteral("end"), 9}}, "'end' = 9 s is outside the timeline"},
        {"tooManyFrames", {{QStringLiteral("count"), 49}}, "count"},
        // Frames 4096 × 2304 fit, but 48 rows of them make a sheet 8 × 49 + 2295 × 48 = 110552 pixels high.
        {"sheetTooTall",
         {{QStringLiteral("count"), 48}, {QStringLiteral("columns"), 1}, {QStringLiteral("width"), 4096}},
         "the contact sheet would be 4096 × 110552 pixels"},
    };
    for (const auto& row : rows) {
        const AgentError error = failure(QStringLiteral("render_contact_sheet"), row.arguments);
        EXPECT_EQ(error.kind, AgentError::Kind::invalidArgument) << row.name;
        EXPECT_TRUE(error.text.contains(QString::fromUtf8(row.text))) << row.name << ": " << text(error.text);
    }
}

TEST_F(OutputToolsTest, ContactSheetSavesToPath)
{
    const QString target = path(QStringLiteral("sheet.png"));
    const AgentResult<ToolOutput> result =
        call(QStringLiteral("render_contact_sheet"),
             {{QStringLiteral("count"), 2}, {QStringLiteral("width"), 320}, {QStringLiteral("path"), target}});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    // The name already ends in ".png", so it is kept as given and not extended again.
    EXPECT_EQ(stringAt(result.value().json, "path"), target);
    // Ties the reported size to the file on disk, whereas the other sheet tests compare it with
    // the image in the answer.
    EXPECT_EQ(QFileInfo(target).size(), qint64(numberAt(result.value().json, "bytes")));
}

// ---- export

// Exports a project whose In and Out points keep the movie short.
class OutputToolsExportTest : public OutputToolsTest {
protected:
    OutputToolsExportTest()
    {
        change_ = [](Project& project) {
            // In at 0.5 and Out at 1.5 leave one second, the length the duration checks in this
            // fixture's tests count on.
            project.inPoint = 0.5;
            project.outPoint = 1.5;
        };
    }

    // Default names without a date stamp, so that two exports in a row ask for the same name.
    void SetUp() override
    {
        // The preference does not live in the temporary folders, so it would outlast the test if
        // TearDown did not remove it.
        ASSERT_TRUE(Prefs::set(Prefs::namingTemplate, QStringLiteral("project")).has_value());
        OutputToolsTest::SetUp();
    }
    // gtest calls this even when the test body has failed, so the changed template does not leak
    // into later tests.
    void TearDown() override { ASSERT_TRUE(Prefs::remove(Prefs::namingTemplate.key).has_value()); }

    // The arguments of a quick export: In to Out at 10 fps, plus `more`.
    static JSONValue::Object quick(JSONValue::Object more = {})
    {
        // Asks for the range set by the fixture's constructor, so a movie lasts about 1 s, which
        // is some 10 frames at the rate below.
        more.emplace(QStringLiteral("useInOut"), true);
        more.emplace(QStringLiteral("fps"), 10);
        return more;
    }
};

// One export to try and what its file must look like. The arguments are passed through quick();
// the name becomes part of the gtest name, so it must be unique and made of letters, digits or
// underscores.
struct FormatCase {
    const char* name;
    JSONValue::Object arguments;
    const char* extension;
    const char* codec;
    int width;
};

// The export fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ExportFormatTest : public OutputToolsExportTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(ExportFormatTest, WritesAPlayableFileOfTheAskedFormat)
{
    const FormatCase& row = GetParam();
    const AgentResult<ToolOutput> result = call(QStringLiteral("export"), quick(row.arguments));
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& json = result.value().json;
    const QString written = stringAt(json, "path");
    // No row gives a path, so the default place is used: the folder named by
    // VORLEN_PROJECTS_FOLDER.
    EXPECT_TRUE(written.startsWith(projects_.path())) << text(written);
    EXPECT_EQ(QFileInfo(written).suffix(), QString::fromUtf8(row.extension));
    EXPECT_EQ(stringAt(json, "summary"), QStringLiteral("Exported ") + QFileInfo(written).fileName());
    EXPECT_EQ(stringAt(json, "codec"), QString::fromUtf8(row.codec));
    EXPECT_EQ(numberAt(json, "width"), row.width);
    EXPECT_EQ(numberAt(json, "bytes"), double(QFileInfo(written).size()));
    EXPECT_GT(numberAt(json, "bytes"), 0);
    // Megabytes are millions of bytes, rounded to two decimals. For example 1234567 bytes:
    // 123.4567 rounds to 123, which gives 1.23.
    EXPECT_DOUBLE_EQ(numberAt(json, "megabytes"), std::round(numberAt(json, "bytes") / 1e4) / 100);
    EXPECT_GE(numberAt(json, "elapsed"), 0);
    // One frame at 10 fps lasts 0.1 s, so the tolerance lets the movie be a frame longer or
    // shorter.
    EXPECT_NEAR(numberAt(json, "duration"), 1.0, 0.11);
    // Unlike the render tools, export answers with facts and a path, not with a picture.
    EXPECT_TRUE(result.value().images.empty());

    // The file is opened again with probeMedia, so the test does not rest on the tool's own
    // account of it.
    const Result<MediaInfo> probed = probeMedia(written);
    ASSERT_TRUE(probed.has_value()) << text(probed.error().message);
    ASSERT_EQ(probed.value().videoTracks.size(), 1u);
    EXPECT_FALSE(probed.value().audioTracks.empty());
    // If the key were absent, this compares nullopt with true and fails in the ordinary way,
    // instead of following a null pointer.
    EXPECT_EQ(json["hasAudio"] ? json["hasAudio"]->boolValue() : std::nullopt, std::optional(true));
    EXPECT_EQ(numberAt(json, "fps"), 10);
}

// Width 320 is the canvas's own. The draft row alone expects 1280, because its resolution comes
// from the preset. The web row overrides just the resolution, so the preset's hevc must survive.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportFormatTest,
    testing::Values(FormatCase{"customIsH264", {}, "mp4", "h264", 320},
                    // Words are read the way validation reads them: "Custom" is custom, "Canvas" is canvas.
                    FormatCase{"customAnyCase", {{QStringLiteral("preset"), "Custom"}}, "mp4", "h264", 320},
                    FormatCase{"formatAfterTheDefault", {{QStringLiteral("format"), "MP4_HEVC"}}, "mp4", "hevc", 320},
                    FormatCase{"presetKeepsItsFormat",
                               {{QStringLiteral("preset"), "web"}, {QStringLiteral("resolution"), "Canvas"}},
                               "mp4",
                               "hevc",
                               320},
                    FormatCase{"presetResolution", {{QStringLiteral("preset"), "draft"}}, "mp4", "h264", 1280},
                    FormatCase{"prores", {{QStringLiteral("format"), "prores"}}, "mov", "prores422", 320},
                    FormatCase{"prores4444", {{QStringLiteral("format"), "prores4444"}}, "mov", "prores4444", 320}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(OutputToolsExportTest, DefaultNamesAreNumberedAndProgressArrives)
{
    const AgentResult<ToolOutput> first = call(QStringLiteral("export"), quick());
    ASSERT_TRUE(first.has_value()) << text(first.error().description());
    // Looked at before the second export, since call() empties reports_ each time.
    ASSERT_FALSE(reports_.empty());
    for (const Report& report : reports_) {
        EXPECT_EQ(report.message, QStringLiteral("Exporting"));
        EXPECT_TRUE(report.onMainThread);
        EXPECT_GE(report.fraction, 0);
        EXPECT_LE(report.fraction, 1);
    }
    // The last report must be exactly 1.0, so a caller can take it as the end of the work.
    EXPECT_EQ(reports_.back().fraction, 1.0);
    const AgentResult<ToolOutput> second = call(QStringLiteral("export"), quick());
    ASSERT_TRUE(second.has_value()) << text(second.error().description());
    const QString firstPath = stringAt(first.value().json, "path");
    const QString secondPath = stringAt(second.value().json, "path");
    // The name is the project's alone, thanks to the template set in SetUp. The second export
    // finds it taken and numbers itself, starting at 2, where an explicit path would be refused.
    EXPECT_EQ(QFileInfo(firstPath).fileName(), QStringLiteral("Demo.mp4"));
    EXPECT_EQ(QFileInfo(secondPath).fileName(), QStringLiteral("Demo 2.mp4"));
    EXPECT_TRUE(QFileInfo::exists(firstPath) && QFileInfo::exists(secondPath));
}

TEST_F(OutputToolsExportTest, PathsNeverReplaceAndGetTheRightExtension)
{
    // A fitting extension is kept, in whatever case it is written: "clip.MOV" stays as it is. One
    // that does not fit the format is not swapped but gets the right one added, as in "pro.mp4" to
    // "pro.mp4.mov", so no part of the asked name is lost.
    const struct {
        const char* name;
        const char* path;
        const char* format;
        const char* expected; // relative to the projects folder
    } rows[] = {
        {"noExtension", "out/movie", "mp4-h264", "out/movie.mp4"},
        {"wrongExtension", "notes.docx", "mp4-h264", "notes.docx.mp4"},
        {"movForMP4", "clip.MOV", "mp4-h264", "clip.MOV"},
        {"mp4ForProRes", "pro.mp4", "prores", "pro.mp4.mov"},
        {"gif", "anim", "gif", "anim.gif"},
    };
    for (const auto& row : rows) {
        const AgentResult<ToolOutput> result =
            call(QStringLiteral("export"), quick({{QStringLiteral("path"), path(QString::fromUtf8(row.path))},
                                                  {QStringLiteral("format"), row.format}}));
        ASSERT_TRUE(result.has_value()) << row.name << ": " << text(result.error().description());
        EXPECT_EQ(stringAt(result.value().json, "path"), path(QString::fromUtf8(row.expected))) << row.name;
        // Probing the expected path shows that a readable file really lies there, not just that
        // the answer names it.
        EXPECT_TRUE(probeMedia(path(QString::fromUtf8(row.expected))).has_value()) << row.name;
    }

    // The .MOV name switched the H.264 movie to the QuickTime container.
    QFile mov(path(QStringLiteral("clip.MOV")));
    ASSERT_TRUE(mov.open(QIODevice::ReadOnly));
    // Files of this family begin with a 4-byte box size, then "ftyp" and the major brand. Skipping
    // the size leaves those 8 bytes, and the brand "qt  ", padded with two blanks, marks
    // QuickTime.
    EXPECT_EQ(mov.read(12).mid(4, 8), QByteArray("ftypqt  "));
    mov.close();

    // Noted before the refused export, to show afterwards that the refusal came before the
    // existing movie was touched.
    const qint64 size = QFileInfo(path(QStringLiteral("out/movie.mp4"))).size();
    const AgentError again =
        failure(QStringLiteral("export"), quick({{QStringLiteral("path"), path(QStringLiteral("out/movie"))}}));
    // The path had no extension and no format was given. The default format leads to the same
    // "out/movie.mp4" that the first row wrote, so the clash is found on the completed name and
    // not on the text passed in.
    EXPECT_EQ(again.kind, AgentError::Kind::invalidArgument);
    EXPECT_TRUE(again.text.contains(QStringLiteral("overwrite: true"))) << text(again.text);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("out/movie.mp4"))).size(), size) << "left untouched";

    const AgentResult<ToolOutput> replaced =
        call(QStringLiteral("export"),
             quick({{QStringLiteral("path"), path(QStringLiteral("out/movie"))}, {QStringLiteral("overwrite"), true}}));
    ASSERT_TRUE(replaced.has_value()) << text(replaced.error().description());
    EXPECT_EQ(stringAt(replaced.value().json, "path"), path(QStringLiteral("out/movie.mp4")));
}

TEST_F(OutputToolsExportTest, FolderPathsTakeTheProjectNameAndAreNumbered)
{
    // Neither folder exists yet. The slash at the end is what marks the path as a folder rather
    // than as a file called "here".
    const QString folder = path(QStringLiteral("made/here/"));
    const AgentResult<ToolOutput> first = call(QStringLiteral("export"), quick({{QStringLiteral("path"), folder}}));
    ASSERT_TRUE(first.has_value()) << text(first.error().description());
    const QString written = stringAt(first.value().json, "path");
    EXPECT_EQ(QFileInfo(written).absolutePath(), path(QStringLiteral("made/here")));
    // The same folder named without the slash: a second, numbered file beside the first.
    const AgentResult<ToolOutput> second =
        call(QStringLiteral("export"), quick({{QStringLiteral("path"), path(QStringLiteral("made/here"))}}));
    // The order of the two calls matters: without the slash the path is taken as a folder once the
    // first export has made it. A path like "out/movie", where nothing exists yet, is read as a
    // file name in PathsNeverReplaceAndGetTheRightExtension.
    ASSERT_TRUE(second.has_value()) << text(second.error().description());
    EXPECT_EQ(QFileInfo(written).fileName(), QStringLiteral("Demo.mp4"));
    EXPECT_EQ(QFileInfo(stringAt(second.value().json, "path")).fileName(), QStringLiteral("Demo 2.mp4"));
}

TEST_F(OutputToolsExportTest, GifAudioAndSubtitlesReportWhatTheFileHolds)
{
    const AgentResult<ToolOutput> gif = call(
        QStringLiteral("export"),
        quick({{QStringLiteral("format"), "gif"}, {QStringLiteral("gifWidth"), 160}, {QStringLiteral("gifFps"), 10}}));
    ASSERT_TRUE(gif.has_value()) << text(gif.error().description());
    EXPECT_EQ(stringAt(gif.value().json, "codec"), QStringLiteral("gif"));
    EXPECT_EQ(numberAt(gif.value().json, "width"), 160);
    // 160 × 180 / 320 = 90, so the GIF keeps the canvas's shape.
    EXPECT_EQ(numberAt(gif.value().json, "height"), 90);
    EXPECT_EQ(numberAt(gif.value().json, "frames"), 10) << "1 s at 10 fps";
    EXPECT_NEAR(numberAt(gif.value().json, "duration"), 1.0, 0.01);

    const AgentResult<ToolOutput> audio = call(QStringLiteral("export"), quick({{QStringLiteral("format"), "audio"}}));
    ASSERT_TRUE(audio.has_value()) << text(audio.error().description());
    EXPECT_EQ(QFileInfo(stringAt(audio.value().json, "path")).suffix(), QStringLiteral("m4a"));
    EXPECT_EQ(stringAt(audio.value().json, "codec"), QStringLiteral("aac"));
    // A sound file has no picture, so the key is left out instead of being reported as 0.
    EXPECT_FALSE(audio.value().json["width"]);
    EXPECT_TRUE(audio.value().json["hasAudio"] && *audio.value().json["hasAudio"]->boolValue());

    // Called without quick(), so no In and Out range is asked for, and both caption lines are
    // counted.
    const AgentResult<ToolOutput> vtt = call(QStringLiteral("export"), {{QStringLiteral("format"), "vtt"}});
    ASSERT_TRUE(vtt.has_value()) << text(vtt.error().description());
    EXPECT_EQ(stringAt(vtt.value().json, "format"), QStringLiteral("vtt"));
    EXPECT_EQ(numberAt(vtt.value().json, "cues"), 2) << "the demo's two caption lines";
}

TEST_F(OutputToolsTest, ExportRefusalsLeaveNothingOnDisk)
{
    // This runs on the plain fixture because the first row needs a project without In and Out
    // points. A default AgentError in a row means that just the kind is compared.
    const struct {
        const char* name;
        JSONValue::Object arguments;
        AgentError expected;
    } rows[] = {
        {"useInOutWithoutPoints",
         {{QStringLiteral("useInOut"), true}, {QStringLiteral("path"), "never/made/"}},
         AgentError::invalidArgument(
             QStringLiteral("useInOut is set but the project has no In/Out points (set_in_out)"))},
        {"badFormat", {{QStringLiteral("format"), "avi"}}, AgentError{}},
        {"fpsOutOfRange", {{QStringLiteral("fps"), 500}}, AgentError{}},
    };
    for (const auto& row : rows) {
        const AgentError error = failure(QStringLiteral("export"), row.arguments);
        EXPECT_EQ(error.kind, AgentError::Kind::invalidArgument) << row.name;
        // An empty text marks the rows whose exact message is not pinned.
        if (!row.expected.text.isEmpty()) {
            EXPECT_EQ(error, row.expected) << row.name;
        }
    }
    // "never/made/" is a relative path, so it might have been created in the working directory or
    // in the projects folder. This line and the next look at both.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("never"))));
    EXPECT_TRUE(QDir(projects_.path()).isEmpty());
}

// Runs on a project whose caption segments have been removed, so a subtitle export has nothing to
// write.
class OutputToolsNoCaptionsTest : public OutputToolsTest {
protected:
    OutputToolsNoCaptionsTest()
    {
        change_ = [](Project& project) { project.captions.segments.clear(); };
    }
};

TEST_F(OutputToolsNoCaptionsTest, SubtitlesNeedCaptions)
{
    const AgentError error = failure(QStringLiteral("export"), {{QStringLiteral("format"), "srt"}});
    // The caption tools that would make some are not in the catalogue yet, so the message names none.
    EXPECT_EQ(error, AgentError::failed(QStringLiteral("The project has no captions to export.")));
    // The refusal must come before a file is opened; an empty .srt left behind would show up here.
    EXPECT_TRUE(QDir(projects_.path()).isEmpty());
}

TEST_F(OutputToolsExportTest, DuckingLoadsTheSpeechBeforeExporting)
{
    // change_ already sets the In and Out points and has been used by SetUp, so ducking is
    // switched on by editing the copied bundle itself.
    Result<Project> project = ProjectBundle::load(bundle_);
    ASSERT_TRUE(project.has_value());
    project.value().audio.ducking = true;
    // The tool is given the bundle's path and not this object, so the change must be on disk
    // before the call.
    ASSERT_TRUE(ProjectBundle::save(project.value(), bundle_).has_value());
    // The sound export is where ducking is heard; a GIF carries no sound, yet it must still export
    // with the setting on.
    for (const char* format : {"audio", "gif"}) {
        const AgentResult<ToolOutput> result =
            call(QStringLiteral("export"), quick({{QStringLiteral("format"), format}}));
        ASSERT_TRUE(result.has_value()) << format << ": " << text(result.error().description());
        EXPECT_TRUE(QFileInfo::exists(stringAt(result.value().json, "path"))) << format;
    }
}

TEST_F(OutputToolsExportTest, ExportLeavesTheProjectAsItWas)
{
    // Both snapshots are read from disk, so a tool that quietly saved the project would be caught
    // by the comparison at the end.
    const Result<Project> before = ProjectBundle::load(bundle_);
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(call(QStringLiteral("export"), quick({{QStringLiteral("format"), "audio"}})).has_value());
    ASSERT_TRUE(call(QStringLiteral("render_frame"), {{QStringLiteral("width"), 64}}).has_value());
    const Result<Project> after = ProjectBundle::load(bundle_);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after.value(), before.value());
}

// ---- export_nle

TEST_F(OutputToolsExportTest, HandOffFoldersAreNumberedAndSummarised)
{
    const AgentResult<ToolOutput> first =
        call(QStringLiteral("export_nle"), {{QStringLiteral("formats"), JSONValue::array({"otio", "xml", "XML"})},
                                            {QStringLiteral("useInOut"), true},
                                            {QStringLiteral("fps"), 25}});
    ASSERT_TRUE(first.has_value()) << text(first.error().description());
    const JSONValue& json = first.value().json;
    // A hand-off makes a folder instead of a single file. It is named after the project, with a
    // suffix that keeps it apart from exported movies.
    EXPECT_EQ(QFileInfo(stringAt(json, "folder")).fileName(), QStringLiteral("Demo (NLE)"));
    const JSONValue& timelines = fixtures::memberAt(json, "timelines");
    EXPECT_TRUE(stringAt(timelines, "otio").endsWith(QStringLiteral("/Demo.otio")));
    EXPECT_TRUE(stringAt(timelines, "xmeml").endsWith(QStringLiteral("/Demo (Premiere).xml")));
    // stringAt gives this marker for a key that is not there: fcpxml was not among the formats
    // asked for, so it must not be listed.
    EXPECT_EQ(stringAt(timelines, "fcpxml"), QStringLiteral("<absent>"));
    // The screen, the background, shadow and corners stills, the cursor layer and the two stems.
    EXPECT_EQ(stringAt(json, "summary"), QStringLiteral("Exported 2 timeline(s) and 7 media files to Demo (NLE)"));
    const JSONValue& timeline = fixtures::memberAt(json, "timeline");
    EXPECT_EQ(numberAt(timeline, "fps"), 25);
    // From In at 0.5 to Out at 1.5 is one second, which is 25 whole frames at 25 fps, so the value
    // can be compared exactly.
    EXPECT_EQ(numberAt(timeline, "duration"), 1.0);
    EXPECT_EQ(numberAt(fixtures::memberAt(timeline, "layers"), "Screen"), 1);
    const JSONValue::Array* files = fixtures::memberAt(json, "files").arrayValue();
    ASSERT_NE(files, nullptr);
    bool sawScreen = false;
    for (const JSONValue& file : *files) {
        EXPECT_TRUE(QFileInfo(stringAt(file, "path")).isFile());
        EXPECT_GT(numberAt(file, "bytes"), 0);
        if (stringAt(file, "layer") == QStringLiteral("Screen (as recorded)")) {
            sawScreen = true;
            EXPECT_EQ(fixtures::memberAt(file, "alpha"), JSONValue(false));
            EXPECT_GT(numberAt(file, "width"), 0);
        }
    }
    // The checks on the screen layer sit inside an if; without this flag they would be skipped
    // unnoticed when no file carried that layer name.
    EXPECT_TRUE(sawScreen);
    ASSERT_FALSE(reports_.empty());
    for (size_t i = 0; i < reports_.size(); ++i) {
        EXPECT_TRUE(reports_[i].onMainThread);
        EXPECT_FALSE(reports_[i].message.isEmpty());
        if (i > 0) {
            // Progress may stand still between two reports but must not go back, although several
            // files are written one after another.
            EXPECT_GE(reports_[i].fraction, reports_[i - 1].fraction);
        }
    }
    EXPECT_EQ(reports_.back().fraction, 1.0);

    const AgentResult<ToolOutput> second = call(QStringLiteral("export_nle"), {{QStringLiteral("useInOut"), true}});
    ASSERT_TRUE(second.has_value()) << text(second.error().description());
    // The first folder is still there, so this one is numbered, and the number follows the "(NLE)"
    // suffix. No formats are passed here, so the tool's default set is used as well.
    EXPECT_EQ(QFileInfo(stringAt(second.value().json, "folder")).fileName(), QStringLiteral("Demo (NLE) 2"));
}

// The editor's waveform has speech from 1 to 2 s, where the bundle's own microphone file says otherwise. The
// hand-off must dip exactly under the editor's speech, as `export` does: every gain point of the system audio is
// the factor of that speech's duck shape at its frame.
TEST_F(OutputToolsTest, HandOffDucksUnderTheSpeechTheEditorHolds)
{
    fixtures::changeProject(bundle_, [](Project& project) { project.audio.ducking = true; });
    const Project project = fixtures::loadProject(bundle_);
    auto live = std::make_shared<testing_app::LiveContext>(bundle_, project);
    // 400 values over the 4 s timeline are 100 per second, so indexes 100 to 199 are the second
    // from 1 to 2 s. The rest is near silence and should not count as speech.
    std::vector<float> mic(400, 0.001f);
    std::fill(mic.begin() + 100, mic.begin() + 200, 0.5f);
    const Waveform held(mic, {});
    // The waveform is put into the live context before the host shows it, so the tool finds it in
    // place when it runs.
    live->waveform_ = held;
    testing_app::AppHost host;
    host.show(bundle_, live);
    const AgentResult<ToolOutput> result =
        fixtures::runTool(QStringLiteral("export_nle"),
                          JSONValue(JSONValue::Object{{QStringLiteral("project"), bundle_},
                                                      {QStringLiteral("formats"), JSONValue::array({"otio"})},
                                                      {QStringLiteral("path"), path(QStringLiteral("Ducked"))}}),
                          host, {});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    QFile file(stringAt(fixtures::memberAt(result.value().json, "timelines"), "otio"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<JSONValue> timeline = JSONValue::parse(file.readAll());
    ASSERT_TRUE(timeline.has_value());
    // The expected curve is built from the waveform the editor holds. Gain taken from the bundle's
    // microphone file would dip elsewhere and miss it.
    const DuckShape shape(speechTimelineRanges(project, held), project.audio.duckDip, project.audio.duckRelease);
    // Frames per second of the written timeline, needed to turn its frame numbers into the seconds
    // that the duck shape works in.
    const double rate = *(*(*timeline)[QStringLiteral("global_start_time")])[QStringLiteral("rate")]->doubleValue();
    std::size_t gainPoints = 0;
    for (const JSONValue& track : *(*(*timeline)[QStringLiteral("tracks")])[QStringLiteral("children")]->arrayValue()) {
        // The frame at which the current child starts. A track's children lie end to end, so each
        // track begins again at 0.
        double cursor = 0;
        for (const JSONValue& child : *track[QStringLiteral("children")]->arrayValue()) {
            const JSONValue* metadata = child[QStringLiteral("metadata")];
            const JSONValue* vorlen = metadata ? (*metadata)[QStringLiteral("vorlen")] : nullptr;
            const JSONValue* gain = vorlen ? (*vorlen)[QStringLiteral("duckingGain")] : nullptr;
            // Not every child has gain points, so each step of the lookup may be null and then an
            // empty array is walked. The conditional gives a temporary copy, which the range-for
            // keeps alive for the whole loop.
            for (const JSONValue& point : gain && gain->arrayValue() ? *gain->arrayValue() : JSONValue::Array{}) {
                ++gainPoints;
                // A point's frame counts from the start of its own clip. In a clip that starts at
                // frame 30, point 5 is checked at frame 35.
                const double frame = cursor + *point[QStringLiteral("frame")]->doubleValue();
                EXPECT_NEAR(*point[QStringLiteral("factor")]->doubleValue(), shape.factor(frame / rate), 0.12)
                    << "at frame " << frame;
            }
            // Moves on for children without gain points too; skipping them would shift each later
            // clip and compare its points with the wrong moments.
            cursor += *(*(*child[QStringLiteral("source_range")])[QStringLiteral("duration")])[QStringLiteral("value")]
                           ->doubleValue();
        }
    }
    // Without a single point the loops above would check nothing and the test would pass, so at
    // least one is demanded.
    EXPECT_GT(gainPoints, 0u);
}

TEST_F(OutputToolsTest, HandOffOfInOutNeedsThePoints)
{
    // The plain fixture sets no In and Out points. Just the end of the description is compared,
    // which must be the same sentence that export gives in ExportRefusalsLeaveNothingOnDisk.
    const AgentError error = failure(QStringLiteral("export_nle"), {{QStringLiteral("useInOut"), true}});
    EXPECT_TRUE(error.description().endsWith(
        QStringLiteral("useInOut is set but the project has no In/Out points (set_in_out)")))
        << text(error.description());
}

} // namespace
} // namespace vorlen
