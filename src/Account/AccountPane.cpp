/*
 * Builds the account settings page from the current session, the loaded usage figures and device
 * rows, and runs the sign-out and delete actions. Each showing starts load(), which stores what
 * the server returns in the pane's fields and calls rebuild(); a session change also calls
 * rebuild(), which makes a fresh form from those fields. The action methods ask for confirmation,
 * disable the buttons and start a coroutine. The pane can be destroyed while a coroutine is
 * suspended, so each one keeps a QPointer to it and must test that before touching members again.
 * The Account is held by reference and has to outlive both the pane and its running tasks.
 */
#include "Account/AccountPane.h"

#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Platform/Network/Loopback.h"
#include "Services/Account/Account.h"
#include "Settings/SettingsBindings.h"

#include <QCoroCore>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

// Stands for figures that have not been loaded, so that they can be told apart from a real zero.
const QString kAccountDash = QStringLiteral("\u2014");

// The size is rounded to the nearest whole pixel, since setPixelSize takes an int: 12.5 becomes
// 13. The label has no parent yet; the layout or row it is put in takes it over.
QLabel* accountLabel(const QString& text, double pixels, const QColor& color)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(int(pixels + 0.5));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The user's picture in a 32-pixel circle over their initial on a coloured disc; the initial stays while the
// picture loads or when it cannot be had.
class AccountAvatar : public QWidget {
public:
    // The constructor starts the download itself, so every rebuild of the pane that shows an
    // avatar requests the picture again. The network manager is shared and belongs to the pane,
    // not to the avatar.
    AccountAvatar(const QString& name, std::optional<QUrl> url, QNetworkAccessManager& network) : name_(name)
    {
        setFixedSize(32, 32);
        setAccessibleName(QStringLiteral("Picture of %1").arg(name));
        // Pictures come from the sign-in provider's profile: only over https (or from this computer).
        if (!url || !(url->scheme() == QStringLiteral("https") ||
                      (url->scheme() == QStringLiteral("http") && Loopback::isLoopbackURL(*url)))) {
            return;
        }
        QNetworkRequest request(*url);
        request.setTransferTimeout(20000);
        QNetworkReply* reply = network.get(request);
        // A rebuild can delete this avatar before the reply arrives. The reply, not the avatar, is
        // the connection's context, so the handler still runs then and releases the reply; the
        // guarded pointer tells it to leave the picture alone.
        QPointer<AccountAvatar> self(this);
        QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply] {
            reply->deleteLater();
            if (!self || reply->error() != QNetworkReply::NoError) {
                return;
            }
            QImage image;
            // Bytes that do not decode as an image are dropped, which leaves the initial showing.
            if (image.loadFromData(reply->readAll())) {
                self->picture_ = image;
                self->update();
            }
        });
    }
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        painter.fillPath(circle, QColor(0xB2, 0x2D, 0x5B));
        if (!name_.isEmpty()) {
            QFont font = this->font();
            font.setPixelSize(15);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, name_.left(1).toUpper());
        }
        if (!picture_.isNull()) {
            painter.setClipPath(circle);
            // Scales the picture to cover the whole circle and centres it, so the overflow is cut
            // rather than the picture squashed. A 200 by 100 picture becomes 64 by 32 in the
            // 32-pixel square and is drawn from x = (32 - 64) / 2 = -16, losing 16 pixels on
            // either side.
            const QSize filled = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture_);
        }
    }

private:
    QString name_;
    QImage picture_;
};

// One line, left-aligned, shortened in the middle when it does not fit.
class AccountDetailLine : public QLabel {
public:
    using QLabel::QLabel;
    // A plain label asks for the full width of its text. With a minimum width of zero the layout
    // may make this one narrower than its text, which is when the shortening in paintEvent takes
    // effect.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Draws the text itself instead of calling QLabel, because the label would cut off a long
    // line. The stored text stays whole, and the shortened form is worked out again at each paint
    // from the current width.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()));
    }
};

