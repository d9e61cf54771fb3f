#include "Settings/CaptionsTextModelTab.h"

#include "Agent/Assistant/AIProvider.h"
#include "Agent/Assistant/OnDeviceAgent.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/VPopup.h"
#include "Platform/Process/SnapshotMode.h"
#include "Platform/Secrets/VorlenKeychain.h"
#include "Settings/AIConnectSheet.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace vorlen {

namespace {

constexpr int kFieldWidth = 330;
constexpr double kRowHeight = 36;

QLineEdit* textModelField(const QString& placeholder, const QString& accessibleName)
{
    auto* field = new VTextField(true);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    field->setMaximumWidth(kFieldWidth);
    field->setMinimumWidth(kFieldWidth);
    field->keepOwnFill();
    return field;
}

} // namespace

CaptionsTextModelTab::CaptionsTextModelTab(QWidget* parent) : QWidget(parent), isSnapshot_(SnapshotMode::isOn())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* section = new VSection(
        QStringLiteral("Text model"),
        QStringLiteral("Any OpenAI-compatible Chat Completions endpoint works \u2014 OpenAI, OpenRouter, or a local "
                       "server such as Ollama or LM Studio. Used for Chat, caption cleanup and translation; "
                       "transcription always stays on this computer."));

    auto* providerRow =
        new VPickerRow(QStringLiteral("Provider"), Prefs::value(Prefs::aiProvider), aiProviderOptions());
    provider_ = providerRow->popup();
    provider_->setAccessibleName(QStringLiteral("Provider"));
    connect(provider_, &VPopup::selectionEdited, this, [this](const QVariant& value) {
        chooseAIProvider(this, value.toString());
        showPreferences();
        showKeyState();
    });
    section->addRow(providerRow);

    baseURL_ = textModelField(QStringLiteral("https://api.example.com/v1"), QStringLiteral("Base URL"));
    connect(baseURL_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writePref(this, Prefs::aiBaseURL, text); });
    section->addRow(new VRow(QStringLiteral("Base URL"), false, kRowHeight, baseURL_));
    model_ = textModelField(QStringLiteral("gpt-4o-mini"), QStringLiteral("Model"));
    connect(model_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writePref(this, Prefs::aiModel, text); });
    section->addRow(new VRow(QStringLiteral("Model"), false, kRowHeight, model_));

    auto* keyControls = new QWidget;
    auto* keyLine = new QHBoxLayout(keyControls);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->setSpacing(10);
    keyHint_ = settingsLabel(QString(), 13, VColor::secondary());
    keyHint_->setObjectName(QStringLiteral("keyHint"));
    keyLine->addWidget(keyHint_);
    keyButton_ = new VButton(QStringLiteral("Connect\u2026"), 13, 24, 11);
    connect(keyButton_, &QAbstractButton::clicked, this, [this] { openConnectSheet(); });
    keyLine->addWidget(keyButton_);
    section->addRow(new VRow(QStringLiteral("API key"), false, kRowHeight, keyControls));
    column->addWidget(section);
    column->addSpacing(28);

    // The offline assistant's server, which only answers on this computer.
    auto* local =
        new VSection(QStringLiteral("Local model server"),
                     QStringLiteral("The offline assistant talks to a Chat Completions server running on this "
                                    "computer, such as llama-server or Ollama. Only local addresses "
                                    "(localhost, 127.0.0.1, [::1]) are used; with no model set, the first "
                                    "one the server lists is used."));
    localURL_ = textModelField(QStringLiteral("http://127.0.0.1:8080/v1"), QStringLiteral("Server address"));
    connect(localURL_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writePref(this, Prefs::agentLocalBaseURL, text); });
    local->addRow(new VRow(QStringLiteral("Server address"), false, kRowHeight, localURL_));
    localModel_ = textModelField(QStringLiteral("First model the server lists"), QStringLiteral("Local model"));
    connect(localModel_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writePref(this, Prefs::agentLocalModel, text); });
    local->addRow(new VRow(QStringLiteral("Model"), false, kRowHeight, localModel_));
    localTest_ = new VButton(QStringLiteral("Test"), 13, 24, 11);
    localTest_->setAccessibleName(QStringLiteral("Test the local server"));
    connect(localTest_, &QAbstractButton::clicked, this, [this] { testLocalServer(); });
    local->addRow(new VRow(QStringLiteral("Models on the server"), false, kRowHeight, localTest_));
    column->addWidget(local);
    // The outcome under the card, as wide as the card: a server may list many models.
    localResult_ = settingsLabel(QString(), 13, VColor::secondary(), true);
    localResult_->setObjectName(QStringLiteral("localResult"));
    localResult_->setAccessibleName(QStringLiteral("Server models"));
    localResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    localResult_->setContentsMargins(2, 10, 2, 0);
    localResult_->hide();
    column->addWidget(localResult_);

    showPreferences();
    // The sheet, another window or a command-line run may write the same preferences.
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this](const QStringList& keys) {
        if (keys.contains(Prefs::aiProvider.key) || keys.contains(Prefs::aiBaseURL.key) ||
            keys.contains(Prefs::aiModel.key) || keys.contains(Prefs::agentLocalBaseURL.key) ||
            keys.contains(Prefs::agentLocalModel.key)) {
            showPreferences();
            showKeyState();
        }
    });
    refreshKey();
}

