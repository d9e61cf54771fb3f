#include "Recorder/CameraPreviewBubble.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/CameraDevices.h"
#include "Platform/Capture/FFmpegCameraCapture.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QThreadPool>

namespace vorlen {

namespace {

constexpr int kBubbleSide = 184;

// Where the bubble was left: its bottom-left corner in global points as "{x, y}"; empty for the default corner.
const Prefs::Key<QString> kCameraPreviewOrigin{QStringLiteral("recording.cameraPreviewOrigin"), QString()};

// The bubble's face: the picture filling the rounded square, or the camera symbol while there is none.
class CameraBubbleFace final : public QWidget {
public:
    CameraBubbleFace(std::function<QImage()> picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        QPainterPath shape;
        shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 26, 26);
        painter.fillPath(shape, QColor(31, 31, 31));
        const QImage image = picture_();
        if (image.isNull()) {
            ChromeStyle::drawSymbol(painter, QStringLiteral("video.fill"), box, 26, QFont::Normal,
                                    QColor(255, 255, 255, 89));
        } else {
            painter.save();
            painter.setClipPath(shape);
            // Filled and mirrored, as a person expects to see themselves.
            const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
            painter.drawImage(target, image.mirrored(true, false));
            painter.restore();
        }
        painter.setPen(QPen(QColor(255, 255, 255, 46), 1));
        painter.drawPath(shape);
    }

private:
    std::function<QImage()> picture_;
};

// The screens' visible frames in global points.
std::vector<QRectF> visibleScreenFrames()
{
    std::vector<QRectF> frames;
    for (const QScreen* screen : QGuiApplication::screens()) {
        frames.push_back(ChromeGeometry::fromScreen(QRectF(screen->availableGeometry())));
    }
    return frames;
}

std::unique_ptr<CameraCapture> cameraBubbleV4L2(const QString& deviceID)
{
    const std::optional<CameraDevice> camera = CameraDevices::camera(CameraDevices::list(), deviceID);
    if (!camera) {
        return nullptr;
    }
    return std::make_unique<FFmpegCameraCapture>(
        FFmpegCameraCapture::videoDevice(*camera, QString(), QSize(1280, 720), 30));
}

} // namespace

CameraPreviewBubble::CameraPreviewBubble(CameraOpener opener)
    : opener_(opener ? std::move(opener) : CameraOpener(cameraBubbleV4L2)), queue_(std::make_unique<QThreadPool>())
{
    queue_->setMaxThreadCount(1);
}

CameraPreviewBubble::~CameraPreviewBubble()
{
    stopCapture();
    queue_->waitForDone();
}

bool CameraPreviewBubble::isShown() const
{
    return panel_ != nullptr && panel_->isVisible();
}

QImage CameraPreviewBubble::picture() const
{
    const std::scoped_lock lock(latest_->mutex);
    return latest_->image;
}

void CameraPreviewBubble::makePanel()
{
    panel_ = std::make_unique<CapturePanel>(CapturePanel::Level::floating, false);
    panel_->setAccessibleName(QStringLiteral("Camera preview"));
    panel_->setWindowTitle(panel_->accessibleName());
    panel_->setFixedSize(kBubbleSide, kBubbleSide);
    panel_->setMovableByBackground(true);
    panel_->setCursor(Qt::OpenHandCursor);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kBubbleSide, kBubbleSide), 26, 26);
    panel_->setOpaqueShape(shape);
    auto* face = new CameraBubbleFace([this] { return picture(); }, panel_.get());
    face->setGeometry(panel_->rect());
    close_ = new ChromeButton(
        QStringLiteral("Turn camera off"),
        [](QPainter& painter, const QRectF& box, const ChromeButton::Face& state) {
            if (!state.hover) {
                return;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 140));
            painter.drawEllipse(box.adjusted(2, 2, -2, -2));
            ChromeStyle::drawSymbol(painter, QStringLiteral("xmark"), box, 11, QFont::Bold, Qt::white);
        },
        panel_.get());
    close_->setToolTip(QStringLiteral("Turn camera off"));
    close_->setGeometry(8, 8, 22, 22);
    connect(close_, &QAbstractButton::clicked, this, [this] { onClose(); });
    // Only the person's drags are kept; the bubble's own placing is not.
    panel_->onDragged = [this] {
        const QPointF origin = ChromeGeometry::fromScreen(QPointF(panel_->pos())) - QPointF(0, kBubbleSide);
        (void)Prefs::set(kCameraPreviewOrigin,
                         QStringLiteral("{%1, %2}").arg(QString::number(origin.x()), QString::number(origin.y())));
    };
}

QPointF CameraPreviewBubble::origin(const QString& saved, const std::vector<QRectF>& screens,
                                    const QRectF& visibleFrame)
{
    static const QRegularExpression point(QStringLiteral(R"(^\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}$)"));
    if (const QRegularExpressionMatch match = point.match(saved.trimmed()); match.hasMatch()) {
        bool isX = false;
        bool isY = false;
        const QPointF at(match.captured(1).toDouble(&isX), match.captured(2).toDouble(&isY));
        const QRectF bubble(at, QSizeF(kBubbleSide, kBubbleSide));
        for (const QRectF& screen : screens) {
            if (isX && isY && screen.adjusted(-1, -1, 1, 1).contains(bubble)) {
                return at;
            }
        }
    }
    return QPointF(visibleFrame.right() - kBubbleSide - 20, visibleFrame.top() + 20);
}

void CameraPreviewBubble::show(const QString& deviceID, const QRectF& visibleFrame)
{
    if (deviceID.isEmpty()) {
        hide();
        return;
    }
    if (capture_ == nullptr || deviceID_ != deviceID) {
        stopCapture();
        std::unique_ptr<CameraCapture> opened = opener_(deviceID);
        if (opened == nullptr) {
            hide();
            return;
        }
        capture_ = std::move(opened);
        deviceID_ = deviceID;
        const std::shared_ptr<CameraCapture> capture = capture_;
        const std::shared_ptr<Latest> latest = latest_;
        quint64 generation = 0;
        {
            const std::scoped_lock lock(latest->mutex);
            generation = latest->generation;
        }
        const QPointer<CameraPreviewBubble> self(this);
        queue_->start([capture, latest, self, generation] {
            CameraCaptureCallbacks callbacks;
            callbacks.onFrame = [latest, self, generation](const CaptureVideoFrame& frame) {
                const std::scoped_lock lock(latest->mutex);
                if (latest->generation != generation) {
                    return;
                }
                latest->image = frame.image;
                if (latest->isUpdatePending) {
                    return;
                }
                latest->isUpdatePending = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [latest, self] {
                        {
                            const std::scoped_lock lock(latest->mutex);
                            latest->isUpdatePending = false;
                        }
                        if (self != nullptr) {
                            self->repaint();
                        }
                    },
                    Qt::QueuedConnection);
            };
            // A camera that cannot start leaves the placeholder on show.
            (void)capture->start(std::move(callbacks));
        });
    }
    if (panel_ == nullptr) {
        makePanel();
    }
    if (!panel_->isVisible()) {
        placeAgain(visibleFrame);
    }
    panel_->showPanel();
}

void CameraPreviewBubble::placeAgain(const QRectF& visibleFrame)
{
    if (panel_ == nullptr) {
        return;
    }
    const QPointF at = origin(Prefs::value(kCameraPreviewOrigin), visibleScreenFrames(), visibleFrame);
    panel_->move(ChromeGeometry::panelPosition(at, kBubbleSide));
}

void CameraPreviewBubble::repaint()
{
    if (panel_ == nullptr) {
        return;
    }
    const QList<QWidget*> children = panel_->findChildren<QWidget*>();
    for (QWidget* child : children) {
        child->update();
    }
}

void CameraPreviewBubble::hide()
{
    if (panel_ != nullptr) {
        panel_->hidePanel();
    }
    stopCapture();
    deviceID_.clear();
}

void CameraPreviewBubble::stopCapture()
{
    if (capture_ == nullptr) {
        return;
    }
    const std::shared_ptr<CameraCapture> capture = std::move(capture_);
    queue_->start([capture] { capture->stop(); });
    const std::scoped_lock lock(latest_->mutex);
    ++latest_->generation;
    latest_->image = QImage();
}

} // namespace vorlen
