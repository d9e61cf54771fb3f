/*
 * Runs the application's agent service on a private socket and checks what its calls do to open
 * editors and to bundles on disk. Requests come from the bridge client, from the real command line
 * program or from a bare socket. The service answers on the test's own thread, so each wait for a
 * reply has to keep the event loop turning. The window registry links the two sides: it knows
 * which projects have an editor and asks for a window when a call wants one opened.
 */
#include "Editor/Live/AppAgentService.h"

#include "Agent/Bridge/BridgeClient.h"
#include "Agent/Bridge/BridgeProtocol.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Protocol/LineReader.h"
#include "Agent/Tools/RunTool.h"
#include "App/VorlenProcess.h"
#include "BuiltFile.h"
#include "Editor/Live/EditorWindowRegistry.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Ipc/LocalSocket.h"
#include "Platform/Process/FileDescriptor.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <variant>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using editor_fixtures::waitUntil;

// Distinct names tell the otherwise equal fixture projects apart. The name must be Latin-1.
Project namedProject(const char* name)
{
    Project project = recordedProject();
    project.name = QString::fromLatin1(name);
    return project;
}

// The application with two editor windows open and a third project only on disk, serving the bridge on a
// private socket.
class AppAgentServiceTest : public testing::Test {
protected:
    // The editors are opened first because the registry takes their models, and the service starts
    // last, when both windows are registered. `closed_` is left unopened, so that only its bundle
    // exists.
    void SetUp() override
    {
        ASSERT_TRUE(socketFolder_.isValid());
        first_.open();
        second_.open();
        // The application opens the window a turn of the event loop later, as the window code does; any other
        // bundle fails to open with a reason, after which the application may still be busy (afterFailure).
        registry_ = std::make_shared<EditorWindowRegistry>([this](const QString& url) {
            QTimer::singleShot(0, [this, url] {
                // Both sides are made canonical because the path in the request may be spelled
                // differently from the fixture's.
                if (ProjectResolver::canonical(url) == ProjectResolver::canonical(closed_.bundle)) {
                    closed_.open();
                    // Reports the new window under the requested path, which lets the waiting
                    // open_project call be answered.
                    registry_->addEditor(url, closed_.bundle, closed_.model, {});
                } else {
                    // The reason is reported before `afterFailure_` runs, since that callback may
                    // block for a long time and the answer must not wait for it.
                    registry_->openFailed(url, QStringLiteral("project.json is not valid JSON."));
                    if (afterFailure_) {
                        afterFailure_();
                    }
                }
            });
        });
        // The window ids are kept so that a test can say which window became active.
        firstWindow_ = registry_->addEditor(first_.bundle, first_.bundle, first_.model, {});
        secondWindow_ = registry_->addEditor(second_.bundle, second_.bundle, second_.model, {});
        service_ = std::make_unique<AppAgentService>(registry_, socketPath());
        ASSERT_TRUE(service_->start()) << service_->problem().value_or(QString()).toStdString();
    }

    // Only the temporary folder is made here; the "run" folder inside it has to come from starting
    // the service.
    QString socketPath() const { return socketFolder_.filePath(QStringLiteral("run/agent.sock")); }