AIConnectSheet* CaptionsTextModelTab::connectSheet() const
{
    return sheet_;
}

AIConnectSheet* CaptionsTextModelTab::openConnectSheet()
{
    return AIConnectSheet::openOnce(sheet_, this, [this] { refreshKey(); });
}

void CaptionsTextModelTab::testLocalServer()
{
    if (testingLocal_) {
        return;
    }
    testingLocal_ = true;
    localTest_->setEnabled(false);
    localResult_->setText(QStringLiteral("Asking the server\u2026"));
    localResult_->show();
    const QPointer<CaptionsTextModelTab> self(this);
    QCoro::connect(OnDeviceAgent::serverModels(), this, [self](const Result<QStringList, QString>& models) {
        if (!self) {
            return;
        }
        self->testingLocal_ = false;
        self->localTest_->setEnabled(true);
        if (!models) {
            self->localResult_->setText(models.error());
        } else if (models->isEmpty()) {
            self->localResult_->setText(QStringLiteral("The server answers but lists no models."));
        } else {
            self->localResult_->setText(QStringLiteral("%1 model%2: %3")
                                            .arg(models->size())
                                            .arg(models->size() == 1 ? "" : "s")
                                            .arg(models->join(QStringLiteral(", "))));
        }
        emit self->localTestFinished();
    });
}

void CaptionsTextModelTab::refreshKey()
{
    hasKey_ = !isSnapshot_ && VorlenKeychain::string(VorlenKeychain::aiService, QStringLiteral("apiKey")).has_value();
    showKeyState();
}

void CaptionsTextModelTab::showPreferences()
{
    provider_->setSelection(Prefs::value(Prefs::aiProvider));
    for (const auto& [field, key] :
         {std::pair{baseURL_, &Prefs::aiBaseURL}, std::pair{model_, &Prefs::aiModel},
          std::pair{localURL_, &Prefs::agentLocalBaseURL}, std::pair{localModel_, &Prefs::agentLocalModel}}) {
        const QString stored = Prefs::value(*key);
        // Only a different text is set, so typing keeps its cursor.
        if (field->text() != stored) {
            field->setText(stored);
        }
    }
}

void CaptionsTextModelTab::showKeyState()
{
    const std::optional<AIProvider> provider = AIProviders::fromRawValue(Prefs::value(Prefs::aiProvider));
    if (hasKey_) {
        // Without a keyring service the key lives in this run's memory only.
        keyHint_->setText(VorlenKeychain::isPersistent() ? QStringLiteral("Stored in keyring")
                                                         : QStringLiteral("Kept until Vorlen quits (no keyring)"));
        keyButton_->setText(QStringLiteral("Change Key\u2026"));
    } else {
        keyHint_->setText(provider && AIProviders::isLocal(*provider) ? QStringLiteral("Not needed for local servers")
                                                                      : QStringLiteral("Not set"));
        keyButton_->setText(QStringLiteral("Connect\u2026"));
    }
    keyButton_->updateGeometry();
}

} // namespace vorlen
