#include "Account/SignInView.h"

#include "Account/ProviderLogo.h"
#include "Account/SignInButtons.h"
#include "Account/SignInModel.h"
#include "Design/ActivitySpinner.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Theme.h"
#include "Render/Icon/IconMaker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlen {

namespace {

QLabel* signInLabel(const QString& text, double pixels, const QColor& color, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(int(pixels + 0.5));
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QColor signInWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A borderless one-line field on a rounded fill whose border turns to the accent while it has the focus.
class SignInField : public QLineEdit {
public:
    SignInField(double radius, QColor placeholder) : radius_(radius)
    {
        setFrame(false);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Theme::text());
        palette.setColor(QPalette::PlaceholderText, placeholder);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(hasFocus() ? signInWithAlpha(Theme::accent(), 0.8) : Theme::borderStrong(), 1));
            painter.setBrush(Theme::panelBG2());
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        }
        QLineEdit::paintEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        update();
    }

private:
    double radius_;
};

const QImage& signInIcon()
{
    static const QImage icon = [] {
        if (const std::optional<QImage> drawn = IconMaker::draw(256)) {
            return *drawn;
        }
        return QApplication::windowIcon().pixmap(256, 256).toImage();
    }();
    return icon;
}

// The icon scaled into 68 × 68 with its soft shadow below.
class SignInIcon : public QWidget {
public:
    SignInIcon()
    {
        setFixedSize(68, 68);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 115));
        shadow->setBlurRadius(14 * 2);
        shadow->setOffset(0, 6);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), signInIcon());
    }
};

} // namespace

// The error (in the danger colour) or, for an operation whose label is not on a button, a spinner and its label.
class SignInStatusLine : public QWidget {
public:
    SignInStatusLine()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        error_ = signInLabel(QString(), 12, Theme::danger());
        error_->setWordWrap(true);
        error_->setAccessibleDescription(QStringLiteral("Sign-in error"));
        column->addWidget(error_);
        busyRow_ = new QWidget;
        auto* row = new QHBoxLayout(busyRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        row->addWidget(new ActivitySpinner(Theme::textSecondary(), 1.0, 1.5));
        busy_ = signInLabel(QString(), 12, Theme::textSecondary());
        busy_->setAccessibleDescription(QStringLiteral("Sign-in progress"));
        row->addWidget(busy_);
        cancel_ = new LinkButton(QStringLiteral("Cancel"), Theme::accent(), 12);
        row->addWidget(cancel_);
        row->addStretch(1);
        column->addWidget(busyRow_);
    }
    void display(const SignInModel& model)
    {
        error_->setVisible(model.error().has_value());
        error_->setText(model.error().value_or(QString()));
        const std::optional<QString>& busy = model.busy();
        const bool showsBusy = !model.error() && busy && !busy->startsWith(QStringLiteral("Sending")) &&
                               !busy->startsWith(QStringLiteral("Checking"));
        busyRow_->setVisible(showsBusy);
        busy_->setText(showsBusy ? *busy : QString());
        // The browser never says that its tab was closed: the wait ends here.
        cancel_->setVisible(showsBusy && busy->startsWith(QStringLiteral("Waiting for")));
    }
    LinkButton* cancel() const { return cancel_; }

private:
    QLabel* error_;
    QWidget* busyRow_;
    QLabel* busy_;
    LinkButton* cancel_;
};

SignInView::SignInView(SignInModel& model, QString privacyURL, QWidget* parent)
    : QWidget(parent), model_(model), privacyURL_(std::move(privacyURL))
{
    setObjectName(QStringLiteral("SignInView"));
    setFixedSize(420, 640);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::windowBG());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(44, 0, 44, 22);
    column->setSpacing(0);
    column->addStretch(1);
    column->addSpacing(34);
    column->addWidget(new SignInIcon, 0, Qt::AlignHCenter);
    steps_ = new QStackedLayout;
    startPage_ = makeStart();
    codePage_ = makeCode();
    steps_->addWidget(startPage_);
    steps_->addWidget(codePage_);
    column->addLayout(steps_);
    column->addSpacing(12);
    column->addStretch(1);
    column->addWidget(makeFooter());

    connect(&model_, &SignInModel::changed, this, &SignInView::refresh);
    refresh();
}

QString SignInView::filterCode(const QString& typed)
{
    QString kept;
    for (const QChar character : typed) {
        if (character.isNumber() && kept.size() < 10) {
            kept.append(character);
        }
    }
    return kept;
}

