/*
 * Edits, saves and tests the settings of an S3-compatible bucket. Two copies of the configuration
 * drive the page: config_ follows the widgets, saved_ holds what was last loaded or stored, and
 * Save is enabled while they differ. Each edit handler writes into config_ and then calls
 * refresh(), which brings the dependent widgets in line with the members. save() and test() report
 * through setStatus(), which ends in refresh() as well. A test continues as a coroutine after
 * test() returns, working on its own copy of the settings and a guarded pointer to the pane.
 */
#include "Settings/CustomStoragePane.h"

#include "Design/ColorText.h"
#include "Design/FormRow.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Export/Cloud/S3Client.h"
#include "Platform/Network/Loopback.h"
#include "Platform/Network/SharedNetwork.h"
#include "Platform/Process/SnapshotMode.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>

namespace vorlen {
namespace {

const QColor kCustomStorageOrangeDot = colorFromHex(QStringLiteral("#F2A33A"));

// A wrapping text no wider than its maximum width. The page's layout asks a text's height at the page's width, which
// a plain label answers with the fewer lines it would have there, and the card above it was squeezed by the rest.
class CustomStorageText final : public QLabel {
public:
    CustomStorageText(const QString& text, QWidget* parent) : QLabel(text, parent) {}
    // Asked for the height at 800 pixels with a maximum width of 560, it answers for 560; asked
    // for 400, it answers for 400.
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};

QLabel* customStorageText(const QString& text, QWidget* parent)
{
    auto* label = new CustomStorageText(text, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(560);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VColor::secondary());
    label->setPalette(palette);
    return label;
}

// The page's title with its "BETA" badge.
QLayout* customStorageTitle(QWidget* page)
{
    auto* header = new QLabel(QStringLiteral("S3-Compatible Storage"), page);
    QFont headerFont = header->font();
    headerFont.setPixelSize(17);
    header->setFont(headerFont);
    auto* badge = new QLabel(QStringLiteral("BETA"), page);
    badge->setStyleSheet(QStringLiteral("QLabel { color: #6EA6FF; background: #1D3461; border-radius: 9px; "
                                        "padding: 0 7px; font-weight: bold; font-size: 10px; }"));
    badge->setFixedHeight(18);
    return FormBox::row(10, {header, badge, FormItem::space()});
}

// The outcome line of Save and Test: wraps to at most two lines.
QLabel* customStorageStatus()
{
    auto* status = new QLabel;
    status->setWordWrap(true);
    status->setMaximumHeight(2 * status->fontMetrics().lineSpacing() + 4);
    status->setObjectName(QStringLiteral("storageStatus"));
    QFont font = status->font();
    font.setPixelSize(12);
    status->setFont(font);
    return status;
}

} // namespace

CustomStoragePane::CustomStoragePane(QWidget* parent) : VForm(0, parent)
{
    // The developer snapshot mode never reads the keyring.
    const bool includeSecret = !SnapshotMode::isOn();
    // Both copies are loaded with the same flag so that they start out equal. If just one included
    // the secret, they could differ and Save would be enabled before the first edit.
    config_ = S3Config::load(includeSecret);
    saved_ = S3Config::load(includeSecret);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 4, 18, 0);
    column->setSpacing(0);
    column->addLayout(customStorageTitle(page));
    column->addSpacing(9);
    column->addWidget(customStorageText(
        QStringLiteral("Upload exports straight from this computer to your own bucket — Amazon S3, Cloudflare R2, "
                       "Backblaze B2, Wasabi, DigitalOcean Spaces, MinIO, or any S3-compatible endpoint — and share "
                       "a direct link. Nothing passes through Vorlen servers."),
        page));
    column->addSpacing(22);
    // Where the secret goes: the keyring when one runs (and always in a snapshot), otherwise this run's memory.
    const bool isKeyringKept = !includeSecret || VorlenKeychain::isPersistent();
    // Creates the widgets that refresh() dereferences without null checks, so it has to run before
    // the refresh() at the end of the constructor.
    column->addWidget(makeCard(page, isKeyringKept));
    if (!isKeyringKept) {
        column->addSpacing(10);
        auto* note = customStorageText(QStringLiteral("No system keyring is running, so the secret access key is "
                                                      "kept only until Vorlen quits."),
                                       page);
        note->setObjectName(QStringLiteral("keyringNote"));
        column->addWidget(note);
    }
    column->addSpacing(26);
    column->addWidget(customStorageText(
        QStringLiteral("Send an export to the bucket with File ▸ Share ▸ Export and Share Link…, or "
                       "with “Upload & Share (S3)” under Export to in the export dialog. Links use the public "
                       "base URL when set, otherwise a presigned link that expires after the chosen time.") +
            (isKeyringKept ? QStringLiteral(" The secret access key is stored in your system keyring.") : QString()),
        page));
    addItem(page);
    refresh();
}

