#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Render/Composition/Composition.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

class RenderContext;

// The span of the timeline an export covers, in composition ticks (1/48000 s).
struct ExportRange {
    MediaTicks start = 0;
    MediaTicks duration = 0;

    MediaTicks end() const { return start + duration; }
    double startSeconds() const { return secondsFromTicks(start); }
    double durationSeconds() const { return secondsFromTicks(duration); }

    bool operator==(const ExportRange&) const = default;
};

// What an export reads: the composition of a private copy of the project, and the span of it that is written.
// Stateless; any thread.
class ExportComposition {
public:
    ExportComposition() = delete;

    // Length of the still ending clip added to movie exports when options.endingScreen is set.
    static constexpr double kEndingSeconds = 2.0;

    // How a kind wants its pictures: their size and rate, and which of the branding layers it may show.
    struct Request {
        QSizeF size;
        double fps = 30;
        // The ending card (when options.endingScreen) and the watermark.
        bool branding = false;
        // The watermark alone.
        bool watermark = false;
    };

    // A built composition and the render context it draws with. The context must stay alive while frames are
    // read; the composition holds it too.
    struct Built {
        std::shared_ptr<const Composition> composition;
        std::shared_ptr<RenderContext> context;
        // The timeline second where the ending card starts, when an ending clip was added.
        std::optional<double> endingStart;
    };

    // Builds the composition from a copy of `project` (never written back):
    //   1. options.burnCaptions, when set, sets the captions' `show` flag;
    //   2. with `branding`, options.endingScreen on, useInOut off and at least one clip: a still of the last
    //      clip's last 1/30 s, kEndingSeconds long, is appended, and its start (the timeline duration before it)
    //      becomes the ending start;
    //   3. the watermark, when `branding` or `watermark`: options.watermark when set, else options.brandWatermark;
    //      otherwise off; placed by options.watermarkStyle;
    //   4. a render context in export mode with that watermark and ending start, holding `speechRanges`;
    //   5. CompositionBuilder::build at the request's size and rate, the microphone's speech read from its waveform
    //      when ducking needs it and `speechRanges` is empty, speed-changed audio rendered with
    //      options.pitchAlgorithm.
    // Reads no preferences: the options carry what they decide. Fails with the builder's error unchanged
    // ("Project has no recording" and the rest). Slow: reads the files' headers and may render speed-changed
    // audio; any thread.
    [[nodiscard]] static Result<Built> make(const Project& project, const QString& bundle,
                                            const RecordingEvents& events, const ExportOptions& options,
                                            const Request& request, const std::vector<TimeRange>& speechRanges);

    // The span between the project's in and out points, when options.useInOut is set: from the in point (0 when
    // unset) to the out point (Project::duration() when unset), each rounded to 1/600 s. None, meaning the whole
    // timeline, without useInOut or when the start is not strictly before the end.
    static std::optional<ExportRange> timeRange(const Project& project, const ExportOptions& options);
};

} // namespace vorlen
