#pragma once

#include "Editor/Model/PreviewFrameSink.h"

#include <QImage>
#include <QWidget>

namespace vorlen {

class PreviewFrameHub;

// The picture of the preview: the latest frame the player handed over, drawn on black and scaled to fit the
// widget with its aspect kept (the preview panel sizes the widget to the displayed canvas, so it fills it). Each
// frame replaces the one before and only schedules a repaint; painting draws the kept image directly (no
// conversion, no smoothing), so frames at the player's rate cost one scaled blit each.
// Thread: main thread only.
class PlayerSurface final : public QWidget, public PreviewFrameSink {
    Q_OBJECT
public:
    explicit PlayerSurface(QWidget* parent = nullptr);
    ~PlayerSurface() override;

    void showFrame(const QImage& frame, double seconds) override;

    // Takes frames from `hub` (detaching from the one before); the same hub again changes nothing. Null detaches.
    // The hub must outlive the surface or be detached first.
    void attach(PreviewFrameHub* hub);
    PreviewFrameHub* hub() const { return hub_; }

    const QImage& frame() const { return frame_; }
    double frameSeconds() const { return frameSeconds_; }
    // Frames received since creation.
    int framesShown() const { return framesShown_; }
    // Where the frame is drawn inside the widget.
    QRectF frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
    double frameSeconds_ = 0;
    int framesShown_ = 0;
    bool hasPaintedFrame_ = false;
    PreviewFrameHub* hub_ = nullptr;
};

} // namespace vorlen
