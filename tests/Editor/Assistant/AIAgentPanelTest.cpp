/*
 * Drives the assistant panel through real key presses and mouse clicks, then checks the rows it
 * shows, the project, the preferences and the requests that reached a loopback server. Replies are
 * queued before the action that uses them, one for each request, and a turn with tool calls takes
 * a second request to carry the results back. The fixture sets the preferences and installs the
 * tool host before it builds the window, and the parameterised suites inherit that whole setup.
 * Turns and the probe of the offline model finish through the event loop, so the tests wait on
 * conditions before they look at the outcome.
 */
#include "Editor/Assistant/AIAgentPanel.h"

#include "Agent/Assistant/AgentChatSession.h"
#include "Agent/Assistant/LoopbackChatServer.h"
#include "Agent/Assistant/PrivatePrefs.h"
#include "Agent/Context/AppAgentHost.h"
#include "Core/Settings/Prefs.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Live/EditorWindowRegistry.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/EditorWindowController.h"
#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using fixtures::LoopbackChatServer;

// Waits, serving the event loop, until `done` holds or about 20 s pass.
template <class Condition> bool eventually(Condition done)
{
    // 2000 turns of 10 ms make the 20 s. The condition runs before each wait and once more for the
    // result, so it must be cheap and change nothing; one that comes true during the last wait
    // still counts.
    for (int turn = 0; turn < 2000 && !done(); ++turn) {
        QTest::qWait(10);
    }
    return done();
}

// The panel in a real editor window over a project on disk, its tool calls going through the application's host
// to that editor, and a chat server of the test's own as the connected model.
class AIAgentPanelTest : public testing::Test {
protected:
    // The order matters: the preferences are in place before a panel can read them, the registry
    // knows the editor before the host is built on it, and the host is installed before the window
    // exists. The panel is switched on in the model before the window is built, so the helpers
    // below find one from the start.
    void SetUp() override
    {
        harness_.open();
        connectModel(true);
        localModel(false);
        registry_ = std::make_shared<EditorWindowRegistry>();
        registry_->addEditor(harness_.bundle, harness_.bundle, harness_.model, {});
        AppAgentHost::setShared(std::make_unique<AppAgentHost>(registry_));
        EditorPanels panels = EditorPanels::placeholders();
        // Only the agent slot gets a real widget; the other panels stay placeholders.
        panels.agent = [](EditorModel& model, QWidget* parent) -> QWidget* { return new AIAgentPanel(model, parent); };
        model().setShowAIAgent(true);
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        // Leaves the probe of the offline model settled, so a test does not start with an engine
        // that may still change under it.
        settleOnDevice();
    }
    void TearDown() override
    {
        // The pointer is null if setup stopped before the window was built or if the window has
        // already been destroyed. The scripted yes is set before closing, so that a question about
        // unsaved edits does not keep the window open. The window goes before the shared host is
        // taken away, so the panel does not outlive the host its tool calls use.
        if (window_) {
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            delete window_.data();
        }
        AppAgentHost::setShared(nullptr);
    }

    EditorModel& model() { return *harness_.model; }
    // Looked up at each call, not kept, so a test gets the panel that the window holds now, even
    // after a reopening. The result is dereferenced unchecked: the window must exist and contain a
    // panel.
    AIAgentPanel& panel() { return *window_->findChild<AIAgentPanel*>(); }

    // Only the address tells connected from not connected; the model name is set in both cases. A
    // failed ASSERT in this helper ends the helper, not the test that called it.
    void connectModel(bool on)
    {
        ASSERT_TRUE(Prefs::set(Prefs::aiModel, QStringLiteral("test-model")).has_value());
        ASSERT_TRUE(Prefs::set(Prefs::aiBaseURL, on ? server_.baseURL() : QString()).has_value());
    }
    // The offline engine answers from the test's server, or from a port where nothing listens.
    void localModel(bool on)
    {
        ASSERT_TRUE(
            Prefs::set(Prefs::agentLocalBaseURL, on ? server_.baseURL() : QStringLiteral("http://127.0.0.1:1/v1"))
                .has_value());
    }
    // Shows the panel afresh, so it reads the settings and the offline model again, and waits for the reading.
    void reopen()
    {
        model().setShowAIAgent(false);
        model().setShowAIAgent(true);
        settleOnDevice();
    }
    void settleOnDevice()
    {
        // The probe of the offline model answers within its time limit; a refused port answers at once.
        const OnDeviceAgent::Availability before = panel().onDevice();
        // The wait comes after the old availability has been noted, so a change during these 300
        // ms is seen by the check that follows. If the old value already carried a detail, the
        // check passes at once and the 300 ms are the whole wait. If it had none and nothing
        // changes, the check runs its full 20 s and the test goes on, since its result is not
        // used.
        QTest::qWait(300);
        eventually([&] { return panel().onDevice() != before || !before.detail.isEmpty(); });
        QApplication::processEvents();
    }

