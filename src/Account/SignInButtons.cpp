#include "Account/SignInButtons.h"

#include "Design/Theme.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlen {

namespace {

constexpr int kSignInButtonHeight = 40;
constexpr double kSignInButtonRadius = 9;

QFont signInButtonFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

ProviderButton::ProviderButton(const QString& title, Style style, QImage icon, QWidget* parent)
    : QAbstractButton(parent), style_(style), icon_(std::move(icon))
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kSignInButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void ProviderButton::setBusy(bool isBusy)
{
    busy_ = isBusy;
    setEnabled(!isBusy);
    update();
}

QSize ProviderButton::sizeHint() const
{
    return {240, kSignInButtonHeight};
}

void ProviderButton::enterEvent(QEnterEvent* event)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProviderButton::leaveEvent(QEvent* event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ProviderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(busy_ ? 0.6 : 1.0);
    const bool isDark = style_ == Style::dark;
    QColor fill = isDark ? (hover_ ? Theme::controlBGHover() : Theme::controlBG()) : QColor(Qt::white);
    if (!isDark && hover_) {
        fill.setAlphaF(0.88);
    }
    // The border is stroked inside the bounds.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(isDark ? QPen(Theme::borderStrong(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kSignInButtonRadius, kSignInButtonRadius);

    const QFont font = signInButtonFont(this->font());
    const QFontMetricsF metrics(font);
    const double iconWidth = 18;
    const double total = iconWidth + 10 + metrics.horizontalAdvance(text());
    double x = (width() - total) / 2.0;
    if (!icon_.isNull()) {
        const double side = std::min(iconWidth, 16.0);
        const QRectF iconBox(x + (iconWidth - side) / 2.0, (height() - side) / 2.0, side, side);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(iconBox, icon_);
    }
    x += iconWidth + 10;
    painter.setFont(font);
    painter.setPen(isDark ? Theme::text() : QColor(Qt::black));
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

WideButton::WideButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kSignInButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize WideButton::sizeHint() const
{
    return {240, kSignInButtonHeight};
}

void WideButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent();
    fill.setAlphaF(isEnabled() ? 1.0 : 0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), kSignInButtonRadius, kSignInButtonRadius);
    QColor title = Qt::white;
    title.setAlphaF(isEnabled() ? 1.0 : 0.5);
    painter.setPen(title);
    painter.setFont(signInButtonFont(font()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace vorlen
