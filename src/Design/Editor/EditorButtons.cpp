/*
 * Draws three kinds of push button by hand: a bar button, a square icon button and a pill. Each
 * constructor stores its content and then fixes the widget to its own sizeHint(). The paint code
 * walks the same parts from left to right with the same gaps, so measuring and painting must
 * change together. The state setters store a flag and ask for a repaint, and the colours are
 * picked from flags, hover and enabled state at paint time.
 */
#include "Design/Editor/EditorButtons.h"

#include "Design/ColorText.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vorlen {

namespace {

constexpr double kBarButtonHeight = 26;
constexpr double kBarIconPixels = 12;
constexpr double kBarTitlePixels = 12.5;
constexpr double kBarChevronPixels = 9;
constexpr double kPillHeight = 30;
constexpr double kPillPadding = 12;
constexpr double kPillRadius = 7;
// Gap between icon, title and chevron, used by both sizeHint() and paintEvent() of the bar and
// pill buttons.
constexpr double kButtonRowSpacing = 6;
const QString kButtonChevronDown = QStringLiteral("chevron.down");

QFont barTitleFont()
{
    return Theme::font(kBarTitlePixels, QFont::DemiBold);
}

QFont pillTitleFont()
{
    return Theme::font(13, QFont::DemiBold);
}

} // namespace

BarButton::BarButton(std::optional<QString> title, QString symbol, QWidget* parent)
    : DesignButton(parent), title_(std::move(title)), symbol_(std::move(symbol))
{
    // Reads title_ because the parameter has been moved from. The base gets an empty text for an
    // absent title, while title_ keeps absent and empty apart.
    setText(title_.value_or(QString()));
    setFixedSize(sizeHint());
}

// The flag is set before the notification because accessibleChecked() reports active_. Setting the
// same value again still repaints and notifies.
void BarButton::setActive(bool active)
{
    active_ = active;
    update();
    notifyAccessibleValueChanged(this);
}

void BarButton::setProminent(bool prominent)
{
    prominent_ = prominent;
    update();
}

void BarButton::setTrailingChevron(bool trailingChevron)
{
    trailingChevron_ = trailingChevron;
    // The chevron changes the width, and sizeHint() reads the flag, so the flag has to be stored
    // first.
    setFixedSize(sizeHint());
    update();
}

QString BarButton::accessibleControlName() const
{
    return title_.has_value() && !title_->isEmpty() ? *title_ : QString();
}

// Adds up the parts plus padding on both sides. With a 12 wide icon, a 40 wide title and a 9 wide
// chevron: 12 + 6 + 40 + 6 + 9 + 20 = 93. The icon alone gives 12 + 16 = 28.
QSize BarButton::sizeHint() const
{
    double width = Symbols::size(symbol_, kBarIconPixels).width();
    if (title_) {
        width += kButtonRowSpacing + Painting::textWidth(barTitleFont(), *title_);
    }
    if (trailingChevron_) {
        width += kButtonRowSpacing + Symbols::size(kButtonChevronDown, kBarChevronPixels).width();
    }
    width += 2 * (title_ ? 10.0 : 8.0);
    // Rounds up so that a fractional text width doesn't cost the last part of the row a pixel.
    return QSize(int(std::ceil(width)), int(kBarButtonHeight));
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QColor content = Theme::text();
    QColor fill = withOpacity(Theme::controlBG(), 0.55);
    QColor stroke = Theme::border();
    // Prominent wins over active: a button that is both keeps the light fill and shows the active
    // state only in its stroke.
    if (prominent_) {
        content = Qt::black;
        fill = colorFromHex(QStringLiteral("#F2F2F4"));
        stroke = active_ ? withOpacity(Theme::accent(), 0.45) : Theme::border();
    } else if (active_) {
        content = Qt::white;
        fill = Theme::accentTopButton();
        stroke = withOpacity(Theme::accent(), 0.45);
    } else if (isHovered()) {
        fill = Theme::controlBGHover();
    }
    Painting::fillRounded(painter, box, Theme::smallCorner, fill);
    Painting::strokeInside(painter, box, Theme::smallCorner, stroke);

    // Must match the paddings in sizeHint(), 10 with a title and 8 without.
    double x = title_ ? 10.0 : 8.0;
    const QSizeF icon = Symbols::size(symbol_, kBarIconPixels);
    Symbols::draw(painter, symbol_, QRectF(x, 0, icon.width(), box.height()), kBarIconPixels, QFont::Medium, content);
    x += icon.width();
    if (title_) {
        x += kButtonRowSpacing;
        const double width = Painting::textWidth(barTitleFont(), *title_);
        // The text box gets one spare pixel, but x advances by the measured width alone, which
        // keeps the chevron where sizeHint() made room for it.
        Painting::text(painter, QRectF(x, 0, width + 1, box.height()), barTitleFont(), content, *title_);
        x += width;
    }
    if (trailingChevron_) {
        x += kButtonRowSpacing;
        const QSizeF chevron = Symbols::size(kButtonChevronDown, kBarChevronPixels);
        Symbols::draw(painter, kButtonChevronDown, QRectF(x, 0, chevron.width(), box.height()), kBarChevronPixels,
                      QFont::DemiBold, withOpacity(content, 0.7));
    }
}