    // Goes through the composer's own key handling, with Return as the sending key. It returns
    // without waiting for an answer, and it does not tell whether anything was sent: during a
    // running turn the text just stays in the composer.
    void typeRequest(const QString& text)
    {
        QPlainTextEdit* composer = panel().composer();
        composer->setFocus();
        QTest::keyClicks(composer, text);
        QTest::keyClick(composer, Qt::Key_Return);
    }
    // Also true at once when no turn has begun, so a test that needs proof of sending checks the
    // server's requests as well.
    bool waitIdle()
    {
        return eventually([&] { return !panel().session().busy(); });
    }

    // Searches by object name at any depth, but only inside the scrolled content, so the header
    // and the composer are not found here. Visibility is not checked. An empty result means no
    // such row, and the rows are told apart by these names alone.
    template <class T = QWidget> std::vector<T*> shown(const QString& name)
    {
        std::vector<T*> found;
        for (T* widget : panel().scrollArea()->widget()->findChildren<T*>(name)) {
            found.push_back(widget);
        }
        return found;
    }
    // Matches the accessible name, the tool tip or the text, because some buttons show only an
    // icon. Hidden buttons are passed over, the first match wins, and null means that none is on
    // view.
    QAbstractButton* button(const QString& accessibleName)
    {
        for (QAbstractButton* candidate : panel().findChildren<QAbstractButton*>()) {
            if (candidate->isVisible() &&
                (candidate->accessibleName() == accessibleName || candidate->toolTip() == accessibleName ||
                 candidate->text() == accessibleName)) {
                return candidate;
            }
        }
        return nullptr;
    }
    // With VORLEN_SCREENSHOTS naming a folder, the window's picture goes there for a person to look at.
    void saveScreen(const QString& name)
    {
        // Without the variable this does nothing, and the result of saving is ignored, so a
        // picture can never fail a test.
        if (const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOTS"); !folder.isEmpty()) {
            window_->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }
    QString caption() { return panel().findChild<QLabel*>(QStringLiteral("engineCaption"))->text(); }

    // Declared first, so it is built before the server and the harness and destroyed after them.
    // Everything that reads or writes preferences in a test happens within its lifetime.
    fixtures::PrivatePrefs prefs_;
    LoopbackChatServer server_;
    EditorHarness harness_;
    std::shared_ptr<EditorWindowRegistry> registry_;
    QPointer<EditorWindowController> window_;
};

TEST_F(AIAgentPanelTest, ATypedRequestEditsTheOpenEditorAndTheUndoButtonTakesItBack)
{
    // The first call is refused (no such argument), the second edits.
    server_.enqueue(LoopbackChatServer::toolCalls(
        {{QStringLiteral("call_1"), QStringLiteral("add_marker"), QStringLiteral(R"({"time": 2, "label": "Intro"})")},
         {QStringLiteral("call_2"), QStringLiteral("add_marker"), QStringLiteral(R"({"time": 2, "note": "Intro"})")}}));
    // Answers the second request, the one that carries both tool results back to the model. One
    // typed line therefore uses two queued replies.
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Added a marker at 2 s.")));
    ASSERT_EQ(panel().activeEngine(), AgentEngine::cloud);
    EXPECT_EQ(caption(), QStringLiteral("Core Agent \u00B7 test-model"));
    ASSERT_FALSE(shown(QStringLiteral("welcome")).empty());

    typeRequest(QStringLiteral("Mark the intro"));
    // Checked before any waiting: sending empties the composer at once, not when the answer
    // arrives.
    EXPECT_TRUE(panel().composer()->toPlainText().isEmpty());
    ASSERT_TRUE(waitIdle());

    // The edit is in the editor at once, as one step of its history.
    ASSERT_EQ(model().project().markers.size(), 1u);
    EXPECT_DOUBLE_EQ(model().project().markers.front().time, 2.0);
    // Two calls were made but one step is recorded: the refused call leaves no trace in the
    // history, so a single undo is enough to take the edit back.
    EXPECT_EQ(model().history().undoCount(), 1u);
    // The model was asked with the request and the catalogue, and heard the tool's answer.
    ASSERT_EQ(server_.requests().size(), 2u);
    EXPECT_TRUE(server_.requests()[0].body.contains("Mark the intro"));
    EXPECT_TRUE(server_.requests()[0].body.contains("\"add_marker\""));
    EXPECT_TRUE(server_.requests()[1].body.contains("call_2"));
    EXPECT_TRUE(server_.requests()[1].body.contains("unknown argument 'label'"));

    EXPECT_TRUE(shown(QStringLiteral("welcome")).empty());
    // Each call has a row of its own, and a refused one goes under another object name, so one of
    // each is expected. The failed row names the argument that was refused.
    ASSERT_EQ(shown(QStringLiteral("failedToolRow")).size(), 1u);
    EXPECT_TRUE(shown(QStringLiteral("failedToolRow")).front()->accessibleName().contains(QStringLiteral("label")));
    ASSERT_EQ(shown(QStringLiteral("toolRow")).size(), 1u);
    EXPECT_TRUE(shown(QStringLiteral("toolRow")).front()->accessibleName().startsWith(QStringLiteral("add_marker(")));
    ASSERT_EQ(shown(QStringLiteral("userBubble")).size(), 1u);
    ASSERT_EQ(shown(QStringLiteral("replyBubble")).size(), 1u);
    EXPECT_EQ(shown(QStringLiteral("replyBubble")).front()->findChild<QLabel*>()->text(),
              QStringLiteral("Added a marker at 2 s."));

    // The same button is clicked twice. The first click empties the marker list; the second finds
    // an empty history and must change only the status message.
    QAbstractButton* undo = button(QStringLiteral("Undo the last edit"));
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_TRUE(model().project().markers.empty());
    // Nothing left to undo: the project stays and the editor says so.
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_TRUE(model().project().markers.empty());
    EXPECT_EQ(model().statusMessage().value_or(QString()), QStringLiteral("Nothing to undo"));
}

TEST_F(AIAgentPanelTest, ARequestSavesTheProjectFirstSoTheToolsSeeWhatThePersonSees)
{
    // The edit is made in memory and the test never saves it. The new name can reach the request
    // only if sending writes the project to disk first.
    model().edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("Edited in the window"); });
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("It is a short demo.")));
    typeRequest(QStringLiteral("What is in this project?"));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(server_.requests().size(), 1u);
    // The system prompt's facts come from project.json on disk.
    EXPECT_TRUE(server_.requests()[0].body.contains("Edited in the window"));
}

