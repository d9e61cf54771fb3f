/*
 * Paints the add-audio panel's controls from a few state fields and each button's text; no sound
 * is played or recorded here. Setters store the new state and ask for a repaint, and paintEvent
 * reads that state to pick the symbol, colours, meter or spinner. The two buttons that can spin
 * share the helpers below: a timer only requests repaints, while an elapsed clock supplies the
 * angle. Size hints and painting measure with the same fonts and matching paddings, so a change to
 * one has to be carried into the other.
 */
#include "Editor/Audio/AudioPanelControls.h"

#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vorlen {

namespace {

// Twenty repaints a second, so the ring advances 18 degrees between frames.
constexpr int kPanelSpinIntervalMs = 50;
constexpr double kChipFontPixels = 12;
constexpr double kWideButtonRadius = 7;

// A three-quarter ring turning once a second.
void drawPanelSpinner(QPainter& painter, const QRectF& box, qint64 elapsedMs, const QColor& color)
{
    // The ring takes half of the smaller side, so a 24-pixel button gets a 12-pixel ring around
    // its centre.
    const double side = std::min(box.width(), box.height()) * 0.5;
    const QRectF ring(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counterclockwise, so the negative start turns
    // the ring clockwise. At 250 ms the angle is -90 degrees and start is -1440; the modulo brings
    // it back to 0 after each second. The angle follows the clock and not a frame count, so late
    // timer ticks don't slow the turn.
    const int start = int(-(elapsedMs % 1000) * 360 / 1000) * 16;
    painter.drawArc(ring, start, 270 * 16);
    painter.restore();
}

// Starts or stops the repaint timer to match `spinning`. A repeated start is ignored while the
// timer runs, because restarting the clock would make the ring jump back to its first angle.
void runSpinner(QTimer& timer, QElapsedTimer& clock, bool spinning)
{
    if (spinning && !timer.isActive()) {
        clock.start();
        timer.start(kPanelSpinIntervalMs);
    } else if (!spinning) {
        timer.stop();
    }
}

} // namespace

GenreChip::GenreChip(QString title, QWidget* parent) : DesignButton(parent)
{
    setText(std::move(title));
    // The text has to be set first, since sizeHint() measures it. The size is fixed here once, so
    // a later setText() alone would not widen the chip.
    setFixedSize(sizeHint());
}

void GenreChip::setChosen(bool chosen)
{
    if (chosen_ != chosen) {
        chosen_ = chosen;
        update();
    }
}

QSize GenreChip::sizeHint() const
{
    const double width = 10 + Painting::textWidth(Theme::font(kChipFontPixels, QFont::Medium), text()) + 10;
    return {int(std::ceil(width)), 26};
}

void GenreChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // Half the height as radius turns the ends into semicircles: 13 for a chip 26 high.
    const double radius = box.height() / 2;
    Painting::fillRounded(painter, box, radius, chosen_ ? Theme::controlBGHover() : Theme::panelBG2());
    Painting::strokeInside(painter, box, radius, chosen_ ? withOpacity(Qt::white, 0.35) : Theme::border(), 1);
    Painting::text(painter, box, Theme::font(kChipFontPixels, QFont::Medium),
                   chosen_ ? Theme::text() : Theme::textSecondary(), text(), Qt::AlignCenter);
}

PreviewButton::PreviewButton(QString accessibleText, QWidget* parent) : DesignButton(parent)
{
    setText(std::move(accessibleText));
    setFixedSize(sizeHint());
    // The tick only repaints; the angle is worked out in paintEvent. The timer stays idle until
    // setState() enters the preparing state.
    connect(&spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void PreviewButton::setState(State state)
{
    if (state_ == state) {
        return;
    }
    state_ = state;
    // Entering `preparing` starts the ring from its first angle, and entering either other state
    // stops the timer, so an idle button causes no periodic repaints.
    runSpinner(spin_, clock_, state_ == State::preparing);
    notifyAccessibleValueChanged(this);
    update();
}

QString PreviewButton::accessibleValue() const
{
    // With no default label, compilers can warn when a new State is left out here; `stopped`
    // leaves the switch for the shared return below.
    switch (state_) {
    case State::preparing:
        return tr("Preparing");
    case State::playing:
        return tr("Playing");
    case State::stopped:
        break;
    }
    return tr("Stopped");
}

void PreviewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::controlBGHover());
    painter.drawEllipse(box);
    if (state_ == State::preparing) {
        // Elapsed time may only be read from a started clock, so an unstarted one draws the ring
        // at angle 0.
        drawPanelSpinner(painter, box, clock_.isValid() ? clock_.elapsed() : 0, Theme::text());
        return;
    }
    Symbols::draw(painter, state_ == State::playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), box, 9,
                  QFont::Bold, Theme::text());
}

