#include "Recorder/MagnifierController.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/X11CompositeGrab.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeStyle.h"
#include "Services/Recorder/MagnifierGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace vorlen {

namespace {

// The loupe: a black disc, the picture stretched over it without smoothing, a crosshair and two rims, over a soft
// shadow.
class MagnifierLoupe final : public QWidget {
public:
    MagnifierLoupe(const QImage& image, QWidget* parent) : QWidget(parent), image_(image)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        using namespace MagnifierGeometry;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(kMargin, kMargin, kDiameter, kDiameter);
        if (CapturePanel::hasCompositor()) {
            const QImage shadow = ChromeStyle::softShadow(disc.size(), kDiameter / 2, 6, 0.4);
            const double spread = 18;
            painter.drawImage(disc.adjusted(-spread, -spread + 2, spread, spread + 2), shadow);
        }
        QPainterPath circle;
        circle.addEllipse(disc);
        painter.save();
        painter.setClipPath(circle);
        painter.fillRect(disc, Qt::black);
        if (!image_.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(disc, image_);
        }
        const QColor cross(255, 255, 255, 128);
        painter.fillRect(QRectF(disc.center().x() - 0.5, disc.center().y() - 7, 1, 14), cross);
        painter.fillRect(QRectF(disc.center().x() - 7, disc.center().y() - 0.5, 14, 1), cross);
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 217), 3));
        painter.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.setPen(QPen(QColor(0, 0, 0, 102), 0.5));
        painter.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
    }

private:
    const QImage& image_;
};

} // namespace

MagnifierController::MagnifierController(QString display) : display_(std::move(display))
{
    timer_.setInterval(1000 / MagnifierGeometry::kTicksPerSecond);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

MagnifierController::~MagnifierController()
{
    stop();
}

void MagnifierController::start()
{
    if (panel_ != nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    if (grab_ == nullptr) {
        Result<std::unique_ptr<X11CompositeGrab>> opened = X11CompositeGrab::open(display_);
        if (!opened) {
            qWarning("Vorlen: the magnifier cannot read the screen: %s", qPrintable(opened.error().message));
            return;
        }
        grab_ = std::move(*opened);
    }
    const int side = int(MagnifierGeometry::kPanelSide);
    panel_ = std::make_unique<CapturePanel>(CapturePanel::Level::chrome, false);
    panel_->setWindowFlag(Qt::WindowTransparentForInput);
    panel_->setAccessibleName(QStringLiteral("Magnifier"));
    panel_->setWindowTitle(panel_->accessibleName());
    panel_->setFixedSize(side, side);
    QPainterPath disc;
    disc.addEllipse(QRectF(MagnifierGeometry::kMargin, MagnifierGeometry::kMargin, MagnifierGeometry::kDiameter,
                           MagnifierGeometry::kDiameter));
    panel_->setOpaqueShape(disc);
    auto* loupe = new MagnifierLoupe(image_, panel_.get());
    loupe->setGeometry(panel_->rect());
    panel_->move(QCursor::pos() - QPoint(side / 2, side / 2));
    panel_->showPanel();
    timer_.start();
    tick();
}

void MagnifierController::stop()
{
    timer_.stop();
    if (panel_ != nullptr) {
        panel_->hidePanel();
        panel_.reset();
    }
    // The windows go back to being drawn straight to the screen.
    grab_.reset();
    image_ = QImage();
}

void MagnifierController::toggle()
{
    if (isRunning()) {
        stop();
    } else {
        start();
    }
}

void MagnifierController::tick()
{
    if (panel_ == nullptr || grab_ == nullptr) {
        return;
    }
    const QPoint pointer = QCursor::pos();
    const int side = int(MagnifierGeometry::kPanelSide);
    panel_->move(pointer - QPoint(side / 2, side / 2));

    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr) {
        return;
    }
    const double zoom = MagnifierGeometry::zoom(Prefs::value(Prefs::magnifierZoom));
    const QRectF square =
        MagnifierGeometry::sourceSquare(QPointF(pointer), QRectF(screen->geometry()), MagnifierGeometry::side(zoom));
    const double scale = screen->devicePixelRatio();
    const QRect pixels(int(std::floor(square.x() * scale)), int(std::floor(square.y() * scale)),
                       std::max(1, int(std::lround(square.width() * scale))),
                       std::max(1, int(std::lround(square.height() * scale))));
    // Every window of this program stays out of the picture, the loupe first.
    const QImage picture = grab_->grab(pixels, CapturePanel::programWindows());
    if (picture.isNull()) {
        return;
    }
    const int out = MagnifierGeometry::pixelSide(scale);
    image_ = picture.scaled(out, out, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    panel_->update();
    for (QWidget* child : panel_->findChildren<QWidget*>()) {
        child->update();
    }
}

} // namespace vorlen