// Only a count of exactly 1 goes without the "s", so 0 gives "0 seconds".
QString accountPlural(qint64 count, const QString& unit)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(unit, count == 1 ? QString() : QStringLiteral("s"));
}

// English relative phrases in the style of "3 days ago" and "in 2 hours".
QString accountRelative(qint64 secondsAgo)
{
    const qint64 magnitude = std::llabs(secondsAgo);
    struct Unit {
        qint64 seconds;
        const char* name;
    };
    // Ordered from largest to smallest, because the loop stops at the first unit that fits.
    // Division drops the remainder: 10 days is 864000 seconds, which misses a month but reaches a
    // week, so it reads "1 week". A month counts as 30 days and a year as 365, so 364 days reads
    // "12 months". Below 60 seconds the phrase in seconds stands.
    const Unit units[] = {{365LL * 86400, "year"}, {30LL * 86400, "month"}, {7LL * 86400, "week"},
                          {86400, "day"},          {3600, "hour"},          {60, "minute"}};
    QString phrase = accountPlural(magnitude, QStringLiteral("second"));
    for (const Unit& unit : units) {
        if (magnitude >= unit.seconds) {
            phrase = accountPlural(magnitude / unit.seconds, QString::fromUtf8(unit.name));
            break;
        }
    }
    // A positive value lies in the past and a negative one in the future: 7200 gives "2 hours ago"
    // and -7200 gives "in 2 hours". Zero counts as past.
    return secondsAgo >= 0 ? phrase + QStringLiteral(" ago") : QStringLiteral("in ") + phrase;
}

// A missing key and a value that is not a string both give nullopt, so callers need a single
// fallback for either case.
std::optional<QString> accountText(const JSONValue::Object& row, const char* key)
{
    const auto found = row.find(QString::fromUtf8(key));
    return found == row.end() ? std::nullopt : found->second.stringValue();
}

} // namespace

// One staged value for the whole process, returned by reference so that a caller can set or clear
// it. While it is set, load() shows its figures and devices and asks the server for nothing.
std::optional<AccountPane::Preview>& AccountPane::preview()
{
    static std::optional<Preview> staged;
    return staged;
}

// A provider that is not in this list gives nullopt, not its raw name, and the detail line then
// shows the email address alone, if there is one.
std::optional<QString> AccountPane::providerLine(const std::optional<QString>& provider)
{
    if (!provider) {
        return std::nullopt;
    }
    if (*provider == QStringLiteral("google")) {
        return QStringLiteral("Signed in with Google");
    }
    if (*provider == QStringLiteral("apple")) {
        return QStringLiteral("Signed in with Apple");
    }
    if (*provider == QStringLiteral("github")) {
        return QStringLiteral("Signed in with GitHub");
    }
    if (*provider == QStringLiteral("email")) {
        return QStringLiteral("Signed in with an email code");
    }
    return std::nullopt;
}

// Turns a number from the server into a count. A null pointer, a value that is not a number, NaN
// and infinity all become 0, so the formatters below need no checks of their own.
qint64 AccountPane::wholeNumber(const JSONValue* value)
{
    const std::optional<double> number = value != nullptr ? value->doubleValue() : std::nullopt;
    if (!number || !std::isfinite(*number)) {
        return 0;
    }
    // Beyond 2^53 a double no longer counts whole numbers; a cast past 2^63 would be undefined.
    constexpr double kLimit = 9007199254740992.0;
    // The clamp comes before the cast to keep the value in range for qint64. Truncation goes
    // towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    return qint64(std::trunc(std::clamp(*number, -kLimit, kLimit)));
}

