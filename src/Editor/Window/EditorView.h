#pragma once

#include "Editor/Window/EditorPanels.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace vorlen {

class EditorModel;
class EditorTopBar;
class PanelFrame;

// The root of an editor window: the top bar over a row of panels (the agent panel; the assets panel, the preview
// and the inspector above the timeline), the export and connect-agent sheets, the command palette laid over the
// top and the status message over the bottom. What it shows is decided by the model's flags alone:
//   layoutPreset 3 (Focus Preview) hides the assets panel, the inspector and the timeline whatever their flags;
//   the timeline is 460 high in preset 2, 240 in preset 5, else 330; the inspector 440 wide in preset 4, else
//   376; any preset other than 1 … 5 lays out as 1; the agent panel follows showAIAgent alone.
// A window too narrow for the preview's minimum width beside the side panels hides the assets panel, then the
// inspector, until it widens again; the flags are left alone. A window too short for the panels above the timeline
// takes the room from the timeline, whose lanes scroll, down to 240. The status message sits above the preview's
// transport bar (a preview without one: 350 above the bottom).
// The panels are made once, by the window's factories, and hidden rather than destroyed, so they keep their own
// state. A sheet is made when its flag turns on and is shown window-modal; closing it by any means clears the
// flag, and clearing the flag closes it.
// Thread: main thread only.
class EditorView : public QWidget {
    Q_OBJECT
public:
    EditorView(EditorModel& model, const EditorPanels& panels, QWidget* parent = nullptr);
    ~EditorView() override;

    static constexpr int kAgentWidth = 400;
    static constexpr int kAssetsWidth = 270;
    static constexpr int kInspectorWidth = 376;
    static constexpr int kWideInspectorWidth = 440;
    static constexpr int kTimelineHeight = 330;
    static constexpr int kTallTimelineHeight = 460;
    static constexpr int kCompactTimelineHeight = 240;

    EditorTopBar* topBar() const { return topBar_; }
    // The panels in their frames (a frame is hidden while its panel is).
    QWidget* agentPanel() const;
    QWidget* assetsPanel() const;
    QWidget* previewPanel() const;
    QWidget* inspectorPanel() const;
    QWidget* timelinePanel() const;
    // While shown; none otherwise.
    QWidget* commandPalette() const { return palette_; }
    QDialog* exportSheet() const { return exportSheet_; }
    QDialog* connectAgentSheet() const { return connectSheet_; }
    // A sheet of this window is open.
    bool hasOpenSheet() const;
    QLabel* statusLabel() const { return status_; }
    // Puts the opening note away; shown on it while it shows.
    QAbstractButton* dismissNoteButton() const { return dismissNote_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    void fitSidePanels();
    void fitTimeline();
    void updateSheets();
    void updatePalette();
    void updateStatus();
    void placeOverlays();

    EditorModel& model_;
    EditorPanels panels_;
    EditorTopBar* topBar_ = nullptr;
    PanelFrame* agent_ = nullptr;
    PanelFrame* assets_ = nullptr;
    PanelFrame* preview_ = nullptr;
    PanelFrame* inspector_ = nullptr;
    PanelFrame* timeline_ = nullptr;
    QPointer<QWidget> palette_;
    QPointer<QDialog> exportSheet_;
    QPointer<QDialog> connectSheet_;
    QLabel* status_ = nullptr;
    QAbstractButton* dismissNote_ = nullptr;
    QGraphicsOpacityEffect* statusOpacity_ = nullptr;
    QPropertyAnimation* statusFade_ = nullptr;
};

} // namespace vorlen
