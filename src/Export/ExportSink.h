#pragma once

#include "Base/Error.h"
#include "Base/Result.h"
#include "Export/ExportComposition.h"
#include "Platform/Media/VideoPicture.h"
#include "Render/Composition/Composition.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// One kind of export output behind Exporter::run, which owns everything the kinds share: the composition, the
// range, the source checks, the frame pipeline, the audio pump, cancelling and progress. A sink says what it
// needs (plan) and takes what it is given:
//
//   plan() → open() → appendVideo() or appendPicture()… / appendAudio()… (two threads at once for a movie)
//                    → finish()
//                                      any failure or cancel after open() → cancel()
//
// Thread: plan(), open(), finish() and cancel() on the exporting thread; appendVideo() and appendPicture() on the
// exporting thread, appendAudio() on the audio thread, each called by one thread only; convertVideo() on the
// drawing threads, several at once, between open() and finish(). One export per sink.
class ExportSink {
public:
    // What the shared start builds and feeds for this kind.
    struct Plan {
        // The composition to build; none for a kind that draws and mixes nothing (subtitles).
        std::optional<ExportComposition::Request> composition;
        // Whether the speech ranges reach the composition (for ducking).
        bool usesSpeech = false;
        // Pictures: the frames of a range, and when frame k shows, in ticks from the range's start. No frames
        // function: no pictures.
        std::function<std::int64_t(const ExportRange& range, const Composition& composition)> frameCount;
        std::function<MediaTicks(std::int64_t index, const Composition& composition)> frameOffset;
        // The failure when the range holds no frame.
        std::optional<Error> emptyRange;
        // Progress per frame: the time the frame shows, as a share of the range, when it is handed over (a
        // movie); otherwise the share of frames written once it is.
        bool progressByFrameTime = false;
        // Sound: mixed when the composition has some; `needsAudio` fails a composition without any.
        bool takesAudio = false;
        bool needsAudio = false;
    };

    // What open() is given. `composition` is null for a plan without one.
    struct Stream {
        std::shared_ptr<const Composition> composition;
        ExportRange range;
        bool withAudio = false;
        // The output is only measured for its size (Exporter::setSizeSample).
        bool isSizeSample = false;
    };

    virtual ~ExportSink() = default;

    // Checks the options of this kind and says what it needs. Fails with an invalid option or a project that
    // cannot give this kind anything (subtitles without captions); nothing is written.
    [[nodiscard]] virtual Result<Plan> plan() const = 0;
    // Starts the output at `destination` (under a temporary name). Fails with the writer's error; nothing is left.
    [[nodiscard]] virtual Result<void> open(const QString& destination, const Stream& stream) = 0;
    // The next frame, Format_ARGB32_Premultiplied at the composition's render size. Blocks while the writer is
    // busy. Sinks without pictures are never given one.
    [[nodiscard]] virtual Result<void> appendVideo(const QImage& frame);
    // Whether the sink takes its frames converted for its encoder: convertVideo() on the drawing threads, then
    // appendPicture() in frame order instead of appendVideo().
    virtual bool convertsVideo() const { return false; }
    // The frame appendVideo() would take, converted for the encoder without being queued. Fails like appendVideo().
    [[nodiscard]] virtual Result<VideoPicture> convertVideo(const QImage& frame) const;
    // The next frame as convertVideo() made it. Blocks while the writer is busy.
    [[nodiscard]] virtual Result<void> appendPicture(VideoPicture picture);
    // The next `frames` 48 kHz stereo frames, interleaved. Blocks while the writer is busy.
    [[nodiscard]] virtual Result<void> appendAudio(const float* samples, std::int64_t frames);
    // Completes the output and renames it over the destination. On failure nothing is left.
    [[nodiscard]] virtual Result<void> finish() = 0;
    // Drops the output: nothing is left at the destination by this export. Safe after a failed open().
    virtual void cancel() = 0;
};

} // namespace vorlen