IconButton::IconButton(QString symbol, double size, QString help, QWidget* parent)
    : DesignButton(parent), symbol_(std::move(symbol)), size_(size)
{
    setToolTip(help);
    setFixedSize(sizeHint());
}

void IconButton::setActive(bool active)
{
    active_ = active;
    update();
    notifyAccessibleValueChanged(this);
}

// Takes no new size, since the side depends on size_ and not on the glyph. An unchanged symbol
// skips the repaint.
void IconButton::setSymbol(QString symbol)
{
    if (symbol_ == symbol) {
        return;
    }
    symbol_ = std::move(symbol);
    update();
}

QString IconButton::accessibleControlName() const
{
    if (!accessibleName().isEmpty()) {
        return accessibleName();
    }
    // The tooltip is read at call time, so a later setToolTip() also changes this name.
    return toolTip().isEmpty() ? symbol_ : toolTip();
}

QSize IconButton::sizeHint() const
{
    // Rounds to the nearest whole pixel, halves upwards for positive sizes: 26.5 gives 27. The
    // glyph is still scaled from the unrounded size_.
    const int side = int(std::lround(size_));
    return QSize(side, side);
}

void IconButton::changeEvent(QEvent* event)
{
    // The icon colour and the hover fill depend on isEnabled(), hence the repaint. The event goes
    // on to the base class in either case.
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    DesignButton::changeEvent(event);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    QColor fill = Qt::transparent;
    // An active button keeps its fill while disabled, whereas the hover fill needs an enabled one.
    if (active_) {
        fill = Theme::controlBGHover();
    } else if (isHovered() && isEnabled()) {
        fill = Theme::controlBG();
    }
    Painting::fillRounded(painter, box, Theme::smallCorner, fill);
    // Disabled is tested before active, so a disabled active button has the dim icon.
    const QColor iconColor = !isEnabled() ? Theme::textTertiary()
                             : active_    ? QColor(Qt::white)
                                          : Theme::textSecondary();
    Symbols::draw(painter, symbol_, box, size_ / 2, QFont::Medium, iconColor);
}

PillButton::PillButton(QString title, std::optional<QString> symbol, bool chevron, QWidget* parent)
    : DesignButton(parent), symbol_(std::move(symbol)), chevron_(chevron)
{
    // The title lives only in the base class's text, which sizeHint() measures, so it must be set
    // before the size is fixed.
    setText(title);
    setFixedSize(sizeHint());
}

// With a 50 wide title, a 12 wide icon and a 9 wide chevron: 24 + 50 + 18 + 15 = 107.
QSize PillButton::sizeHint() const
{
    double width = 2 * kPillPadding + Painting::textWidth(pillTitleFont(), text());
    if (symbol_) {
        width += Symbols::size(*symbol_, 12).width() + kButtonRowSpacing;
    }
    if (chevron_) {
        width += kButtonRowSpacing + Symbols::size(kButtonChevronDown, 9).width();
    }
    return QSize(int(std::ceil(width)), int(kPillHeight));
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    Painting::fillRounded(painter, box, kPillRadius, isHovered() ? Theme::controlBGHover() : Theme::panelBG2());
    Painting::strokeInside(painter, box, kPillRadius, Theme::border());
    // Same order as the sum in sizeHint(): padding, icon and gap, title, gap and chevron.
    double x = kPillPadding;
    if (symbol_) {
        const QSizeF icon = Symbols::size(*symbol_, 12);
        Symbols::draw(painter, *symbol_, QRectF(x, 0, icon.width(), box.height()), 12, QFont::Normal, Theme::text());
        x += icon.width() + kButtonRowSpacing;
    }
    const double width = Painting::textWidth(pillTitleFont(), text());
    Painting::text(painter, QRectF(x, 0, width + 1, box.height()), pillTitleFont(), Theme::text(), text());
    x += width;
    if (chevron_) {
        x += kButtonRowSpacing;
        const QSizeF chevron = Symbols::size(kButtonChevronDown, 9);
        Symbols::draw(painter, kButtonChevronDown, QRectF(x, 0, chevron.width(), box.height()), 9, QFont::Bold,
                      Theme::textSecondary());
    }
}

} // namespace vorlen