QWidget* SignInView::makeStart()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(20);
    column->addWidget(signInLabel(QStringLiteral("Welcome to Vorlen"), 22, Theme::text(), QFont::DemiBold));
    column->addSpacing(8);
    QLabel* subtitle =
        signInLabel(QStringLiteral("Sign in or create your account to start recording."), 13, Theme::textSecondary());
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(26);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    struct ProviderRow {
        AuthProvider provider;
        ProviderButton::Style style;
        QImage icon;
    };
    const ProviderRow rows[] = {
        {AuthProvider::apple, ProviderButton::Style::light, ProviderLogo::apple(32, Qt::black)},
        {AuthProvider::google, ProviderButton::Style::dark, ProviderLogo::google()},
        {AuthProvider::github, ProviderButton::Style::dark, ProviderLogo::github()},
    };
    for (const ProviderRow& row : rows) {
        auto* button = new ProviderButton(QStringLiteral("Continue with ") + title(row.provider), row.style, row.icon);
        button->setProperty("providerKey", rawValue(row.provider));
        connect(button, &QAbstractButton::clicked, this, [this, provider = row.provider] { model_.signIn(provider); });
        providerButtons_.append(button);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    emailSection_ = new QWidget;
    auto* email = new QVBoxLayout(emailSection_);
    email->setContentsMargins(0, 18, 0, 0);
    email->setSpacing(0);
    auto* divider = new QHBoxLayout;
    divider->setSpacing(10);
    auto line = [] {
        auto* rule = new QWidget;
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, Theme::border());
        rule->setPalette(palette);
        return rule;
    };
    divider->addWidget(line(), 1, Qt::AlignVCenter);
    divider->addWidget(signInLabel(QStringLiteral("or"), 12, Theme::textTertiary()));
    divider->addWidget(line(), 1, Qt::AlignVCenter);
    email->addLayout(divider);
    email->addSpacing(18);
    emailField_ = new SignInField(9, Theme::textTertiary());
    emailField_->setAccessibleName(QStringLiteral("Email address"));
    emailField_->setPlaceholderText(QStringLiteral("you@example.com"));
    emailField_->setFixedHeight(38);
    emailField_->setTextMargins(12, 0, 12, 0);
    QFont fieldFont = emailField_->font();
    fieldFont.setPixelSize(14);
    emailField_->setFont(fieldFont);
    emailField_->installEventFilter(this);
    connect(emailField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setEmail(text); });
    email->addWidget(emailField_);
    email->addSpacing(10);
    continue_ = new WideButton(QStringLiteral("Continue with email"));
    connect(continue_, &QAbstractButton::clicked, this, [this] { model_.sendCode(); });
    email->addWidget(continue_);
    column->addWidget(emailSection_);

    column->addSpacing(14);
    startStatus_ = new SignInStatusLine;
    connect(startStatus_->cancel(), &QAbstractButton::clicked, this, [this] {
        if (cancelBrowser) {
            cancelBrowser();
        }
    });
    column->addWidget(startStatus_);
    return page;
}

QWidget* SignInView::makeCode()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(20);
    column->addWidget(signInLabel(QStringLiteral("Check your email"), 22, Theme::text(), QFont::DemiBold));
    column->addSpacing(8);
    sentence_ = signInLabel(QString(), 13, Theme::textSecondary());
    sentence_->setWordWrap(true);
    sentence_->setTextFormat(Qt::RichText);
    sentence_->setAccessibleDescription(QStringLiteral("Where the email went"));
    column->addWidget(sentence_);
    column->addSpacing(26);

    codeField_ = new SignInField(10, signInWithAlpha(Theme::textTertiary(), 0.6));
    codeField_->setAccessibleName(QStringLiteral("Code"));
    codeField_->setPlaceholderText(QStringLiteral("123456"));
    codeField_->setFixedHeight(56);
    codeField_->setAlignment(Qt::AlignCenter);
    // The design's monospaced face, not the system's: installing a font may change the system's.
    QFont codeFont = Theme::font(26, QFont::Medium, Theme::FontDesign::monospaced);
    codeFont.setPixelSize(26);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    codeField_->setFont(codeFont);
    codeField_->installEventFilter(this);
    connect(codeField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = filterCode(text);
        if (kept != text) {
            codeField_->setText(kept);
            return;
        }
        model_.setCode(kept);
    });
    column->addWidget(codeField_);
    column->addSpacing(12);
    verify_ = new WideButton(QStringLiteral("Verify and continue"));
    connect(verify_, &QAbstractButton::clicked, this, [this] { model_.verify(); });
    column->addWidget(verify_);
    column->addSpacing(16);

    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    links->addStretch(1);
    resend_ = new LinkButton(QStringLiteral("Resend email"), Theme::textSecondary(), 12);
    connect(resend_, &QAbstractButton::clicked, this, [this] { model_.sendCode(); });
    links->addWidget(resend_);
    links->addWidget(signInLabel(QStringLiteral("\u00B7"), 12, Theme::textTertiary()));
    auto* different = new LinkButton(QStringLiteral("Use a different email"), Theme::textSecondary(), 12);
    connect(different, &QAbstractButton::clicked, this, [this] {
        model_.back();
        setFocusField(Field::email);
    });
    links->addWidget(different);
    links->addStretch(1);
    column->addLayout(links);
    column->addSpacing(10);
    QLabel* hint = signInLabel(QStringLiteral("The email works for 1 hour. Check spam if it doesn't arrive."), 11.5,
                               Theme::textTertiary());
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(12);
    codeStatus_ = new SignInStatusLine;
    column->addWidget(codeStatus_);
    return page;
}

