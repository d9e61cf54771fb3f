// `vorlen ask` run as the real program against a chat-completions server of the test's own on loopback.

#include "Agent/Assistant/LoopbackChatServer.h"
#include "Agent/Tools/DemoBundle.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "Core/Document/Project.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using fixtures::LoopbackChatServer;

const QString kAskUsage = QStringLiteral("usage: Vorlen ask <project.vorlen> \"<what to change>\"   (local model on "
                                         "this computer, offline)\n");

class AskVerbTest : public testing::Test {
protected:
    void SetUp() override
    {
        bundle_ = QDir(vorlen_.workFolder()).filePath(QStringLiteral("Ask.vorlen"));
        ASSERT_TRUE(fixtures::copyFolder(fixtures::itemsDemo().bundle(), bundle_));
        pointAt(server_.baseURL());
    }
    void pointAt(const QString& baseURL)
    {
        vorlen_.writePreferences(JSONValue::object({{"agent.local.baseURL", baseURL}}).compact());
    }
    // The printed lines, the last (timing) line checked and removed.
    QStringList linesBeforeTiming(const ProcessRun& run)
    {
        QStringList lines = run.out.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.takeLast(), QString()) << run.out.toStdString();
        const QString timing = lines.isEmpty() ? QString() : lines.takeLast();
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\(\d+\.\d s, on-device\)$)")).match(timing).hasMatch())
            << timing.toStdString();
        return lines;
    }

    VorlenProcess vorlen_;
    LoopbackChatServer server_;
    QString bundle_;
};

TEST_F(AskVerbTest, TooFewArgumentsPrintTheUsageWithoutAskingTheModel)
{
    for (const QStringList& arguments : {QStringList{"ask"}, QStringList{"ask", bundle_}}) {
        const ProcessRun run = vorlen_.run(arguments);
        EXPECT_EQ(run.status, 2) << run.err.toStdString();
        EXPECT_EQ(run.out, kAskUsage);
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AskVerbTest, WithoutAModelOnThisComputerItSaysWhyAndExitsWith3)
{
    const quint16 closedPort = [] {
        LoopbackChatServer gone;
        return gone.port();
    }();
    pointAt(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort));
    const ProcessRun down = vorlen_.run({"ask", bundle_, "zoom in"});
    EXPECT_EQ(down.status, 3) << down.err.toStdString();
    EXPECT_EQ(down.out,
              QStringLiteral("The model server at http://127.0.0.1:%1/v1 is not answering.\n").arg(closedPort));

    // A server elsewhere is never used: nothing may leave the computer.
    pointAt(QStringLiteral("http://192.0.2.10:8080/v1"));
    const ProcessRun elsewhere = vorlen_.run({"ask", bundle_, "zoom in"});
    EXPECT_EQ(elsewhere.status, 3);
    EXPECT_TRUE(elsewhere.out.contains(QStringLiteral("nothing leaves your computer"))) << elsewhere.out.toStdString();
}

TEST_F(AskVerbTest, AnHttpsAddressOfAPlainServerIsNamedAsSuch)
{
    pointAt(QStringLiteral("https://127.0.0.1:%1/v1").arg(server_.port()));
    const ProcessRun run = vorlen_.run({"ask", bundle_, "zoom in"});
    EXPECT_EQ(run.status, 3) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("The model server at https://127.0.0.1:%1/v1 speaks plain http, not https: start "
                                      "its address with http://.\n")
                           .arg(server_.port()));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AskVerbTest, ARequestRunsItsToolsOnTheProjectFileAndPrintsTheTranscript)
{
    server_.enqueue(LoopbackChatServer::toolCalls({{"v", "set_canvas", R"({"preset":"9:16"})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Made it vertical.")));
    const ProcessRun run = vorlen_.run({"ask", bundle_, "make", "it", "vertical"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(linesBeforeTiming(run), QStringList({"✓ set_canvas(preset: \"9:16\")", "Made it vertical."}));
    EXPECT_EQ(fixtures::loadProject(bundle_).canvas.preset, AspectPreset::reels);
    // The words of the request reach the model as one text.
    const JSONValue::Array messages = *server_.requests().at(0).json()["messages"]->arrayValue();
    EXPECT_EQ(messages.at(1)["content"]->stringValue(), QStringLiteral("make it vertical"));
}

TEST_F(AskVerbTest, ARefusedRemovalOrAFailedRequestExitsWith1)
{
    const Project before = fixtures::loadProject(bundle_);
    server_.enqueue(LoopbackChatServer::toolCalls({{"c", "cut_range", R"({"start":0,"end":2})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("I kept everything.")));
    const ProcessRun refused = vorlen_.run({"ask", bundle_, "Make it shorter"});
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_EQ(linesBeforeTiming(refused),
              QStringList({"✗ cut_range — skipped: the request doesn't ask to remove anything", "I kept everything."}));
    EXPECT_EQ(fixtures::loadProject(bundle_), before);

    server_.enqueue(LoopbackChatServer::serverError("model crashed"));
    const ProcessRun failed = vorlen_.run({"ask", bundle_, "zoom in"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(linesBeforeTiming(failed), QStringList({"error: AI request failed (500): model crashed"}));
}

TEST_F(AskVerbTest, ABlankRequestOnlyPrintsTheTime)
{
    const ProcessRun run = vorlen_.run({"ask", bundle_, "  "});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(linesBeforeTiming(run).isEmpty());
    EXPECT_TRUE(server_.requests().empty());
}

} // namespace
} // namespace vorlen
