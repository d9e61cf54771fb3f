#pragma once

#include "Core/Document/CanvasSettings.h"

#include <QWidget>

#include <array>

namespace vorlen {

class DesignButton;
class EditorModel;
class GridPositionPicker;

// The content of the toolbar's canvas popover: three tiles choosing how the screen fits the canvas (Fit, Fill,
// Stretch) and a position grid for its anchor. Each press that changes a value is one unlabelled edit of the model
// (its own undo step); the popover stays open and its marks follow the project, undo included. The model must
// outlive it.
// Thread: main thread only.
class CanvasPopover final : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPopover(EditorModel& model, QWidget* parent = nullptr);

    DesignButton* fittingTile(CanvasFitting fitting) const;
    GridPositionPicker* positionPicker() const { return picker_; }

private:
    void refresh();

    EditorModel& model_;
    std::array<DesignButton*, 3> tiles_{};
    GridPositionPicker* picker_;
};

} // namespace vorlen
