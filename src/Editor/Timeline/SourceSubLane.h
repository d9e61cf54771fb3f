#pragma once

#include "Editor/Timeline/TimelineLane.h"
#include "Services/Waveform.h"

#include <optional>

namespace vorlen {

// One source of the recording under the expanded record lane, drawn only: a dark block per recording clip with
// the microphone's or system sound's envelope in it at the mix's gain, or for the camera a bar where camera
// footage exists.
// Thread: main thread only.
class SourceSubLane final : public TimelineLane {
    Q_OBJECT
public:
    // `channel` is mic or system for a sound, none for the camera.
    SourceSubLane(EditorModel& model, std::optional<Waveform::Channel> channel, const QString& name, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Waveform::Channel> channel_;
};

} // namespace vorlen
