#pragma once

#include "Services/Waveform.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

class EditorModel;

// The rows of the timeline, top to bottom, as both the header column and the lane stack lay them out: which show
// for the model's visible lanes and project, and how tall each is. Heights are pixels.
struct TimelineRow {
    enum class Kind { ruler, captions, record, sourceSubLane, zoom, camera, audio, overlays, shield, keys };
    Kind kind = Kind::ruler;
    int height = 0;
    // Source sub-lanes: the name ("Mic", "System", "Camera"), its symbol and the envelope it draws (none for the
    // camera).
    QString name;
    QString symbol;
    std::optional<Waveform::Channel> channel;

    bool operator==(const TimelineRow&) const = default;
};

namespace TimelineRows {

inline constexpr int kRulerHeight = 30;
inline constexpr int kHeaderWidth = 118;

std::vector<TimelineRow> rows(const EditorModel& model);
int totalHeight(const std::vector<TimelineRow>& rows);

} // namespace TimelineRows

} // namespace vorlen
