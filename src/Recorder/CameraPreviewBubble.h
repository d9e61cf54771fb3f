#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace vorlen {

class CameraCapture;
class CapturePanel;
class ChromeButton;

// The floating bubble with the chosen camera's live picture beside the recording toolbar: 184 x 184, rounded,
// dragged by its background, with a close button on hover that turns the camera off (onClose). The camera opens
// and closes on a pool thread, so the toolbar never waits for it.
// Thread: main thread only; pictures arrive from the camera's thread and are shown on the main thread.
class CameraPreviewBubble final : public QObject {
    Q_OBJECT
public:
    // Opens the camera a stored ID stands for ("default": the first), not yet started; null when there is none.
    using CameraOpener = std::function<std::unique_ptr<CameraCapture>(const QString& deviceID)>;

    // Without an opener, the V4L2 cameras of the machine.
    explicit CameraPreviewBubble(CameraOpener opener = {});
    ~CameraPreviewBubble() override;

    // Shows the bubble with that camera's picture when it is not on screen yet: where the person last dragged it
    // ("recording.cameraPreviewOrigin") while that place is still wholly on a screen, else 20 points from the right
    // and bottom of `visibleFrame` (global points). Hides it when there is no such camera. The same camera keeps
    // its capture.
    void show(const QString& deviceID, const QRectF& visibleFrame);
    // Moves a shown bubble to its place for `visibleFrame` (as show() places it): the screens changed under it.
    void placeAgain(const QRectF& visibleFrame);
    // The bottom-left corner for a bubble shown on `visibleFrame`: `saved` ("{x, y}") when the bubble there lies
    // within one of `screens` grown by a point, else the default corner. All in global points.
    static QPointF origin(const QString& saved, const std::vector<QRectF>& screens, const QRectF& visibleFrame);
    // Orders the bubble out and stops the camera. Safe at any time.
    void hide();

    bool isShown() const;
    const QString& deviceID() const { return deviceID_; }
    CapturePanel* panel() const { return panel_.get(); }
    ChromeButton* closeButton() const { return close_; }
    // The last picture shown; null before the first.
    QImage picture() const;

    // The close button: run when the person turns the camera off here.
    std::function<void()> onClose = [] {};

private:
    void makePanel();
    void stopCapture();
    void repaint();

    CameraOpener opener_;
    // The camera starts and stops here, one after the other, as a serial queue.
    std::unique_ptr<QThreadPool> queue_;
    std::unique_ptr<CapturePanel> panel_;
    ChromeButton* close_ = nullptr;
    QString deviceID_;
    std::shared_ptr<CameraCapture> capture_;
    // Shared with the camera's thread.
    struct Latest {
        std::mutex mutex;
        QImage image;
        bool isUpdatePending = false;
        // Which capture may set `image`: a stopped one still delivers frames until its stop has run on the queue.
        quint64 generation = 0;
    };
    std::shared_ptr<Latest> latest_ = std::make_shared<Latest>();
};

} // namespace vorlen
