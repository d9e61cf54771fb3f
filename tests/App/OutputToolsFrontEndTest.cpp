#include "Agent/Tools/DemoBundle.h"
#include "App/AgentFrontEnds.h"
#include "App/VorlenProcess.h"
#include "BuiltFile.h"
#include "Platform/Vision/ModelPersonSegmenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorlen {
namespace {

TEST(OutputToolsFrontEndTest, RenderAndExportAnswerAlikeOnBothRoads)
{
    const fixtures::DemoBundle& demo = fixtures::outputDemo();
    ASSERT_TRUE(demo.isValid());
    VorlenProcess sealed;
    QTemporaryDir root;
    const RoadBundles bundles = AgentFrontEnds::copiesFor(demo.bundle(), root.path());

    // The answers are not compared between the roads: `agent` names the image files it wrote.
    const std::vector<FrontEndRow> rows = {
        {{QStringLiteral("render_frame"),
          JSONValue::object({{QStringLiteral("time"), 1}, {QStringLiteral("width"), 160}})},
         {},
         {},
         {{QStringLiteral("time"), 1},
          {QStringLiteral("width"), 160},
          {QStringLiteral("height"), 90},
          {QStringLiteral("clipIndex"), 0}},
         1},
        {{QStringLiteral("render_frame"), JSONValue::object({{QStringLiteral("time"), 99}})},
         QStringLiteral("Invalid argument: 'time' = 99 s is outside the timeline (0\u20264 s)")},
        {{QStringLiteral("render_contact_sheet"),
          JSONValue::object({{QStringLiteral("count"), 2}, {QStringLiteral("width"), 320}})},
         {},
         {},
         // Two columns of 148 × 83.25 (frames 160 × 90): 16 + 83.25 → 99.
         {{QStringLiteral("count"), 2},
          {QStringLiteral("columns"), 2},
          {QStringLiteral("width"), 320},
          {QStringLiteral("height"), 99},
          {QStringLiteral("times"), JSONValue::array({1, 3})}},
         1},
        {{QStringLiteral("render_contact_sheet"),
          JSONValue::object({{QStringLiteral("start"), 3}, {QStringLiteral("end"), 1}})},
         QStringLiteral("Invalid argument: end must be after start")},
        {{QStringLiteral("export"), JSONValue::object({{QStringLiteral("useInOut"), true}})},
         QStringLiteral("Invalid argument: useInOut is set but the project has no In/Out points (set_in_out)")},
        {{QStringLiteral("export"),
          JSONValue::object(
              {{QStringLiteral("format"), "gif"}, {QStringLiteral("gifWidth"), 160}, {QStringLiteral("gifFps"), 5}})},
         {},
         {},
         // 4 s at 5 frames per second.
         {{QStringLiteral("codec"), "gif"},
          {QStringLiteral("width"), 160},
          {QStringLiteral("height"), 90},
          {QStringLiteral("frames"), 20}},
         0},
    };
    const RoadAnswers answers = AgentFrontEnds(sealed).checkBothRoads(rows, bundles, SameAnswer::no);
    // The export wrote a GIF on each road, where its answer says.
    for (const FrontEndAnswer& answer : {answers.agent.back(), answers.mcp.back()}) {
        const JSONValue* path = answer.json["path"];
        ASSERT_TRUE(path && path->stringValue());
        EXPECT_TRUE(path->stringValue()->endsWith(QStringLiteral(".gif")));
        EXPECT_TRUE(QFileInfo::exists(*path->stringValue()));
    }
}

// A relative path ending in "/" names a folder to be made, even after the front end made it absolute.
TEST(OutputToolsFrontEndTest, RelativeFolderPathKeepsItsSlash)
{
    const fixtures::DemoBundle& demo = fixtures::outputDemo();
    ASSERT_TRUE(demo.isValid());
    VorlenProcess sealed;
    QTemporaryDir root;
    const QString bundle = AgentFrontEnds::copiesFor(demo.bundle(), root.path()).agent;
    const JSONValue arguments = JSONValue::object({{QStringLiteral("project"), bundle},
                                                   {QStringLiteral("format"), "gif"},
                                                   {QStringLiteral("gifWidth"), 160},
                                                   {QStringLiteral("gifFps"), 2},
                                                   {QStringLiteral("path"), "clips/"}});
    const ProcessRun run =
        sealed.run({QStringLiteral("agent"), QStringLiteral("export"), QString::fromUtf8(arguments.compact())});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QDir work(sealed.workFolder());
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("clips.gif"))));
    const QStringList written = QDir(work.filePath(QStringLiteral("clips"))).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(written.front().endsWith(QStringLiteral(".gif")));
}

// Writes to `path` the installed segmentation model with one weight byte changed, a model that still reads and
// runs but is not the one this build knows (without an installed model, bytes that are no model at all).
bool writeChangedModel(const QString& path)
{
    QByteArray bytes(4096, '\x5a');
    for (const QString& installed : ModelPersonSegmenter::modelSearchPaths()) {
        QFile model(installed);
        if (model.open(QIODevice::ReadOnly)) {
            bytes = model.readAll();
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            break;
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A segmentation model file that is not the model (damaged, another network) is refused; the camera then keeps its
// background, and the answers of set_camera and render_frame say so and why, naming the file.
TEST(OutputToolsFrontEndTest, RenderFrameSaysWhyTheCameraBackgroundStays)
{
    VorlenProcess sealed;
    const ProcessRun made = sealed.run({QStringLiteral("make-sample"), sealed.workFolder()});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QString bundle = QDir(sealed.workFolder()).filePath(QStringLiteral("Demo Recording.vorlen"));
    const QString damaged = sealed.path(QStringLiteral("tmp/model.tflite"));
    ASSERT_TRUE(writeChangedModel(damaged));
    const auto agent = [&](const QString& tool, JSONValue::Object arguments) {
        arguments[QStringLiteral("project")] = bundle;
        QProcess process;
        sealed.configure(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("VORLEN_SEGMENTATION_MODEL"), damaged);
        process.setProcessEnvironment(environment);
        process.start(builtFile(VORLEN_BINARY),
                      {QStringLiteral("agent"), tool, QString::fromUtf8(JSONValue(arguments).compact())});
        EXPECT_TRUE(process.waitForFinished(300000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const Result<JSONValue> answer = JSONValue::parse(process.readAllStandardOutput());
        EXPECT_TRUE(answer.has_value());
        const JSONValue* warning = answer ? (*answer)["warning"] : nullptr;
        return warning && warning->stringValue() ? *warning->stringValue() : QString();
    };
    for (const QString& warning :
         {agent(QStringLiteral("set_camera"), {{QStringLiteral("removeBackground"), true}}),
          agent(QStringLiteral("render_frame"), {{QStringLiteral("time"), 1}, {QStringLiteral("width"), 160}})}) {
        EXPECT_TRUE(warning.contains(QStringLiteral("shown with its background"))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("is not the expected file"))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(damaged)) << warning.toStdString();
    }
}

} // namespace
} // namespace vorlen
