#include "Settings/AIConnectSheet.h"

#include "Agent/Assistant/AIAssistantKey.h"
#include "Agent/Assistant/AIProvider.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/ActivitySpinner.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/VPopup.h"
#include "Platform/Process/SnapshotMode.h"
#include "Platform/Secrets/VorlenKeychain.h"
#include "Settings/CaptionsPane.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace vorlen {

namespace {

const QString kKeyAccount = QStringLiteral("apiKey");
constexpr int kSheetWidth = 460;
constexpr int kInset = 20;

QLineEdit* sheetField(const QString& placeholder, const QString& accessibleName)
{
    auto* field = new VTextField(true);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    field->setMinimumWidth(300);
    field->keepOwnFill();
    return field;
}

} // namespace

Options aiProviderOptions()
{
    Options options;
    for (const AIProvider provider : AIProviders::all()) {
        options.append({AIProviders::rawValue(provider), AIProviders::title(provider)});
    }
    return options;
}

void chooseAIProvider(QWidget* parent, const QString& raw)
{
    if (!writePref(parent, Prefs::aiProvider, raw)) {
        return;
    }
    const std::optional<AIProvider> provider = AIProviders::fromRawValue(raw);
    if (!provider) {
        return;
    }
    if (const std::optional<QString> url = AIProviders::baseURL(*provider)) {
        writePref(parent, Prefs::aiBaseURL, *url);
    }
    if (const std::optional<QString> model = AIProviders::model(*provider)) {
        writePref(parent, Prefs::aiModel, *model);
    }
}

AIConnectSheet* AIConnectSheet::openOnce(QPointer<AIConnectSheet>& sheet, QWidget* owner,
                                         std::function<void()> finished)
{
    if (sheet) {
        return sheet;
    }
    sheet = new AIConnectSheet(owner->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, owner, [&sheet, finished = std::move(finished)] {
        sheet = nullptr;
        finished();
    });
    sheet->open();
    return sheet;
}

AIConnectSheet::AIConnectSheet(QWidget* parent) : QDialog(parent), isSnapshot_(SnapshotMode::isOn())
{
    setObjectName(QStringLiteral("aiConnectSheet"));
    setWindowTitle(QStringLiteral("Connect an assistant"));
    setAccessibleName(QStringLiteral("Connect an assistant"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SettingsColors::windowBG());
    palette.setColor(QPalette::Base, SettingsColors::windowBG());
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedWidth(kSheetWidth + 2 * kInset);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SymbolView(QStringLiteral("sparkles"), 20, SettingsStyle::link(), 24));
    header->addWidget(settingsLabel(QStringLiteral("Connect an assistant"), 15, Qt::white, false, QFont::DemiBold));
    header->addStretch(1);
    column->addLayout(header);

    const QString explanation =
        isSnapshot_ || VorlenKeychain::isPersistent()
            ? QStringLiteral("Paste an API key for any OpenAI-compatible endpoint. The key is stored in your system "
                             "keyring and only sent to the base URL below.")
            : QStringLiteral(
                  "Paste an API key for any OpenAI-compatible endpoint. The key is only sent to the base URL "
                  "below. No keyring service is running, so the key is kept only until Vorlen quits.");
    column->addWidget(settingsLabel(explanation, 12, VColor::secondary(), true));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const auto addRow = [grid](int row, const QString& title, QWidget* control) {
        grid->addWidget(settingsLabel(title, 13, VColor::rowText()), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, row, 1);
    };
    provider_ = new VPopup(aiProviderOptions(), Prefs::value(Prefs::aiProvider), 13);
    provider_->setAccessibleName(QStringLiteral("Provider"));
    connect(provider_, &VPopup::selectionEdited, this,
            [this](const QVariant& value) { chooseProvider(value.toString()); });
    addRow(0, QStringLiteral("Provider"), provider_);
    grid->setAlignment(provider_, Qt::AlignLeft);
    baseURL_ = sheetField(AIProviders::baseURL(AIProvider::openai).value_or(QString()), QStringLiteral("Base URL"));
    connect(baseURL_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writePref(this, Prefs::aiBaseURL, text); });
    addRow(1, QStringLiteral("Base URL"), baseURL_);
    key_ = sheetField(QStringLiteral("sk-\u2026"), QStringLiteral("API key"));
    key_->setEchoMode(QLineEdit::Password);
    addRow(2, QStringLiteral("API key"), key_);
    model_ = sheetField(QStringLiteral("gpt-4o-mini"), QStringLiteral("Model"));
    connect(model_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writePref(this, Prefs::aiModel, text); });
    addRow(3, QStringLiteral("Model"), model_);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    resultRow_ = new QWidget;
    auto* resultLine = new QHBoxLayout(resultRow_);
    resultLine->setContentsMargins(0, 0, 0, 0);
    resultLine->setSpacing(6);
    resultSymbol_ = new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, VColor::success(), 14);
    resultLine->addWidget(resultSymbol_, 0, Qt::AlignTop);
    resultText_ = settingsLabel(QString(), 12, Qt::white, true);
    resultText_->setObjectName(QStringLiteral("keyTestResult"));
    resultLine->addWidget(resultText_, 1);
    column->addWidget(resultRow_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    disconnect_ = new VButton(QStringLiteral("Disconnect"));
    connect(disconnect_, &QAbstractButton::clicked, this, &AIConnectSheet::disconnectKey);
    buttons->addWidget(disconnect_);
    buttons->addStretch(1);
    spinner_ = new ActivitySpinner(Qt::white, 0.9, 1.6);
    spinner_->setAccessibleName(QStringLiteral("Testing"));
    buttons->addWidget(spinner_);
    test_ = new VButton(QStringLiteral("Test"));
    connect(test_, &QAbstractButton::clicked, this, &AIConnectSheet::test);
    buttons->addWidget(test_);
    cancel_ = new VButton(QStringLiteral("Cancel"));
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    save_ = new BlueButton(QStringLiteral("Save"), 13, 24, 12);
    connect(save_, &QAbstractButton::clicked, this, &AIConnectSheet::save);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    if (!isSnapshot_) {
        key_->setText(VorlenKeychain::string(VorlenKeychain::aiService, kKeyAccount).value_or(QString()));
    }
    showPreferences();
    // The preferences may change under the sheet (the tab, another window, a command-line run).
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this](const QStringList& keys) {
        if (keys.contains(Prefs::aiProvider.key) || keys.contains(Prefs::aiBaseURL.key) ||
            keys.contains(Prefs::aiModel.key)) {
            showPreferences();
        }
    });
    refresh();
}