// Works on whole seconds and rounds down at each step. 59 gives "under a minute", 3599 gives "59
// min", and 7384 gives "2 h 3 min", as 7384 / 3600 is 2 and the remaining 184 seconds hold 3 full
// minutes. A fraction below one second is already 0 here and reads "0 min".
QString AccountPane::duration(const JSONValue* seconds)
{
    const qint64 n = wholeNumber(seconds);
    if (n == 0) {
        return QStringLiteral("0 min");
    }
    if (n < 60) {
        return QStringLiteral("under a minute");
    }
    if (n < 3600) {
        return QStringLiteral("%1 min").arg(n / 60);
    }
    return QStringLiteral("%1 h %2 min").arg(n / 3600).arg((n % 3600) / 60);
}

QString AccountPane::count(const JSONValue* value, const QString& noun)
{
    const qint64 n = wholeNumber(value);
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

// Returns an empty string when the value is missing, is not text or is not a usable time, so the
// device row simply has no trailing text. The current time is passed in, which makes the result
// depend on the arguments alone.
QString AccountPane::lastSeen(const JSONValue* value, const QDateTime& now)
{
    const std::optional<QString> text = value != nullptr ? value->stringValue() : std::nullopt;
    if (!text) {
        return QString();
    }
    // The form with milliseconds is tried first, then the one without.
    QDateTime seen = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!seen.isValid()) {
        seen = QDateTime::fromString(*text, Qt::ISODate);
    }
    // Internet date and time: a zone is required.
    if (!seen.isValid() || seen.timeSpec() == Qt::LocalTime) {
        return QString();
    }
    // secsTo counts from the sighting to now, so an earlier sighting gives a positive number and
    // the "ago" wording.
    return QStringLiteral("Seen ") + accountRelative(seen.secsTo(now));
}

// The column has to exist before the first rebuild(), which adds the form to it. That first form
// shows dashes for usage if someone is signed in, because nothing is loaded until the pane is
// shown.
AccountPane::AccountPane(Account& account, AccountPaneHooks hooks, QWidget* parent)
    : QWidget(parent), account_(account), hooks_(std::move(hooks)), pictures_(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("AccountPaneView"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&account_, &Account::sessionChanged, this, [this] { rebuild(); });
    rebuild();
}

AccountPane::~AccountPane() = default;

void AccountPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The task is not tied to the pane's lifetime: closing the pane does not stop it, which is why
    // load() checks for the pane after each wait. Showing the pane again refreshes the figures.
    QCoro::connect(load(), this, [] {});
}

// The state is remembered as well as applied, because rebuild() replaces the buttons and has to
// give the new ones the same state.
void AccountPane::setWorking(bool working)
{
    working_ = working;
    for (const QPointer<VButton>& button : actions_) {
        if (button) {
            button->setEnabled(!working);
        }
    }
}

// Being offline replaces the whole text, sync time included. Otherwise the time of the last sync
// is added in local time and the short format of the user's locale, when the hook is set and knows
// one.
QString AccountPane::usageFooter() const
{
    if (offline_) {
        return QStringLiteral("Offline \u2014 time used now is kept on this computer and added to your account when "
                              "you're back online.");
    }
    QString footer = QStringLiteral("Time Vorlen is in use (recording, or open with you working in it), on all your "
                                    "computers \u2014 offline time included once it syncs.");
    if (const std::optional<QDateTime> synced = hooks_.usageLastSync ? hooks_.usageLastSync() : std::nullopt) {
        footer += QStringLiteral(" Synced ") + QLocale().toString(synced->toLocalTime().time(), QLocale::ShortFormat) +
                  QStringLiteral(".");
    }
    return footer;
}

