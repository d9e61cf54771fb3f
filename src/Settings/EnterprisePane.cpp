#include "Settings/EnterprisePane.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/ActivitySpinner.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Platform/Network/Loopback.h"
#include "Settings/CaptionsPane.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace vorlen {
namespace {

constexpr int kEnterpriseTimeoutMilliseconds = 12000;
// A server description is a few short fields; an answer far larger is no description, and is not read into memory.
constexpr qint64 kDiscoveryReplyLimit = 64 * 1024;
const QString kDiscoveryPath = QStringLiteral("/.well-known/vorlen.json");

// Stores the server and its policy in one write, so that a failure leaves both as they were; reports a failure.
bool writeEnterprise(QWidget* parent, const QString& server, const QString& policy)
{
    const Result<void> written = PrefsStore::standard().apply(
        {{Prefs::enterpriseServer.key, JSONValue(server)}, {Prefs::enterpriseStoragePolicy.key, JSONValue(policy)}});
    if (!written) {
        SettingsAlerts::writeFailed(parent, written.error());
        return false;
    }
    return true;
}

// A filled circle with a check, or a filled triangle with an exclamation mark, in the status colour.
class EnterpriseStatusGlyph : public QWidget {
public:
    EnterpriseStatusGlyph() { setFixedSize(14, 14); }
    void setState(bool ok)
    {
        ok_ = ok;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = ok_ ? VColor::success() : CaptionsAITab::orangeDot();
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPen mark(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (ok_) {
            painter.drawEllipse(box);
            painter.setPen(mark);
            painter.setBrush(Qt::NoBrush);
            const QPointF tick[] = {{box.left() + box.width() * 0.28, box.top() + box.height() * 0.52},
                                    {box.left() + box.width() * 0.44, box.top() + box.height() * 0.68},
                                    {box.left() + box.width() * 0.72, box.top() + box.height() * 0.34}};
            painter.drawPolyline(tick, 3);
            return;
        }
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.setPen(mark);
        painter.drawLine(QPointF(box.center().x(), box.top() + 4.5), QPointF(box.center().x(), box.bottom() - 4.5));
        painter.drawPoint(QPointF(box.center().x(), box.bottom() - 2));
    }

private:
    bool ok_ = true;
};

} // namespace

QString EnterprisePane::exampleAddress()
{
    return QStringLiteral("https://publish.example.com");
}

std::optional<EnterpriseCheck> EnterprisePane::check(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    // Plain http only to this computer, where nothing travels over a network.
    const QString host = url.host(QUrl::FullyDecoded);
    if (scheme != QStringLiteral("https") && !(scheme == QStringLiteral("http") && Loopback::isLoopbackURL(url))) {
        return std::nullopt;
    }
    QString base = trimmed;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QString discovery = base + kDiscoveryPath;
    if (!QUrl(discovery, QUrl::StrictMode).isValid()) {
        return EnterpriseCheck{base, QString(), host};
    }
    return EnterpriseCheck{base, discovery, host};
}

EnterprisePane::EnterprisePane(QWidget* parent) : QWidget(parent), network_(new QNetworkAccessManager(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new VForm;
    outer->addWidget(form);

    QLabel* intro = settingsLabel(QStringLiteral("Connect Vorlen to your organization's managed publishing server."),
                                  11.5, VColor::footer(), true);
    intro->setContentsMargins(4, 0, 0, 0);
    form->addItem(intro);

    auto* section = new VSection(QStringLiteral("Managed Server"), std::nullopt);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 10, 0, 10);
    rows->setSpacing(6);

    auto* field = new VTextField(false);
    field->keepOwnFill();
    field_ = field;
    field_->setAccessibleName(QStringLiteral("Server address"));
    field_->setPlaceholderText(exampleAddress());
    field_->setText(Prefs::value(Prefs::enterpriseServer));
    field_->setFixedHeight(23);
    field_->setTextMargins(7, 0, 7, 0);
    rows->addWidget(field_);
    rows->addWidget(
        settingsLabel(QStringLiteral("Enter the URL supplied by your administrator."), 13, VColor::secondary(), true));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    connect_ = new BlueButton(QStringLiteral("Validate & Connect"), 13, 24, 12);
    spinner_ = new ActivitySpinner(Qt::white, 0.9, 1.6);
    disconnect_ = new VButton(QStringLiteral("Disconnect"), 13, 24, 11);
    buttons->addWidget(connect_);
    buttons->addWidget(spinner_);
    buttons->addWidget(disconnect_);
    buttons->addStretch(1);
    rows->addLayout(buttons);

    statusRow_ = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(5);
    statusIcon_ = new EnterpriseStatusGlyph;
    statusText_ = settingsLabel(QString(), 12, VColor::success(), true);
    statusText_->setAccessibleDescription(QStringLiteral("Connection status"));
    statusLayout->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusLayout->addWidget(statusText_, 1);
    rows->addWidget(statusRow_);

    policy_ = settingsLabel(QString(), 11, VColor::secondary());
    policy_->setAccessibleDescription(QStringLiteral("Storage policy"));
    rows->addWidget(policy_);
    section->addRow(column);
    form->addItem(section);

    QObject::connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { validate(); });
    QObject::connect(connect_, &QAbstractButton::clicked, this, [this] { validate(); });
    QObject::connect(disconnect_, &QAbstractButton::clicked, this, [this] { disconnectServer(); });
    refresh();
}