    // A bundle the resolver accepts and the application cannot open.
    QString brokenBundle(const QString& name) const
    {
        // The folder has the right ending and a project.json, but its content does not parse, so
        // the failure comes only when the project is opened.
        const QString bundle = socketFolder_.filePath(name + QStringLiteral(".vorlen"));
        QDir().mkpath(bundle);
        QFile file(bundle + QStringLiteral("/project.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not json");
        return bundle;
    }

    // `vorlen agent <arguments>` against this application's bridge, started.
    void startAgent(QProcess& process, const QStringList& arguments) const
    {
        // The sealed environment is set up first and the socket path added to it, so the program
        // finds this test's service. The function only starts the program; the caller has to wait
        // with the event loop running, or the service could not answer it.
        VorlenProcess sealed;
        sealed.configure(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("VORLEN_AGENT_SOCKET"), socketPath());
        process.setProcessEnvironment(environment);
        process.start(builtFile(VORLEN_BINARY), QStringList{QStringLiteral("agent")} + arguments);
    }

    // One call as the agent command line sends it.
    BridgeCallResult call(const char* tool, JSONValue::Object arguments = {})
    {
        // Waits with the event loop running, because the service answers on this same thread.
        BridgeCallResult result = fixtures::waitForResult(
            AgentBridgeClient::call(socketPath(), QString::fromLatin1(tool), JSONValue(std::move(arguments)), 120));
        // Lets the two open editors finish their work before the caller looks at models and files.
        // `closed_` is not included; a test that opens it settles it itself.
        first_.settle();
        second_.settle();
        return result;
    }

    // Null when the call failed, so it doubles as the success check in the tests.
    static const ToolOutput* output(const BridgeCallResult& result) { return std::get_if<ToolOutput>(&result); }
    // Turns either kind of failure into text: an error the tool answered with, or a bridge that
    // gave no proper answer. The placeholder keeps it usable in messages when the call succeeded.
    static QString failure(const BridgeCallResult& result)
    {
        if (const auto* error = std::get_if<AgentError>(&result)) {
            return error->description();
        }
        if (const auto* broken = std::get_if<BridgeFailure>(&result)) {
            return broken->description();
        }
        return QStringLiteral("<succeeded>");
    }

    QTemporaryDir socketFolder_;
    EditorHarness first_{namedProject("First")};
    EditorHarness second_{namedProject("Second")};
    EditorHarness closed_{namedProject("Closed")};
    // Members are destroyed from the last to the first, so the service goes before the registry,
    // and the registry before the editors whose models it was given.
    std::shared_ptr<EditorWindowRegistry> registry_;
    int firstWindow_ = 0;
    int secondWindow_ = 0;
    std::unique_ptr<AppAgentService> service_;
    // Empty unless a test sets it, and then run after each failed open.
    std::function<void()> afterFailure_;
};

// An edit from outside must look like any other step in the editor: one undo entry, marked as the
// agent's and already saved. The second editor must stay untouched.
TEST_F(AppAgentServiceTest, EditOfAnOpenProjectIsAStepOfItsEditor)
{
    const BridgeCallResult added =
        call("add_marker", {{QStringLiteral("project"), first_.bundle}, {QStringLiteral("time"), 2}});
    ASSERT_TRUE(output(added)) << failure(added).toStdString();
    EXPECT_TRUE(fixtures::flagAt(output(added)->json, "live"));

    EditorModel& model = *first_.model;
    ASSERT_EQ(model.project().markers.size(), 1u);
    EXPECT_EQ(model.history().undoCount(), 1u);
    EXPECT_EQ(model.nextUndoAuthor(), EditAuthor::agent);
    // The edit is already in the bundle when the call returns, so there is nothing left to save.
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(ProjectBundle::load(first_.bundle)->markers.size(), 1u);
    EXPECT_TRUE(second_.model->project().markers.empty());
    EXPECT_EQ(second_.model->history().undoCount(), 0u);

    // The agent's undo is the editor's undo, saved at once.
    const BridgeCallResult undone = call("undo", {{QStringLiteral("project"), first_.bundle}});
    ASSERT_TRUE(output(undone)) << failure(undone).toStdString();
    EXPECT_TRUE(model.project().markers.empty());
    // The step was moved to the editor's redo side, not thrown away, so the user can bring it
    // back.
    EXPECT_TRUE(model.canRedo());
    EXPECT_TRUE(ProjectBundle::load(first_.bundle)->markers.empty());
}

// Follows one project from disk edits to an open editor. The `live` flag in the answer tells which
// way an edit took.
TEST_F(AppAgentServiceTest, ProjectNoEditorShowsIsEditedOnDisk)
{
    const BridgeCallResult added =
        call("add_marker", {{QStringLiteral("project"), closed_.bundle}, {QStringLiteral("time"), 3}});
    ASSERT_TRUE(output(added)) << failure(added).toStdString();
    EXPECT_FALSE(fixtures::flagAt(output(added)->json, "live"));
    EXPECT_EQ(ProjectBundle::load(closed_.bundle)->markers.size(), 1u);
    EXPECT_EQ(first_.model->history().undoCount(), 0u);
    EXPECT_EQ(second_.model->history().undoCount(), 0u);
    // Still two editors: editing a bundle on disk must not open a window for it.
    EXPECT_EQ(registry_->editors().size(), 2u);

    // Its undo is the bundle's own agent history.
    const BridgeCallResult undone = call("undo", {{QStringLiteral("project"), closed_.bundle}});
    ASSERT_TRUE(output(undone)) << failure(undone).toStdString();
    EXPECT_TRUE(ProjectBundle::load(closed_.bundle)->markers.empty());

    // Opening it goes through the application; from then on its edits are the new editor's.
    const BridgeCallResult opened = call("open_project", {{QStringLiteral("project"), closed_.bundle}});
    // The answer comes only after the callback from SetUp has opened `closed_` on a later turn of
    // the event loop, so its model exists from here on.
    ASSERT_TRUE(output(opened)) << failure(opened).toStdString();
    ASSERT_TRUE(closed_.model);
    ASSERT_TRUE(output(call("add_marker", {{QStringLiteral("project"), closed_.bundle}, {QStringLiteral("time"), 1}})));
    // call() settles the first two editors only, so this one needs its own turn.
    closed_.settle();
    EXPECT_EQ(closed_.model->project().markers.size(), 1u);
    EXPECT_EQ(closed_.model->nextUndoAuthor(), EditAuthor::agent);
}

// Calls without a project go to the editor that was last key, even when a window without a project
// is in front of it.
TEST_F(AppAgentServiceTest, KeyWindowsProjectIsTheDefaultTarget)
{
    struct KeyCase {
        const char* name;
        bool settingsKey; // a window that is not an editor is key
        bool firstKey;    // else: the first editor is key
        bool expectFirst;
    };
    // The rows build on each other: the last one puts a settings window over the first editor,
    // which the row before made key.
    const KeyCase cases[] = {
        {"second editor key", false, false, false},
        {"first editor key", false, true, true},
        {"settings key over the first editor", true, false, true},
    };
    int settings = 0;
    for (const KeyCase& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.settingsKey) {
            // A window registered without an editor, so becoming key must not make it a target.
            settings = registry_->addWindow({});
            registry_->windowActivated(settings);
        } else {
            registry_->windowActivated(row.firstKey ? firstWindow_ : secondWindow_);
        }
        EditorHarness& target = row.expectFirst ? first_ : second_;
        // The rows share the editors and their markers add up, so each row compares with its own
        // starting count.
        const std::size_t before = target.model->project().markers.size();

        const BridgeCallResult status = call("stat");
        ASSERT_TRUE(output(status)) << failure(status).toStdString();
        EXPECT_EQ(fixtures::stringAt(output(status)->json, "frontmostProject"),
                  ProjectResolver::canonical(target.bundle));
        EXPECT_EQ(fixtures::stringAt(output(status)->json, "mode"), QStringLiteral("app"));

        // No project is named, so the marker must land in the editor that the status call just
        // reported.
        const BridgeCallResult added = call("add_marker", {{QStringLiteral("time"), 4}});
        ASSERT_TRUE(output(added)) << failure(added).toStdString();
        EXPECT_EQ(target.model->project().markers.size(), before + 1);
    }
    // The first editor is the target in two rows and the second in one.
    EXPECT_EQ(first_.model->project().markers.size(), 2u);
    EXPECT_EQ(second_.model->project().markers.size(), 1u);
}

