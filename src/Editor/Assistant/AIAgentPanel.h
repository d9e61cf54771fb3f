#pragma once

#include "Agent/Assistant/AgentEngine.h"
#include "Agent/Assistant/LLMClient.h"
#include "Agent/Assistant/OnDeviceAgent.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;

namespace vorlen {

class AgentChatSession;
class EditorModel;
class IconButton;

// The editor window's side panel for chatting with the editing agent about the window's project. A request goes to
// the engine that answers now: a connected chat-completions model, the offline model on this computer (both run
// their turns in a chat session whose tool calls edit the open editor, one undo step each), or the keyword engine,
// which answers at once inside send() and keeps a transcript of the panel's own.
//
// While the chat is empty the panel shows a welcome card (providers, the engine in use, suggestions), afterwards
// the transcript: the keyword engine's bubbles first, then the session's rows, then a busy row with Stop while a
// turn runs; when the model's answer to the last request failed, its error row offers Try Again. Each time the
// editor shows the panel again (its showAIAgent flag turning on) the panel starts afresh: a new session, empty
// transcripts and composer, a client from the settings and a new reading of the offline model. A turn still
// running in the old session goes on to its end. The keyring's key is read off the main thread when the panel is
// first shown and again only when the key is stored or deleted in this process; a preference change rebuilds the
// client around the key already read.
// Thread: main thread only.
class AIAgentPanel : public QWidget {
    Q_OBJECT
public:
    explicit AIAgentPanel(EditorModel& model, QWidget* parent = nullptr);
    ~AIAgentPanel() override;

    // The texts of the welcome card's suggestion chips, in order.
    static const QStringList& suggestions();
    // How the settings window is opened on the page of the chat-completions service, model and key; set by the
    // application. Without it the settings buttons do nothing.
    static void setSettingsOpener(std::function<void()> opener);
    static void openModelSettings();

    // The engine that answers now, from "agent.engine", the client and the offline model's last reading.
    AgentEngine activeEngine() const;
    // The model name, "Local model" or "Basic (on device)".
    QString engineDisplayName() const;
    bool hasHistory() const;
    // Sends one request (trimmed). Does nothing for an empty request or while a turn runs; otherwise empties the
    // composer, saves the project (a failed save shows its status message and the request goes on) and routes it.
    void send(const QString& text);
    // Sends the request of the turn whose answer failed (AgentChatSession::failedRequest()) again, as the error
    // row's Try Again does; the composer keeps what it holds. Does nothing without one or while a turn runs.
    void tryAgain();

    AgentChatSession& session() const { return *session_; }
    // The keyword engine's transcript: true for the user's message, false for the reply.
    const std::vector<std::pair<bool, QString>>& local() const { return local_; }
    const std::optional<LLMClient>& client() const { return client_; }
    const OnDeviceAgent::Availability& onDevice() const { return onDevice_; }

    QPlainTextEdit* composer() const { return composer_; }
    IconButton* sendButton() const { return send_; }
    QToolButton* engineMenuButton() const { return engineMenu_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Saves the project and hands the request to the engine that answers now.
    void route(const QString& request);
    void startAfresh();
    void replaceSession();
    void rebuildClient();
    // Reads the key off the main thread; the client is rebuilt when it arrives.
    void readKey();
    void checkOnDevice();
    void refresh();
    void refreshContent();
    void refreshComposer();
    void scrollToBottom();
    void chooseEngine(const QString& value);
    QWidget* makeHeader();
    QWidget* makeComposer();
    QWidget* makeWelcome();
    QWidget* makeTranscript();
    QWidget* providerRow(const QString& title, const QString& subtitle, const QString& action,
                         std::function<void()> run);

    EditorModel& model_;
    AgentChatSession* session_ = nullptr;
    std::vector<std::pair<bool, QString>> local_;
    std::optional<LLMClient> client_;
    // The keyring's key as last read, asked for when the panel is first shown and again only when it changes.
    std::optional<QString> key_;
    bool hasAskedForKey_ = false;
    // Bumped by every keyring read, so an older read's answer is dropped.
    quint64 keyGeneration_ = 0;
    OnDeviceAgent::Availability onDevice_;
    // Bumped by every new reading, so an older probe's answer is dropped.
    quint64 probeGeneration_ = 0;
    std::size_t shownRows_ = 0;

    QToolButton* engineMenu_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPlainTextEdit* composer_ = nullptr;
    QLabel* caption_ = nullptr;
    QWidget* captionGlyph_ = nullptr;
    IconButton* send_ = nullptr;
};

} // namespace vorlen
