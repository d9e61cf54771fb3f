#include "Recorder/PickerOverlay.h"

#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Process/SnapshotMode.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vorlen {

PickerOverlay::PickerOverlay(const DisplayInfo& display, Hooks hooks)
    : CapturePanel(Level::overlay, true), display_(display), hooks_(std::move(hooks)), note_(withoutSharingNote())
{
    setAccessibleName(QStringLiteral("Picker on ") + display.name);
    setWindowTitle(accessibleName());
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    const QRect geometry = ChromeGeometry::toScreen(display.frame).toAlignedRect();
    setGeometry(geometry);
    if (!placesItself()) {
        // The output the display is: the screen of its place in the layout, else of its name.
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry() == geometry) {
                screen_ = screen;
            }
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen_ == nullptr && screen->name() == display.outputName) {
                screen_ = screen;
            }
        }
        if (screen_ != nullptr) {
            setScreen(screen_);
        }
    }
    // A snapshot scene gives the overlay a stand-in desktop; the screen of the machine it runs on must not show.
    // On Wayland the grab would come back black, a picture posing as the screen.
    const bool canGrab = !SnapshotMode::isOn() && DesktopSession::current() == DesktopSession::Kind::x11;
    if (QScreen* screen = canGrab ? QGuiApplication::screenAt(geometry.center()) : nullptr) {
        const QRect screenGeometry = screen->geometry();
        background_ = screen
                          ->grabWindow(0, geometry.x() - screenGeometry.x(), geometry.y() - screenGeometry.y(),
                                       geometry.width(), geometry.height())
                          .toImage();
    }
}

bool PickerOverlay::placesItself()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QPointF PickerOverlay::origin() const
{
    // A full-screen window lies where its output lies, whatever position Qt last asked for.
    return placesItself() ? QPointF(geometry().topLeft()) : ChromeGeometry::toScreen(display_.frame).topLeft();
}

QRectF PickerOverlay::toLocal(const QRectF& global) const
{
    return ChromeGeometry::toScreen(global).translated(-origin());
}

QPointF PickerOverlay::toLocal(const QPointF& global) const
{
    return ChromeGeometry::toScreen(global) - origin();
}

QPointF PickerOverlay::toGlobal(const QPointF& local) const
{
    return ChromeGeometry::fromScreen(local + origin());
}

bool PickerOverlay::covers() const
{
    if (placesItself()) {
        return true;
    }
    const QWindow* window = windowHandle();
    return screen_ != nullptr && window != nullptr && isVisible() && window->screen() == screen_ &&
           windowState().testFlag(Qt::WindowFullScreen) && size() == screen_->geometry().size();
}

void PickerOverlay::showWindow()
{
    if (placesItself()) {
        show();
        return;
    }
    if (screen_ != nullptr) {
        setScreen(screen_);
    }
    showFullScreen();
    if (coverDeadline_ == nullptr) {
        coverDeadline_ = new QTimer(this);
        coverDeadline_->setSingleShot(true);
        connect(coverDeadline_, &QTimer::timeout, this, [this] {
            if (covers()) {
                hasCovered_ = true;
            } else {
                refuseCover();
            }
        });
    }
    if (!covers()) {
        coverDeadline_->start(kCoverSeconds * 1000);
    }
}

void PickerOverlay::checkCover()
{
    // A hidden overlay covers nothing and needs not: only a shown one is held to it.
    if (placesItself() || isRefused_ || !isVisible()) {
        return;
    }
    if (covers()) {
        hasCovered_ = true;
        if (coverDeadline_ != nullptr) {
            coverDeadline_->stop();
        }
        update();
    } else if (hasCovered_) {
        // Laid out beside other windows after all (another window went full screen).
        refuseCover();
    }
}

void PickerOverlay::refuseCover()
{
    if (isRefused_) {
        return;
    }
    isRefused_ = true;
    // Last: the picker may retire this overlay from the call.
    if (const auto refused = onCoverRefused) {
        refused(*this);
    }
}

void PickerOverlay::detach()
{
    hooks_ = {};
    onCoverRefused = nullptr;
    if (coverDeadline_ != nullptr) {
        coverDeadline_->stop();
    }
}

void PickerOverlay::changeEvent(QEvent* event)
{
    CapturePanel::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        checkCover();
    }
}

void PickerOverlay::resizeEvent(QResizeEvent* event)
{
    CapturePanel::resizeEvent(event);
    checkCover();
}

void PickerOverlay::setBackground(const QImage& background)
{
    background_ = background;
    update();
}

QString PickerOverlay::withoutSharingNote()
{
    return QStringLiteral("This desktop shows Vorlen the screen only through screen sharing, which no screenshot or "
                          "recording has asked for yet: until one has, the pickers show no picture of the screen.");
}

void PickerOverlay::setDimmedNote(const QString& note)
{
    note_ = note;
    update();
}

void PickerOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isDimmed =
        background_.isNull() && DesktopSession::current() == DesktopSession::Kind::wayland && !SnapshotMode::isOn();
    if (!background_.isNull()) {
        painter.drawImage(rect(), background_);
    } else if (isDimmed) {
        // A full-screen window hides what lies under it on most compositors: a plain dark cover, never a picture,
        // and no promise that the screen shows through.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), QColor(0x2A, 0x2A, 0x2E));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    if (hooks_.paint) {
        hooks_.paint(painter, *this);
    }
    if (isDimmed) {
        drawDimmedNote(painter);
    }
}

void PickerOverlay::drawDimmedNote(QPainter& painter)
{
    // The whole sentence, wrapped: a note cut short says less than it should.
    const QFont font = ChromeStyle::font(13, QFont::Medium);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    const double textWidth = std::min(double(rect().width()) - 72, 560.0);
    const QRectF text =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, textWidth, 10000), Qt::AlignCenter | Qt::TextWordWrap, note_);
    const QRectF card(rect().center().x() - text.width() / 2 - 18, rect().bottom() - 80 - text.height(),
                      text.width() + 36, text.height() + 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRoundedRect(card, 14, 14);
    painter.setPen(QColor(Qt::white));
    painter.setFont(font);
    painter.drawText(card.adjusted(18, 10, -18, -10), Qt::AlignCenter | Qt::TextWordWrap, note_);
}

void PickerOverlay::mousePressEvent(QMouseEvent* event)
{
    // Where the overlay does not cover its display, a point on it is not the place it shows.
    if (!covers()) {
        return;
    }
    if (event->button() == Qt::LeftButton && hooks_.press) {
        hooks_.press(*this, toGlobal(event->position()));
    }
}

void PickerOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (hooks_.move && covers()) {
        hooks_.move(*this, toGlobal(event->position()), event->buttons().testFlag(Qt::LeftButton));
    }
}

void PickerOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hooks_.release && covers()) {
        hooks_.release(*this, toGlobal(event->position()));
    }
}

void PickerOverlay::keyPressEvent(QKeyEvent* event)
{
    if (hooks_.key && hooks_.key(*this, *event)) {
        return;
    }
    CapturePanel::keyPressEvent(event);
}

} // namespace vorlen
