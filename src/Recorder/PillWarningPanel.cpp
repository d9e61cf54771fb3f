#include "Recorder/PillWarningPanel.h"

#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeStyle.h"
#include "Services/Recorder/ToolbarRules.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace vorlen {

namespace {

constexpr double kInset = ToolbarRules::kPillCardInset;
constexpr double kPadding = 10;
constexpr double kGlyph = 18;
// Between the warning's card and the pill's.
constexpr double kGap = 6;
constexpr double kPillCardHeight = 44;

QFont warningFont()
{
    return ChromeStyle::font(11, QFont::Normal);
}

constexpr double kCancelWidth = 64;
constexpr double kCancelHeight = 24;

// A waiting card has the Cancel button where a warning has its glyph.
double textWidth(bool isWaiting)
{
    return ToolbarRules::kPillWidth - 2 * kInset - 2 * kPadding - (isWaiting ? kCancelWidth : kGlyph) - 8;
}

} // namespace

PillWarningPanel::PillWarningPanel() : CapturePanel(Level::chrome, false)
{
    setAccessibleName(QStringLiteral("Recording warning"));
    setWindowTitle(accessibleName());
}

QRectF PillWarningPanel::cardRect() const
{
    return QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
}

void PillWarningPanel::showWarning(const QString& warning, const QRect& pill, const std::optional<QRect>& avoided)
{
    isWaiting_ = false;
    onCancel_ = nullptr;
    if (cancel_ != nullptr) {
        cancel_->hide();
    }
    showCard(warning, pill, avoided);
}

void PillWarningPanel::showWaiting(const QString& note, const QRect& pill, const std::optional<QRect>& avoided,
                                   std::function<void()> onCancel)
{
    isWaiting_ = true;
    onCancel_ = std::move(onCancel);
    if (cancel_ == nullptr) {
        cancel_ = new ChromeButton(
            QStringLiteral("Cancel"),
            [this](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 255, 255, face.down ? 70 : face.hover ? 52 : 36));
                painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
                painter.setPen(QColor(Qt::white));
                painter.setFont(ChromeStyle::font(11, QFont::Medium));
                painter.drawText(box, Qt::AlignCenter, cancel_->accessibleName());
            },
            this);
        connect(cancel_, &QAbstractButton::clicked, this, [this] {
            if (onCancel_) {
                onCancel_();
            }
        });
    }
    showCard(note, pill, avoided);
    const QRectF card = cardRect();
    cancel_->setGeometry(QRectF(card.right() - kPadding - kCancelWidth, card.center().y() - kCancelHeight / 2,
                                kCancelWidth, kCancelHeight)
                             .toRect());
    cancel_->show();
}

void PillWarningPanel::showCard(const QString& warning, const QRect& pill, const std::optional<QRect>& avoided)
{
    warning_ = warning;
    setAccessibleDescription(warning);
    setToolTip(warning);
    const QRectF text =
        QFontMetricsF(warningFont())
            .boundingRect(QRectF(0, 0, textWidth(isWaiting_), 1000), Qt::TextWordWrap | Qt::AlignLeft, warning);
    const double cardHeight = std::ceil(std::max(text.height(), kGlyph) + 2 * kPadding);
    setFixedSize(int(ToolbarRules::kPillWidth), int(cardHeight + 2 * kInset));
    QPainterPath shape;
    shape.addRoundedRect(cardRect().adjusted(-1, -1, 1, 1), 12, 12);
    setOpaqueShape(shape);
    update();
    if (place(pill, avoided)) {
        showPanel();
    }
}

void PillWarningPanel::follow(const QRect& pill, const std::optional<QRect>& avoided)
{
    if (!place(pill, avoided)) {
        hidePanel();
    }
}

bool PillWarningPanel::place(const QRect& pill, const std::optional<QRect>& avoided)
{
    const double cardHeight = height() - 2 * kInset;
    const QScreen* screen = QGuiApplication::screenAt(pill.center());
    const int top = screen != nullptr ? screen->availableGeometry().top() : 0;
    const auto cardAt = [&](int y) {
        return QRect(pill.x() + int(kInset), y + int(kInset), width() - 2 * int(kInset), int(cardHeight));
    };
    const auto isClear = [&](int y) { return !avoided || !cardAt(y).intersects(*avoided); };
    const int above = int(pill.y() - cardHeight - kGap);
    const int below = int(pill.y() + kPillCardHeight + kGap);
    if (cardAt(above).top() >= top && isClear(above)) {
        move(pill.x(), above);
        return true;
    }
    if (isClear(below)) {
        move(pill.x(), below);
        return true;
    }
    return false;
}

void PillWarningPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    ChromeStyle::drawCard(painter, card, 12, false, ChromeStyle::surface());
    const QRectF content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter.setPen(QColor(Qt::white));
    painter.setFont(warningFont());
    if (isWaiting_) {
        painter.drawText(QRectF(content.left(), content.top(), textWidth(true), content.height()),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, warning_);
        return;
    }
    ChromeStyle::drawSymbol(painter, QStringLiteral("exclamationmark.triangle.fill"),
                            QRectF(content.left(), content.top(), kGlyph, kGlyph), 14, QFont::DemiBold,
                            ChromeStyle::orange());
    painter.setPen(QColor(Qt::white));
    painter.setFont(warningFont());
    painter.drawText(QRectF(content.left() + kGlyph + 8, content.top(), textWidth(false), content.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, warning_);
}

void PillWarningPanel::mousePressEvent(QMouseEvent* event)
{
    if (!isWaiting_ && event->button() == Qt::LeftButton && cardRect().contains(event->position())) {
        hidePanel();
    }
    event->accept();
}

} // namespace vorlen
