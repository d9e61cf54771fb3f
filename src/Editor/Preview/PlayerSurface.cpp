/*
 * Receives frames from an attached hub, keeps the latest and paints it centred on black. Frames
 * arriving between two paints replace one another, so framesShown_ counts arrivals and not paints.
 */
#include "Editor/Preview/PlayerSurface.h"

#include "Editor/Preview/PreviewFrameHub.h"
#include "Platform/Process/LaunchLog.h"

#include <QPainter>

namespace vorlen {

PlayerSurface::PlayerSurface(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted each time: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Preview"));
}

PlayerSurface::~PlayerSurface()
{
    // Detaches so that the hub is not left with a pointer to a destroyed surface.
    attach(nullptr);
}

void PlayerSurface::attach(PreviewFrameHub* hub)
{
    if (hub == hub_) {
        return;
    }
    if (hub_ != nullptr) {
        hub_->detach(this);
    }
    hub_ = hub;
    if (hub_ != nullptr) {
        hub_->attach(this);
    }
}

void PlayerSurface::showFrame(const QImage& frame, double seconds)
{
    frame_ = frame;
    frameSeconds_ = seconds;
    ++framesShown_;
    update();
}

QRectF PlayerSurface::frameRect() const
{
    if (frame_.isNull() || width() <= 0 || height() <= 0) {
        return {};
    }
    // A 1920 × 1080 frame in an 800 × 600 widget becomes 800 × 450 and starts at y = 75.
    const QSizeF fitted = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PlayerSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!frame_.isNull()) {
        painter.drawImage(frameRect(), frame_);
        // Logged once per surface, on the first paint that has a frame.
        if (!hasPaintedFrame_) {
            hasPaintedFrame_ = true;
            LaunchLog::reached("preview painted its first frame");
        }
    }
}

} // namespace vorlen