QWidget* SignInView::makeFooter()
{
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* note = signInLabel(QStringLiteral("Vorlen keeps your usage stats \u2014 time in the app, recordings and "
                                              "exports \u2014 with your account. Never your recordings or what's on "
                                              "screen."),
                               11, Theme::textTertiary());
    note->setWordWrap(true);
    column->addWidget(note);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch(1);
    row->addWidget(signInLabel(QStringLiteral("By continuing you agree to the"), 11, Theme::textTertiary()));
    auto* privacy = new LinkButton(QStringLiteral("Privacy Policy"), Theme::textSecondary(), 11);
    connect(privacy, &QAbstractButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl(privacyURL_)); });
    row->addWidget(privacy);
    row->addStretch(1);
    column->addLayout(row);
    return footer;
}

bool SignInView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return always asks the model, which refuses what it cannot do.
            if (watched == emailField_) {
                model_.sendCode();
                return true;
            }
            if (watched == codeField_) {
                model_.verify();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SignInView::setFocusField(Field field)
{
    QLineEdit* target = field == Field::email ? emailField_ : codeField_;
    QTimer::singleShot(0, target, [target] { target->setFocus(Qt::OtherFocusReason); });
}

void SignInView::refresh()
{
    const bool isCode = model_.step() == SignInModel::Step::code;
    steps_->setCurrentWidget(isCode ? codePage_ : startPage_);
    if (isCode && !wasCodeStep_) {
        setFocusField(Field::code);
    }
    wasCodeStep_ = isCode;

    const std::optional<QSet<QString>>& providers = model_.providers();
    const bool isBusy = model_.busy().has_value();
    for (ProviderButton* button : providerButtons_) {
        button->setVisible(!providers || providers->contains(button->property("providerKey").toString()));
        button->setBusy(isBusy);
    }
    emailSection_->setVisible(!providers || providers->contains(QStringLiteral("email")));
    if (emailField_->text() != model_.email()) {
        emailField_->setText(model_.email());
    }
    const QString sending = QStringLiteral("Sending code\u2026");
    continue_->setText(model_.busy() == sending ? sending : QStringLiteral("Continue with email"));
    continue_->setEnabled(model_.emailLooksValid() && !isBusy);
    startStatus_->display(model_);

    sentence_->setText(QStringLiteral("We sent a sign-in email to <span style=\"color:%1\">%2</span>.<br>Open its link "
                                      "on this computer, or type its code here.")
                           .arg(Theme::text().name(), model_.normalizedEmail().toHtmlEscaped()));
    if (codeField_->text() != model_.code()) {
        const QSignalBlocker quiet(codeField_);
        codeField_->setText(model_.code());
    }
    verify_->setText(model_.busy() == QStringLiteral("Checking code\u2026") ? QStringLiteral("Checking\u2026")
                                                                            : QStringLiteral("Verify and continue"));
    verify_->setEnabled(model_.digits().size() >= 6 && !isBusy);
    const int resendIn = model_.resendIn();
    resend_->setText(resendIn == 0 ? QStringLiteral("Resend email") : QStringLiteral("Resend in %1s").arg(resendIn));
    resend_->setFixedSize(resend_->sizeHint());
    resend_->setEnabled(resendIn == 0 && !isBusy);
    codeStatus_->display(model_);
}

} // namespace vorlen
