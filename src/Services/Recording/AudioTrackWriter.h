#pragma once

#include "Base/Result.h"
#include "Platform/Media/MovieWriter.h"
#include "Services/Recording/CaptureError.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorlen {

// Writes one audio track of a take (system audio or microphone) as a lossless ALAC .m4a in fragments, straight
// to its final name, so a crash keeps everything up to the last fragment. The file holds samples back to back:
// the caller keeps `lastEnd` in step with what was written, and gaps are filled with silence.
// Thread: one thread at a time (the capture writer's io lock).
class AudioTrackWriter {
public:
    // Creates the file at `path` (replacing one there) for buffers of `sourceRate` Hz (48,000 when not positive)
    // and `sourceChannels` channels. `forcedChannels` fixes the track's channels; otherwise the source's. The
    // track is stereo when that is more than one, else mono. With `waitsForEncoder` appends wait for the encoder
    // instead of failing while it is busy. Fails with writerFailed naming what failed.
    [[nodiscard]] static Result<std::unique_ptr<AudioTrackWriter>, CaptureError>
    create(const QString& path, int sourceRate, int sourceChannels, std::optional<int> forcedChannels,
           bool waitsForEncoder = false);

    AudioTrackWriter(const AudioTrackWriter&) = delete;
    AudioTrackWriter& operator=(const AudioTrackWriter&) = delete;
    // Cancels an unfinished track (its file is removed).
    ~AudioTrackWriter();

    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    const QString& path() const { return path_; }
    // False once a write failed or the track was finished or cancelled.
    bool isWriting() const;
    // True once a write failed; what was written before stays in the file.
    bool hasFailed() const { return failed_; }
    // Why the first failed write failed ("the disk is full", ...); empty before a failure.
    const QString& failureText() const { return failureText_; }
    const QString& failureDetail() const { return failureDetail_; }

    // Appends `frameCount` frames of interleaved samples with `sourceChannels` channels (mixed down or spread to
    // the track's channels). Never blocks (unless made to wait for the encoder): false, with nothing written, when the
    // encoder is busy or has failed.
    bool append(const float* interleaved, std::int64_t frameCount, int sourceChannels);

    // Writes digital silence from recording time `from` towards `to` (at most 600 s at once), in chunks of at most
    // 4,800 frames; with `wait` each chunk may wait for the encoder, else a busy encoder ends it early. Returns the
    // seconds written and moves lastEnd to the end of them when any were.
    double appendSilence(double from, double to, bool wait);

    // Pads the track with silence up to `endSeconds` when it ends more than 0.5 ms earlier and completes the file.
    // Returns the file's path, or nothing when the track never received audio or could not be completed (the
    // first case removes the file; the second, a write that failed before or now, keeps what was written). Blocks
    // until written.
    std::optional<QString> finish(double endSeconds);
    // Abandons the track and removes its file.
    void cancel();

    // End of what the track holds on the recording timeline; −1 before the first piece.
    double lastEnd = -1;
    // Host end of the last processed piece; −1 before the first.
    double lastHostEnd = -1;

private:
    AudioTrackWriter() = default;
    void noteFailure(const Error& error);

    QString path_;
    double sampleRate_ = 48000;
    int channels_ = 2;
    bool failed_ = false;
    QString failureText_;
    QString failureDetail_;
    bool closed_ = false;
    bool waitsForEncoder_ = false;
    MovieWriter writer_;
    std::vector<float> mixed_; // reused for channel conversion
};

} // namespace vorlen
