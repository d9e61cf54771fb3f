#pragma once

#include "Base/Result.h"
#include "Services/Recording/CaptureContent.h"
#include "Services/Screenshots/ScrollStitcher.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vorlen {

class CapturePanel;

// One scroll capture: a dashed outline just outside the area and a control bar beside it while the person scrolls
// the content under the area; the area is grabbed up to four times a second and every grab goes to a
// ScrollStitcher. Done delivers the joined image, Cancel nothing; the session also ends by itself, delivering, when
// the joined image reaches its height limit ("screenshots.scrollMaxHeight", at least 100 rows).
// States: built → shown and capturing (start) → finished (Done, Cancel, the limit, or finish() from the owner).
// The finish callback runs exactly once.
// Thread: main thread; each grab runs on a worker, one at a time, and a grab that ends after the finish is dropped.
class ScrollCaptureController : public QObject {
    Q_OBJECT
public:
    // Grabs the area's pixels; called on a worker thread.
    using Grab = std::function<Result<QImage>()>;
    // The joined image (nothing after Cancel, or when no frame was joined) and the pixels per point.
    using Finish = std::function<void(std::optional<QImage> image, double scale)>;

    // `rect` in the recorder's global points (origin bottom left), `screen` the display holding it.
    ScrollCaptureController(const QRectF& rect, const DisplayInfo& screen, Grab grab, Finish onFinish);
    ~ScrollCaptureController() override;

    // Shows the outline and the bar and starts grabbing.
    void start();
    // Ends the session once; with `save` the joined image goes to the finish callback.
    void finish(bool save);

    bool isFinished() const { return finished_; }
    const ScrollStitcher& stitcher() const { return stitcher_; }
    // The control bar's bottom-left corner in global points, as start() places it.
    static QPointF barOrigin(const QRectF& rect, const QRectF& screenFrame);
    CapturePanel* bar() const { return bar_.get(); }
    CapturePanel* outline() const { return border_.get(); }

private:
    void tick();
    void refreshCounter();

    QRectF rect_;
    DisplayInfo screen_;
    Grab grab_;
    Finish onFinish_;
    ScrollStitcher stitcher_;
    std::unique_ptr<CapturePanel> border_;
    std::unique_ptr<CapturePanel> bar_;
    QLabel* counter_ = nullptr;
    QTimer timer_;
    bool busy_ = false;
    bool finished_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorlen
