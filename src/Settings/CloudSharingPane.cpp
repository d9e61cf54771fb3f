/*
 * Builds a settings page that lists three cloud drives and opens an explanatory dialog for the one
 * whose button is clicked. The constructor lays out a card with one row per provider, taking
 * names, detail text and help link from the CloudProviders functions. A row's Connect button leads
 * to connectProvider(), which records the provider in connecting_, creates the dialog in sheet_
 * and returns while it is still open. The dialog's finished signal resets both members, so they
 * are set and cleared as a pair. No account state is kept: the status text is fixed when the row
 * is built.
 */
#include "Settings/CloudSharingPane.h"

#include "Design/ColorText.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsUtil.h"
#include "Settings/SettingsPane.h"
#include "Settings/SettingsWidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlen {
namespace {

QLabel* cloudSharingLabel(const QString& text, double pixels, const QColor& color, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(int(pixels + 0.5));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The grey status dot every row shows.
class CloudSharingDot : public QWidget {
public:
    CloudSharingDot() { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromHex(QStringLiteral("#9A9A9F")));
        painter.drawEllipse(rect());
    }
};

// The connect sheet: OK is its default button, so Return closes it.
class CloudConnectSheet : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Accepts directly instead of leaving Return to QDialog, which looks for a default
        // QPushButton. The keypad's Enter arrives as Key_Enter, so both codes are tested. Other
        // keys go on to QDialog, where Escape rejects the dialog; that emits finished too, so the
        // pane's cleanup runs either way.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

// The result also forms the row's object name, for example googleDriveRow, so changing a string
// here renames that widget. The switch has no default case: a value outside the three enumerators
// ends in the empty string.
QString CloudProviders::rawValue(CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::googleDrive:
        return QStringLiteral("googleDrive");
    case CloudProvider::dropbox:
        return QStringLiteral("dropbox");
    case CloudProvider::oneDrive:
        return QStringLiteral("oneDrive");
    }
    return {};
}

QString CloudProviders::title(CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::googleDrive:
        return QStringLiteral("Google Drive");
    case CloudProvider::dropbox:
        return QStringLiteral("Dropbox");
    case CloudProvider::oneDrive:
        return QStringLiteral("OneDrive");
    }
    return {};
}

// Only Dropbox has a text of its own; a provider added later gets the general sentence unless it
// is handled here.
QString CloudProviders::detail(CloudProvider provider)
{
    return provider == CloudProvider::dropbox ? QStringLiteral("Vorlen only gets its own Apps/Vorlen folder.")
                                              : QStringLiteral("Connect in the browser to upload exports.");
}

QString CloudProviders::helpURL(CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::googleDrive:
        return QStringLiteral("https://support.google.com/drive/");
    case CloudProvider::dropbox:
        return QStringLiteral("https://help.dropbox.com/integrations/third-party-apps");
    case CloudProvider::oneDrive:
        return QStringLiteral("https://support.microsoft.com/onedrive");
    }
    return {};
}

