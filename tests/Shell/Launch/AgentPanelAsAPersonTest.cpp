#include "Agent/Assistant/LoopbackChatServer.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using fixtures::LoopbackChatServer;
using test::Accessible;

// A person asks the real editor's AI Agent panel for an edit while the model server on this computer takes the
// request and never answers: a private X server with a window manager, a screen reader on its accessibility bus, and
// a chat server of the test's own as the connected model, its time-out shortened to a second.
class AgentPanelAsAPersonTest : public test::ScreenReaderSuite<AgentPanelAsAPersonTest> {
protected:
    // The showing label of the editor whose text holds `part`.
    std::optional<Accessible> labelHolding(const Accessible& editor, const QString& part) const
    {
        for (const Accessible& label : tree_->all(editor, QStringLiteral("label"))) {
            if (tree_->isShowing(label) && tree_->name(label).contains(part)) {
                return label;
            }
        }
        return std::nullopt;
    }
};

// The request is not lost: the error row says the server did not answer and its Try Again sends the same request
// once more, which the server then answers.
TEST_F(AgentPanelAsAPersonTest, ARequestTheServerNeverAnsweredIsSentAgainWithTryAgain)
{
    LoopbackChatServer server;
    server.enqueue(LoopbackChatServer::silent());
    server.enqueue(LoopbackChatServer::words(QStringLiteral("Zoomed in on the two clicks.")));
    writePreferences(QStringLiteral(R"("settings.ai.baseURL": "%1", "settings.ai.model": "test-model", )"
                                    R"("agent.engine": "cloud")")
                         .arg(server.baseURL()));
    environment_.insert(QStringLiteral("VORLEN_AI_TIMEOUT_SECONDS"), QStringLiteral("1"));
    const QString bundle = home_.filePath(QStringLiteral("Agent Take.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(recordedProject(), bundle).has_value());

    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Agent Take\\.vorlen.*")));
    std::optional<Accessible> editor;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (editor = tree_->window(*application_, QStringLiteral("Agent Take.vorlen"))).has_value(); }));
    const auto composer = [&] {
        return tree_->find(*editor, QStringLiteral("text"), QStringLiteral("Ask, or describe an edit\u2026"));
    };
    if (!composer() || !tree_->isShowing(*composer())) {
        ASSERT_TRUE(clickControl(
            control(QStringLiteral("Agent Take.vorlen"), QStringLiteral("push button"), QStringLiteral("AI Agent"))))
            << "no AI Agent button on the editor's bar";
    }
    ASSERT_TRUE(test::waitUntil([&] { return composer() && tree_->isShowing(*composer()); }))
        << "the AI Agent panel never showed its composer";

    const QString request = QStringLiteral("Zoom in on every click");
    ASSERT_TRUE(clickControl(composer()));
    xdotool({"type", "--delay", "20", request});
    xdotool({"key", "Return"});
    ASSERT_TRUE(server.waitForRequests(1, 20000)) << "the request never reached the server";

    std::optional<Accessible> tryAgain;
    ASSERT_TRUE(test::waitUntil([&] {
        tryAgain = tree_->find(*editor, QStringLiteral("push button"), QStringLiteral("Try Again"));
        return tryAgain && tree_->isShowing(*tryAgain);
    })) << "no Try Again after the time-out";
    EXPECT_TRUE(labelHolding(*editor, QStringLiteral("did not answer within 1 second")))
        << "the row does not say the server did not answer";
    if (const QString screenshot = qEnvironmentVariable("VORLEN_AGENT_SCREENSHOT"); !screenshot.isEmpty()) {
        screen().save(screenshot);
    }

    ASSERT_TRUE(clickControl(tryAgain));
    ASSERT_TRUE(server.waitForRequests(2, 20000)) << "Try Again sent nothing";
    EXPECT_TRUE(server.requests()[1].body.contains(request.toUtf8()));
    ASSERT_TRUE(test::waitUntil([&] {
        return labelHolding(*editor, QStringLiteral("Zoomed in on the two clicks.")).has_value();
    })) << "the answer to the request sent again is not shown";
    EXPECT_FALSE(tree_->find(*editor, QStringLiteral("push button"), QStringLiteral("Try Again")))
        << "an answered request is still offered again";
}

} // namespace
} // namespace vorlen
