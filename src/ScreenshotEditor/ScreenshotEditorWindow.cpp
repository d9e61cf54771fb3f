/*
 * Pairs a controller object with a top-level frame and the editor view inside it, and ties their
 * lifetimes together. The view's close callback closes the frame, the accepted close event calls
 * windowWillClose(), and that takes the controller off the shared list and schedules its deletion.
 * The controller's destructor then deletes the frame, and the view goes with it as a child widget.
 */
#include "ScreenshotEditor/ScreenshotEditorWindow.h"

#include "ScreenshotEditor/ScreenshotEditorView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

namespace {

std::vector<ScreenshotEditorWindow*>& openEditors()
{
    static std::vector<ScreenshotEditorWindow*> list;
    return list;
}

// The top-level window; tells its controller when it closes, whichever way it was closed.
class ScreenshotEditorFrame : public QWidget {
public:
    explicit ScreenshotEditorFrame(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The base handler runs first so that isAccepted() holds the final answer. The callback is
        // emptied before it is called, so a second close event cannot notify the controller again.
        QWidget::closeEvent(event);
        if (event->isAccepted() && onClose_)
            std::exchange(onClose_, {})();
    }

private:
    std::function<void()> onClose_;
};

// A plain top-level widget reads as a filler to a screen reader; the screenshot editor is a window like any other.
QAccessibleInterface* screenshotEditorFrameAccessible(const QString&, QObject* object)
{
    // The frame class has no Q_OBJECT, so its meta-object is QWidget's and only dynamic_cast can
    // tell it apart. Returning null for other objects leaves them to Qt's other factories.
    if (auto* frame = dynamic_cast<ScreenshotEditorFrame*>(object)) {
        return new QAccessibleWidget(frame, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

ScreenshotEditorWindow* ScreenshotEditorWindow::show(const QImage& image, const QString& filePath)
{
    auto* controller = new ScreenshotEditorWindow(image, filePath);
    openEditors().push_back(controller);
    QWidget* window = controller->window_;
    window->show();
    if (const QScreen* screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        // On a 1920 x 1040 area at the origin the centre is (959, 519), so a 1180 x 760 window
        // moves to (369, 139).
        window->move(available.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->raise();
    window->activateWindow();
    return controller;
}

Result<ScreenshotEditorWindow*> ScreenshotEditorWindow::showFile(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return Error::make(
            Error::Code::io,
            QStringLiteral("The file “%1” could not be opened as an image.").arg(QFileInfo(path).fileName()),
            reader.errorString());
    // The absolute path keeps its meaning if the working directory changes later.
    return show(image, QFileInfo(path).absoluteFilePath());
}

const std::vector<ScreenshotEditorWindow*>& ScreenshotEditorWindow::open()
{
    // This is the live list, and closing a window erases from it at once. A loop that closes
    // windows must run over a copy.
    return openEditors();
}

ScreenshotEditorWindow::ScreenshotEditorWindow(const QImage& image, const QString& filePath) : filePath_(filePath)
{
    // The static initializer installs the factory once per process, with the first window.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(screenshotEditorFrameAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    QPointer<ScreenshotEditorWindow> self(this);
    window_ = new ScreenshotEditorFrame([self] {
        if (self)
            self->windowWillClose();
    });
    // The destructor deletes the frame, so Qt must not delete it on close as well.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setWindowTitle(filePath.isEmpty() ? QStringLiteral("Screenshot") : QFileInfo(filePath).fileName());
    window_->resize(1180, 760);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ScreenshotEditorView(image, filePath, [self] {
        if (self)
            self->window_->close();
    });
    layout->addWidget(view_);
}

ScreenshotEditorWindow::~ScreenshotEditorWindow()
{
    auto& list = openEditors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete window_;
}

QWidget* ScreenshotEditorWindow::window() const
{
    return window_;
}

void ScreenshotEditorWindow::windowWillClose()
{
    auto& list = openEditors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Deletion has to wait for the event loop, because this runs inside the frame's own
    // closeEvent() and the destructor deletes that frame.
    deleteLater();
}

} // namespace vorlen
