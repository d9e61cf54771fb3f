#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace vorlen {

class AIConnectSheet;
class VButton;
class VPopup;

// The "AI Text Model" tab of the Captions pane: the chat-completions service used by the chat, caption cleanup
// and translation. A provider preset, the base URL and the model are written to the preferences as they change;
// the API key row says whether the keyring holds a key and opens the connection sheet, after whose closing it
// looks again. The tab never writes the keyring, and in a "--snapshot" run never reads it. Beside it, the model
// server on this computer behind the offline assistant: its address and model, written as they are typed, and a
// Test that lists the models the server offers.
// Thread: main thread only.
class CaptionsTextModelTab : public QWidget {
    Q_OBJECT
public:
    explicit CaptionsTextModelTab(QWidget* parent = nullptr);

    bool hasKey() const { return hasKey_; }
    // Shows the connection sheet window-modal over the tab's window; its closing refreshes the key row.
    AIConnectSheet* openConnectSheet();
    // The sheet while it is shown.
    AIConnectSheet* connectSheet() const;

    VPopup* providerPopup() const { return provider_; }
    QLineEdit* baseURLField() const { return baseURL_; }
    QLineEdit* modelField() const { return model_; }
    QLabel* keyHint() const { return keyHint_; }
    VButton* keyButton() const { return keyButton_; }

    QLineEdit* localURLField() const { return localURL_; }
    QLineEdit* localModelField() const { return localModel_; }
    VButton* localTestButton() const { return localTest_; }
    // What the last test of the local server found: its models, or why none were listed.
    QLabel* localResult() const { return localResult_; }
    bool isTestingLocal() const { return testingLocal_; }
    // Lists the local server's models into the result line; disabled until the answer comes.
    void testLocalServer();

signals:
    // A test of the local server ended and its outcome is shown.
    void localTestFinished();

private:
    void refreshKey();
    void showPreferences();
    void showKeyState();

    bool isSnapshot_;
    bool hasKey_ = false;
    QPointer<AIConnectSheet> sheet_;
    VPopup* provider_ = nullptr;
    QLineEdit* baseURL_ = nullptr;
    QLineEdit* model_ = nullptr;
    QLabel* keyHint_ = nullptr;
    VButton* keyButton_ = nullptr;
    QLineEdit* localURL_ = nullptr;
    QLineEdit* localModel_ = nullptr;
    VButton* localTest_ = nullptr;
    QLabel* localResult_ = nullptr;
    bool testingLocal_ = false;
};

} // namespace vorlen