// Replaces the whole form instead of updating rows, so it may be called at any point from the
// fields as they stand. The signed-out form has no action buttons and returns early.
void AccountPane::rebuild()
{
    if (form_) {
        // Hidden at once so that the old and new forms are not seen together, but deleted later,
        // so a widget of the old form that is still handling an event remains valid until that
        // ends.
        form_->hide();
        form_->deleteLater();
    }
    // The old buttons go with the old form; the list is filled again below as each action row is
    // made.
    actions_.clear();
    auto* form = new VForm;
    form_ = form;
    column_->addWidget(form);

    const std::optional<AuthSession>& session = account_.session();
    if (!session) {
        // Without a session there are two cases: accounts are required and nobody is signed in, or
        // this build has none and runs locally. The footer and the value both follow this flag.
        const bool configured = account_.isRequired();
        auto* section = new VSection(
            QStringLiteral("Account"),
            configured ? std::nullopt
                       : std::optional<QString>(QStringLiteral("Accounts are off in this build, so Vorlen runs "
                                                               "without signing in.")));
        section->addRow(new VValueRow(QStringLiteral("Signed in"),
                                      configured ? QStringLiteral("No") : QStringLiteral("No \u2014 local use")));
        form->addItem(section);
        // Shown once filled: rows added to a shown page would wait for the event loop.
        form->show();
        return;
    }
    const AuthUser& user = session->user;

    auto* identity = new VSection(QStringLiteral("Account"), std::nullopt);
    auto* line = new QWidget;
    line->setFixedHeight(51);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    std::optional<QUrl> picture;
    if (user.avatarURL) {
        // Strict parsing and the scheme check turn a malformed or relative address into no picture
        // at all, and the avatar then keeps the initial.
        const QUrl parsed(*user.avatarURL, QUrl::StrictMode);
        if (parsed.isValid() && !parsed.scheme().isEmpty()) {
            picture = parsed;
        }
    }
    row->addWidget(new AccountAvatar(user.displayName(), picture, *pictures_));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addStretch(1);
    QLabel* name = accountLabel(user.displayName(), 13, VColor::rowText());
    name->setAccessibleDescription(QStringLiteral("Account name"));
    names->addWidget(name);
    QStringList parts;
    if (user.email) {
        parts.append(*user.email);
    }
    if (const std::optional<QString> provider = providerLine(user.provider)) {
        parts.append(*provider);
    }
    auto* detail = new AccountDetailLine(parts.join(QStringLiteral(" \u00B7 ")));
    detail->setAccessibleDescription(QStringLiteral("Account details"));
    QFont detailFont = detail->font();
    detailFont.setPixelSize(12);
    detail->setFont(detailFont);
    QPalette detailPalette = detail->palette();
    detailPalette.setColor(QPalette::WindowText, VColor::secondary());
    detail->setPalette(detailPalette);
    names->addWidget(detail);
    names->addStretch(1);
    row->addLayout(names, 1);
    identity->addRow(line);
    form->addItem(identity);

    auto* usage = new VSection(QStringLiteral("Usage"), usageFooter());
    // The rows below test stats_ first. No loaded stats gives a dash, while a loaded reply in
    // which one field is absent or is not a number gives 0 for that field.
    const JSONValue statsValue = stats_ ? JSONValue(*stats_) : JSONValue();
    auto field = [&statsValue](const char* key) { return statsValue[key]; };
    usage->addRow(
        new VValueRow(QStringLiteral("This month"), stats_ ? duration(field("active_seconds_month")) : kAccountDash));
    usage->addRow(new VValueRow(QStringLiteral("All time"),
                                stats_
                                    ? duration(field("active_seconds")) + QStringLiteral(" \u00B7 ") +
                                          count(field("recordings"), QStringLiteral("recording")) +
                                          QStringLiteral(" \u00B7 ") + count(field("exports"), QStringLiteral("export"))
                                    : kAccountDash));
    usage->addRow(new VValueRow(QStringLiteral("Exports with the Vorlen badge"),
                                stats_ ? QString::number(wholeNumber(field("badge_exports"))) : kAccountDash));
    form->addItem(usage);

    auto* devices = new VSection(QStringLiteral("Devices"),
                                 QStringLiteral("Every computer you've used Vorlen on. Signing out the others ends "
                                                "their sessions \u2014 they ask for an account again the next time "
                                                "they connect."));
    // Until device rows are loaded, or when the server has none, the section still lists this
    // computer under the name from the hook, or as "Computer" if that is empty.
    if (devices_.empty()) {
        const QString here = hooks_.computerName ? hooks_.computerName() : QString();
        devices->addRow(
            new VValueRow(here.isEmpty() ? QStringLiteral("Computer") : here, QStringLiteral("This Computer")));
    }
    for (const JSONValue::Object& device : devices_) {
        devices->addRow(deviceRow(device));
    }
    auto* others = new VButtonRow(QStringLiteral("Other Computers"), QStringLiteral("Sign Out Other Computers"),
                                  [this] { signOutOthers(); });
    actions_.append(others->button());
    devices->addRow(others);
    form->addItem(devices);

    auto* signOutSection = new VSection(std::nullopt, QStringLiteral("Vorlen closes and opens again at the sign-in "
                                                                     "window. Your projects stay on this computer."));
    auto* signOutRow = new VButtonRow(QStringLiteral("Sign Out"), std::nullopt, [this] { signOut(); });
    actions_.append(signOutRow->button());
    signOutSection->addRow(signOutRow);
    form->addItem(signOutSection);

    auto* deleteSection =
        new VSection(std::nullopt, QStringLiteral("Deletes your account and its usage stats from Vorlen's server. "
                                                  "Recordings and projects on your computers aren't touched."));
    auto* deleteRow = new VButtonRow(QStringLiteral("Delete Account"), QStringLiteral("Delete Account\u2026"),
                                     [this] { deleteAccount(); });
    actions_.append(deleteRow->button());
    deleteSection->addRow(deleteRow);
    form->addItem(deleteSection);
    form->show();
    // Has to come after all buttons are in the list. A load that finishes during a sign-out
    // rebuilds the form, and without this call its new buttons would be enabled while that task is
    // still running.
    setWorking(working_);
}