// The agent may undo its own steps only. As soon as the newest step is the user's, undo must be
// refused and leave the project alone.
TEST_F(AppAgentServiceTest, AgentUndoNeverTakesBackTheUsersOwnEdit)
{
    EditorModel& model = *first_.model;
    const JSONValue::Object target{{QStringLiteral("project"), first_.bundle}};
    // An edit made directly on the model counts as the user's.
    model.edit(QStringLiteral("Rename"), [](Project& project) { project.name = QStringLiteral("Renamed by hand"); });

    const BridgeCallResult refused = call("undo", target);
    ASSERT_FALSE(output(refused));
    EXPECT_TRUE(failure(refused).contains(QStringLiteral("made by the user"))) << failure(refused).toStdString();
    EXPECT_EQ(model.project().name, QStringLiteral("Renamed by hand"));
    // The refused call must not have used up the step.
    EXPECT_EQ(model.history().undoCount(), 1u);

    // Now the agent's marker lies above the rename. The first undo removes the marker, the second
    // meets the rename again and is refused.
    ASSERT_TRUE(output(call("add_marker", {{QStringLiteral("project"), first_.bundle}, {QStringLiteral("time"), 5}})));
    ASSERT_TRUE(output(call("undo", target)));
    EXPECT_TRUE(model.project().markers.empty());
    EXPECT_EQ(model.project().name, QStringLiteral("Renamed by hand"));
    EXPECT_FALSE(output(call("undo", target)));
    EXPECT_EQ(model.project().name, QStringLiteral("Renamed by hand"));
}

