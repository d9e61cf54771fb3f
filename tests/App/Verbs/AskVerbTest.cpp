// `vorlen ask` run as the real program against a chat-completions server of the test's own on loopback.

#include "Agent/Assistant/LoopbackChatServer.h"
#include "Agent/Tools/DemoBundle.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "Core/Document/Project.h"

#include <QDir>
#include <QFile>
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
    QByteArray projectFile() const
    {
        QFile file(QDir(bundle_).filePath(QStringLiteral("project.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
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

TEST_F(AskVerbTest, ToolsTheModelWasNotOfferedAreRefusedAndNeverRun)
{
    const QByteArray before = projectFile();
    server_.enqueue(LoopbackChatServer::toolCalls({{"s", "set_clip", R"({"index":0,"speed":16})"},
                                                   {"z", "remove_zoom", R"({"index":0})"},
                                                   {"a", "add_zoom", R"({"start":0,"end":5,"replace":true})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Sped it up.")));
    const ProcessRun run = vorlen_.run({"ask", bundle_, "Make it faster"});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(linesBeforeTiming(run),
              QStringList({"✗ set_clip — skipped: not one of the offline model's tools",
                           "✗ remove_zoom — skipped: not one of the offline model's tools",
                           "✗ add_zoom — skipped: the argument replace is not offered", "Sped it up."}));
    EXPECT_EQ(projectFile(), before);
    // The model learns what it may call instead.
    const JSONValue::Array messages = *server_.requests().at(1).json()["messages"]->arrayValue();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages.back()["content"]->stringValue(),
              QStringLiteral("ERROR: add_zoom has no argument replace here, so nothing was done. Its arguments are: "
                             "start, end, scale."));
    EXPECT_EQ(messages.at(4)["content"]->stringValue(),
              QStringLiteral("ERROR: There is no tool named remove_zoom here, so nothing was done. Use only these "
                             "tools: cut_range, remove_silences, split_at, add_zoom, auto_zoom, set_canvas, "
                             "set_background, set_camera, transcribe, set_caption_style, add_text, add_music, "
                             "add_sound_effect, set_audio, undo."));
}

TEST_F(AskVerbTest, AServerThatTakesTheRequestAndNeverAnswersIsGivenUpOnWithASentenceAndStatus1)
{
    // The time-out shortened from 120 s through the environment the program reads.
    vorlen_.setEnvironment(QStringLiteral("VORLEN_AI_TIMEOUT_SECONDS"), QStringLiteral("2"));
    const QByteArray before = projectFile();
    server_.enqueue(LoopbackChatServer::silent());
    const ProcessRun run = vorlen_.run({"ask", bundle_, "zoom in"}, 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(linesBeforeTiming(run),
              QStringList({QStringLiteral("error: The model server at %1 did not answer within 2 seconds. Try again.")
                               .arg(server_.baseURL())}));
    EXPECT_EQ(projectFile(), before);
}

TEST_F(AskVerbTest, AQuestionCutsNothing)
{
    const QByteArray before = projectFile();
    // "what" and "that" hold the letters of the keyword "at", but no removal was asked for.
    server_.enqueue(LoopbackChatServer::toolCalls({{"c", "cut_range", R"({"start":0,"end":4.5})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("A short demo.")));
    const ProcessRun question = vorlen_.run({"ask", bundle_, "What does this video show? Is that all?"});
    EXPECT_EQ(question.status, 1) << question.err.toStdString();
    EXPECT_EQ(linesBeforeTiming(question),
              QStringList({"✗ cut_range — skipped: the request doesn't ask to remove anything", "A short demo."}));
    EXPECT_EQ(projectFile(), before);

    // The word "at" is a keyword (Turkish for "throw away"), but 4.5 of the 5 s is more than anybody asked for.
    server_.enqueue(LoopbackChatServer::toolCalls({{"d", "cut_range", R"({"start":0,"end":4.5})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("It opens on a title.")));
    const ProcessRun at = vorlen_.run({"ask", bundle_, "What is at the start?"});
    EXPECT_EQ(at.status, 1) << at.err.toStdString();
    EXPECT_EQ(linesBeforeTiming(at),
              QStringList({"✗ cut_range — skipped: the request doesn't ask to remove most of the video",
                           "It opens on a title."}));
    EXPECT_EQ(projectFile(), before);
}

TEST_F(AskVerbTest, AZoomOverlapPointsOnlyToWhatTheModelCanDo)
{
    const Project before = fixtures::loadProject(bundle_);
    ASSERT_FALSE(before.zooms.empty());
    server_.enqueue(LoopbackChatServer::toolCalls({{"z", "add_zoom", R"({"start":0,"end":5,"scale":2})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Those moments are zoomed already.")));
    const ProcessRun run = vorlen_.run({"ask", bundle_, "Zoom in on the whole video"});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const QStringList lines = linesBeforeTiming(run);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    const JSONValue::Array messages = *server_.requests().at(1).json()["messages"]->arrayValue();
    const QString answer = messages.back()["content"]->stringValue().value_or(QString());
    for (const QString& text : {lines.at(0), answer}) {
        EXPECT_TRUE(text.contains(QStringLiteral("Invalid argument: the range overlaps zoom #0 ")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("; choose a start and end outside it.")) ||
                    text.endsWith(QStringLiteral("; choose a start and end outside them.")))
            << text.toStdString();
        // The offline model has neither these tools nor the replace argument.
        for (const char* elsewhere : {"update_zoom", "remove_zoom", "replace"}) {
            EXPECT_FALSE(text.contains(QString::fromLatin1(elsewhere))) << text.toStdString();
        }
    }
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("✗ add_zoom(end: 5, scale: 2, start: 0) — ")));
    EXPECT_EQ(fixtures::loadProject(bundle_), before);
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
