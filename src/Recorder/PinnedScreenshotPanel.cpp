#include "Recorder/PinnedScreenshotPanel.h"

#include "Platform/Image/StillImageEncoder.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Recorder/ScreenshotService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include <cmath>
#include <memory>

namespace vorlen {

namespace {

// One private folder (mode 0700) for the process's dragged stills, removed at exit: nobody else can read them or
// plant a link under their predictable names.
QString privateDragFolder()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString base = runtime.isEmpty() ? QDir::tempPath() : runtime;
        auto made = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("vorlen-drag-XXXXXX")));
        return made;
    }();
    return folder->isValid() ? folder->path() : QString();
}

constexpr double kEdge = 6;

} // namespace

PinnedScreenshotPanel::PinnedScreenshotPanel(const QImage& image, double scale, std::optional<QString> path)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), image_(image),
      scale_(scale), path_(std::move(path))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Pinned screenshot"));
    setWindowTitle(accessibleName());
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const ScreenshotService::PinGeometry geometry =
        ScreenshotService::pinGeometry(image.size(), scale, QRectF(available));
    aspect_ = geometry.frame.height() / std::max(1.0, geometry.frame.width());
    setMinimumSize(geometry.minimumSize.toSize().expandedTo(QSize(80, 1)));
    setGeometry(geometry.frame.toRect());
    startDrag = [this](const QString& file) { return beginDrag(file); };
}

PinnedScreenshotPanel::~PinnedScreenshotPanel() = default;

QString PinnedScreenshotPanel::dragFile()
{
    if (path_) {
        return *path_;
    }
    const QString folder = privateDragFolder();
    if (folder.isEmpty()) {
        return {};
    }
    // A folder of its own per pin: two pins of one second keep their own files under the same friendly name.
    QTemporaryDir pinFolder(QDir(folder).filePath(QStringLiteral("pin-XXXXXX")));
    pinFolder.setAutoRemove(false);
    if (!pinFolder.isValid()) {
        return {};
    }
    const QString file =
        QDir(pinFolder.path()).filePath(ScreenshotService::fileName(QDateTime::currentDateTime()) + ".png");
    Result<QByteArray> bytes = StillImageEncoder::encode(image_, StillImageEncoder::Format::png, scale_);
    if (!bytes || !AtomicFile::writeNew(file, *bytes)) {
        return {};
    }
    path_ = file;
    return file;
}

bool PinnedScreenshotPanel::beginDrag(const QString& file)
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    data->setImageData(image_);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(image_.scaled(QSize(160, 160), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
    return true;
}

Qt::Edges PinnedScreenshotPanel::edgesAt(const QPointF& position) const
{
    Qt::Edges edges;
    if (position.x() < kEdge) {
        edges |= Qt::LeftEdge;
    }
    if (position.x() > width() - kEdge) {
        edges |= Qt::RightEdge;
    }
    if (position.y() < kEdge) {
        edges |= Qt::TopEdge;
    }
    if (position.y() > height() - kEdge) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void PinnedScreenshotPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(rect()), image_);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, 64), 1));
    painter.drawPath(clip);
}

void PinnedScreenshotPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    activateWindow();
    if (event->modifiers() & Qt::ControlModifier) {
        const QString file = dragFile();
        if (!file.isEmpty() && startDrag) {
            startDrag(file);
        }
        return;
    }
    if (QWindow* window = windowHandle()) {
        if (const Qt::Edges edges = edgesAt(event->position()); edges != Qt::Edges()) {
            window->startSystemResize(edges);
            return;
        }
    }
    pressedAt_ = event->position();
}

void PinnedScreenshotPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // On X11 the pin follows the pointer itself: the window manager's move would take the pointer from the first
    // press on, and a double click would never arrive. A Wayland compositor moves windows only itself.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        if ((event->position() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            pressedAt_.reset();
            if (QWindow* window = windowHandle()) {
                window->startSystemMove();
            }
        }
        return;
    }
    move((event->globalPosition() - *pressedAt_).toPoint());
}

void PinnedScreenshotPanel::mouseReleaseEvent(QMouseEvent*)
{
    pressedAt_.reset();
}

void PinnedScreenshotPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        close();
    }
}

void PinnedScreenshotPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinnedScreenshotPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window manager resizes freely: the height follows the width, so the picture keeps its proportions.
    const int wanted = int(std::lround(width() * aspect_));
    if (std::abs(height() - wanted) > 1) {
        resize(width(), wanted);
    }
}

void PinnedScreenshotPanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!closed_ && event->isAccepted()) {
        closed_ = true;
        if (onClose) {
            onClose();
        }
    }
}

} // namespace vorlen
