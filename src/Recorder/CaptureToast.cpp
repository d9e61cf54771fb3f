#include "Recorder/CaptureToast.h"

#include "Design/Theme.h"
#include "Recorder/ChromeStyle.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace vorlen {

namespace {

constexpr QSize kImagePanel(308, 254);
// The room a note's line takes under an image card's subtitle.
constexpr int kNoteHeight = 17;
constexpr QSize kMessagePanel(348, 110);

QFont toastFont(double pixels, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(pixels));
    font.setWeight(weight);
    return font;
}

// The toast's symbols drawn with the nearest glyph the shared set has.
QString toastGlyph(const QString& symbol)
{
    if (symbol == QLatin1String("text.viewfinder")) {
        return QStringLiteral("viewfinder");
    }
    if (symbol == QLatin1String("pin.slash")) {
        return QStringLiteral("mappin");
    }
    return QStringLiteral("checkmark");
}

} // namespace

ToastCard::ToastCard(QImage image, QString title, QString subtitle, QString symbol)
    : CapturePanel(Level::chrome, false), image_(std::move(image)), title_(std::move(title)),
      subtitle_(std::move(subtitle)), symbol_(std::move(symbol))
{
    setFixedSize(hasImage() ? kImagePanel : kMessagePanel);
    setAccessibleName(title_);
    setAccessibleDescription(subtitle_);
    setWindowTitle(title_);
    QPainterPath shape;
    shape.addRoundedRect(cardRect(), 14, 14);
    setOpaqueShape(shape);
}

void ToastCard::setNote(const QString& note)
{
    note_ = note;
    setFixedSize(hasImage() && !note_.isEmpty() ? kImagePanel + QSize(0, kNoteHeight)
                 : hasImage()                   ? kImagePanel
                                                : kMessagePanel);
    setAccessibleDescription(note_.isEmpty() ? subtitle_ : subtitle_ + QLatin1Char('\n') + note_);
    QPainterPath shape;
    shape.addRoundedRect(cardRect(), 14, 14);
    setOpaqueShape(shape);
    update();
}

QRectF ToastCard::cardRect() const
{
    return QRectF(rect()).adjusted(24, 24, -24, -24);
}

void ToastCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = cardRect();
    ChromeStyle::drawCard(painter, card, 14, false, ChromeStyle::surface());
    if (hasImage()) {
        const QRectF content = card.adjusted(12, 12, -12, -12);
        const QRectF frame(content.left(), content.top(), 236, 140);
        QSizeF fitted = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF thumbnail(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        QPainterPath clip;
        clip.addRoundedRect(thumbnail, 8, 8);
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(thumbnail, image_);
        painter.restore();
        painter.setPen(Qt::white);
        painter.setFont(toastFont(12, QFont::DemiBold));
        const QRectF titleBox(content.left(), frame.bottom() + 8, content.width(), 16);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(title_, Qt::ElideMiddle, int(titleBox.width())));
        painter.setPen(ChromeStyle::label());
        painter.setFont(toastFont(11, QFont::Normal));
        const QRectF subtitleBox(content.left(), titleBox.bottom() + 2, content.width(), 15);
        painter.drawText(subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(subtitle_, Qt::ElideRight, int(subtitleBox.width())));
        if (!note_.isEmpty()) {
            const QRectF noteBox(content.left(), subtitleBox.bottom() + 2, content.width(), 15);
            painter.drawText(noteBox, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(note_, Qt::ElideRight, int(noteBox.width())));
        }
        return;
    }
    const QRectF content = card.adjusted(14, 0, -14, 0);
    ChromeStyle::drawSymbol(painter, toastGlyph(symbol_.isEmpty() ? QStringLiteral("checkmark.circle.fill") : symbol_),
                            QRectF(content.left(), content.top(), 28, content.height()), 20, QFont::Medium,
                            Theme::valueBlue());
    const QRectF texts(content.left() + 28 + 12, content.top(), content.width() - 40, content.height());
    painter.setPen(Qt::white);
    painter.setFont(toastFont(13, QFont::DemiBold));
    const bool hasSubtitle = !subtitle_.isEmpty();
    const QRectF titleBox(texts.left(), hasSubtitle ? texts.center().y() - 17 : texts.top(), texts.width(),
                          hasSubtitle ? 17 : texts.height());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, int(titleBox.width())));
    if (hasSubtitle) {
        painter.setPen(ChromeStyle::label());
        painter.setFont(toastFont(11, QFont::Normal));
        const QRectF subtitleBox(texts.left(), titleBox.bottom() + 2, texts.width(), 15);
        painter.drawText(subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(subtitle_, Qt::ElideRight, int(subtitleBox.width())));
    }
}

void ToastCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && cardRect().contains(event->position()) && onClick) {
        onClick();
    }
    event->accept();
}

CaptureToast::~CaptureToast()
{
    delete panel_.data();
}

QPoint CaptureToast::position(const QRect& available, const QSize& size)
{
    return QPoint(available.x() + available.width() - size.width() + 4,
                  available.y() + available.height() - size.height() + 4);
}

void CaptureToast::showImage(const QImage& image, double scale, const std::optional<QString>& path,
                             const QString& subtitle)
{
    QImage thumbnail = image;
    thumbnail.setDevicePixelRatio(scale);
    const QString title = path ? QFileInfo(*path).fileName() : QStringLiteral("Screenshot");
    auto* card = new ToastCard(
        thumbnail, title, subtitle.section(QLatin1Char('\n'), 0, 0) + QStringLiteral(" · Click to edit"), QString());
    card->setNote(subtitle.section(QLatin1Char('\n'), 1));
    card->onClick = [this, image, path] {
        QImage edited = editImage ? editImage() : QImage();
        if (edited.isNull()) {
            edited = image;
        }
        if (onEdit) {
            onEdit(edited, path);
        }
    };
    show(card, 5000);
}

void CaptureToast::showMessage(const QString& title, const QString& subtitle, const QString& symbol)
{
    show(new ToastCard(QImage(), title, subtitle, symbol), 3000);
}

void CaptureToast::show(ToastCard* card, int milliseconds)
{
    hideWork_.stop();
    if (panel_ != nullptr) {
        delete panel_.data();
    }
    const std::function<void()> action = card->onClick;
    QPointer<CaptureToast> toast(this);
    card->onClick = [toast, action] {
        if (action) {
            action();
        }
        if (toast != nullptr) {
            toast->hide();
        }
    };
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        card->move(position(screen->availableGeometry(), card->size()));
    }
    card->setWindowOpacity(0);
    card->showPanel();
    auto* fadeIn = new QPropertyAnimation(card, "windowOpacity", card);
    fadeIn->setDuration(180);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    panel_ = card;
    hideWork_.setSingleShot(true);
    hideWork_.setInterval(milliseconds);
    disconnect(&hideWork_, nullptr, this, nullptr);
    connect(&hideWork_, &QTimer::timeout, this, &CaptureToast::hide);
    hideWork_.start();
}

void CaptureToast::hide()
{
    if (panel_ == nullptr) {
        return;
    }
    ToastCard* card = panel_.data();
    panel_ = nullptr;
    auto* fadeOut = new QPropertyAnimation(card, "windowOpacity", card);
    fadeOut->setDuration(200);
    fadeOut->setEndValue(0.0);
    connect(fadeOut, &QPropertyAnimation::finished, card, &QObject::deleteLater);
    fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vorlen