AudioAddButton::AudioAddButton(QString accessibleText, QString help, QWidget* parent) : DesignButton(parent)
{
    setText(std::move(accessibleText));
    setToolTip(std::move(help));
    setFixedSize(sizeHint());
    connect(&spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void AudioAddButton::setAdded(bool added)
{
    if (added_ != added) {
        added_ = added;
        notifyAccessibleValueChanged(this);
        update();
    }
}

// Independent of the added flag: when an add ends, the button falls back to the check mark or the
// plus, whichever `added_` calls for.
void AudioAddButton::setAdding(bool adding)
{
    if (adding_ != adding) {
        adding_ = adding;
        runSpinner(spin_, clock_, adding_);
        notifyAccessibleValueChanged(this);
        update();
    }
}

QString AudioAddButton::accessibleValue() const
{
    // A running add takes precedence over the added state, in the same order as in paintEvent, so
    // the spoken value matches the picture.
    if (adding_) {
        return tr("Adding");
    }
    return added_ ? tr("Added") : QString();
}

void AudioAddButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (isHovered()) {
        Painting::fillRounded(painter, box, 6, Theme::controlBG());
    }
    if (adding_) {
        drawPanelSpinner(painter, box, clock_.isValid() ? clock_.elapsed() : 0, Theme::text());
        return;
    }
    Symbols::draw(painter, added_ ? QStringLiteral("checkmark") : QStringLiteral("plus"), box, 13, QFont::DemiBold,
                  added_ ? Theme::accent() : Theme::text());
}

PanelWideButton::PanelWideButton(QString symbol, QString title, QWidget* parent)
    : DesignButton(parent), symbol_(std::move(symbol))
{
    setText(std::move(title));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(32);
}

// Repaints on every call, since the level may move while the rest stays the same. Passing false
// also needs the idle symbol and title, because the previous ones are not kept.
void PanelWideButton::setRecording(bool recording, const QString& symbol, const QString& title, float level)
{
    recording_ = recording;
    symbol_ = symbol;
    // The meter's fill width is a direct multiple of the level, so a value above 1 would run past
    // its track.
    level_ = std::clamp(level, 0.0F, 1.0F);
    // Level updates that repeat the title skip setText() and the work that a text change brings
    // with it.
    if (text() != title) {
        setText(title);
    }
    update();
}

QSize PanelWideButton::sizeHint() const
{
    // The extra 56 while recording is the 8-pixel gap plus the 48-pixel meter that paintEvent
    // places after the text.
    const double width = 12 + Symbols::size(symbol_, 12).width() + 7 +
                         Painting::textWidth(Theme::font(12.5, QFont::Medium), text()) + 12 + (recording_ ? 56 : 0);
    return {int(std::ceil(width)), 32};
}

QSize PanelWideButton::minimumSizeHint() const
{
    return {80, 32};
}

void PanelWideButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QColor fill =
        recording_ ? withOpacity(QColor(Qt::red), 0.85) : (isHovered() ? Theme::controlBGHover() : Theme::panelBG2());
    const QColor ink = recording_ ? QColor(Qt::white) : Theme::text();
    Painting::fillRounded(painter, box, kWideButtonRadius, fill);
    Painting::strokeInside(painter, box, kWideButtonRadius, Theme::border(), 1);
    const QFont font = Theme::font(12.5, QFont::Medium);
    const QSizeF icon = Symbols::size(symbol_, 12);
    const double textWidth = Painting::textWidth(font, text());
    const double meterWidth = recording_ ? 8 + 48 : 0;
    // Centres symbol, gap, text and meter as one group, but never closer than 12 to the left edge.
    // In a box 280 wide, a 12-wide symbol and 90-wide text start at 85.5; with the meter's 56
    // added they start at 57.5.
    double x = std::max(12.0, (box.width() - (icon.width() + 7 + textWidth + meterWidth)) / 2);
    Symbols::draw(painter, symbol_, QRectF(x, 0, icon.width(), box.height()), 12, QFont::DemiBold, ink);
    x += icon.width() + 7;
    // x now stands at the text's left edge. The text may use what remains after the right padding
    // and the meter, and the lower bound of 0 avoids a negative width in a narrow button.
    Painting::text(painter, QRectF(x, 0, std::max(0.0, box.width() - x - 12 - meterWidth), box.height()), font, ink,
                   text(), Qt::AlignLeft | Qt::AlignVCenter, true);
    if (recording_) {
        const QRectF meter(x + textWidth + 8, box.center().y() - 2, 48, 4);
        Painting::fillRounded(painter, meter, 2, withOpacity(Qt::white, 0.3));
        // The lit part grows from the left over the dim track: level 0.5 covers 24 of the 48
        // pixels.
        Painting::fillRounded(painter, QRectF(meter.topLeft(), QSizeF(meter.width() * level_, meter.height())), 2,
                              Qt::white);
    }
}

