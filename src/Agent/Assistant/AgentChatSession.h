#pragma once

#include "Agent/Assistant/LLMClient.h"
#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/ToolOutput.h"
#include "Base/JSONValue.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vorlen {

class AgentHost;
class OnDeviceConversation;
class TurnCancel;

// The assistant's chat about one project bundle: its transcript, one turn at a time, and the tool calls a model
// makes, run through the agent catalogue on that bundle (live and undoable when an editor has it open). A turn
// goes either to a chat-completions service (send) or to the offline model on this computer (sendOnDevice), which
// is offered a curated set of tools and may remove material only when the request asks for it.
//
// States: idle → busy on an accepted request → idle when the turn ends, stop() or reset(). A turn superseded by
// reset() or by a newer turn adds nothing more to the transcript and never touches `busy`.
// Thread: main thread only. Signals are emitted on it.
class AgentChatSession : public QObject {
    Q_OBJECT

public:
    // One row of the transcript.
    struct Entry {
        enum class Kind { user, assistant, tool, error };
        QUuid id;
        Kind kind = Kind::user;
        QString text;
        QString toolName; // tool rows: the called tool
        bool ok = true;   // tool rows: the call succeeded

        bool operator==(const Entry&) const = default;
    };

    // Runs one catalogue tool for the session; the default runs AgentToolbox::execute on the application's host
    // when there is one, otherwise the headless host.
    using ToolRunner = std::function<QCoro::Task<AgentResult<ToolOutput>>(QString name, JSONValue arguments)>;
    // The client of the offline model for one request (the default reads the local-server settings).
    using OnDeviceClientSource = std::function<std::optional<LLMClient>()>;

    // The most model requests one cloud turn makes.
    static constexpr int kDefaultMaxSteps = 16;
    // Longest tool answer sent back to a model, in user-perceived characters.
    static constexpr qsizetype kMaxAnswerCharacters = 6000;

    explicit AgentChatSession(QString projectURL, QObject* parent = nullptr);
    ~AgentChatSession() override;

    const std::vector<Entry>& entries() const { return entries_; }
    bool busy() const { return busy_; }
    // The request of the last turn when the model's answer to it failed (none in time, refused, broken, or
    // abandoned by stop()), so that it can be sent again as it was; none while a turn runs, after reset(), and
    // after a turn that ended otherwise.
    const std::optional<QString>& failedRequest() const { return failedRequest_; }
    const QString& projectURL() const { return projectURL_; }

    // Starts a cloud turn with `text` (trimmed) and returns at once. An empty text, or a call while busy, does
    // nothing.
    void send(const QString& text, const LLMClient& client);
    // Starts an offline-model turn with `text` (trimmed) and returns at once; same refusals as send().
    void sendOnDevice(const QString& text);
    // Cancels the running turn (a request in flight is abandoned and shows as an error row; a running tool call
    // finishes and is recorded) and leaves busy at once. Adds no row itself.
    void stop();
    // stop(), then empties the transcript and both conversations; the next request starts afresh.
    void reset();

    // ---- The pieces of a turn, public for the panel and the tests

    // Runs one call on the session's project, appends its tool row and returns the model's answer text: the
    // output's compact JSON cut to 6000 characters (+ "…(truncated)") and an images note, or "ERROR: " and the
    // failure. Never fails.
    QCoro::Task<QString> run(LLMClient::ToolCall call);
    // The offline model's runner. Refuses, with a failed tool row and an "ERROR: " answer, a tool or an argument
    // the model was not offered, a removing tool when the latest request does not ask to remove anything, and
    // removals of more than half of the timeline in one turn when the request does not ask for that much
    // (asksToRemoveMost); otherwise run() with a fresh call id, its texts cut down to what the model is offered
    // (OnDeviceAgent::withinOffer). A removal is measured first with the read tools get_project or find_silences.
    QCoro::Task<QString> runTool(QString name, QString json);
    // The cloud system prompt: fixed text and a line of facts from the saved project.json (left out when it
    // cannot be read).
    QString systemPrompt() const;
    // The offline model's instructions: fixed text and one sentence of facts from the saved project.json.
    QString onDeviceInstructions() const;
    // The catalogue offered to a cloud model: all tools but five, without the "project" argument.
    static std::vector<LLMClient::Tool> llmTools();
    // "name(key: json, …)" with the first four keys in code-point order, "project" left out.
    static QString describe(const QString& name, const JSONValue& arguments);
    // True when the lower-cased request holds one of the removal keywords as whole words (no letter or digit
    // right before or after it).
    static bool asksToRemove(const QString& request);
    // True when the lower-cased request says how much goes, as whole words: all, everything, most, whole,
    // entire, rest, majority or their Turkish counterparts.
    static bool asksToRemoveMost(const QString& request);
    static const std::set<QString>& removingTools();

    int maxSteps = kDefaultMaxSteps;
    void setToolRunner(ToolRunner runner) { toolRunner_ = std::move(runner); }
    void setOnDeviceClientSource(OnDeviceClientSource source) { onDeviceClient_ = std::move(source); }

signals:
    // The transcript changed (a row appended, or emptied by reset()).
    void entriesChanged();
    void busyChanged(bool busy);

private:
    struct Turn;

    QCoro::Task<void> cloudTurn(std::shared_ptr<Turn> turn, LLMClient client);
    QCoro::Task<void> onDeviceTurn(std::shared_ptr<Turn> turn, QString request);
    std::shared_ptr<Turn> beginTurn(const QString& request);
    void endTurn(const std::shared_ptr<Turn>& turn);
    bool isCurrent(const std::shared_ptr<Turn>& turn) const;
    void append(Entry::Kind kind, const QString& text, const QString& toolName = {}, bool ok = true);
    void setBusy(bool busy);
    QCoro::Task<AgentResult<ToolOutput>> execute(QString name, JSONValue arguments);
    // Rewrites a tool's failure text or note before the row and the model see it.
    using Wording = std::function<QString(const QString& text)>;
    // run() on behalf of `turn`: its tool row is recorded only while the turn is current (always when null).
    QCoro::Task<QString> runFor(std::shared_ptr<Turn> turn, LLMClient::ToolCall call, Wording wording = {});
    // The seconds a removing tool of the offline model would take out of the timeline and the timeline's length,
    // read with get_project or find_silences; none when the call cannot be measured (it then fails on its own).
    QCoro::Task<std::optional<std::pair<double, double>>> removalShare(QString name, QString json);
    // File arguments must stay inside the bundle, the projects folder or the temporary folder: a model steered by
    // text on screen must not read or write the user's other files.
    std::optional<AgentError> confinedPaths(const JSONValue& arguments) const;

    QString projectURL_;
    std::vector<Entry> entries_;
    bool busy_ = false;
    std::optional<QString> failedRequest_;
    std::vector<LLMClient::Message> history_;
    std::shared_ptr<Turn> turn_;
    std::shared_ptr<OnDeviceConversation> onDevice_;
    std::shared_ptr<Turn> onDeviceTurn_; // the turn whose model calls runTool()
    QString onDeviceRequest_;
    ToolRunner toolRunner_;
    OnDeviceClientSource onDeviceClient_;
    // Held by the turns' tasks to learn that the session is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorlen
