#pragma once

#include "Core/Document/Clip.h"
#include "Core/Document/Overlay.h"
#include "Editor/Inspectors/InspectorForm.h"

#include <QUuid>

namespace vorlen {

// The form of one timeline clip: its place, speed, cursor options, sound and deletion. Writes to a clip that is
// gone change nothing. Thread: main thread only.
class ClipInspector : public InspectorForm {
    Q_OBJECT
public:
    static constexpr std::array<double, 5> kSpeeds{4, 2, 1, 0.5, 0.25};

    ClipInspector(EditorModel& model, QUuid clipID, QWidget* parent = nullptr);

    // "4x", "1x", "½x", "¼x".
    static QString speedTitle(double speed);

private:
    QUuid clipID_;
};

// The form of one camera scene: its layout, edges set from the playhead, and deletion. Thread: main thread only.
class SceneInspector : public InspectorForm {
    Q_OBJECT
public:
    static constexpr double kMinimumSeconds = 0.3;

    SceneInspector(EditorModel& model, QUuid id, QWidget* parent = nullptr);

    // Moves the start (or the end) to the playhead, no further than the scene before (after) it or the timeline's
    // ends, keeping the scene at least 0.3 s long.
    void setEdge(bool start);

private:
    QUuid id_;
};

// The form of one overlay (text, blur, spotlight or image): its content, its timing and deletion.
// Thread: main thread only.
class OverlayInspector : public InspectorForm {
    Q_OBJECT
public:
    OverlayInspector(EditorModel& model, QUuid id, QWidget* parent = nullptr);

    static QString headerTitle(Overlay::Kind kind);
    // Writes the start (or the end) as the timing sliders do: the overlay stays at least 0.1 s long and inside the
    // timeline; the other edge never moves.
    void writeEdge(bool start, double seconds);

private:
    QUuid id_;
};

} // namespace vorlen