TEST_F(AppAgentServiceTest, SecondInstanceGoesOnWithoutTheBridge)
{
    // Uses the socket path that the fixture's service already holds, so starting must fail with a
    // reason and leave the first service working.
    AppAgentService other(registry_, socketPath());
    EXPECT_FALSE(other.start());
    EXPECT_FALSE(other.isServing());
    ASSERT_TRUE(other.problem());
    EXPECT_EQ(*other.problem(), QStringLiteral("another Vorlen instance is already serving ") + socketPath());
    // The first keeps serving.
    EXPECT_TRUE(output(call("stat")));

    // Quitting stops it: the socket goes and the next call finds no application.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_FALSE(service_->isServing());
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_EQ(call("stat"), BridgeCallResult(BridgeFailure::unavailable()));
    // The same object can start after its earlier failure, now that the path is free.
    EXPECT_TRUE(other.start());
}

// The whole way through the real program: arguments as text, exit code, and the answer as JSON on
// standard output.
TEST_F(AppAgentServiceTest, AgentCommandLineEditsTheOpenEditor)
{
    QProcess process;
    startAgent(process,
               {QStringLiteral("add_marker"), QStringLiteral("project=") + second_.bundle, QStringLiteral("time=6")});
    // The server answers on this thread, so the event loop runs while the program waits.
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 600));
    // The program has ended, but the editor may still have work waiting in the event loop before
    // its file is checked.
    second_.settle();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const Result<JSONValue> answer = JSONValue::parse(process.readAllStandardOutput());
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(fixtures::flagAt(answer.value(), "live"));
    ASSERT_EQ(second_.model->project().markers.size(), 1u);
    EXPECT_EQ(second_.model->nextUndoAuthor(), EditAuthor::agent);
    EXPECT_EQ(ProjectBundle::load(second_.bundle)->markers.size(), 1u);
}

// The application may still be busy with a failed open (a person's alert over it) when the agent asks: the call
// is answered with the reason at once, not when the application is done.
TEST_F(AppAgentServiceTest, UnopenableProjectIsAnsweredWithTheReasonWhileTheApplicationIsBusy)
{
    QProcess process;
    bool answeredMeanwhile = false;
    afterFailure_ = [&] {
        // Far longer than an answer takes; the agent's own wait would end 90 s after the call.
        QEventLoop busy;
        // Half a minute or more beyond a normal answer, yet well below the agent's own limit. An
        // answer held back until this loop ends would therefore arrive too late to set the flag,
        // and the test would fail without the agent giving up first.
        QTimer::singleShot(45000, &busy, &QEventLoop::quit);
        // The nested loop still serves the socket, so the program can get its answer and exit
        // while the callback has not returned. The connection ends with `busy`, so a later exit
        // does not set the flag.
        QObject::connect(&process, &QProcess::finished, &busy, [&] {
            answeredMeanwhile = true;
            busy.quit();
        });
        busy.exec();
    };
    startAgent(process, {QStringLiteral("open_project"), QStringLiteral("project=") + brokenBundle("Broken")});
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 600));
    EXPECT_TRUE(answeredMeanwhile);
    // A refusal from the application is exit code 1, with the error on standard output and not on
    // standard error.
    EXPECT_EQ(process.exitCode(), 1);
    // The error object on standard output.
    const QByteArray said = process.readAllStandardOutput();
    EXPECT_TRUE(said.contains("The editor could not open Broken.vorlen. project.json is not valid JSON."))
        << said.toStdString();
    // A failed open must not leave a window registered.
    EXPECT_EQ(registry_->editors().size(), 2u);
}