QWidget* AccountPane::deviceRow(const JSONValue::Object& device)
{
    const std::optional<QString> id = accountText(device, "id");
    const std::optional<QString> thisID = hooks_.usageDeviceID ? hooks_.usageDeviceID() : std::nullopt;
    // When this computer's ID is known, the row must carry the same one, compared without regard
    // to case, so "AB12" matches "ab12". When it is not known, a row counts as this computer only
    // if it has no ID either.
    const bool isHere = thisID ? (id && id->toLower() == thisID->toLower()) : !id.has_value();
    const auto seen = device.find(QStringLiteral("last_seen_at"));
    const QString trailing =
        isHere ? QStringLiteral("This Computer")
               : lastSeen(seen == device.end() ? nullptr : &seen->second, QDateTime::currentDateTimeUtc());
    QLabel* value = accountLabel(trailing, 12, VColor::secondary());
    // The tooltip holds the model and the system version, joined by a dot; either is left out when
    // the row lacks it.
    QStringList help;
    if (const std::optional<QString> model = accountText(device, "model")) {
        help.append(*model);
    }
    if (const std::optional<QString> system = accountText(device, "os_version")) {
        help.append(*system);
    }
    value->setToolTip(help.join(QStringLiteral(" \u00B7 ")));
    return new VRow(accountText(device, "name").value_or(QStringLiteral("Computer")), false, 36, value);
}

