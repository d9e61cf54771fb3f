#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QPlainTextEdit;
class QSlider;
class QSpinBox;

namespace vorlen {

class ChromeButton;
class TeleprompterModel;

// The teleprompter's window: the script scrolling past the reading line (or its editor), and the control bar:
// play or pause, back to start, speed, text size, mirror and edit. It draws and edits `model`, which outlives it.
// Thread: main thread only.
class TeleprompterPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TeleprompterPanel(TeleprompterModel& model);
    ~TeleprompterPanel() override;

    // The window's close button.
    std::function<void()> onClose;

    // Reads the model again into the controls and the script.
    void refresh();

    ChromeButton* playButton() const { return play_; }
    ChromeButton* backButton() const { return back_; }
    ChromeButton* mirrorButton() const { return mirror_; }
    ChromeButton* editButton() const { return edit_; }
    QSlider* speedSlider() const { return speed_; }
    QSpinBox* textSizeStepper() const { return textSize_; }
    QPlainTextEdit* editor() const { return editor_; }
    QWidget* scriptView() const { return script_; }

    // Where the reading line is drawn, from the top of the script area.
    static constexpr int kReadingLine = 120;
    static constexpr int kControlBarHeight = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TeleprompterModel& model_;
    QWidget* script_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    ChromeButton* play_ = nullptr;
    ChromeButton* back_ = nullptr;
    ChromeButton* mirror_ = nullptr;
    ChromeButton* edit_ = nullptr;
    QSlider* speed_ = nullptr;
    QSpinBox* textSize_ = nullptr;
    bool isRefreshing_ = false;
};

} // namespace vorlen