// One reply from the server and the exact text its row must show. The name becomes the suffix of
// the test's name, so it has to be unique and made of letters, digits or underscores.
struct FailedReplyCase {
    const char* name;
    LoopbackChatServer::Reply reply;
    const char* shownText;
};

class AIAgentPanelFailureTest : public AIAgentPanelTest, public testing::WithParamInterface<FailedReplyCase> {};

TEST_P(AIAgentPanelFailureTest, AFailedReplyIsAWarningRowAndThePanelTakesTheNextRequest)
{
    server_.enqueue(GetParam().reply);
    typeRequest(QStringLiteral("Zoom in on every click"));
    ASSERT_TRUE(waitIdle());
    const std::vector<QWidget*> errors = shown(QStringLiteral("errorRow"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front()->accessibleName(), QString::fromUtf8(GetParam().shownText));
    // A failed request must leave the person's undo history as it was.
    EXPECT_EQ(model().history().undoCount(), 0u);

    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Done.")));
    typeRequest(QStringLiteral("Try again"));
    ASSERT_TRUE(waitIdle());
    // One bubble after two requests: the failed reply made only its warning row, and the second
    // request was answered normally.
    EXPECT_EQ(shown(QStringLiteral("replyBubble")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, AIAgentPanelFailureTest,
                         testing::Values(FailedReplyCase{"unauthorized", LoopbackChatServer::unauthorized(),
                                                         "AI request failed (401): invalid x-api-key"},
                                         // A body that is not the service's JSON shows as its excerpt.
                                         FailedReplyCase{"serverError",
                                                         LoopbackChatServer::serverError("upstream exploded"),
                                                         "AI request failed (500): upstream exploded"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A request that got no answer is not lost: the error row's Try Again sends it as it was, once in the
// conversation, and leaves what the person typed since in the composer. The connected model and the local one.
class AIAgentPanelTimeOutTest : public AIAgentPanelTest, public testing::WithParamInterface<AgentEngine> {};

TEST_P(AIAgentPanelTimeOutTest, AServiceThatNeverAnswersIsGivenUpOnWithARowSayingSoAndTryAgainSendsTheRequestAgain)
{
    // The time-out shortened from 120 s through the environment the client reads.
    const QByteArray saved = qgetenv("VORLEN_AI_TIMEOUT_SECONDS");
    // Set before the panel is reopened and the request is sent, so the short limit is there
    // whenever the client reads it. The variable belongs to the whole process, which is why the
    // earlier value is kept and put back at the end.
    qputenv("VORLEN_AI_TIMEOUT_SECONDS", "1");
    // The connected model is still set up here, and automatic choice would prefer it. The local
    // case therefore needs all three: an address that answers, a listed model and the stored
    // preference.
    if (GetParam() == AgentEngine::onDevice) {
        localModel(true);
        server_.setModels({QStringLiteral("local-model")});
        ASSERT_TRUE(Prefs::set(Prefs::agentEngine, QStringLiteral("ondevice")).has_value());
    }
    reopen();
    // The request goes to whichever engine is active when Return is pressed, so the choice has to
    // be settled before typing.
    ASSERT_TRUE(eventually([&] { return panel().activeEngine() == GetParam(); }));
    server_.enqueue(LoopbackChatServer::silent());
    typeRequest(QStringLiteral("Zoom in on every click"));
    // The arrival of the request is awaited first. Waiting only for the session to be idle would
    // also pass if no turn had ever started.
    ASSERT_TRUE(eventually([&] { return !server_.requests().empty(); }));
    ASSERT_TRUE(eventually([&] { return !panel().session().busy(); }));
    QApplication::processEvents();
    const std::vector<QWidget*> errors = shown(QStringLiteral("errorRow"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors.front()->accessibleName(),
        QStringLiteral("The model server at %1 did not answer within 1 second. Try again.").arg(server_.baseURL()));
    saveScreen(QStringLiteral("agent-timed-out"));
    // The session keeps the text of the unanswered request, since the composer was emptied on
    // sending and can no longer supply it.
    EXPECT_EQ(panel().session().failedRequest(), QStringLiteral("Zoom in on every click"));
    const std::vector<QPushButton*> again = shown<QPushButton>(QStringLiteral("tryAgainButton"));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front()->text(), QStringLiteral("Try Again"));

    // A different draft is put in the composer, so the checks below can tell the stored request
    // from whatever is typed there when the button is clicked.
    panel().composer()->setPlainText(QStringLiteral("and then"));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Done.")));
    QTest::mouseClick(again.front(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return server_.requests().size() == 2u; }));
    ASSERT_TRUE(waitIdle());
    QApplication::processEvents();
    EXPECT_EQ(shown(QStringLiteral("replyBubble")).size(), 1u);
    EXPECT_TRUE(shown(QStringLiteral("tryAgainButton")).empty()) << "an answered request is offered again";
    EXPECT_EQ(panel().composer()->toPlainText(), QStringLiteral("and then"));
    const JSONValue sent = server_.requests()[1].json();
    const JSONValue* messages = sent[QStringLiteral("messages")];
    ASSERT_TRUE(messages != nullptr && messages->arrayValue() != nullptr);
    int asked = 0;
    // Counts the messages whose whole content equals the request; one without text content adds
    // nothing. A retry that appended the request to a conversation already holding it would give 2
    // here instead of 1.
    for (const JSONValue& message : *messages->arrayValue()) {
        const JSONValue* content = message[QStringLiteral("content")];
        asked += content != nullptr && content->stringValue() == QStringLiteral("Zoom in on every click");
    }
    EXPECT_EQ(asked, 1) << "the request is asked twice in the conversation";
    EXPECT_EQ(panel().session().failedRequest(), std::nullopt);
    // A null array means that the variable was not set before, so it is removed again and not left
    // behind with an empty value.
    if (saved.isNull()) {
        qunsetenv("VORLEN_AI_TIMEOUT_SECONDS");
    } else {
        qputenv("VORLEN_AI_TIMEOUT_SECONDS", saved);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AIAgentPanelTimeOutTest, testing::Values(AgentEngine::cloud, AgentEngine::onDevice),
                         [](const auto& row) {
                             return std::string(row.param == AgentEngine::cloud ? "connectedModel" : "localModel");
                         });

TEST_F(AIAgentPanelTest, WhileATurnRunsNothingElseIsSentAndStopEndsIt)
{
    // A reply this slow keeps the turn open while the checks run; the Stop button ends it, not the
    // answer.
    server_.enqueue(LoopbackChatServer::slow(20000));
    panel().composer()->setPlainText(QStringLiteral("draft"));
    // A suggestion sends its own text and empties the composer.
    std::vector<QPushButton*> chips = shown<QPushButton>(QStringLiteral("suggestion"));
    // The count is asserted before indexing. The second chip is the one whose text mentions the
    // silences.
    ASSERT_EQ(chips.size(), 6u);
    QTest::mouseClick(chips[1], Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !server_.requests().empty(); }));
    EXPECT_TRUE(server_.requests()[0].body.contains("Remove the silences"));
    EXPECT_TRUE(panel().composer()->toPlainText().isEmpty());
    ASSERT_TRUE(panel().session().busy());

    // Return and the send button do nothing while it runs; the typed text stays.
    typeRequest(QStringLiteral("another"));
    EXPECT_EQ(panel().composer()->toPlainText(), QStringLiteral("another"));
    EXPECT_FALSE(panel().sendButton()->isEnabled());
    ASSERT_EQ(shown(QStringLiteral("busyRow")).size(), 1u);

    QPushButton* stop = shown<QPushButton>(QStringLiteral("stopButton")).front();
    QTest::mouseClick(stop, Qt::LeftButton);
    // No waiting before this check: the click itself ends the turn. The rows are looked at only
    // after events have been served, as the transcript may be redrawn later than the session
    // changes.
    EXPECT_FALSE(panel().session().busy());
    QApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("busyRow")).empty());
    EXPECT_TRUE(panel().sendButton()->isEnabled());
    // Still the one request from the suggestion: neither the Return pressed during the turn nor
    // the stop sent another.
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(AIAgentPanelTest, ASpaceOnlyRequestIsNotSentAndStaysInTheComposer)
{
    panel().composer()->setFocus();
    QTest::keyClicks(panel().composer(), QStringLiteral("   "));
    // The button stays enabled for blank text, so the refusal has to come from the sending step.
    // Both ways of sending are tried, and the unchanged three spaces also show that Return added
    // no line break.
    EXPECT_TRUE(panel().sendButton()->isEnabled());
    QTest::mouseClick(panel().sendButton(), Qt::LeftButton);
    QTest::keyClick(panel().composer(), Qt::Key_Return);
    EXPECT_EQ(panel().composer()->toPlainText(), QStringLiteral("   "));
    EXPECT_FALSE(panel().hasHistory());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AIAgentPanelTest, WithoutAModelTheKeywordEngineAnswersAndItsBubblesStayAboveTheSession)
{
    // The fixture already points the offline model at a port that refuses, so removing the
    // connected model leaves only the keyword engine.
    connectModel(false);
    reopen();
    ASSERT_EQ(panel().activeEngine(), AgentEngine::basic);
    EXPECT_EQ(caption(), QStringLiteral("Core Agent \u00B7 Basic (on device)"));
    EXPECT_EQ(panel().engineMenuButton()->text(), QStringLiteral("Basic (on device)"));
    EXPECT_NE(button(QStringLiteral("Setup Connect an AI model")), nullptr);

    typeRequest(QStringLiteral("Zoom in on every click"));
    // Checked without waiting, because the keyword engine answers within the key press and never
    // makes the session busy. In each pair the first value is true for the person's words and
    // false for the answer.
    ASSERT_EQ(panel().local().size(), 2u);
    EXPECT_TRUE(panel().local()[0].first);
    EXPECT_EQ(panel().local()[0].second, QStringLiteral("Zoom in on every click"));
    EXPECT_FALSE(panel().local()[1].first);
    EXPECT_FALSE(panel().session().busy());
    EXPECT_TRUE(shown(QStringLiteral("welcome")).empty());
    EXPECT_EQ(shown(QStringLiteral("userBubble")).size() + shown(QStringLiteral("replyBubble")).size(), 2u);

    // A model connected in the settings takes the next request; the keyword bubbles stay on top.
    connectModel(true);
    // The panel was not reopened: a changed preference must move an already shown panel to the
    // connected model, with its keyword bubbles kept.
    ASSERT_EQ(panel().activeEngine(), AgentEngine::cloud);
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Cloud answer")));
    typeRequest(QStringLiteral("And now?"));
    ASSERT_TRUE(waitIdle());
    QWidget* transcript = shown(QStringLiteral("transcript")).front();
    std::vector<QString> order;
    // The labels come in the order of the widget tree. Places 0 and 1 are the keyword exchange, 2
    // and 3 the session's; the wording of the keyword answer at place 1 is left unchecked.
    for (QLabel* label : transcript->findChildren<QLabel*>()) {
        order.push_back(label->text());
    }
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], QStringLiteral("Zoom in on every click"));
    EXPECT_EQ(order[2], QStringLiteral("And now?"));
    EXPECT_EQ(order[3], QStringLiteral("Cloud answer"));

    // New chat empties both and brings the welcome card back.
    QTest::mouseClick(button(QStringLiteral("New chat")), Qt::LeftButton);
    EXPECT_FALSE(panel().hasHistory());
    EXPECT_FALSE(shown(QStringLiteral("welcome")).empty());
}

// A stored preference and which engines are available, with the name and the icon expected from
// them. The icon is identified by its accessible name. For example, "ondevice" with no local model
// but a connected client must show "test-model" and "sparkles".
struct EngineCase {
    const char* name;
    const char* preference;
    bool hasClient;
    bool hasLocalModel;
    const char* displayName;
    const char* symbol;
};

class AIAgentPanelEngineTest : public AIAgentPanelTest, public testing::WithParamInterface<EngineCase> {};

TEST_P(AIAgentPanelEngineTest, TheLabelsFollowTheEngineThatAnswers)
{
    const EngineCase& row = GetParam();
    connectModel(row.hasClient);
    localModel(row.hasLocalModel);
    server_.setModels({QStringLiteral("local-model")});
    ASSERT_TRUE(Prefs::set(Prefs::agentEngine, QString::fromLatin1(row.preference)).has_value());
    reopen();
    // The engine depends on the result of the probe, so the labels are read only once the
    // availability matches the row.
    ASSERT_TRUE(eventually([&] { return panel().onDevice().available == row.hasLocalModel; }));
    QApplication::processEvents();
    EXPECT_EQ(panel().engineMenuButton()->text(), QString::fromUtf8(row.displayName));
    EXPECT_EQ(caption(), QStringLiteral("Core Agent \u00B7 ") + QString::fromUtf8(row.displayName));
    // The icon is searched for from the caption's parent, because it sits beside the caption and
    // not inside it. One matching child is enough.
    const QWidget* glyph = panel().findChild<QLabel*>(QStringLiteral("engineCaption"))->parentWidget();
    bool hasSymbol = false;
    for (const QWidget* child : glyph->findChildren<QWidget*>()) {
        hasSymbol = hasSymbol || child->accessibleName() == QString::fromLatin1(row.symbol);
    }
    EXPECT_TRUE(hasSymbol);
}

// The rows cover a preference that can be met, one that falls to the other engine, and one with
// neither engine available. The local and keyword engines share the "cpu" icon, so only the name
// tells those two apart.
INSTANTIATE_TEST_SUITE_P(
    Rows, AIAgentPanelEngineTest,
    testing::Values(EngineCase{"cloudWithoutClientFallsToLocal", "cloud", false, true, "Local model", "cpu"},
                    EngineCase{"localMissingFallsToCloud", "ondevice", true, false, "test-model", "sparkles"},
                    EngineCase{"nothingLeavesTheKeywordEngine", "ondevice", false, false, "Basic (on device)", "cpu"},
                    EngineCase{"localPreferredWhenChosen", "ondevice", true, true, "Local model", "cpu"},
                    // An unknown value resolves as "auto": the connected model first.
                    EngineCase{"unknownValueIsAutomatic", "fastest", true, true, "test-model", "sparkles"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AIAgentPanelTest, TheEngineMenuStoresTheChoiceAndMarksIt)
{
    localModel(true);
    server_.setModels({QStringLiteral("local-model")});
    reopen();
    ASSERT_TRUE(eventually([&] { return panel().onDevice().available; }));
    QMenu* menu = panel().engineMenuButton()->menu();
    ASSERT_NE(menu, nullptr);
    // Gives the signal that a real opening would give, without popping the menu up, so the entries
    // are read in the state a person would find them in.
    emit menu->aboutToShow();
    QStringList labels;
    QAction* local = nullptr;
    for (QAction* action : menu->actions()) {
        // Checkable entries are the engine choices. Of the rest, separators, empty entries and the
        // "Model" heading are left out, which leaves the settings entry as the last label.
        if (action->isCheckable()) {
            labels << action->text();
            if (action->text().startsWith(QStringLiteral("Local model"))) {
                local = action;
            }
        } else if (!action->isSeparator() && !action->text().isEmpty() && action->text() != QStringLiteral("Model")) {
            labels << action->text();
        }
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Automatic"), QStringLiteral("Local model (offline)"),
                                   QStringLiteral("Connected model \u00B7 test-model"),
                                   QStringLiteral("AI model settings\u2026")}));
    ASSERT_NE(local, nullptr);
    local->trigger();
    EXPECT_EQ(Prefs::value(Prefs::agentEngine), QStringLiteral("ondevice"));
    // Read straight after the trigger, with no reopening: the choice is stored and takes effect on
    // the shown panel at once.
    EXPECT_EQ(panel().activeEngine(), AgentEngine::onDevice);
    EXPECT_EQ(caption(), QStringLiteral("Core Agent \u00B7 Local model"));
    // The welcome card's row of the local model now says it is the one in use.
    EXPECT_NE(button(QStringLiteral("Active Local model")), nullptr);
}

TEST_F(AIAgentPanelTest, ClosingThePanelAndShowingItAgainStartsAfresh)
{
    // With the keyword engine the conversation exists as soon as Return is pressed, so no server
    // reply has to be queued.
    connectModel(false);
    reopen();
    typeRequest(QStringLiteral("What is in this project?"));
    panel().composer()->setPlainText(QStringLiteral("half typed"));
    ASSERT_TRUE(panel().hasHistory());

    QTest::mouseClick(button(QStringLiteral("Close the AI panel")), Qt::LeftButton);
    EXPECT_FALSE(model().showAIAgent());
    // Closing hides the holder in the editor view, which can still be asked for afterwards; the
    // conversation and the half-typed text are what must be gone at the next showing.
    EXPECT_FALSE(window_->findChild<EditorView*>()->agentPanel()->isVisible());

    model().setShowAIAgent(true);
    QApplication::processEvents();
    EXPECT_FALSE(panel().hasHistory());
    EXPECT_TRUE(panel().composer()->toPlainText().isEmpty());
    EXPECT_FALSE(shown(QStringLiteral("welcome")).empty());
}

TEST_F(AIAgentPanelTest, ConnectAsksTheEditorForTheConnectSheet)
{
    QAbstractButton* connect = button(QStringLiteral("Connect Claude Code / Codex / Cursor"));
    ASSERT_NE(connect, nullptr);
    QTest::mouseClick(connect, Qt::LeftButton);
    EXPECT_TRUE(model().showConnectAgent());
    // The flag is put back so that the window does not close with a request for the sheet still
    // standing.
    model().setShowConnectAgent(false);
}

TEST_F(AIAgentPanelTest, TheSettingsButtonsOpenTheModelSettings)
{
    int opened = 0;
    // The opener is static, so it serves every panel, and it captures a local by reference. It
    // must be cleared before the test returns, or a later click would write to a variable that no
    // longer exists.
    AIAgentPanel::setSettingsOpener([&opened] { ++opened; });
    QTest::mouseClick(button(QStringLiteral("AI model settings")), Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("Change AI model connected")), Qt::LeftButton);
    EXPECT_EQ(opened, 2);
    AIAgentPanel::setSettingsOpener({});
}

