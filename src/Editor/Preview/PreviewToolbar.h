#pragma once

#include "Editor/Preview/PreviewPopover.h"

#include "Core/Document/CanvasSettings.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace vorlen {

class PreviewChromeButton;
class IconButton;
class PreviewPanel;
class ThinSlider;

// The strip across the top of the preview panel, centred at its natural width, 44 high: the zoom group (full
// screen, zoom out, zoom slider 0.1 … 2.0, percentage, zoom in), the aspect button and its popover, the canvas
// button and its popover, the crop toggle and the thumbnail button. Compact (spacing 8, a 40-wide slider, short
// aspect names, no "Canvas" word, icon-only crop and thumbnail) while the panel is narrower than 1050. The only
// project change is the thumbnail's (one unlabelled edit of thumbnailTime); the rest is view state.
// Thread: main thread only.
class PreviewToolbar final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewToolbar(PreviewPanel& panel);

    // "Fit" without a zoom, else the zoom × 100 with the fraction dropped and "%".
    static QString zoomPercentText(std::optional<double> zoom);
    // The aspect button's name of a preset: the short name when compact, else the long one.
    static QString aspectName(AspectPreset preset, bool compact);

    IconButton* fullScreenButton() const { return fullScreen_; }
    IconButton* zoomOutButton() const { return zoomOut_; }
    IconButton* zoomInButton() const { return zoomIn_; }
    ThinSlider* zoomSlider() const { return zoomSlider_; }
    QLabel* zoomPercentLabel() const { return zoomPercent_; }
    PreviewChromeButton* aspectButton() const { return aspect_; }
    PreviewChromeButton* canvasButton() const { return canvas_; }
    PreviewChromeButton* cropButton() const { return crop_; }
    PreviewChromeButton* thumbnailButton() const { return thumbnail_; }
    // The open popovers; null while closed.
    PreviewPopover* aspectPopover() const { return aspectPopover_; }
    PreviewPopover* canvasPopover() const { return canvasPopover_; }

private:
    void refresh();
    void refreshZoom();
    void syncPopovers();
    void chooseThumbnail();

    PreviewPanel& panel_;
    QHBoxLayout* row_;
    QWidget* zoomGroup_;
    IconButton* fullScreen_;
    IconButton* zoomOut_;
    ThinSlider* zoomSlider_;
    QLabel* zoomPercent_;
    IconButton* zoomIn_;
    PreviewChromeButton* aspect_;
    PreviewChromeButton* canvas_;
    PreviewChromeButton* crop_;
    PreviewChromeButton* thumbnail_;
    QPointer<PreviewPopover> aspectPopover_;
    QPointer<PreviewPopover> canvasPopover_;
};

} // namespace vorlen
