#pragma once

// Fixtures that run catalogue tools headless on a bundle of their own, one per test: the base that calls the tools
// and reads the bundle back, and the three starting points the tool suites use (a hand-made one-clip project, a copy
// of the items demo, a project.json written by the test).

#include "Agent/Context/AgentContext.h"
#include "Agent/Tools/DemoBundle.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace vorlen::fixtures {

// Recording clips laid end to end, each showing the source that follows the previous one's, at speed 1.
inline Project clipsOf(std::initializer_list<double> lengths, const QString& name = QStringLiteral("Timeline"))
{
    Project project(name);
    double source = 0;
    for (const double length : lengths) {
        project.clips.emplace_back(source, source + length, RecordingSource{});
        source += length;
    }
    return project;
}

class ToolTest : public testing::Test {
protected:
    // Runs `tool` on this test's bundle (unless the arguments name a project themselves); `progress` receives the
    // fractions reported.
    AgentResult<ToolOutput> call(const QString& tool, JSONValue::Object arguments = {},
                                 std::vector<double>* progress = nullptr) const
    {
        if (!arguments.count(QStringLiteral("project"))) {
            arguments[QStringLiteral("project")] = bundle_;
        }
        ToolCall::Progress report;
        if (progress) {
            report = [progress](double fraction, const std::optional<QString>&) { progress->push_back(fraction); };
        }
        return runTool(tool, JSONValue(std::move(arguments)), HeadlessAgentHost::shared(), std::move(report));
    }

    // The answer's JSON of a call that must succeed with no pictures (null after a reported failure).
    JSONValue ok(const QString& tool, JSONValue::Object arguments = {}) const
    {
        const AgentResult<ToolOutput> result = call(tool, std::move(arguments));
        if (!result) {
            ADD_FAILURE() << text(tool) << ": " << text(result.error().description());
            return JSONValue();
        }
        EXPECT_TRUE(result.value().images.empty()) << text(tool);
        return result.value().json;
    }

    // The error sentence of a call that must fail (empty after a reported success).
    QString failure(const QString& tool, JSONValue::Object arguments = {}) const
    {
        const AgentResult<ToolOutput> result = call(tool, std::move(arguments));
        if (result) {
            ADD_FAILURE() << text(tool) << " succeeded: " << result.value().json.compact().constData();
            return QString();
        }
        return result.error().description();
    }

    Project project() const { return loadProject(bundle_); }
    void write(const Project& project) const { ASSERT_TRUE(ProjectBundle::save(project, bundle_).has_value()); }
    // Changes project.json directly, as the editor or another program would.
    void change(const std::function<void(Project&)>& edit) const { changeProject(bundle_, edit); }

    // Undoes the newest agent step; its label.
    QString undo() const
    {
        auto context = HeadlessAgentHost::shared().context(bundle_);
        if (!context) {
            ADD_FAILURE() << text(context.error().description());
            return QString();
        }
        const auto label = context.value()->undo(false);
        if (!label) {
            ADD_FAILURE() << text(label.error().description());
            return QString();
        }
        return label.value();
    }

    static const JSONValue& member(const JSONValue& json, const char* key) { return memberAt(json, key); }
    static double number(const JSONValue& json, const char* key) { return numberAt(json, key); }
    static QString string(const JSONValue& json, const char* key) { return stringAt(json, key); }
    static bool flag(const JSONValue& json, const char* key) { return flagAt(json, key); }
    static bool has(const JSONValue& json, const char* key) { return json[key] != nullptr; }

    QTemporaryDir folder_;
    QString bundle_;
};

// A hand-made project of one 10 s clip and no media files.
class CameraAndSoundTest : public ToolTest {
protected:
    static constexpr double kSeconds = 10.0;

    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        bundle_ = folder_.filePath(QStringLiteral("Style.vorlen"));
        ASSERT_TRUE(QDir().mkpath(bundle_));
        Project document(QStringLiteral("Style"));
        Clip clip;
        clip.sourceEnd = kSeconds;
        document.clips.push_back(clip);
        write(document);
    }
};

// A copy of the items demo (itemsDemo()).
class ItemToolsTest : public ToolTest {
protected:
    static constexpr double kSeconds = 5.0;

    void SetUp() override
    {
        ASSERT_TRUE(itemsDemo().isValid());
        bundle_ = itemsDemo().copyInto(folder_, QStringLiteral("Items.vorlen"));
    }
};

// An empty bundle; each test writes its project.json.
class TimelineToolFixture : public ToolTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        bundle_ = folder_.filePath(QStringLiteral("Edit.vorlen"));
        ASSERT_TRUE(QDir().mkpath(bundle_));
    }

    // project(), for tests that name their own document `project`.
    Project onDisk() const { return project(); }
};

} // namespace vorlen::fixtures