// Calls sent back to back, each waiting for a window, are answered in the order they came, failures and
// success alike.
TEST_F(AppAgentServiceTest, CallsSentBackToBackAreAnsweredInOrder)
{
    const Result<int> connected = LocalSocket::connect(socketPath());
    ASSERT_TRUE(connected.has_value());
    const FileDescriptor socket(connected.value());
    // Three failures and then a success. The ids run from 1 to 4, so request `id` belongs to
    // targets[id - 1].
    const QStringList targets{brokenBundle("A"), brokenBundle("B"), brokenBundle("C"), closed_.bundle};
    QByteArray lines;
    for (int id = 1; id <= targets.size(); ++id) {
        lines +=
            BridgeProtocol::requestLine(QString::number(id), QStringLiteral("open_project"),
                                        JSONValue(JSONValue::Object{{QStringLiteral("project"), targets[id - 1]}}));
    }
    // All four requests go out in one write, so the later ones arrive while the first still waits
    // for its window.
    ASSERT_TRUE(LocalSocket::writeAll(socket.get(), lines, 30));

    LineReader reader(BridgeProtocol::kMaxLineBytes, LineReader::Overlong::stop);
    std::vector<LineReader::Line> replies;
    ASSERT_TRUE(waitUntil(
        [&] {
            char buffer[4096];
            // A timeout of zero only polls. Blocking here would stop the event loop, and with it
            // the service that is to write the replies.
            while (FileDescriptor::waitReadable(socket.get(), 0)) {
                // A closed or failing connection ends the wait. Missing replies then show up in
                // the comparison of the ids.
                const qsizetype n = socket.readSome(buffer, sizeof buffer);
                if (n <= 0) {
                    return true;
                }
                // A read may end in the middle of a line; the reader keeps the rest until the next
                // one.
                reader.append(buffer, n, replies);
            }
            return replies.size() >= static_cast<std::size_t>(targets.size());
        },
        120));
    QStringList order;
    for (const LineReader::Line& line : replies) {
        const std::optional<BridgeProtocol::Reply> reply = BridgeProtocol::parseReply(line.bytes);
        ASSERT_TRUE(reply);
        const Result<JSONValue> parsed = JSONValue::parse(line.bytes);
        const JSONValue* id = parsed ? (*parsed)["id"] : nullptr;
        // A reply without a text id is noted as "?", so it spoils the order check instead of being
        // skipped.
        order.append(id && id->stringValue() ? *id->stringValue() : QStringLiteral("?"));
        // The id has just been appended, so the sizes 1 to 3 stand for the broken bundles and size
        // 4 for the one that opens.
        if (order.size() < targets.size()) {
            EXPECT_EQ(reply->kind, BridgeProtocol::Reply::Kind::failure);
            EXPECT_TRUE(reply->error.text.contains(QStringLiteral("project.json is not valid JSON.")))
                << reply->error.text.toStdString();
        } else {
            EXPECT_EQ(reply->kind, BridgeProtocol::Reply::Kind::success);
        }
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_TRUE(closed_.model);
}

// A peer under another user id gets no answer. Needs root to switch the child's user.
TEST_F(AppAgentServiceTest, PeerOfAnotherUserIsRefused)
{
    // Only root can take on another user's id, so the test is skipped for everyone else.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer under another user";
    }
    ::chmod(QFile::encodeName(socketFolder_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(socketFolder_.filePath(QStringLiteral("run"))).constData(), 0755);
    ::chmod(QFile::encodeName(socketPath()).constData(), 0777);
    // The address and request are prepared before the fork, so the child has little more to do
    // than make system calls.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    // The structure was zeroed, so the copied path is followed by its terminating null.
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // The request is complete and valid and ends with a newline, so nothing but the peer's user id
    // can be the reason for refusing it.
    const QByteArray request = "{\"arguments\":{\"project\":\"" + QFile::encodeName(first_.bundle) +
                               "\",\"time\":1},\"id\":1,\"tool\":\"add_marker\"}\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after giving up root the process may no longer
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        // The exit code tells what happened: 2 the user could not be switched, 3 no connection, 4
        // an answer came, 0 the connection ended or failed without one.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(3);
        }
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        char buffer[256];
        ::_exit(::read(fd, buffer, sizeof buffer) > 0 ? 4 : 0);
    }
    int status = -1;
    // WNOHANG keeps the parent from blocking, so the service on this thread can deal with the
    // child's connection between the checks.
    EXPECT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 120));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Lets an edit that was wrongly accepted reach the model before the marker check.
    first_.settle();
    EXPECT_TRUE(first_.model->project().markers.empty());
}

} // namespace
} // namespace vorlen
