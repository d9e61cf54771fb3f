#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace vorlen {

class DesignButton;
class EditorModel;
class EditorPlayer;
class PlayerSurface;
class PreviewFrameHub;
class IconButton;
class ThinSlider;

// The full-screen preview's window: the editor's picture on black over a whole screen, with its own floating
// controls (play/pause, time, a scrubber, mute) acting on the editor's model and player. Space plays and pauses.
// Leaving full screen (Escape, the window manager) closes it. Made and owned by PreviewFullScreen.
// Thread: main thread only.
class PreviewFullScreenWindow final : public QWidget {
    Q_OBJECT
public:
    PreviewFullScreenWindow(EditorModel& model, PreviewFrameHub& frames);
    ~PreviewFullScreenWindow() override;

    EditorModel* model() const;
    PreviewFrameHub* frames() const { return frames_; }
    PlayerSurface* surface() const { return surface_; }
    DesignButton* playButton() const { return play_; }
    ThinSlider* scrubber() const { return scrubber_; }
    IconButton* muteButton() const { return mute_; }
    QLabel* timeLabel() const { return time_; }
    // Stops taking frames: the preview panel goes on showing them.
    void detachFromPlayer();

signals:
    void closing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void layoutControls();

    QPointer<EditorModel> model_;
    PreviewFrameHub* frames_;
    PlayerSurface* surface_;
    QWidget* controls_;
    DesignButton* play_;
    QLabel* time_;
    ThinSlider* scrubber_;
    IconButton* mute_;
    bool scrubbing_ = false;
};

// The one full-screen preview of the process, for whichever editor opened it last: show() opens a window on the
// screen of the active window (the primary screen, else 1280 × 800 at the origin), enters full screen on the next
// turn of the event loop, and installs an Escape watch: Escape in that window leaves full screen (which closes it),
// or closes it outside full screen, and goes no further; keys of other windows pass untouched. Opening, closing
// and leaving never start, pause or move playback.
// Thread: main thread only.
class PreviewFullScreen final : public QObject {
    Q_OBJECT
public:
    static PreviewFullScreen& shared();

    // The same player already shown: the window is raised. Another one: that window closes first. `frames` feeds
    // the window's surface; both it and the model must outlive the window or be forgotten first.
    void show(EditorModel& model, PreviewFrameHub& frames);
    // Closes the window when it takes its frames from `frames` (its panel is going).
    void forget(const PreviewFrameHub* frames);
    void close();

    PreviewFullScreenWindow* window() const { return window_; }
    bool hasKeyWatch() const { return keyWatch_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PreviewFullScreen() = default;
    void windowClosing(PreviewFullScreenWindow* window);

    QPointer<PreviewFullScreenWindow> window_;
    const EditorPlayer* player_ = nullptr;
    QObject* keyWatch_ = nullptr;
};

} // namespace vorlen