DisclosureButton::DisclosureButton(QString title, QWidget* parent)
    : DesignButton(parent), angle_(*this, 150, QEasingCurve::InOutQuad, 0)
{
    setText(std::move(title));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(22);
}

void DisclosureButton::setOpen(bool open)
{
    if (open_ != open) {
        open_ = open;
        // Only a real change reaches this point, so repeating the current state does not start
        // another animation.
        angle_.animateTo(open_ ? 90 : 0);
        notifyAccessibleValueChanged(this);
        update();
    }
}

QSize DisclosureButton::sizeHint() const
{
    return {int(std::ceil(18 + Painting::textWidth(Theme::font(12.5, QFont::DemiBold), text()))), 22};
}

void DisclosureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF chevron = Symbols::size(QStringLiteral("chevron.right"), 10);
    const QRectF iconBox(0, 0, 12, height());
    painter.save();
    // Moving the origin to the middle of the icon box makes the chevron turn about its own centre.
    // Positive angles turn clockwise on screen, so 90 points it down. The restore below keeps the
    // title unrotated.
    painter.translate(iconBox.center());
    painter.rotate(angle_.value());
    Symbols::draw(painter, QStringLiteral("chevron.right"),
                  QRectF(-chevron.width() / 2, -chevron.height() / 2, chevron.width(), chevron.height()), 10,
                  QFont::DemiBold, Theme::textSecondary());
    painter.restore();
    // The title starts at 18, past the 12-wide icon box and a gap of 6; sizeHint() reserves the
    // same 18.
    Painting::text(painter, QRectF(18, 0, width() - 18, height()), Theme::font(12.5, QFont::DemiBold),
                   Theme::textSecondary(), text());
}

MicrophoneMenuButton::MicrophoneMenuButton(QWidget* parent) : DesignButton(parent)
{
    setFixedHeight(22);
}

QSize MicrophoneMenuButton::sizeHint() const
{
    // The paddings of 5 and 4 leave the text 4 pixels more than its measured width once paintEvent
    // has set aside the chevron and its 5.
    const double width = Painting::textWidth(Theme::font(12.5, QFont::Normal), text()) + 5 +
                         Symbols::size(QStringLiteral("chevron.up.chevron.down"), 10).width() + 4;
    return {int(std::ceil(width)), 22};
}

void MicrophoneMenuButton::changeEvent(QEvent* event)
{
    DesignButton::changeEvent(event);
    // Both the text and chevron colours depend on the enabled state.
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

void MicrophoneMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isEnabled() ? Theme::text() : Theme::textTertiary();
    const QSizeF chevron = Symbols::size(QStringLiteral("chevron.up.chevron.down"), 10);
    // Right alignment keeps the name beside the chevron when the button is wider than its natural
    // width. The text ends 5 pixels before the chevron's width is counted, and the chevron sits 2
    // from the edge, which leaves 3 between them.
    Painting::text(painter, QRectF(0, 0, width() - chevron.width() - 5, height()), Theme::font(12.5, QFont::Normal),
                   ink, text(), Qt::AlignRight | Qt::AlignVCenter, true);
    Symbols::draw(painter, QStringLiteral("chevron.up.chevron.down"),
                  QRectF(width() - chevron.width() - 2, 0, chevron.width(), height()), 10, QFont::DemiBold,
                  isEnabled() ? Theme::textSecondary() : Theme::textTertiary());
}

SymbolMark::SymbolMark(QString symbol, double pixels, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), pixels_(pixels), color_(std::move(color))
{
    // Reads the members because the `symbol` parameter has been moved from. The width is at least
    // `pixels_`, so narrow symbols still get a full-width box; the height for 11 pixels is 13.2,
    // rounded up to 14.
    const QSizeF size = Symbols::size(symbol_, pixels_);
    setFixedSize(int(std::ceil(std::max(size.width(), pixels_))), int(std::ceil(pixels_ * 1.2)));
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Symbols::draw(painter, symbol_, QRectF(rect()), pixels_, QFont::Medium, color_);
}

} // namespace vorlen
