#pragma once

#include "Services/Recorder/ToolbarModel.h"

#include <QFont>
#include <QWidget>

#include <map>

namespace vorlen {

class ChromeButton;

// The recording toolbar's bar, 1032 x 120 with the 976.5 x 64.5 bar centred on its shadow: close, the five
// capture modes, camera, system audio and microphone with their live levels, projects, text capture and settings.
// Every button calls one of the model's callbacks; the view redraws on every change of the model. Below the bar a
// note says what this desktop records that the person may not expect (empty: none); a note wider than the bar
// wraps, and the view grows taller to hold it.
// Thread: main thread only. The model outlives the view.
class RecordingToolbarView final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingToolbarView(ToolbarModel& model, QWidget* parent = nullptr);
    ~RecordingToolbarView() override;

    // The bar in the view's coordinates.
    static QRectF barRect();
    // The font of the mode buttons' labels: one size, at which the longest label fits its button.
    static QFont modeLabelFont(bool isSelected);
    // The note's capsule under the bar; empty without a note.
    QRectF noteRect() const;
    // The rounded bar, and the note's capsule when a note shows: what must show without a compositor.
    QPainterPath opaqueShape() const;

    void setNote(const QString& note);
    const QString& note() const { return note_; }

    ChromeButton* closeButton() const { return close_; }
    ChromeButton* modeButton(ToolbarModel::Mode mode) const { return modes_.at(mode); }
    ChromeButton* cameraButton() const { return camera_; }
    ChromeButton* systemAudioButton() const { return systemAudio_; }
    ChromeButton* microphoneButton() const { return microphone_; }
    ChromeButton* folderButton() const { return folder_; }
    ChromeButton* textCaptureButton() const { return textCapture_; }
    ChromeButton* settingsButton() const { return settings_; }

    // The width of a level bar's fill in a bar `width` wide: none at 0.005 or below, at least 3 points.
    static double meterFill(double level, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelChanged();

    ToolbarModel& model_;
    ChromeButton* close_ = nullptr;
    std::map<ToolbarModel::Mode, ChromeButton*> modes_;
    ChromeButton* camera_ = nullptr;
    ChromeButton* systemAudio_ = nullptr;
    ChromeButton* microphone_ = nullptr;
    ChromeButton* folder_ = nullptr;
    ChromeButton* textCapture_ = nullptr;
    ChromeButton* settings_ = nullptr;
    QString note_;
};

} // namespace vorlen
