#pragma once

#include "Editor/Preview/PreviewGeometry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace vorlen {

class EditorModel;
class PlayerSurface;

// The middle of the preview panel: the canvas at its displayed size (fit, or the preview zoom) centred in the
// room, scrollable only while zoomed; back to front the player surface, the poster frame (when the model has one)
// and the canvas overlay, each exactly on the displayed canvas; and the build error centred over it all. Writes
// the model's previewFitScale whenever the fit zoom changes to a finite value above zero. The model must outlive
// it.
// Thread: main thread only.
class PreviewArea final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewArea(EditorModel& model, QWidget* parent = nullptr);

    PlayerSurface* surface() const { return surface_; }
    QWidget* posterView() const { return poster_; }
    QLabel* errorNotice() const { return notice_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Reparents `overlay` (replacing and deleting an earlier one) and keeps it on the displayed canvas, above the
    // surface and the poster. Null removes it.
    void setCanvasOverlay(QWidget* overlay);
    QWidget* canvasOverlay() const { return overlay_; }

    const PreviewGeometry& geometry() const { return geometry_; }
    // The displayed canvas in the area's coordinates (after scrolling); empty when it cannot be drawn.
    QRect canvasRect() const;

    // Device pixels per point of the screen showing the area (2 without a screen); a test may fix it.
    double backingFactor() const;
    void setBackingFactorForTesting(std::optional<double> factor);

    // Lays the canvas out again from the model and the area's size.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    EditorModel& model_;
    QScrollArea* scroll_;
    QWidget* box_;
    PlayerSurface* surface_;
    QWidget* poster_;
    QPointer<QWidget> overlay_;
    QLabel* notice_;
    PreviewGeometry geometry_;
    std::optional<double> backingForTesting_;
};

} // namespace vorlen