TEST_F(AIAgentPanelTest, AtTheWindowsMinimumSizeEveryControlOfThePanelIsWhole)
{
    saveScreen(QStringLiteral("agent-welcome"));
    server_.enqueue(LoopbackChatServer::toolCalls(
        {{QStringLiteral("call_1"), QStringLiteral("add_marker"), QStringLiteral(R"({"time": 1, "colour": "red"})")},
         {QStringLiteral("call_2"), QStringLiteral("add_marker"),
          QStringLiteral(R"({"time": 1, "note": "A long note that needs more than one line of the tool row"})")}}));
    // Ends the same turn that made the tool calls, so the transcript holds a refused call, an edit
    // and a warning row before the slow request adds its busy row. That makes it long enough to
    // test the layout and the scrolling.
    server_.enqueue(LoopbackChatServer::unauthorized());
    typeRequest(QStringLiteral("Put a marker at one second with a long note, and tell me about it"));
    ASSERT_TRUE(waitIdle());
    server_.enqueue(LoopbackChatServer::slow(20000));
    typeRequest(QStringLiteral("Something slow"));
    ASSERT_TRUE(eventually([&] { return !shown(QStringLiteral("busyRow")).empty(); }));

    window_->resize(EditorWindowController::kMinimumWidth, EditorWindowController::kMinimumHeight);
    // Laying out and scrolling can post further events, so several passes are made before anything
    // is measured.
    for (int turn = 0; turn < 10; ++turn) {
        QApplication::processEvents();
    }
    // Confirms that the window really took its smallest width; if it had stayed wider, the checks
    // below would prove nothing.
    ASSERT_EQ(window_->width(), EditorWindowController::kMinimumWidth);
    saveScreen(QStringLiteral("agent-transcript-minimum"));

    AIAgentPanel& agent = panel();
    ASSERT_TRUE(agent.isVisible());
    EXPECT_EQ(agent.width(), EditorView::kAgentWidth);
    const QRect inside = agent.rect();
    // A control is whole when its rectangle, in the panel's coordinates, lies fully inside the
    // panel and its width has not been squeezed below its minimum hint, which would cut its text.
    const auto whole = [&](const QWidget* widget) {
        return inside.contains(QRect(widget->mapTo(&agent, QPoint(0, 0)), widget->size())) &&
               widget->width() >= widget->minimumSizeHint().width();
    };
    for (const QString& name : {QStringLiteral("Close the AI panel"), QStringLiteral("Undo the last edit"),
                                QStringLiteral("New chat"), QStringLiteral("AI model settings")}) {
        const QAbstractButton* control = button(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_TRUE(whole(control)) << name.toStdString();
    }
    EXPECT_TRUE(whole(agent.engineMenuButton()));
    EXPECT_TRUE(whole(agent.composer()));
    EXPECT_TRUE(whole(agent.sendButton()));
    EXPECT_GT(agent.scrollArea()->viewport()->height(), 100);
    // The newest row is in view: the area follows the transcript down.
    const QWidget* busy = shown(QStringLiteral("busyRow")).front();
    // This is the row's bottom edge in the viewport's coordinates. In a viewport 400 high, a row
    // 30 high that starts at 370 gives 400 and passes; starting at 371 it would be cut off by one
    // and fail.
    const QPoint inView = busy->mapTo(agent.scrollArea()->viewport(), QPoint(0, busy->height()));
    EXPECT_LE(inView.y(), agent.scrollArea()->viewport()->height());
    // Ends the slow turn, so that the window is not torn down with a request still running.
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("stopButton")).front(), Qt::LeftButton);
}

