#include "Agent/AgentRouter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// Runs each case in <temporary>/work, so ".." has somewhere to go.
class AgentRouterPathTest : public testing::Test {
protected:
    AgentRouterPathTest() : previous_(QDir::currentPath())
    {
        QDir(folder_.path()).mkpath(QStringLiteral("work"));
        QDir::setCurrent(folder_.path() + QStringLiteral("/work"));
        work_ = QDir::currentPath();
        parent_ = QDir::cleanPath(work_ + QStringLiteral("/.."));
    }
    ~AgentRouterPathTest() override { QDir::setCurrent(previous_); }

    JSONValue rewritten(const char* key, const JSONValue& value)
    {
        const std::optional<JSONValue> out =
            AgentRouter::absolutizingPaths(JSONValue(JSONValue::Object{{QString::fromLatin1(key), value}}));
        return *(*out)[key];
    }

    QString previous_;
    QTemporaryDir folder_;
    QString work_;
    QString parent_;
};

TEST_F(AgentRouterPathTest, RewritesRelativePathsOnly)
{
    struct Row {
        const char* key;
        JSONValue given;
        JSONValue expected;
    };
    const std::vector<Row> rows{
        {"project", "Demo", "Demo"},  // a name, looked up later
        {"project", "Demo.VORLEN", work_ + "/Demo.VORLEN"},
        {"project", "a/b", work_ + "/a/b"},
        {"project", "project.json", work_ + "/project.json"},
        {"path", "../out.png", parent_ + "/out.png"},
        {"path", "./x/./y/", work_ + "/x/y"},
        {"folder", "f", work_ + "/f"},
        {"image", "i.png", work_ + "/i.png"},
        {"path", "~/out.png", "~/out.png"},
        {"path", "/abs/out.png", "/abs/out.png"},
        {"path", "", ""},
        {"path", 3, 3},
        {"output", "rel.png", "rel.png"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rewritten(row.key, row.given), row.expected) << row.key << " " << row.given.compact().constData();
    }
}

TEST_F(AgentRouterPathTest, LeavesNestedAndNonObjectValues)
{
    const JSONValue nested = JSONValue::object({{QStringLiteral("inner"), JSONValue::object({{"path", "x"}})}});
    EXPECT_EQ(AgentRouter::absolutizingPaths(nested), nested);
    EXPECT_EQ(AgentRouter::absolutizingPaths(JSONValue::array({"x"})), JSONValue::array({"x"}));
    EXPECT_EQ(AgentRouter::absolutizingPaths(JSONValue()), JSONValue());
    EXPECT_FALSE(AgentRouter::absolutizingPaths(std::nullopt).has_value());
}

} // namespace
} // namespace vorlen