EnterprisePane::~EnterprisePane() = default;

void EnterprisePane::validate()
{
    const std::optional<EnterpriseCheck> accepted = check(field_->text());
    if (!accepted) {
        status_ = Status{false, QStringLiteral("Enter a full https:// URL, for example %1.").arg(exampleAddress())};
        refresh();
        return;
    }
    if (accepted->discovery.isEmpty()) {
        return;
    }
    validating_ = true;
    status_.reset();
    refresh();

    QNetworkRequest request{QUrl(accepted->discovery)};
    request.setTransferTimeout(kEnterpriseTimeoutMilliseconds);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network_->get(request);
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        if (!*tooLarge && (received > kDiscoveryReplyLimit || total > kDiscoveryReplyLimit)) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge, found = *accepted] {
        reply->deleteLater();
        if (*tooLarge || reply->bytesAvailable() > kDiscoveryReplyLimit) {
            finish({false, QStringLiteral("The server's answer for %1 is larger than %2 KB; it isn't a server "
                                          "description.")
                               .arg(kDiscoveryPath)
                               .arg(kDiscoveryReplyLimit / 1024)});
            return;
        }
        const QVariant statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusCode.isValid()) {
            finish({false, QStringLiteral("Couldn't reach the server: %1").arg(reply->errorString())});
            return;
        }
        if (statusCode.toInt() != 200) {
            finish({false,
                    QStringLiteral("The server answered HTTP %1 for %2.").arg(statusCode.toInt()).arg(kDiscoveryPath)});
            return;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            finish({false, QStringLiteral("Couldn't reach the server: %1").arg(parseError.errorString())});
            return;
        }
        if (!document.isObject()) {
            finish({false, QStringLiteral("%1 isn't a JSON object.").arg(kDiscoveryPath)});
            return;
        }
        const QJsonObject object = document.object();
        const QString name = object.value(QStringLiteral("name")).isString()
                                 ? object.value(QStringLiteral("name")).toString()
                                 : found.host;
        const QString policy = object.value(QStringLiteral("storagePolicy")).isString()
                                   ? object.value(QStringLiteral("storagePolicy")).toString()
                                   : QStringLiteral("any");
        if (!writeEnterprise(this, found.base, policy)) {
            finish({false, QStringLiteral("Couldn't save the server's address.")});
            return;
        }
        finish({true, QStringLiteral("Connected to %1.").arg(name)});
    });
}

void EnterprisePane::finish(const Status& status)
{
    validating_ = false;
    status_ = status;
    refresh();
}

void EnterprisePane::disconnectServer()
{
    if (!writeEnterprise(this, QString(), QStringLiteral("any"))) {
        return;
    }
    status_.reset();
    refresh();
}

void EnterprisePane::refresh()
{
    const QString server = Prefs::value(Prefs::enterpriseServer);
    connect_->setEnabled(!field_->text().trimmed().isEmpty() && !validating_);
    spinner_->setVisible(validating_);
    disconnect_->setVisible(!server.isEmpty());
    std::optional<Status> shown = status_;
    if (!shown && !server.isEmpty()) {
        shown = Status{true, QStringLiteral("Connected to ") + server};
    }
    statusRow_->setVisible(shown.has_value());
    if (shown) {
        static_cast<EnterpriseStatusGlyph*>(statusIcon_)->setState(shown->ok);
        statusText_->setText(shown->message);
        // The label's colour comes from its style sheet, which a palette would not override.
        const QColor color = shown->ok ? VColor::success() : CaptionsAITab::orangeDot();
        statusText_->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    }
    policy_->setText(QStringLiteral("Storage policy: ") + Prefs::value(Prefs::enterpriseStoragePolicy));
}

} // namespace vorlen