// Fetches usage first and devices second, and stops at the first failure. Figures and devices from
// an earlier load stay in place for whatever part was not reached, so a failed refresh does not
// empty the page.
QCoro::Task<void> AccountPane::load()
{
    if (const std::optional<Preview>& staged = preview()) {
        stats_ = staged->usage;
        devices_ = staged->devices;
        rebuild();
        co_return;
    }
    // The pane can be shown again while a load is still waiting; the flag keeps a second one from
    // running beside it.
    if (!account_.session() || loading_) {
        co_return;
    }
    QPointer<AccountPane> self(this);
    loading_ = true;
    const Result<QString, AuthError> token = co_await account_.accessToken(false);
    // After any wait the pane may be gone, and with it every member, including the loading flag.
    // The same test follows both requests below.
    if (!self) {
        co_return;
    }
    const SupabaseREST rest = account_.rest();
    std::optional<AuthError> failure;
    if (!token) {
        failure = token.error();
    } else {
        // Named arguments: g++ 12 cannot take a braced list inside co_await ("array used as initializer").
        JSONValue::Object usageArguments{
            {QStringLiteral("tz"), JSONValue(QString::fromUtf8(QTimeZone::systemTimeZoneId()))}};
        const Result<QByteArray, AuthError> body =
            co_await rest.rpc(QStringLiteral("my_usage"), std::move(usageArguments), token.value());
        if (!self) {
            co_return;
        }
        if (!body) {
            failure = body.error();
        } else {
            const Result<JSONValue> parsed = JSONValue::parse(body.value());
            if (!parsed) {
                failure = AuthError::badResponse();
            } else {
                const JSONValue::Object* object = parsed.value().objectValue();
                // Copied out, because the parsed value ends with this block. Valid JSON that is
                // not an object clears the figures, so the rows go back to dashes.
                stats_ = object != nullptr ? std::optional<JSONValue::Object>(*object) : std::nullopt;
                QList<std::pair<QString, QString>> deviceQuery{
                    {QStringLiteral("select"), QStringLiteral("id,name,model,os_version,app_version,last_seen_at")},
                    {QStringLiteral("order"), QStringLiteral("last_seen_at.desc")}};
                Result<std::vector<JSONValue::Object>, AuthError> rows =
                    co_await rest.select(QStringLiteral("devices"), std::move(deviceQuery), token.value());
                if (!self) {
                    co_return;
                }
                if (rows) {
                    devices_ = std::move(rows).value();
                } else {
                    failure = rows.error();
                }
            }
        }
    }
    // Set anew by each completed load, so a later success or a different kind of error takes the
    // offline footer away.
    offline_ = failure && failure->kind == AuthError::Kind::offline;
    // Cleared before the rebuild and on success and failure alike; if it stayed set, every later
    // load would return at once.
    loading_ = false;
    rebuild();
}

void AccountPane::signOutOthers()
{
    if (!SettingsAlerts::confirm(this, QStringLiteral("Sign out your other computers?"),
                                 QStringLiteral("Every other session of this account ends. This computer stays "
                                                "signed in."),
                                 QStringLiteral("Sign Out Others"))) {
        return;
    }
    // The buttons are disabled before the task starts, because a QCoro task begins running as soon
    // as it is called. This keeps a second click from starting another action meanwhile.
    setWorking(true);
    QCoro::connect(signOutOthersTask(), this, [] {});
}

QCoro::Task<void> AccountPane::signOutOthersTask()
{
    QPointer<AccountPane> self(this);
    // Taken before the first wait, since reading the member needs the pane. The request to the
    // server can then go on after the pane has closed; only the messages at the end need it.
    Account& account = account_;
    const Result<QString, AuthError> token = co_await account.accessToken(false);
    std::optional<AuthError> failure;
    if (!token) {
        failure = token.error();
    } else {
        const AuthClient client = account.client();
        const Result<void, AuthError> done = co_await client.signOutOthers(token.value());
        if (!done) {
            failure = done.error();
        }
    }
    // With the pane gone there are no buttons to enable and no window to show the outcome on, so
    // the task ends silently.
    if (!self) {
        co_return;
    }
    setWorking(false);
    if (failure) {
        SettingsAlerts::warning(this, QStringLiteral("Couldn't sign out the other computers"),
                                failure->errorDescription());
    } else {
        SettingsAlerts::information(this, QStringLiteral("Other computers signed out"),
                                    QStringLiteral("They ask for an account the next time they connect."));
    }
}