// Builds the rows from the current config_ and keeps pointers to the controls that refresh() or
// selectProvider() updates later. Handlers are connected after the initial values are in place.
// The card and its rows belong to the page, so the stored pointers are non-owning.
VCard* CustomStoragePane::makeCard(QWidget* page, bool isKeyringKept)
{
    auto* card = new VCard(colorFromHex(QStringLiteral("#242424")), 12, page);
    Options providers;
    for (const S3Provider provider : S3Providers::allCases()) {
        providers.append({QVariant(S3Providers::rawValue(provider)), S3Providers::title(provider)});
    }
    auto* providerRow =
        new VPickerRow(QStringLiteral("Provider"), QVariant(S3Providers::rawValue(config_.provider)), providers);
    provider_ = providerRow->popup();
    // The popup carries raw strings, which are turned back into the enum here; a string that
    // matches no provider falls back to aws.
    connect(provider_, &VPopup::selectionEdited, this, [this](const QVariant& value) {
        selectProvider(S3Providers::fromRawValue(value.toString()).value_or(S3Provider::aws));
    });
    card->addRow(providerRow);
    // Endpoint and region get no placeholder here because theirs depend on the provider; refresh()
    // fills them in.
    endpoint_ = addField(*card, QStringLiteral("Endpoint URL"), QString(), &S3Config::endpoint);
    region_ = addField(*card, QStringLiteral("Region"), QString(), &S3Config::region);
    bucket_ = addField(*card, QStringLiteral("Bucket"), QStringLiteral("my-recordings"), &S3Config::bucket);
    accessKeyID_ = addField(*card, QStringLiteral("Access Key ID"), QStringLiteral("AKIA…"), &S3Config::accessKeyID);
    secret_ = addField(*card, QStringLiteral("Secret Access Key"),
                       isKeyringKept ? QStringLiteral("Stored in keyring")
                                     : QStringLiteral("Kept until Vorlen quits (no keyring)"),
                       &S3Config::secretAccessKey);
    // Only the display is masked: text() and the edit handler still work with the real characters.
    secret_->setEchoMode(QLineEdit::Password);
    publicBaseURL_ = addField(*card, QStringLiteral("Public base URL (optional)"),
                              QStringLiteral("https://cdn.example.com"), &S3Config::publicBaseURL);

    // The values are seconds: 3600, 24 × 3600 = 86400 and 7 × 86400 = 604800. They are wrapped as
    // qlonglong here and in refresh(), so an option and the selection hold the same QVariant type.
    auto* expiryRow = new VPickerRow(QStringLiteral("Link expiry"), QVariant(qlonglong(config_.linkExpiry)),
                                     Options{{QVariant(qlonglong(3600)), QStringLiteral("1 hour")},
                                             {QVariant(qlonglong(86400)), QStringLiteral("1 day")},
                                             {QVariant(qlonglong(604800)), QStringLiteral("7 days")}});
    linkExpiry_ = expiryRow->popup();
    connect(linkExpiry_, &VPopup::selectionEdited, this, [this](const QVariant& value) {
        config_.linkExpiry = value.toLongLong();
        refresh();
    });
    card->addRow(expiryRow);
    auto* pathStyleRow = new VToggle(QStringLiteral("Use path-style URLs"), config_.pathStyle);
    pathStyle_ = pathStyleRow->settingSwitch();
    connect(pathStyle_, &VSwitch::toggled, this, [this](bool isOn) {
        config_.pathStyle = isOn;
        refresh();
    });
    card->addRow(pathStyleRow);

    save_ = new BlueButton(QStringLiteral("Save"), 13, 24, 12);
    connect(save_, &DesignButton::clicked, this, &CustomStoragePane::save);
    testButton_ = new VButton(QStringLiteral("Test Connection"), 13, 24, 11);
    connect(testButton_, &DesignButton::clicked, this, &CustomStoragePane::test);
    progress_ = new QLabel(QStringLiteral("Testing…"));
    progress_->setAccessibleName(QStringLiteral("Testing"));
    statusLabel_ = customStorageStatus();
    auto* buttons = FormPanel::row(10, {save_, testButton_, progress_, {statusLabel_, 1}});
    // The fixed height keeps the card from changing size when the progress text or the outcome
    // line appears or disappears.
    buttons->setFixedHeight(46);
    card->addRow(buttons);
    // Its rows keep their full heights beside the wrapping texts of the page.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return card;
}

// The pointer to member lets one handler serve every text setting: with &S3Config::bucket, typing
// writes config_.bucket. QLineEdit emits textEdited for the user's typing but not for setText(),
// so filling a field from code neither runs this handler nor causes a loop.
QLineEdit* CustomStoragePane::addField(VCard& card, const QString& title, const QString& placeholder,
                                       QString S3Config::*member)
{
    auto* row = new VFieldRow(title, placeholder);
    QLineEdit* field = row->field();
    field->setText(config_.*member);
    connect(field, &QLineEdit::textEdited, this, [this, member](const QString& text) {
        config_.*member = text;
        refresh();
    });
    card.addRow(row);
    return field;
}

