#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vorlen {

// A snapshot scene of capture chrome: a backdrop with the pictures of real chrome windows stacked in its centre,
// the way they would stand over the desktop. The windows are drawn as they are at each paint, so their own timers
// and models settle like in the application.
// Thread: main thread only.
class ChromeScene : public QWidget {
public:
    using Backdrop = std::function<void(QPainter& painter, const QRect& bounds)>;

    // `spacing` between stacked windows may be negative (they overlap).
    ChromeScene(Backdrop backdrop, int spacing);
    ~ChromeScene() override;

    // Adds a window to the stack; `owner` keeps it (and whatever makes it) alive as long as the scene.
    void addWindow(QWidget* window, std::shared_ptr<void> owner);

    // Adds a window drawn where it stands on the desktop relative to the first placed window, which is drawn at the
    // scene's origin, over the stacked ones.
    void addPlacedWindow(QWidget* window, std::shared_ptr<void> owner);

    // A backdrop of one colour ("#RRGGBB").
    static Backdrop color(const char* hex);
    // A diagonal gradient from the top-left to the bottom-right corner.
    static Backdrop gradient(const char* fromHex, const char* toHex);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Backdrop backdrop_;
    int spacing_;
    std::vector<QWidget*> windows_;
    std::vector<QWidget*> placed_;
    std::vector<std::shared_ptr<void>> owners_;
};

} // namespace vorlen
