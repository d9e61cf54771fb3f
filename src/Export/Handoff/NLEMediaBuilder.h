#pragma once

#include "Base/Result.h"
#include "Export/Handoff/NLEMedia.h"
#include "Export/Handoff/NLEOptions.h"
#include "Export/Handoff/NLEPlan.h"

#include <QString>

#include <functional>

namespace vorlen {

// Fills the "Media" folder of a hand-off: the screen recording (copied as it is, or re-encoded with the secret
// masks burnt in when the project has live ones), copies of the imported media the timeline plays (with their
// sound as a WAV stem), 24-bit WAV stems of the microphone and system audio, the background, shadow and corners
// stills, the cursor and camera layers and the freeze-frame stills.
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

    // Whether the project holds a mask that is not rejected, so the recording must not leave unmasked.
    static bool needsMasking(const Project& project);

    // Describes a movie or audio file as an asset of kind video (id and name left empty). Fails when the file
    // cannot be read as media.
    [[nodiscard]] static Result<NLEAsset> describeVideo(const QString& path);

    // Writes the first audio track of `source` as 24-bit little-endian PCM WAV at the track's own sample rate
    // (48 kHz when it states none or one outside 8 to 384 kHz), mono kept mono and anything else as stereo, to
    // `destination` through a temporary file; a stem past 4 GiB is written as RF64 (WavHeader). Returns the asset
    // (kind audio).
    [[nodiscard]] static Result<NLEAsset> writeWAV(const QString& source, const QString& destination,
                                                   const IsCancelled& isCancelled);

    // Copies the video `source` to `destination` through a temporary file; the asset describes the copy.
    [[nodiscard]] static Result<NLEAsset> copyVideo(const QString& source, const QString& destination);

private:
    [[nodiscard]] Result<QString> resolve(const QString& storedPath) const;
    [[nodiscard]] Result<NLEAsset> writeScreen(const QString& source) const;

    const NLEPlan& plan_;
    QString bundlePath_;
    QString folder_;
    IsCancelled isCancelled_;
    Progress progress_;
    NLEOptions options_;
};

} // namespace vorlen
