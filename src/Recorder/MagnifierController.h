#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace vorlen {

class CapturePanel;
class X11CompositeGrab;

// The magnifier: a round loupe that follows the pointer 15 times a second and shows the screen under it enlarged
// (the zoom preference, at least 1.2), without this program's windows in the picture, the loupe's own included.
// Clicks pass through it. The picture comes from the windows' own contents (Composite), so it works with or without
// a compositing manager; a server without Composite gives no loupe.
//
//   stopped ──start() (the picture can be taken)──▶ running (panel following the pointer, timer) ──stop()──▶ stopped
//
// Thread: main thread only; needs a QApplication on X11 (on other platforms start() opens nothing).
class MagnifierController final : public QObject {
    Q_OBJECT
public:
    // `display`: the X display to read (empty: the application's).
    explicit MagnifierController(QString display = {});
    ~MagnifierController() override;

    // The loupe's panel while running, else null.
    CapturePanel* panel() const { return panel_.get(); }
    bool isRunning() const { return panel_ != nullptr; }
    // The last picture of the source square (null until the first arrives and after stop()).
    const QImage& image() const { return image_; }

    // Opens the loupe at the pointer and starts following it; does nothing while running or when the screen
    // cannot be read.
    void start();
    // Closes the loupe and drops its picture. Safe while stopped.
    void stop();
    // The global toggle: stop() while running, else start().
    void toggle();

private:
    void tick();

    QString display_;
    std::unique_ptr<X11CompositeGrab> grab_;
    std::unique_ptr<CapturePanel> panel_;
    QTimer timer_;
    QImage image_;
};

} // namespace vorlen
