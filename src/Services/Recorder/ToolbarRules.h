#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Where the recording chrome goes and when the toolbar's meters and camera bubble run. Rectangles are global
// points with the origin at the bottom left and y upward (CaptureTarget's space); a view converts once.
// Thread: any (pure functions).
namespace vorlen::ToolbarRules {

// The toolbar panel's size in points.
inline constexpr double kToolbarWidth = 1032;
inline constexpr double kToolbarHeight = 120;
// The pill panel's size and the card's inset inside it.
inline constexpr double kPillWidth = 340;
inline constexpr double kPillHeight = 100;
inline constexpr double kPillCardInset = 28;
// The countdown panel's side.
inline constexpr double kCountdownSide = 260;

// The toolbar's origin on a screen's visible frame: centred (x rounded, halves away from zero) and 16 points above
// the bottom.
QPointF toolbarOrigin(const QRectF& visibleFrame);

// The pill's origin: top centre of the visible frame; when `avoiding` is given, `keepOverlaysOutside` is on and
// the card would cover it, centred on the area just above it (more than 60 points of room above) or just below it
// (more than 60 below), else unchanged. Never clamped to the screen.
QPointF pillOrigin(const QRectF& visibleFrame, const std::optional<QRectF>& avoiding, bool keepOverlaysOutside);

// The countdown panel's frame, centred on `center`, never clamped.
QRectF countdownFrame(const QPointF& center);

// The desktop's answer about camera access.
enum class CameraAuthorization { notDetermined, authorized, denied };
enum class BubbleAction { hide, requestAccess, show };

// The camera bubble follows the toolbar: shown only while the toolbar panel is visible, a camera is chosen and
// the preview is on; access not yet decided asks first and leaves the bubble as it is; refused access hides it.
BubbleAction cameraBubble(bool toolbarVisible, const QString& cameraID, bool previewOn,
                          CameraAuthorization authorization);

// The microphone the level meter listens to: none for the empty choice or without granted access (the toolbar
// never asks for it).
std::optional<QString> microphoneMeterDevice(const QString& micID, bool accessGranted);

// The system-audio source the level meter listens to: none for "none" or without screen access.
std::optional<QString> systemMeterSource(const QString& source, bool screenAccess);

} // namespace vorlen::ToolbarRules
