#include "Services/Recorder/ToolbarRules.h"

#include <cmath>

namespace vorlen::ToolbarRules {
namespace {

double toolbarTop(const QRectF& rect)
{
    return rect.y() + rect.height();
}

} // namespace

QPointF toolbarOrigin(const QRectF& visibleFrame)
{
    return {std::round(visibleFrame.center().x() - kToolbarWidth / 2), visibleFrame.y() + 16};
}

QPointF pillOrigin(const QRectF& visibleFrame, const std::optional<QRectF>& avoiding, bool keepOverlaysOutside)
{
    const QPointF fallback{std::round(visibleFrame.center().x() - kPillWidth / 2),
                           toolbarTop(visibleFrame) - kPillHeight + 18};
    if (!avoiding || !keepOverlaysOutside) {
        return fallback;
    }
    const QRectF card = QRectF(fallback, QSizeF(kPillWidth, kPillHeight))
                            .adjusted(kPillCardInset, kPillCardInset, -kPillCardInset, -kPillCardInset);
    const QRectF& area = *avoiding;
    if (!card.intersects(area)) {
        return fallback;
    }
    const double x = std::round(area.center().x() - kPillWidth / 2);
    if (toolbarTop(visibleFrame) - toolbarTop(area) > 60) {
        return {x, toolbarTop(area) - 14};
    }
    if (area.y() - visibleFrame.y() > 60) {
        return {x, area.y() - kPillHeight + 14};
    }
    return fallback;
}

QRectF countdownFrame(const QPointF& center)
{
    return {center.x() - kCountdownSide / 2, center.y() - kCountdownSide / 2, kCountdownSide, kCountdownSide};
}

BubbleAction cameraBubble(bool toolbarVisible, const QString& cameraID, bool previewOn,
                          CameraAuthorization authorization)
{
    if (!toolbarVisible || cameraID.isEmpty() || !previewOn) {
        return BubbleAction::hide;
    }
    switch (authorization) {
    case CameraAuthorization::notDetermined:
        return BubbleAction::requestAccess;
    case CameraAuthorization::authorized:
        return BubbleAction::show;
    case CameraAuthorization::denied:
        return BubbleAction::hide;
    }
    return BubbleAction::hide;
}

std::optional<QString> microphoneMeterDevice(const QString& micID, bool accessGranted)
{
    if (micID.isEmpty() || !accessGranted) {
        return std::nullopt;
    }
    return micID;
}

std::optional<QString> systemMeterSource(const QString& source, bool screenAccess)
{
    if (source == QStringLiteral("none") || !screenAccess) {
        return std::nullopt;
    }
    return source;
}

} // namespace vorlen::ToolbarRules
