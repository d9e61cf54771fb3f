#pragma once

#include <QWidget>

class QLabel;
class QSpinBox;

namespace vorlen {

// The "Formatting & Export" tab of the Captions pane: how captions start out. "Max words per line" (1…16) for new
// projects and new transcriptions, the export format the export dialog offers first, and whether new recordings
// show captions in the video. Each control writes its preference at once; projects that exist keep their own
// settings. Thread: main thread only.
class CaptionsFormattingTab : public QWidget {
    Q_OBJECT
public:
    explicit CaptionsFormattingTab(QWidget* parent = nullptr);

    QSpinBox* maxWordsStepper() const { return stepper_; }
    QLabel* maxWordsValue() const { return value_; }

private:
    QSpinBox* stepper_;
    QLabel* value_;
};

} // namespace vorlen
