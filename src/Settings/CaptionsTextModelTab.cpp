#include "Settings/CaptionsTextModelTab.h"

#include "Agent/Assistant/AIProvider.h"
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
#include <QVBoxLayout>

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
    // The settings window's style sheet would otherwise paint a light base over the field's own dark fill.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                             .arg(VColor::rowText().name()));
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

    Options providers;
    for (const AIProvider provider : AIProviders::all()) {
        providers.append({AIProviders::rawValue(provider), AIProviders::title(provider)});
    }
    auto* providerRow = new VPickerRow(QStringLiteral("Provider"), Prefs::value(Prefs::aiProvider), providers);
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

    showPreferences();
    // The sheet, another window or a command-line run may write the same preferences.
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this](const QStringList& keys) {
        if (keys.contains(Prefs::aiProvider.key) || keys.contains(Prefs::aiBaseURL.key) ||
            keys.contains(Prefs::aiModel.key)) {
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
    if (sheet_) {
        return sheet_;
    }
    sheet_ = new AIConnectSheet(window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setWindowModality(Qt::WindowModal);
    connect(sheet_, &QDialog::finished, this, [this] {
        sheet_ = nullptr;
        refreshKey();
    });
    sheet_->open();
    return sheet_;
}

void CaptionsTextModelTab::refreshKey()
{
    hasKey_ = !isSnapshot_ && VorlenKeychain::string(VorlenKeychain::aiService, QStringLiteral("apiKey")).has_value();
    showKeyState();
}

void CaptionsTextModelTab::showPreferences()
{
    provider_->setSelection(Prefs::value(Prefs::aiProvider));
    for (const auto& [field, key] : {std::pair{baseURL_, &Prefs::aiBaseURL}, std::pair{model_, &Prefs::aiModel}}) {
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
        keyHint_->setText(QStringLiteral("Stored in keyring"));
        keyButton_->setText(QStringLiteral("Change Key\u2026"));
    } else {
        keyHint_->setText(provider && AIProviders::isLocal(*provider) ? QStringLiteral("Not needed for local servers")
                                                                      : QStringLiteral("Not set"));
        keyButton_->setText(QStringLiteral("Connect\u2026"));
    }
    keyButton_->updateGeometry();
}

} // namespace vorlen
