#include "Editor/Inspectors/RedactionRow.h"

#include "Core/Document/TimeText.h"
#include "Design/Editor/FindingStatusColor.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorlen {

namespace {

constexpr double kRowPadding = 8;
constexpr double kRowSpacing = 6;
constexpr double kThumbnailHeight = 64;
constexpr double kPlaceholderHeight = 40;
constexpr double kHeaderHeight = 18;
constexpr double kDetailHeight = 22;
constexpr double kPeekMoveLimit = 10;

// A review button: the symbol on a 26 by 22 rounded rectangle, lit while the finding has the button's status.
class RedactionReviewButton : public DesignButton {
public:
    RedactionReviewButton(const RedactionRow& row, RedactionStatus status, QString symbol, const QString& help,
                          QWidget* parent)
        : DesignButton(parent), row_(row), status_(status), symbol_(std::move(symbol))
    {
        setAccessibleName(help);
        setToolTip(help);
        setFixedSize(26, 22);
        setCursor(Qt::PointingHandCursor);
    }
    bool isLit() const { return row_.overlay().redaction && row_.overlay().redaction->status == status_; }
    std::optional<bool> accessibleChecked() const override { return isLit(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool lit = isLit();
        QColor fill = Theme::controlBG();
        if (lit) {
            fill = status_ == RedactionStatus::accepted ? Theme::success() : Theme::controlBGHover();
        }
        Painting::fillRounded(painter, QRectF(rect()), 5, fill);
        Symbols::draw(painter, symbol_, QRectF(rect()), 11, QFont::Bold,
                      lit ? QColor(Qt::white) : Theme::textSecondary());
    }

private:
    const RedactionRow& row_;
    RedactionStatus status_;
    QString symbol_;
};

// The time of the finding's first appearance, or "cut".
class RedactionTimeButton : public DesignButton {
public:
    explicit RedactionTimeButton(QWidget* parent) : DesignButton(parent) { setCursor(Qt::PointingHandCursor); }
    void setTime(std::optional<double> start)
    {
        isCut_ = !start;
        setText(start ? formatTime(*start, true) : QStringLiteral("cut"));
        setToolTip(start ? QStringLiteral("Jump to it") : QStringLiteral("Not on the timeline (cut away)"));
        const QFont font = Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced);
        setFixedSize(int(std::ceil(Painting::textWidth(font, text()) + 4)), int(kHeaderHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Painting::text(painter, QRectF(rect()), Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced),
                       isCut_ ? Theme::textTertiary() : Theme::valueBlue(), text(), Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    bool isCut_ = false;
};

} // namespace

// The eye in the picture's corner: the unmasked picture shows while it is held, until released or dragged more
// than 10 pixels away.
class RedactionPeekButton : public DesignButton {
public:
    explicit RedactionPeekButton(RedactionRow& row) : DesignButton(&row), row_(row)
    {
        setAccessibleName(QStringLiteral("Hold to peek at the original"));
        setToolTip(QStringLiteral("Hold to peek at the original"));
        const QSizeF glyph = Symbols::size(QStringLiteral("eye.slash"), 10);
        const int side = int(std::ceil(std::max(glyph.width(), glyph.height()) + 8));
        setFixedSize(side, side);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        pressedAt_ = event->position();
        row_.setReveal(true);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (pressedAt_ && QLineF(*pressedAt_, event->position()).length() > kPeekMoveLimit) {
            pressedAt_.reset();
            row_.setReveal(false);
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        pressedAt_.reset();
        row_.setReveal(false);
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(QRectF(rect()));
        Symbols::draw(painter, row_.isRevealed() ? QStringLiteral("eye.slash") : QStringLiteral("eye"), QRectF(rect()),
                      10, QFont::DemiBold, Qt::white);
    }

private:
    RedactionRow& row_;
    std::optional<QPointF> pressedAt_;
};

RedactionRow::RedactionRow(EditorModel& model, Overlay overlay, QWidget* parent)
    : DesignButton(parent), model_(model), overlay_(std::move(overlay))
{
    Q_ASSERT(overlay_.redaction.has_value());
    const Redaction& r = *overlay_.redaction;
    setText(title(r) + QStringLiteral(" ") + r.preview);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto* time = new RedactionTimeButton(this);
    time->setTime(timelineStart());
    time->setAccessibleName(time->text() == QStringLiteral("cut") ? QStringLiteral("Not on the timeline (cut away)")
                                                                  : QStringLiteral("Jump to %1").arg(time->text()));
    time_ = time;
    connect(time_, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<double> start = timelineStart()) {
            model_.seek(*start + kSeekOffset, true);
        }
        model_.setSelection(OverlaySelection{overlay_.id});
    });
    accept_ = new RedactionReviewButton(*this, RedactionStatus::accepted, QStringLiteral("checkmark"),
                                        QStringLiteral("Sensitive — keep it masked"), this);
    allow_ = new RedactionReviewButton(*this, RedactionStatus::rejected, QStringLiteral("eye"),
                                       QStringLiteral("Not sensitive — show it"), this);
    connect(accept_, &QAbstractButton::clicked, this, [this] { review(RedactionStatus::accepted); });
    connect(allow_, &QAbstractButton::clicked, this, [this] { review(RedactionStatus::rejected); });
    peek_ = new RedactionPeekButton(*this);
    connect(this, &QAbstractButton::clicked, this, [this] { jump(); });
    setFixedHeight(sizeHint().height());
    place();
}

void RedactionRow::setOverlay(Overlay overlay)
{
    Q_ASSERT(overlay.id == overlay_.id && overlay.redaction.has_value());
    overlay_ = std::move(overlay);
    const Redaction& r = *overlay_.redaction;
    setText(title(r) + QStringLiteral(" ") + r.preview);
    auto* time = static_cast<RedactionTimeButton*>(time_);
    time->setTime(timelineStart());
    time->setAccessibleName(time->text() == QStringLiteral("cut") ? QStringLiteral("Not on the timeline (cut away)")
                                                                  : QStringLiteral("Jump to %1").arg(time->text()));
    place();
    update();
    accept_->update();
    allow_->update();
}

QString RedactionRow::title(const Redaction& redaction)
{
    const QString kind = vorlen::title(redaction.kind);
    return redaction.label ? kind + QStringLiteral(" \u00B7 ") + *redaction.label : kind;
}

std::optional<double> RedactionRow::timelineStart() const
{
    const std::vector<TimeRange> ranges = model_.project().timelineRanges(*overlay_.redaction);
    if (ranges.empty()) {
        return std::nullopt;
    }
    return ranges.front().lower;
}

bool RedactionRow::isSelected() const
{
    return model_.selection() == EditorSelection(OverlaySelection{overlay_.id});
}

DesignButton* RedactionRow::peekButton() const
{
    return peek_->isVisible() ? peek_ : nullptr;
}

void RedactionRow::jump()
{
    model_.setSelection(OverlaySelection{overlay_.id});
    if (const std::optional<double> start = timelineStart()) {
        model_.seek(*start + kSeekOffset, true);
    }
}

void RedactionRow::review(RedactionStatus status)
{
    const RedactionStatus next = overlay_.redaction->status == status ? RedactionStatus::pending : status;
    model_.overlays().setRedactionStatus(overlay_.id, next);
}

void RedactionRow::setReveal(bool reveal)
{
    if (reveal_ != reveal) {
        reveal_ = reveal;
        update();
        peek_->update();
    }
}

bool RedactionRow::hasThumbnail() const
{
    return model_.shieldThumbnails().contains(overlay_.id);
}

double RedactionRow::thumbnailHeight() const
{
    return hasThumbnail() ? kThumbnailHeight : kPlaceholderHeight;
}

QSize RedactionRow::sizeHint() const
{
    const double height =
        kRowPadding + thumbnailHeight() + kRowSpacing + kHeaderHeight + kRowSpacing + kDetailHeight + kRowPadding;
    return {240, int(std::ceil(height))};
}

void RedactionRow::resizeEvent(QResizeEvent* event)
{
    DesignButton::resizeEvent(event);
    place();
}

void RedactionRow::place()
{
    const int height = sizeHint().height();
    if (this->height() != height) {
        setFixedHeight(height);
    }
    const double right = width() - kRowPadding;
    const double headerY = kRowPadding + thumbnailHeight() + kRowSpacing;
    const double detailY = headerY + kHeaderHeight + kRowSpacing;
    time_->move(int(right - time_->width()), int(headerY));
    allow_->move(int(right - allow_->width()), int(detailY));
    accept_->move(int(right - allow_->width() - kRowSpacing - accept_->width()), int(detailY));
    const bool peekable = hasThumbnail() && overlay_.redaction->status != RedactionStatus::rejected;
    peek_->setVisible(peekable);
    peek_->move(int(right - 4 - peek_->width()), int(kRowPadding + 4));
}

void RedactionRow::paintEvent(QPaintEvent*)
{
    const Redaction& r = *overlay_.redaction;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    Painting::fillRounded(painter, card, 8, isSelected() ? Theme::controlBGHover() : Theme::panelBG2());
    Painting::strokeInside(painter, card, 8,
                           r.status == RedactionStatus::pending ? withOpacity(Theme::orange(), 0.6) : Theme::border());

    const QRectF frame(kRowPadding, kRowPadding, width() - 2 * kRowPadding, thumbnailHeight());
    const auto found = model_.shieldThumbnails().find(overlay_.id);
    if (found == model_.shieldThumbnails().end()) {
        Painting::fillRounded(painter, frame, 5, Theme::controlBG());
    } else {
        const bool plain = reveal_ || r.status == RedactionStatus::rejected;
        const QImage& picture = plain ? found->second.plain : found->second.masked;
        painter.save();
        painter.setClipPath(Painting::rounded(frame, 5));
        if (!picture.isNull()) {
            const QSizeF fitted = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture);
        }
        painter.restore();
    }