void AIConnectSheet::showPreferences()
{
    provider_->setSelection(Prefs::value(Prefs::aiProvider));
    // Only a different text is set, so typing keeps its cursor.
    for (const auto& [field, key] : {std::pair{baseURL_, &Prefs::aiBaseURL}, std::pair{model_, &Prefs::aiModel}}) {
        const QString stored = Prefs::value(*key);
        if (field->text() != stored) {
            field->setText(stored);
        }
    }
}

void AIConnectSheet::chooseProvider(const QString& raw)
{
    chooseAIProvider(this, raw);
    showPreferences();
}

void AIConnectSheet::test()
{
    if (testing_) {
        return;
    }
    testing_ = true;
    result_.reset();
    refresh();
    [](QPointer<AIConnectSheet> sheet, QString baseURL, QString key) -> QCoro::Task<void> {
        const std::optional<QString> failure = co_await AIAssistantKey::test(std::move(baseURL), std::move(key));
        if (!sheet) {
            co_return;
        }
        sheet->testing_ = false;
        sheet->result_ = failure ? std::pair{false, *failure}
                                 : std::pair{true, QStringLiteral("Connected \u2014 the endpoint accepted the key.")};
        sheet->refresh();
        emit sheet->testFinished();
    }(QPointer<AIConnectSheet>(this), Prefs::value(Prefs::aiBaseURL), key_->text());
}

void AIConnectSheet::save()
{
    if (isSnapshot_) {
        accept();
        return;
    }
    const QString trimmed = key_->text().trimmed();
    if (!VorlenKeychain::set(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed),
                             VorlenKeychain::aiService, kKeyAccount)) {
        keyringRefused(trimmed.isEmpty() ? QStringLiteral("Couldn't remove the key from the keyring.")
                                         : QStringLiteral("Couldn't store the key in the keyring."));
        return;
    }
    accept();
}

void AIConnectSheet::disconnectKey()
{
    if (isSnapshot_) {
        accept();
        return;
    }
    if (!VorlenKeychain::set(std::nullopt, VorlenKeychain::aiService, kKeyAccount)) {
        keyringRefused(QStringLiteral("Couldn't remove the key from the keyring."));
        return;
    }
    accept();
}

void AIConnectSheet::keyringRefused(const QString& message)
{
    // The sheet stays, with the typed key, so the person can unlock the keyring and save again.
    result_ = std::pair{false, message};
    refresh();
}

void AIConnectSheet::refresh()
{
    disconnect_->setVisible(!isSnapshot_ && VorlenKeychain::string(VorlenKeychain::aiService, kKeyAccount).has_value());
    spinner_->setVisible(testing_);
    test_->setEnabled(!testing_);
    resultRow_->setVisible(result_.has_value());
    if (result_) {
        resultSymbol_->setName(result_->first ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("exclamationmark.triangle.fill"));
        resultSymbol_->setColor(result_->first ? VColor::success() : CaptionsAITab::orangeDot());
        resultText_->setText(result_->second);
        resultText_->setAccessibleName(result_->second);
    }
}

void AIConnectSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vorlen
