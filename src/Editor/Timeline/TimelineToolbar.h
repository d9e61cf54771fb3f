#pragma once

#include "Core/Input/EditorCommand.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace vorlen {

class EditorModel;
class IconButton;
class ThinSlider;

// The row over the timeline: undo and redo, delete and split, the select and blade tools, freeze frame, the
// waveform, mute and filmstrip toggles, snapping and grouped editing, the In/Out readout, the layout switch, fit
// and the zoom control. The buttons run the editor's commands through the model, so a click and the command's key
// do the same; the row keeps no state of its own.
// Thread: main thread only.
class TimelineToolbar final : public QWidget {
    Q_OBJECT
public:
    // `fit` and `zoomStep` are the panel's.
    TimelineToolbar(EditorModel& model, std::function<void()> fit, std::function<void(double)> zoomStep,
                    QWidget* parent);

    // "In/Out m:ss–m:ss" while the project has an In or Out point; empty otherwise.
    static QString inOutText(const EditorModel& model);
    // The zoom control's help: it offers pinching only where the desktop delivers touchpad pinches to us (Wayland,
    // or X11 whose server speaks XInput 2.4), as `platformName` and `x11Pinch` (asked only on X11) tell.
    static QString zoomHelp(const QString& platformName, const std::function<bool()>& x11Pinch);

private:
    void refresh();
    // The buttons' help with the key the user has bound to each command now ("Undo (Ctrl+Z)"), or none.
    void refreshShortcutHelp();

    // A button whose help names its command's key.
    struct ShortcutHelp {
        IconButton* button;
        QString text;
        EditorCommand command;
    };

    EditorModel& model_;
    std::vector<ShortcutHelp> shortcutHelp_;
    IconButton* undo_ = nullptr;
    IconButton* redo_ = nullptr;
    IconButton* select_ = nullptr;
    IconButton* blade_ = nullptr;
    IconButton* waveforms_ = nullptr;
    IconButton* mute_ = nullptr;
    IconButton* filmstrips_ = nullptr;
    IconButton* snapping_ = nullptr;
    IconButton* grouped_ = nullptr;
    QLabel* inOut_ = nullptr;
    ThinSlider* zoom_ = nullptr;
    QLabel* scale_ = nullptr;
};

} // namespace vorlen
