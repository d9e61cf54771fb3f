#pragma once

#include "Base/Result.h"
#include "Core/Document/Project.h"
#include "Render/Composition/AudioAssembly.h"
#include "Render/Composition/Composition.h"

#include <QSizeF>
#include <QString>

#include <memory>

namespace vorlen {

// Cuts a project's source files to its timeline: the one path from a Project to a Composition that the editor's
// player and the exporter pull frames and audio from.
// Thread: stateless; any thread, several builds at once (they share only the render context, locked inside).
class CompositionBuilder {
public:
    CompositionBuilder() = delete;

    // Largest width or height of a render, in pixels.
    static constexpr int kMaxRenderSide = 16384;

    // Builds the composition of `project`, whose stored paths resolve inside the bundle folder `bundle`
    // (ProjectBundle::resolve), drawn at `renderSize` (each side truncated to a whole even number of pixels)
    // and `frameRate` frames per second (rounded half away from zero, at least 1). `context` is shared with the
    // result; its speech ranges are read, never written. With ducking on and no speech ranges in the context,
    // `loadSpeech` supplies the microphone's speech (the waveform lives above this layer); without it the duck
    // shape lowers nothing. Clips at a changed speed have their audio rendered with `pitchAlgorithm`.
    //
    // Fails with:
    //   invalidArgument  a frame rate that is not finite or above 2^31 − 1 once rounded; a render size that is not
    //                    finite, below 2 or above kMaxRenderSide pixels on a side once made even; a null context;
    //                    a stored path that leads out of the bundle;
    //   notFound         "Project has no recording";
    //   the reader's error (naming the file) when the screen, system audio, microphone or camera file, or the file
    //   of a media item a clip shows, is missing or unreadable; the speed renderer's error for a clip's audio.
    // A clip whose media item is not in the project, or an extra audio track that cannot be laid, is left out
    // and named in Composition::warnings.
    //
    // Slow: blocks while it reads the files' headers, renders speed-changed audio into the bundle's cache and
    // reads the microphone's waveform; call it off the main thread.
    [[nodiscard]] static Result<Composition> build(const Project& project, const QString& bundle,
                                                   std::shared_ptr<RenderContext> context, QSizeF renderSize,
                                                   double frameRate, const AudioAssembly::SpeechLoader& loadSpeech = {},
                                                   PitchAlgorithm pitchAlgorithm = PitchAlgorithm::varispeed);

    // Lays the source span [from, to] seconds of `file` onto `into` at `at`, stretched or squeezed to last
    // `scaledTo`. Nothing happens when the span (in whole ticks) or `scaledTo` is not positive.
    static void insert(const QString& file, VideoTrack& into, double from, double to, MediaTicks at,
                       MediaTicks scaledTo, std::int64_t clipIndex);

    // The whole frames per second a composition uses for `frameRate`: rounded half away from zero, at least 1.
    // Fails for a rate that is not finite or too large for a 32-bit count.
    [[nodiscard]] static Result<int> wholeFrameRate(double frameRate);
    // `size` with each side truncated toward zero and then made even toward zero. Fails for sides that are not
    // finite, or outside [2, kMaxRenderSide] afterwards.
    [[nodiscard]] static Result<QSize> evenRenderSize(QSizeF size);
};

} // namespace vorlen
