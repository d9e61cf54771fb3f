#pragma once

#include "Core/Document/Overlay.h"
#include "Core/Document/Redaction.h"
#include "Design/AccessibleControl.h"
#include "Render/CanvasLayout.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAbstractButton;
class QLineEdit;

namespace vorlen {

class CanvasHandle;
class CropBar;
class EditorModel;

// The direct-manipulation layer over the editor's preview: a transparent widget whose own geometry is the
// displayed canvas (the preview panel keeps it there), so its size is the displayed canvas size and its scale,
// points per canvas pixel, is its width over the canvas's pixel width. It draws nothing of the video. Bottom to
// top it holds: the click surface (itself: a click selects the overlay or mask under it, or places the selected
// zoom's fixed focus), the crop editor while the model's showCrop is on, the editor of the selected overlay (only
// while the overlay shows at the playhead) or of the selected mask, the in-place editor of a text overlay's words,
// the camera bubble's handle with its middle guides, the zoom target (preference "editor.showAutoZoomTarget") and
// the selected zoom's fixed focus marker. Clicks on what an editor draws never reach the click surface; the
// markers, guides and the mask's badge let clicks through.
//
// Every drag is one undoable step of the model (steps of one drag carry one label). A drag reads its item again
// at every move: when another writer (an agent) changed the item meanwhile, the drag goes on from the item as it
// now is, and the fields it does not drag are never written back; an item deleted or hidden meanwhile ends the
// drag without a write.
//
// It follows every change the model announces. Thread: main thread only. The model must outlive the overlay.
class CanvasOverlay final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    // What the overlay keeps between redraws: the running drag's start values and the camera guides.
    struct ViewState {
        std::optional<QPointF> cameraDragStart; // camera anchor when the camera drag began
        QString cameraDragKey;                  // undo label of the last camera drag
        bool snapMidX = false;
        bool snapMidY = false;
        bool hoveringCamera = false;
        std::optional<QRectF> dragStartRect;                     // crop or overlay rect when its drag began
        std::optional<std::vector<RedactionKey>> dragStartTrack; // mask track when its drag began
    };

    explicit CanvasOverlay(EditorModel& model, QWidget* parent = nullptr);
    ~CanvasOverlay() override;

    // Points per canvas pixel; 0 while the overlay has no width.
    double scale() const;
    // The canvas layout of the model's current document.
    CanvasLayout layout() const;
    const ViewState& viewState() const { return state_; }

    // One click at `point` (overlay points) on the click surface.
    void tapCanvas(const QPointF& point);
    // A double click at `point` on the click surface: a text overlay there is selected and its words edited.
    void doubleTapCanvas(const QPointF& point);
    // Selects the text overlay `id` and opens the in-place editor on its words, focused with the words selected;
    // nothing unless it is a text overlay showing at the playhead. The editing ends with Return, Escape or the
    // focus leaving, and changed words are then written as one undoable step ("overlay-text"). The overlay
    // deleted, hidden or deselected meanwhile closes the editor without a write.
    void editText(const QUuid& id);
    // The overlay whose words the in-place editor holds, while it is open.
    std::optional<QUuid> editedTextOverlay() const { return editedText_; }
    // Where a mask is drawn at the playhead, in overlay points; none when it is not on screen there.
    std::optional<QRectF> viewRect(const Redaction& redaction) const;
    // The camera bubble at the playhead in canvas pixels; none while no handle shows.
    std::optional<QRectF> cameraRectNow() const { return cameraRect_; }

    // One step of a camera drag: the total translation in overlay points and the bubble's size in canvas pixels.
    void dragCamera(const QSizeF& by, const QSizeF& bubble);
    void endCameraDrag();
    // One step of a crop corner drag (corner 0 top left, 1 top right, 2 bottom left, 3 bottom right) on the
    // crop frame `rect` (overlay points).
    void dragCrop(int corner, const QSizeF& translation, const QRectF& rect);
    // One step of moving (or resizing from its top-left corner) the overlay `id` / the mask `id`.
    void moveOverlay(const QUuid& id, const QSizeF& translation, bool resize);
    void moveRedaction(const QUuid& id, const QSizeF& translation, bool resize);
    // The end of a crop, overlay or mask drag.
    void endRectDrag();
    void endTrackDrag();