// Replaces a field when it is empty or still equals the previous provider's suggestion; anything
// else counts as typed by the user and stays. Bucket, keys, public URL and link expiry are left
// alone.
void CustomStoragePane::selectProvider(S3Provider provider)
{
    // Remembered before the overwrite, since the comparisons below need the previous provider's
    // suggestions.
    const S3Provider old = config_.provider;
    config_.provider = provider;
    // Tested before the region is replaced, because effectiveRegion() reads config_ and the
    // endpoint has to be compared while the earlier region is still there.
    if (config_.endpoint.isEmpty() || config_.endpoint == S3Providers::endpoint(old, config_.effectiveRegion())) {
        config_.endpoint = S3Providers::endpoint(provider, S3Providers::defaultRegion(provider));
    }
    if (config_.region.isEmpty() || config_.region == S3Providers::defaultRegion(old)) {
        config_.region = S3Providers::defaultRegion(provider);
    }
    // Set without a comparison, so a path-style choice made by hand is replaced on a provider
    // change.
    config_.pathStyle = S3Providers::prefersPathStyle(provider);
    // setText() does not emit textEdited, so the fields are updated by hand and refresh() is
    // called explicitly.
    endpoint_->setText(config_.endpoint);
    region_->setText(config_.region);
    refresh();
}

void CustomStoragePane::save()
{
    const Result<void> stored = config_.save();
    if (stored.has_value()) {
        // Has to come before setStatus(), whose refresh() compares the two copies and thereby
        // disables Save. On a failed save saved_ stays as it was, so the button remains enabled
        // for another try.
        saved_ = config_;
        // Stored as typed, but uploads will refuse it: say so now rather than after an export.
        const std::optional<QUrl> endpoint = config_.resolvedEndpoint();
        if (endpoint && endpoint->scheme() == QLatin1String("http") && !Loopback::isLoopbackURL(*endpoint)) {
            setStatus(false, QStringLiteral("Saved, but uploads will be refused: plain http is used only for a "
                                            "storage server on this computer. Enter an https:// endpoint URL."));
        } else {
            setStatus(true, QStringLiteral("Saved."));
        }
    } else {
        setStatus(false, stored.error().message);
    }
}

// Ends in testFinished on both paths while the pane exists. If no client can be made, the signal
// is emitted before test() returns, so a listener has to be connected before the call.
void CustomStoragePane::test()
{
    testing_ = true;
    status_.reset();
    // The request and its message use this copy, so edits made while the test is running do not
    // affect them.
    const S3Config copy = config_;
    auto made = S3Client::make(copy, sharedNetwork());
    if (!made.has_value()) {
        // This refreshes while testing_ is still true, so a second refresh() follows the reset to
        // hide the progress text and enable the button again.
        setStatus(false, made.error().errorDescription());
        testing_ = false;
        refresh();
        emit testFinished();
        return;
    }
    refresh();
    std::shared_ptr<S3Client> client(std::move(made).value());
    // Everything the coroutine needs is passed as a parameter, because parameters are copied into
    // its frame. Captures would live in the temporary lambda object, which is destroyed at the end
    // of this statement, before the request is answered. The shared pointer keeps the client alive
    // until then.
    [](std::shared_ptr<S3Client> client, QPointer<CustomStoragePane> pane, QString bucket) -> QCoro::Task<void> {
        const Result<int, S3Error> status = co_await client->headBucket();
        // The pane may have been deleted during the wait, so this check has to come before any use
        // of it. In that case no signal is emitted.
        if (!pane) {
            co_return;
        }
        // Any successful result counts as reachable; the number itself is not examined.
        if (status.has_value()) {
            pane->setStatus(true, QStringLiteral("Connected — bucket “") + bucket + QStringLiteral("” is reachable."));
        } else {
            pane->setStatus(false, status.error().errorDescription());
        }
        pane->testing_ = false;
        pane->refresh();
        emit pane->testFinished();
    }(client, QPointer<CustomStoragePane>(this), copy.bucket);
}

void CustomStoragePane::setStatus(bool ok, const QString& message)
{
    status_ = {ok, message};
    refresh();
}

// Safe to repeat, since it derives widget states from the members and changes none of them. It
// leaves the text of the fields alone and sets just their placeholders, so the cursor does not
// jump while the user types.
void CustomStoragePane::refresh()
{
    provider_->setSelection(QVariant(S3Providers::rawValue(config_.provider)));
    endpoint_->setPlaceholderText(S3Providers::endpoint(config_.provider, config_.effectiveRegion()));
    region_->setPlaceholderText(S3Providers::defaultRegion(config_.provider));
    pathStyle_->setOn(config_.pathStyle);
    linkExpiry_->setSelection(QVariant(qlonglong(config_.linkExpiry)));
    // A comparison rather than a flag: typing a character and deleting it again makes the copies
    // equal and disables Save.
    save_->setEnabled(config_ != saved_);
    testButton_->setEnabled(!testing_);
    progress_->setVisible(testing_);
    statusLabel_->setVisible(status_.has_value());
    if (status_) {
        statusLabel_->setText((status_->first ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + status_->second);
        QPalette palette = statusLabel_->palette();
        palette.setColor(QPalette::WindowText, status_->first ? VColor::success() : kCustomStorageOrangeDot);
        statusLabel_->setPalette(palette);
        // The accessible name is the message without the leading symbol.
        statusLabel_->setAccessibleName(status_->second);
    }
}

} // namespace vorlen
