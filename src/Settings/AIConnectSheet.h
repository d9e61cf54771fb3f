#pragma once

#include "Design/Option.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;

namespace vorlen {

class ActivitySpinner;
class BlueButton;
class SymbolView;
class VButton;
class VPopup;

// The choices of every provider pop-up, in the providers' order: the raw value with the provider's title.
Options aiProviderOptions();
// The preset rule of every provider pop-up: writes `raw` to "settings.ai.provider" and, for every provider but
// "custom", its base URL and model over what was typed; also when it is the provider already chosen. A failed
// write is reported over `parent`.
void chooseAIProvider(QWidget* parent, const QString& raw);

// The sheet that connects the language-model service: a provider preset, the base URL and the model (written to
// the preferences as they are edited, so Cancel keeps them), and the API key, which waits for Save and then goes
// to the keyring (an empty key deletes it). Test sends the typed key, untrimmed, to the service's model list and
// shows the outcome; Disconnect, shown while a key is stored, deletes it. A write the keyring refuses keeps the
// sheet open with the reason in the result line. The key is never written anywhere else nor shown unmasked. In a
// snapshot run the keyring is neither read nor written.
// Thread: main thread only; a test may end after the sheet is gone, and is then dropped.
class AIConnectSheet final : public QDialog {
    Q_OBJECT
public:
    explicit AIConnectSheet(QWidget* parent = nullptr);

    // The one sheet of `owner`, kept in `sheet`: opened window-modal over `owner`'s window unless it is open already;
    // `sheet` is cleared and `finished` called on `owner`'s thread when it closes.
    static AIConnectSheet* openOnce(QPointer<AIConnectSheet>& sheet, QWidget* owner, std::function<void()> finished);

    bool isTesting() const { return testing_; }
    // The outcome line of the last test: (ok, message).
    const std::optional<std::pair<bool, QString>>& result() const { return result_; }

    void chooseProvider(const QString& raw);
    void test();
    // Stores the key trimmed (empty: deleted) and closes the sheet (accepted). When the keyring refuses, the sheet
    // stays open and its result line says so; nothing is kept anywhere else.
    void save();
    // Deletes the stored key and closes the sheet (accepted); a refusal is shown like Save's.
    void disconnectKey();

    VPopup* providerPopup() const { return provider_; }
    QLineEdit* baseURLField() const { return baseURL_; }
    QLineEdit* keyField() const { return key_; }
    QLineEdit* modelField() const { return model_; }
    QLabel* resultLine() const { return resultText_; }
    VButton* disconnectButton() const { return disconnect_; }
    VButton* testButton() const { return test_; }
    VButton* cancelButton() const { return cancel_; }
    BlueButton* saveButton() const { return save_; }

signals:
    // A test ended and its outcome is shown.
    void testFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void showPreferences();
    void keyringRefused(const QString& message);

    bool isSnapshot_;
    bool testing_ = false;
    std::optional<std::pair<bool, QString>> result_;

    VPopup* provider_ = nullptr;
    QLineEdit* baseURL_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLineEdit* model_ = nullptr;
    QWidget* resultRow_ = nullptr;
    SymbolView* resultSymbol_ = nullptr;
    QLabel* resultText_ = nullptr;
    VButton* disconnect_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    VButton* test_ = nullptr;
    VButton* cancel_ = nullptr;
    BlueButton* save_ = nullptr;
};

} // namespace vorlen
