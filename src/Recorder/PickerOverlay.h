#pragma once

#include "Recorder/CapturePanel.h"
#include "Services/Recording/CaptureContent.h"

#include <QImage>

#include <functional>

class QScreen;
class QTimer;

namespace vorlen {

// One picker's overlay over one display: covers the display at the pickers' level, shows the display as it was
// when the picker opened (no compositor needs to draw a translucent dim) and hands paint, pointer and keys to its
// picker. Positions reach the picker in global points. On Wayland no client may read the screen (XWayland's is
// black): until a picture of it is set the overlay dims what is behind it and says so.
// On Wayland no window may place itself, and a tiling compositor lays a new one out beside the others: the overlay
// asks to be full screen on its display's output, and only once the compositor made it so (covers()) does the
// pointer reach the picker, in the output's coordinates. A compositor that has not done so within
// kCoverSeconds of the show, or takes it back, is reported once through onCoverRefused.
// Thread: main thread only.
class PickerOverlay final : public CapturePanel {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(QPainter& painter, PickerOverlay& overlay)> paint;
        std::function<void(PickerOverlay& overlay, const QPointF& global)> press;
        std::function<void(PickerOverlay& overlay, const QPointF& global, bool pressed)> move;
        std::function<void(PickerOverlay& overlay, const QPointF& global)> release;
        // True when the key was used.
        std::function<bool(PickerOverlay& overlay, QKeyEvent& event)> key;
    };

    PickerOverlay(const DisplayInfo& display, Hooks hooks);

    static constexpr int kCoverSeconds = 3;
    // Whether the window is placed by its own hand (X11), not laid out by the compositor (Wayland).
    static bool placesItself();

    const DisplayInfo& display() const { return display_; }
    // A global rectangle in this overlay's coordinates.
    QRectF toLocal(const QRectF& global) const;
    QPointF toLocal(const QPointF& global) const;
    QPointF toGlobal(const QPointF& local) const;
    // Replaces the picture of the display under the overlay (the windows moved meanwhile).
    void setBackground(const QImage& background);
    // Whether a picture of the display stands behind the picker's drawing; false while it dims the live screen.
    bool showsScreenPicture() const { return !background_.isNull(); }
    // The sentence an overlay without a picture of its display shows: why it has none.
    const QString& dimmedNote() const { return note_; }
    void setDimmedNote(const QString& note);
    // Why an overlay on Wayland shows no picture while no screen sharing was allowed yet.
    static QString withoutSharingNote();
    // Whether the overlay lies over its whole display, where its picker's drawing and the pointer mean what they
    // show.
    bool covers() const;
    // The compositor kept the overlay from covering its display; called once, on the main thread.
    std::function<void(PickerOverlay& overlay)> onCoverRefused;
    // Its picker is done with it: no event reaches the hooks any more. An overlay lives on, hidden, until its
    // deferred delete, and an event still due to it (a pointer move) must not reach a picker that has gone.
    void detach();

protected:
    void showWindow() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawDimmedNote(QPainter& painter);
    // The overlay's top-left corner in Qt's screen coordinates.
    QPointF origin() const;
    void checkCover();
    void refuseCover();

    DisplayInfo display_;
    Hooks hooks_;
    QImage background_;
    QString note_;
    QScreen* screen_ = nullptr;
    QTimer* coverDeadline_ = nullptr;
    bool hasCovered_ = false;
    bool isRefused_ = false;
};

} // namespace vorlen
