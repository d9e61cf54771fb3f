#include "Account/SignInWindow.h"

#include "Account/SignInModel.h"
#include "Account/SignInView.h"
#include "Design/Theme.h"
#include "Services/Account/Account.h"
#include "Services/Account/PKCE.h"
#include "Settings/SettingsBindings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace vorlen {

namespace {

// The window around the screen: fixed size, no minimise or resize, moved by dragging its background.
class SignInFrame : public QWidget {
public:
    std::function<void()> closed;
    bool isFinishing = false;

    SignInFrame()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
        setWindowTitle(QStringLiteral("Sign in to Vorlen"));
        setObjectName(QStringLiteral("SignInWindow"));
        setFixedSize(420, 640);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::windowBG());
        setPalette(palette);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
        }
        QWidget::mousePressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (!isFinishing && closed) {
            closed();
        }
    }
};

QCoro::Task<Result<std::optional<AuthSession>, AuthError>> signInNoSession()
{
    co_return std::optional<AuthSession>();
}

} // namespace

SignInWindow::SignInWindow(Account* account, QObject* parent) : QObject(parent), account_(account) {}

SignInWindow::~SignInWindow()
{
    releaseWindow();
}

void SignInWindow::releaseWindow()
{
    // The view reads the model: the window goes first.
    delete window_.data();
    window_ = nullptr;
    delete model_.data();
    model_ = nullptr;
}

Account& SignInWindow::account() const
{
    return account_ != nullptr ? *account_ : Account::shared();
}

SignInWindow& SignInWindow::shared()
{
    static SignInWindow* window = [] {
        auto* made = new SignInWindow(nullptr, qApp);
        // As a child of the application it is deleted only after the application took down its windows and its
        // display connection, too late for a widget: a window still open at the end goes as the event loop ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { made->releaseWindow(); });
        return made;
    }();
    return *window;
}

void SignInWindow::show(std::function<void(const AuthSession& session)> onSignedIn)
{
    onSignedIn_ = std::move(onSignedIn);
    if (window_) {
        raise();
        return;
    }
    auto* model = new SignInModel(account().client(), this);
    QPointer<SignInWindow> self(this);
    model->browserSignIn = [self](AuthProvider provider) {
        return self ? self->browserSignIn(provider) : signInNoSession();
    };
    model->finished = [self](const AuthSession& session) {
        if (self) {
            self->finish(session);
        }
    };
    model_ = model;

    auto* frame = new SignInFrame;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new SignInView(*model, privacyURL);
    view->cancelBrowser = [self] {
        if (self) {
            self->cancelBrowserSignIn();
        }
    };
    layout->addWidget(view);
    if (QMenuBar* bar = makeMenuBar ? makeMenuBar(*frame) : nullptr) {
        // Above the screen, which keeps its height.
        layout->setMenuBar(bar);
        frame->setFixedHeight(frame->height() + bar->sizeHint().height());
    }
    frame->closed = [self] {
        if (self) {
            self->windowClosed();
        }
    };
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        frame->move(screen->availableGeometry().center() - QPoint(frame->width() / 2, frame->height() / 2));
    }
    window_ = frame;
    frame->show();
    raise();
    model->loadProviders();
    if (pendingCallback_) {
        const QUrl url = *pendingCallback_;
        pendingCallback_.reset();
        model->finishEmailLink(url);
    }
}

void SignInWindow::raise()
{
    if (window_) {
        window_->raise();
        window_->activateWindow();
    }
}

void SignInWindow::handleCallback(const QUrl& url)
{
    if (!model_) {
        pendingCallback_ = url;
        return;
    }
    raise();
    if (browserWaiting_) {
        browserWaiting_ = false;
        emit browserEnded(url);
        return;
    }
    model_->finishEmailLink(url);
}

void SignInWindow::cancelBrowserSignIn()
{
    if (browserWaiting_) {
        browserWaiting_ = false;
        emit browserEnded(QUrl());
    }
}

QCoro::Task<Result<std::optional<AuthSession>, AuthError>> SignInWindow::browserSignIn(AuthProvider provider)
{
    QPointer<SignInWindow> self(this);
    const PKCE pkce;
    const Result<QUrl, AuthError> authorize = account().client().authorizeURL(provider, pkce);
    if (!authorize) {
        co_return authorize.error();
    }
    const bool opened = openURL ? openURL(authorize.value()) : QDesktopServices::openUrl(authorize.value());
    if (!opened) {
        co_return AuthError::cancelled();
    }
    browserWaiting_ = true;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, &SignInWindow::cancelBrowserSignIn);
    timeout.start(kBrowserTimeout);
    const QUrl callback = co_await qCoro(this, &SignInWindow::browserEnded);
    if (!self) {
        co_return AuthError::cancelled();
    }
    if (callback.isEmpty()) {
        co_return AuthError::cancelled();
    }
    const Result<QString, AuthError> code = AuthClient::code(callback);
    if (!code) {
        co_return code.error();
    }
    const AuthClient client = account().client();
    Result<AuthSession, AuthError> session = co_await client.exchange(code.value(), pkce.verifier());
    if (!session) {
        co_return session.error();
    }
    co_return std::optional<AuthSession>(std::move(session).value());
}

void SignInWindow::finish(const AuthSession& session)
{
    if (!account().signedIn(session)) {
        SettingsAlerts::warning(window_, QStringLiteral("Couldn't keep your sign-in in the keyring"),
                                QStringLiteral("You're signed in until Vorlen quits. The keyring refused to store "
                                               "the sign-in, so Vorlen asks for it again next time."));
    } else if (!account().isSessionPersistent()) {
        SettingsAlerts::warning(window_, QStringLiteral("Your sign-in lasts until Vorlen quits"),
                                QStringLiteral("No keyring service is running, so Vorlen keeps your sign-in in memory "
                                               "only and asks for it again next time."));
    }
    std::function<void(const AuthSession&)> callback = std::move(onSignedIn_);
    onSignedIn_ = nullptr;
    if (window_) {
        // Hidden, not closed: a close would quit.
        static_cast<SignInFrame*>(window_.data())->isFinishing = true;
        window_->hide();
        window_->deleteLater();
    }
    window_ = nullptr;
    if (model_) {
        model_->deleteLater();
    }
    model_ = nullptr;
    if (callback) {
        callback(session);
    }
}

void SignInWindow::windowClosed()
{
    if (!account().needsSignIn()) {
        return;
    }
    if (quit) {
        quit();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace vorlen
