#pragma once

#include "Base/Result.h"
#include "Export/Handoff/NLEMedia.h"
#include "Export/Handoff/NLEOptions.h"
#include "Export/Handoff/NLEPlan.h"

#include <QString>

#include <functional>

namespace vorlen {

// Fills the "Media" folder of a hand-off: the screen recording copied as it is, copies of the imported media the
// timeline plays (with their sound as a WAV stem), 24-bit WAV stems of the microphone and system audio, the
// background, shadow and corners stills, the cursor and camera layers and the freeze-frame stills.
// Every file is written under a temporary name and renamed into place, so a failed or cancelled build leaves no
// partial file, and an earlier hand-off's file of the same name stays until its replacement is complete.
// Thread: one thread at a time; build() blocks (seconds to minutes) and calls back on the calling thread.
class NLEMediaBuilder {
public:
    using Progress = std::function<void(double fraction, const QString& label)>;
    using IsCancelled = std::function<bool()>;

    // `options` say whether the cursor and camera layers are wanted.
    NLEMediaBuilder(const NLEPlan& plan, QString bundlePath, QString folder, IsCancelled isCancelled, Progress progress,
                    NLEOptions options = {});

    // Fails when the project has no recording, a source file is missing or unreadable, a file cannot be written,
    // or the build was cancelled (ExportError::cancelled()); messages name the file.
    [[nodiscard]] Result<NLEMedia> build();

    // Writes the first audio track of `source` as 24-bit little-endian PCM WAV at 48 kHz, mono kept mono and
    // anything else as stereo, to `destination` through a temporary file. Returns the asset (kind audio).
    [[nodiscard]] static Result<NLEAsset> writeWAV(const QString& source, const QString& destination,
                                                   const IsCancelled& isCancelled);

    // The asset of the video file at `path` (size, duration, rate, alpha, colours, sound), without id or name.
    // Fails when the file cannot be read or has no video.
    [[nodiscard]] static Result<NLEAsset> videoInfo(const QString& path);
    // Copies the video `source` to `destination` through a temporary file; the asset describes the copy.
    [[nodiscard]] static Result<NLEAsset> copyVideo(const QString& source, const QString& destination);

private:
    [[nodiscard]] Result<QString> resolve(const QString& storedPath) const;

    const NLEPlan& plan_;
    QString bundlePath_;
    QString folder_;
    IsCancelled isCancelled_;
    Progress progress_;
    NLEOptions options_;
};

} // namespace vorlen