// A keyring that notes the thread of every read.
class AgentPanelWatchedKeyring final : public SecretStore {
public:
    // Reads come from other threads while the test asks for the list, so noting the thread is
    // locked. The lock is released before the lookup itself, so a slow lookup would not hold up
    // the test's own check.
    Lookup lookup(const QString& service, const QString& account) override
    {
        {
            const std::scoped_lock lock(mutex_);
            readers_.push_back(QThread::currentThread());
        }
        return items_.lookup(service, account);
    }
    Outcome store(const QString& service, const QString& account, const QString& label,
                  const QByteArray& bytes) override
    {
        return items_.store(service, account, label, bytes);
    }
    Outcome remove(const QString& service, const QString& account) override { return items_.remove(service, account); }
    // Claims to be persistent although the items live in memory, so that callers treat it as a
    // lasting keyring.
    bool isPersistent() const override { return true; }

    // Returns a copy made under the lock, so the caller can go through it while further reads are
    // being noted.
    std::vector<QThread*> readers() const
    {
        const std::scoped_lock lock(mutex_);
        return readers_;
    }

private:
    mutable std::mutex mutex_;
    // One entry for each read, repeats included, so the size is the number of reads. The pointers
    // are only compared, never followed, as a thread may have ended by then.
    std::vector<QThread*> readers_;
    MemorySecretStore items_;
};

