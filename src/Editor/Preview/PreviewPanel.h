#pragma once

#include "Editor/Preview/PreviewActions.h"
#include "Editor/Preview/PreviewFrameHub.h"

#include <QWidget>

#include <optional>

namespace vorlen {

class EditorModel;
class PlayerSurface;
class PreviewArea;
class PreviewToolbar;
class PreviewTransportBar;

// The centre of the editor window: the preview toolbar (44 high), the preview area, and the transport bar (56
// high), stacked without gaps, over the window's one editor model. The player hands its frames to frameSink();
// the window puts the canvas overlay in with setCanvasOverlay(). View state of its own: the measured width
// (1200 until the first measurement) and whether the aspect and canvas popovers are open; all of it starts afresh
// with each panel. The model must outlive the panel.
// Thread: main thread only.
class PreviewPanel final : public QWidget {
    Q_OBJECT
public:
    // Without `actions` the buttons run PreviewActions::standard(model).
    explicit PreviewPanel(EditorModel& model, QWidget* parent = nullptr,
                          std::optional<PreviewActions> actions = std::nullopt);
    ~PreviewPanel() override;

    EditorModel& model() const { return model_; }
    const PreviewActions& actions() const { return actions_; }

    // Where the player puts its frames: the panel's surface and, while it is open, the full-screen window's.
    PreviewFrameSink& frameSink() { return frames_; }
    PreviewFrameHub& frameHub() { return frames_; }

    // Reparents `overlay` and keeps its geometry exactly on the displayed canvas rectangle, so its size is the
    // displayed canvas size and its scale width ÷ canvas pixel width. Replaces (and deletes) an earlier overlay.
    void setCanvasOverlay(QWidget* overlay);
    QWidget* canvasOverlay() const;
    // The displayed canvas in the panel's coordinates.
    QRect canvasRect() const;

    double panelWidth() const { return panelWidth_; }
    // The toolbar's compact layout: below 1050 points.
    bool isCompact() const { return panelWidth_ < 1050; }
    // What the controls need in their narrowest form: the toolbar turns compact as soon as the panel narrows, so
    // its wide form sets no minimum.
    QSize minimumSizeHint() const override;
    bool showAspect() const { return showAspect_; }
    void setShowAspect(bool show);
    bool showCanvas() const { return showCanvas_; }
    void setShowCanvas(bool show);

    // Opens the full-screen preview of this panel's model (not the panel in full screen).
    void openFullScreenPreview();

    PreviewToolbar* toolbar() const { return toolbar_; }
    PreviewArea* area() const { return area_; }
    PreviewTransportBar* transport() const { return transport_; }
    PlayerSurface* surface() const;

signals:
    void panelWidthChanged(double width);
    void popoversChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    EditorModel& model_;
    PreviewActions actions_;
    PreviewFrameHub frames_;
    double panelWidth_ = 1200;
    bool showAspect_ = false;
    bool showCanvas_ = false;
    PreviewToolbar* toolbar_;
    PreviewArea* area_;
    PreviewTransportBar* transport_;
};

} // namespace vorlen