    // The parts, for the window's tests and the accessibility driver; each exists for the overlay's life and is
    // visible only while its editor shows.
    CanvasHandle& cropFrame() const { return *cropFrame_; }
    CanvasHandle& cropCorner(int corner) const { return *cropCorners_.at(std::size_t(corner)); }
    CropBar& cropBar() const { return *cropBar_; }
    CanvasHandle& overlayFrame() const { return *overlayFrame_; }
    CanvasHandle& overlayResizeHandle() const { return *overlayHandle_; }
    CanvasHandle& maskFrame() const { return *maskFrame_; }
    CanvasHandle& maskResizeHandle() const { return *maskHandle_; }
    CanvasHandle& maskBadge() const { return *maskBadge_; }
    CanvasHandle& cameraHandle() const { return *cameraHandle_; }
    CanvasHandle& guides() const { return *guides_; }
    CanvasHandle& markers() const { return *markers_; }
    QLineEdit& textEditor() const { return *textEditor_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Canvas; }
    QString accessibleControlName() const override { return QStringLiteral("Canvas"); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Lays the parts out for the model's state at this moment.
    void sync();
    // Ends the running drag without writing; later moves of the same gesture do nothing.
    void abortDrag();
    void buildParts();
    void placeTextEditor(const Overlay& overlay);
    // Writes the in-place editor's words when they changed, then closes it.
    void finishTextEditing();
    void closeTextEditor();
    void paintCameraHandle(QPainter& painter, const QRectF& rect) const;
    void paintGuides(QPainter& painter) const;
    void paintMarkers(QPainter& painter) const;
    void paintMaskFrame(QPainter& painter, const QRectF& rect) const;
    void paintMaskBadge(QPainter& painter, const QRectF& rect) const;

    EditorModel& model_;
    ViewState state_;

    // What the running drag last wrote; a differing item means another writer changed it.
    std::optional<QPointF> lastAnchor_;
    std::optional<QRectF> lastRect_;
    std::optional<std::vector<RedactionKey>> lastTrack_;
    // The translation the running drag counts from: when the drag re-reads an item another writer changed, the
    // pointer's movement since the drag's last step is applied to the item as it now is.
    QSizeF dragBase_{0, 0};
    QSizeF lastTranslation_{0, 0};
    bool dragAborted_ = false;

    // Worked out by sync().
    std::optional<QRectF> cameraRect_;
    std::optional<QUuid> editedOverlay_;
    std::optional<QUuid> editedMask_;
    QColor maskColor_;
    bool maskRejected_ = false;
    QString maskSymbol_;
    QString maskText_;
    std::optional<QRectF> zoomTargetRect_;
    std::optional<QPointF> zoomTargetCenter_;
    std::optional<QPointF> focusMarker_;

    std::optional<QPointF> pressPoint_;

    CanvasHandle* cropFrame_ = nullptr;
    std::array<CanvasHandle*, 4> cropCorners_{};
    CropBar* cropBar_ = nullptr;
    CanvasHandle* overlayFrame_ = nullptr;
    CanvasHandle* overlayHandle_ = nullptr;
    CanvasHandle* maskFrame_ = nullptr;
    CanvasHandle* maskHandle_ = nullptr;
    CanvasHandle* maskBadge_ = nullptr;
    CanvasHandle* guides_ = nullptr;
    CanvasHandle* cameraHandle_ = nullptr;
    CanvasHandle* markers_ = nullptr;
    QLineEdit* textEditor_ = nullptr;
    std::optional<QUuid> editedText_;
};

} // namespace vorlen
