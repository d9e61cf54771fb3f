#pragma once

#include "Recorder/CapturePanel.h"
#include "Services/Recording/CaptureContent.h"

#include <QImage>

#include <functional>

namespace vorlen {

// One picker's overlay over one display: covers the display at the pickers' level, shows the display as it was
// when the picker opened (no compositor needs to draw a translucent dim) and hands paint, pointer and keys to its
// picker. Positions reach the picker in global points. On Wayland no client may read the screen (XWayland's is
// black): until a picture of it is set the overlay dims the live screen behind it and says so.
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

    const DisplayInfo& display() const { return display_; }
    // A global rectangle in this overlay's coordinates.
    QRectF toLocal(const QRectF& global) const;
    QPointF toLocal(const QPointF& global) const;
    QPointF toGlobal(const QPointF& local) const;
    // Replaces the picture of the display under the overlay (the windows moved meanwhile).
    void setBackground(const QImage& background);
    // Whether a picture of the display stands behind the picker's drawing; false while it dims the live screen.
    bool showsScreenPicture() const { return !background_.isNull(); }
    // The sentence an overlay without a picture of its display shows.
    QString dimmedNote() const;
    // Its picker is done with it: no event reaches the hooks any more. An overlay lives on, hidden, until its
    // deferred delete, and an event still due to it (a pointer move) must not reach a picker that has gone.
    void detach() { hooks_ = {}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawDimmedNote(QPainter& painter);

    DisplayInfo display_;
    Hooks hooks_;
    QImage background_;
};

} // namespace vorlen