    const QColor statusColor = findingStatusColor(r.status).value_or(Theme::textTertiary());
    const double headerY = frame.bottom() + kRowSpacing;
    const QString kindSymbol = symbol(r.kind);
    const QSizeF glyph = Symbols::size(kindSymbol, 11);
    Symbols::draw(painter, kindSymbol, QRectF(kRowPadding, headerY, glyph.width(), kHeaderHeight), 11, QFont::Normal,
                  statusColor);
    const double titleX = kRowPadding + glyph.width() + 6;
    const QFont titleFont = Theme::font(12, QFont::DemiBold);
    const double titleWidth = time_->x() - 6 - titleX;
    Painting::text(painter, QRectF(titleX, headerY, titleWidth, kHeaderHeight), titleFont, Theme::text(),
                   QFontMetricsF(titleFont).elidedText(title(r), Qt::ElideRight, titleWidth),
                   Qt::AlignLeft | Qt::AlignVCenter);

    const double detailY = headerY + kHeaderHeight + kRowSpacing;
    Painting::text(painter, QRectF(kRowPadding, detailY, accept_->x() - 6 - kRowPadding, kDetailHeight),
                   Theme::font(11.5, QFont::Normal, Theme::FontDesign::monospaced), Theme::textSecondary(), r.preview,
                   Qt::AlignLeft | Qt::AlignVCenter, true);
}

} // namespace vorlen
