#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

// Measures how large a constant-quality MP4 export or a GIF of a project will be: renders up to three short samples
// with the real exporter into a private temporary folder, adds up their sizes and scales the sum to the whole span. At
// most 6 s of the timeline are rendered per measurement, however long the project. A first figure from the middle
// sample alone comes before the other two are rendered.
// Stateless. Thread: any thread but the main one (measure() blocks); several measurements may run at once.
class ExportEstimate {
public:
    ExportEstimate() = delete;

    // The temporary folder is named this followed by 8 upper-case hexadecimal digits, in the system's temporary
    // folder; the samples go into files inside it.
    static constexpr const char* kFolderPrefix = "vorlen-estimate-";
    // A span up to this long is measured whole in one sample.
    static constexpr double kWholeSpanSeconds = 6;
    // Longer spans are measured in three samples this long.
    static constexpr double kSampleSeconds = 2;

    // Where the samples of a span go: their timeline starts, in order, and their common length.
    struct Windows {
        std::vector<double> starts;
        double length = 0;

        bool operator==(const Windows&) const = default;
    };

    // The samples for the span [start, end] in timeline seconds: one window of the whole span when it is at most
    // kWholeSpanSeconds; otherwise three of kSampleSeconds starting at start + (span − 2) × 0.15, × 0.5 and
    // × 0.85. None for a span of 0 or less, or not finite.
    static std::optional<Windows> windows(double start, double end);

    // Whether `options` are measured at all: a GIF, or a movie (kind video) in MP4 H.264 or HEVC without a fixed
    // video bit rate.
    static bool isMeasurable(const ExportOptions& options);

    // What one sample file holds: its video frames, how many of them are key frames, the bytes of both kinds of
    // frame and the size of the whole file (sound and container included).
    struct SampleSize {
        std::int64_t frames = 0;
        std::int64_t keyFrames = 0;
        double keyFrameBytes = 0;
        double otherFrameBytes = 0;
        double fileBytes = 0;

        bool operator==(const SampleSize&) const = default;
    };
    // The export's size from its samples, each `sampleSeconds` long, for a span of `spanSeconds`: key frames and
    // other frames each at their samples' mean size, with as many key frames as the export's key frame interval
    // (in frames) gives, so that short samples, each opening with a key frame, do not weigh key frames more than
    // the export does; the rest of the files (sound, container) scaled by time. Without samples, or without a
    // frame that is not a key frame, the files' sizes are scaled by time.
    static double scaledBytes(const std::vector<SampleSize>& samples, double sampleSeconds, double spanSeconds,
                              int keyFrameInterval);

    // The estimated size in bytes of exporting `project` (bundle folder `bundle`, recorded `events`) with
    // `options`, or none, without touching the file system, when the options are not measurable, the project
    // has no recording or its span is empty (with useInOut: from the in point, 0 when unset, to the out point,
    // the timeline duration when unset; otherwise the whole timeline).
    // The samples are written without the ending clip (Exporter::setPieces) and as size samples
    // (Exporter::setSizeSample): of three, the middle one first by an export of its own, then the other two by one
    // more; the result is scaledBytes() of all of them.
    // `firstFigure` (may be empty) is called once, on this thread, with scaledBytes() of the middle sample alone as
    // soon as it is measured, before the other two are rendered; a span measured in one sample never calls it.
    // Fails when the temporary folder cannot be made, with the sample export's error unchanged, when the samples'
    // size cannot be read, or with ExportError::cancelled() once `cancel` (may be null) is set: it is checked
    // before each export and at each of its frames. The temporary folder is removed however it ends.
    // Slow: renders and encodes up to 6 s of video.
    [[nodiscard]] static Result<std::optional<double>>
    measure(const Project& project, const QString& bundle, const RecordingEvents& events, const ExportOptions& options,
            const std::atomic<bool>* cancel = nullptr, const std::function<void(double)>& firstFigure = {});
};

} // namespace vorlen
