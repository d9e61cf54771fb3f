#pragma once

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/Project.h"
#include "Render/CanvasLayout.h"
#include "Render/CursorTrack.h"
#include "Render/WatermarkStyle.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// Everything the frame renderer needs for one project, as one snapshot: the document, its recorded events, the
// smoothed cursor track, the canvas geometry, the keystroke labels, the clips laid out on the timeline and the
// three output flags. Made by RenderContext::makeState; the creators set the flags afterwards.
// Copies are cheap and independent: the large parts are immutable and shared between copies (replace a pointer
// to change one on a copy; never cast the constness away).
// Thread: a plain value; a copy may be read from any thread.
struct RenderState {
    // One keystroke pill: `t` is the source (recording) time of the press that made it.
    struct KeyLabel {
        double t = 0;
        QString text;
        bool operator==(const KeyLabel&) const = default;
    };

    std::shared_ptr<const Project> project = emptyProject();                                   // never null
    std::shared_ptr<const RecordingEvents> events = std::make_shared<const RecordingEvents>(); // never null
    CursorTrack cursor;
    // The recording's pixel size, or 1920 × 1080 without a recording.
    QSizeF sourceSize{1920, 1080};
    CanvasLayout layout;
    // Ascending `t`. Never null.
    std::shared_ptr<const std::vector<KeyLabel>> keyLabels = std::make_shared<const std::vector<KeyLabel>>();
    // Project::placedClips() of `project`. Never null.
    std::shared_ptr<const std::vector<PlacedClip>> placed = std::make_shared<const std::vector<PlacedClip>>();
    // Renders an output file, not the live preview.
    bool isExport = false;
    // The creator asked for the watermark badge.
    bool watermark = false;
    // Where the badge sits and how strongly it shows, fixed for the whole render.
    WatermarkStyle watermarkStyle;
    // Timeline seconds at which the ending card begins; none means no ending card.
    std::optional<double> endingStart;

    // The document of a default state: one untitled project shared by every such state.
    static std::shared_ptr<const Project> emptyProject()
    {
        static const std::shared_ptr<const Project> empty = std::make_shared<const Project>(QString());
        return empty;
    }
};

} // namespace vorlen