// Recording is checked before the question is asked, because signing out ends in a relaunch. An
// unset hook counts as not recording.
void AccountPane::signOut()
{
    if (hooks_.isRecording && hooks_.isRecording()) {
        SettingsAlerts::information(this, QStringLiteral("Stop the recording first"),
                                    QStringLiteral("Vorlen can't sign out while it's recording."));
        return;
    }
    if (!SettingsAlerts::confirm(this, QStringLiteral("Sign out of Vorlen?"),
                                 QStringLiteral("Vorlen closes and opens again at the sign-in window. Your projects "
                                                "stay on this computer."),
                                 QStringLiteral("Sign Out"))) {
        return;
    }
    setWorking(true);
    QCoro::connect(signOutTask(), this, [] {});
}

QCoro::Task<void> AccountPane::signOutTask()
{
    // The pane may close meanwhile: everything below outlives it.
    const AccountPaneHooks hooks = hooks_;
    Account& account = account_;
    const QPointer<AccountPane> self(this);
    // The order matters: usage is synced while the session still exists, then its tracking is
    // stopped, and only then does the account sign out.
    if (hooks.syncUsage) {
        co_await hooks.syncUsage();
    }
    if (hooks.stopUsage) {
        hooks.stopUsage();
    }
    // A false result brings a warning but does not stop the sequence; the relaunch follows either
    // way.
    if (!co_await account.signOut()) {
        SettingsAlerts::warning(self, QStringLiteral("Couldn't remove your sign-in from the keyring"),
                                QStringLiteral("You're signed out on Vorlen's server, but the keyring refused to "
                                               "delete the stored sign-in. Unlock the keyring, or delete the item "
                                               "\u201CVorlen.Account (session)\u201D yourself."));
    }
    if (hooks.relaunch) {
        hooks.relaunch();
    }
}

void AccountPane::deleteAccount()
{
    if (hooks_.isRecording && hooks_.isRecording()) {
        SettingsAlerts::information(this, QStringLiteral("Stop the recording first"),
                                    QStringLiteral("Vorlen can't delete the account while it's recording."));
        return;
    }
    if (!SettingsAlerts::confirm(this, QStringLiteral("Delete your Vorlen account?"),
                                 QStringLiteral("Your account and its usage stats are removed from Vorlen's server "
                                                "for good. Recordings and projects on your computers stay. You can "
                                                "create a new account any time."),
                                 QStringLiteral("Delete Account"))) {
        return;
    }
    setWorking(true);
    QCoro::connect(deleteAccountTask(), this, [] {});
}

// Usage is stopped before the request, so a failed deletion has to start it again, while a
// successful one removes the local usage folder and relaunches. The hooks are copied and the
// account is taken by reference up front, because both are used after the pane may have closed.
QCoro::Task<void> AccountPane::deleteAccountTask()
{
    QPointer<AccountPane> self(this);
    const AccountPaneHooks hooks = hooks_;
    Account& account = account_;
    // Asked for before usage stops and the account goes, though it is used only once the deletion
    // has succeeded.
    const std::optional<QString> folder = hooks.usageFolder ? hooks.usageFolder() : std::nullopt;
    if (hooks.stopUsage) {
        hooks.stopUsage();
    }
    const Result<void, AuthError> deleted = co_await account.deleteAccount();
    if (deleted) {
        // The test for an empty path is essential: QDir takes an empty path as the current
        // directory, and removeRecursively would then delete that.
        if (folder && !folder->isEmpty()) {
            QDir(*folder).removeRecursively();
        }
        if (hooks.relaunch) {
            hooks.relaunch();
        }
        co_return;
    }
    // Only the buttons and the warning depend on the pane. Restarting usage below happens with or
    // without it.
    if (self) {
        setWorking(false);
        SettingsAlerts::warning(this, QStringLiteral("Couldn't delete the account"),
                                deleted.error().errorDescription());
    }
    // Undoes the stopUsage call above, so time keeps being counted after a failed deletion. It
    // needs a session that is still there, as the hook takes its user.
    if (const std::optional<AuthSession>& session = account.session(); session && hooks.startUsage) {
        hooks.startUsage(session->user);
    }
}

} // namespace vorlen