CloudSharingPane::CloudSharingPane(SettingsNavigation& navigation, QWidget* parent)
    : VForm(0, parent), navigation_(navigation)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(3, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(cloudSharingLabel(QStringLiteral("Connect an account, then pick it when you share from Export."),
                                        11.5, VColor::footer()));
    column->addSpacing(19);

    auto* card = new VCard(SettingsStyle::cardBG(), 0);
    // The order of this list is the order of the rows. A provider added to the enum gets no row
    // until it is listed here too.
    for (const CloudProvider provider : {CloudProvider::googleDrive, CloudProvider::dropbox, CloudProvider::oneDrive}) {
        auto* row = new QWidget;
        row->setObjectName(CloudProviders::rawValue(provider) + QStringLiteral("Row"));
        row->setMinimumHeight(64);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 14, 8);
        line->setSpacing(0);
        line->addWidget(new CloudSharingDot, 0, Qt::AlignTop);
        line->addSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = cloudSharingLabel(CloudProviders::title(provider), 13, colorFromHex(QStringLiteral("#ECECEC")));
        QFont titleFont = title->font();
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        texts->addWidget(title);
        texts->addWidget(cloudSharingLabel(QStringLiteral("Not connected"), 11.5, VColor::secondary()));
        texts->addWidget(cloudSharingLabel(CloudProviders::detail(provider), 11.5, VColor::secondary()));
        line->addLayout(texts);
        line->addStretch(1);
        // The stretch takes up spare width and keeps the buttons at the right edge; these 12
        // pixels remain as the least gap when the texts leave nothing to spare.
        line->addSpacing(12);
        auto* connectButton = new VButton(QStringLiteral("Connect"), 13, 23, 12);
        connectButton->setAccessibleName(QStringLiteral("Connect ") + CloudProviders::title(provider));
        // The provider is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(connectButton, &DesignButton::clicked, this, [this, provider] { connectProvider(provider); });
        line->addWidget(connectButton, 0, Qt::AlignTop);
        line->addSpacing(18);
        auto* more = new QToolButton;
        more->setText(QStringLiteral("…"));
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton { color: #DADADA; border: none; } "
                                           "QToolButton::menu-indicator { image: none; }"));
        more->setAccessibleName(QStringLiteral("More options for ") + CloudProviders::title(provider));
        // QToolButton::setMenu() does not take ownership, so the button is made the menu's parent
        // and deletes it.
        auto* menu = new QMenu(more);
        // This local name hides QObject::disconnect for the rest of the loop body.
        QAction* disconnect = menu->addAction(QStringLiteral("Disconnect"));
        disconnect->setEnabled(false);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Learn more…"), this,
                        [provider] { SettingsUtil::open(CloudProviders::helpURL(provider)); });
        more->setMenu(menu);
        line->addWidget(more, 0, Qt::AlignTop);
        card->addRow(row);
    }
    column->addWidget(card);
    column->addSpacing(25);
    column->addWidget(cloudSharingLabel(QStringLiteral("Nothing uploads unless you turn on Share via link."), 11.5,
                                        VColor::footer()));
    addItem(page);
}

void CloudSharingPane::connectProvider(CloudProvider provider)
{
    connecting_ = provider;
    const QString title = CloudProviders::title(provider);
    sheet_ = new CloudConnectSheet(window());
    // Qt deletes the sheet once it has closed, which is why the finished handler below must clear
    // sheet_; otherwise sheet() would return a dangling pointer.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setWindowTitle(QStringLiteral("Connect ") + title);
    sheet_->setFixedWidth(440);
    QPalette palette = sheet_->palette();
    palette.setColor(QPalette::Window, SettingsColors::windowBG());
    palette.setColor(QPalette::WindowText, Qt::white);
    sheet_->setPalette(palette);
    auto* column = new QVBoxLayout(sheet_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = cloudSharingLabel(QStringLiteral("Connect ") + title, 15, Qt::white);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    heading->setObjectName(QStringLiteral("connectHeading"));
    column->addWidget(heading);
    auto* explanation = cloudSharingLabel(
        title +
            QStringLiteral(" sign-in happens in your browser with OAuth, so Vorlen never sees your password. Cloud "
                           "sign-in isn't configured in this build of Vorlen yet, so ") +
            title + QStringLiteral(" can't be connected right now."),
        12.5, VColor::secondary());
    explanation->setWordWrap(true);
    explanation->setObjectName(QStringLiteral("connectExplanation"));
    column->addWidget(explanation);
    auto* alternative =
        cloudSharingLabel(QStringLiteral("You can share exports today with your own S3-compatible bucket (Amazon S3, "
                                         "Cloudflare R2, Backblaze B2, MinIO and others)."),
                          12.5, VColor::secondary());
    alternative->setWordWrap(true);
    column->addWidget(alternative);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* useStorage = new VButton(QStringLiteral("Use Custom Storage instead"), 13, 24, 11);
    auto* ok = new BlueButton(QStringLiteral("OK"), 13, 24, 12);
    buttons->addWidget(useStorage);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(ok, &DesignButton::clicked, sheet_, &QDialog::accept);
    // accept() emits finished before it returns, so sheet_ is already null when the next line runs
    // and must not be used there. The sheet itself is deleted later, from the event loop, so the
    // clicked button outlives its handler.
    connect(useStorage, &DesignButton::clicked, this, [this] {
        sheet_->accept();
        navigation_.setPane(SettingsPane::storage);
    });
    connect(sheet_, &QDialog::finished, this, [this] {
        connecting_.reset();
        sheet_ = nullptr;
    });
    // show() returns at once, unlike exec(), so connecting() and sheet() can be read while the
    // sheet is open and its outcome arrives through the signals above.
    sheet_->setModal(true);
    sheet_->show();
}

} // namespace vorlen