// The keyring may block or ask to be unlocked: the panel reads the key off the window's thread when first shown,
// and again only when the key itself is stored or deleted, never for a preference change or a new showing.
TEST_F(AIAgentPanelTest, TheKeyIsReadOffTheWindowsThreadOnceAndAgainOnlyWhenItChanges)
{
    auto owned = std::make_unique<AgentPanelWatchedKeyring>();
    // Ownership passes to the keychain below. This plain pointer is good only until the store is
    // replaced at the end of the test.
    AgentPanelWatchedKeyring* keyring = owned.get();
    // The key is put straight into the keyring before it is installed, so this does not count as a
    // change of the key that panels would react to.
    ASSERT_EQ(keyring->store(VorlenKeychain::aiService, QStringLiteral("apiKey"), QStringLiteral("k"), "sk-first"),
              SecretStore::Outcome::done);
    VorlenKeychain::setStoreForTesting(std::move(owned));
    // A service away from this computer needs the key.
    ASSERT_TRUE(Prefs::set(Prefs::aiBaseURL, QStringLiteral("https://models.example.invalid/v1")).has_value());
    EXPECT_TRUE(keyring->readers().empty());

    // A second panel on the same model, beside the one in the window. The number of reads is
    // counted for the keyring as a whole, so the single read expected below covers both.
    AIAgentPanel fresh(model());
    ASSERT_TRUE(eventually([&] { return fresh.client().has_value(); }));
    EXPECT_TRUE(fresh.client()->hasKey());
    EXPECT_EQ(fresh.engineDisplayName(), QStringLiteral("test-model"));
    ASSERT_EQ(keyring->readers().size(), 1u);

    // Each round changes two preferences, and the client must follow the new model name using the
    // key already read.
    for (const QString& name : {QStringLiteral("model-b"), QStringLiteral("model-c")}) {
        ASSERT_TRUE(Prefs::set(Prefs::aiModel, name).has_value());
        ASSERT_TRUE(Prefs::set(Prefs::agentEngine, QStringLiteral("cloud")).has_value());
        QApplication::processEvents();
        ASSERT_TRUE(fresh.client().has_value());
        EXPECT_EQ(fresh.client()->model(), name);
    }
    model().setShowAIAgent(false);
    model().setShowAIAgent(true);
    // A fixed wait, because a read that must not happen offers no condition to wait for; this
    // gives an unwanted one time to show up.
    QTest::qWait(200);
    EXPECT_EQ(keyring->readers().size(), 1u);
    EXPECT_TRUE(fresh.client().has_value());

    // Disconnect in the settings: every shown panel reads again and loses its client.
    ASSERT_TRUE(VorlenKeychain::set(std::nullopt, VorlenKeychain::aiService, QStringLiteral("apiKey")));
    EXPECT_TRUE(eventually([&] { return !fresh.client().has_value(); }));
    // Only a lower bound, since more than one panel may read again after the key is deleted.
    EXPECT_GT(keyring->readers().size(), 1u);
    ASSERT_TRUE(VorlenKeychain::set(QStringLiteral("sk-second"), VorlenKeychain::aiService, QStringLiteral("apiKey")));
    EXPECT_TRUE(eventually([&] { return fresh.client().has_value() && fresh.client()->hasKey(); }));
    // Checked over every read of the test, those after the deletion and the new key included. The
    // application object's thread is the one that serves the window.
    for (QThread* reader : keyring->readers()) {
        EXPECT_NE(reader, QApplication::instance()->thread());
    }
    // Puts an empty store in place for the tests that follow. The watched keyring must not be used
    // after this.
    VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
}

} // namespace
} // namespace vorlen
