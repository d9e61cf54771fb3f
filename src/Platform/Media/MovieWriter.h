#pragma once

#include "Base/Result.h"
#include "Platform/Media/VideoPicture.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// What one movie or audio file is made of. Valid combinations:
//   mp4: H.264 or HEVC video and/or AAC or ALAC audio;
//   mov: any video codec and/or any audio codec;
//   m4a: AAC or ALAC audio only;  wav: 16-bit PCM audio only.
// At least one of video and audio is present.
struct MovieWriterSettings {
    enum class Container { mp4, mov, m4a, wav };
    // proRes422 is ProRes 422 standard, proRes422HQ the high-quality flavour.
    enum class VideoCodec { none, h264, hevc, proRes422, proRes422HQ, proRes4444 };
    enum class AudioCodec { none, aac, alac, pcm16 };
    // Primaries and matrix are always BT.709 (limited range); only the transfer function varies.
    enum class Transfer { bt709, sRGB };
    // Encoder speed of H.264 and HEVC: slower gives smaller files at the same quality. x264 takes the preset of
    // that name; x265, several times slower, takes "faster" for all but slow (its "medium") and the two fastest.
    enum class Preset { ultrafast, superfast, veryfast, faster, fast, medium, slow };

    static constexpr int kAudioSampleRate = 48000;

    Container container = Container::mp4;

    VideoCodec videoCodec = VideoCodec::h264;
    int width = 0; // pixels; H.264 and HEVC need both even, ProRes 422 an even width
    int height = 0;
    double frameRate = 30; // constant; frame i is shown from i / frameRate seconds
    // H.264/HEVC rate control, first that applies: videoBitrate (average bits per second), crf, quality (0 to 1,
    // mapped by crfForQuality). ProRes ignores all three.
    std::optional<std::int64_t> videoBitrate;
    std::optional<double> crf;
    double quality = 0.82;
    // H.264/HEVC: a ceiling on the data rate in bits per second, whichever rate control rules, kept over a buffer
    // of one second.
    std::optional<std::int64_t> maxVideoBitrate;
    Preset preset = Preset::medium;
    // H.264/HEVC: a VA-API hardware encoder when the machine has one that starts; the software encoder otherwise.
    bool allowsHardwareEncoder = true;
    int keyFrameInterval = 0;         // most frames between key frames; 0: whole part of 2 × frameRate
    bool allowFrameReordering = true; // B-frames (H.264/HEVC)
    bool keepsAlpha = false;          // ProRes 4444 only: the frames' alpha becomes the movie's alpha channel
    Transfer transfer = Transfer::bt709;

    AudioCodec audioCodec = AudioCodec::none;
    int audioChannels = 2;              // 1 to 8, at kAudioSampleRate
    std::int64_t audioBitrate = 256000; // AAC only, bits per second

    bool fastStart = true; // mp4 and m4a: index at the front, so playback can start before the download ends
    // mp4, mov and m4a: above 0, the file is written as self-contained fragments of about this many seconds, so a
    // file cut off by a crash or a full disk still plays up to its last complete fragment. Overrides fastStart.
    double fragmentSeconds = 0;
    // Writes straight to the destination instead of a temporary name: a recording's only copy must survive the
    // process. A failed write then keeps what reached the disk; cancel() still removes the file.
    bool writesInPlace = false;
    // Ticks per second of the timestamps given to the timed appends; 0: the frame rate (frame i at tick i).
    std::int64_t videoTimeScale = 0;
    // Converted frames waiting for the encoder; appends block (or the try-appends refuse) when this many wait.
    int videoQueueLength = 2;
    int audioSampleRate = kAudioSampleRate; // Hz, 8,000 to 192,000
    // Encoder and conversion threads; 0: one per core (x264 within a memory budget, see isLive). A fixed count
    // leaves the rest of x264's threading (look-ahead threads and buffering) as x264 sets it.
    int threads = 0;
    // Frames come from a live capture and must be taken at the pace they come, with little else of this program
    // running beside the encoder: x264 then gets as many threads as it would choose itself, within a memory budget.
    bool isLive = false;
    // H.264/HEVC: above 0, the encoder holds at most about this many seconds of frames before their packets come
    // out (fewer frame threads and a shorter look-ahead; never fewer than two frames), so that a recording whose
    // program is killed loses little more than its last fragment. 0 leaves the encoder its own delay.
    double maxEncoderDelay = 0;
    // The file is written only to be measured for its size (the export's size estimate): x265 then ends its SAO
    // search early, which takes about a tenth off the sample's CPU time and changes its size by about 1 %.
    bool isSizeSample = false;

    bool operator==(const MovieWriterSettings&) const = default;
};

// Writes one movie (MP4, MOV) or audio file (M4A, WAV) from premultiplied ARGB frames and float PCM.
// The file is written under a temporary name beside the destination and moved into place by finish(); a failed,
// cancelled or abandoned write leaves no file behind and never touches a file already at the destination.
// Video and audio are each encoded on a thread of the writer's own behind a bounded queue, and muxed as their
// packets come; appends convert the frame (BT.709, limited range) on the calling thread, or take one converted
// beforehand on any thread (convertVideo), and block while the queue is full, so memory stays flat.
// Thread: open, finish and cancel from one owner thread while no append runs; appendVideo and appendAudio may run
// at the same time on two threads (one per stream). For well-interleaved files, feed both streams in step.
class MovieWriter {
public:
    MovieWriter();
    // Cancels an open file.
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // The CRF that stands for `quality` (0 to 1; higher is better) with the H.264 or HEVC encoder:
    // round(44.42 − 31.58 × quality) for H.264 (0.9 → 16, 0.82 → 19, 0.72 → 22, 0.62 → 25, 0.52 → 28), 2 more
    // for HEVC, within 0 to 51.
    static double crfForQuality(MovieWriterSettings::VideoCodec codec, double quality);

    // Starts the file at `path` (its extension does not matter; `settings.container` decides). Fails with an
    // invalidArgument or unsupported error for settings that cannot be written (a codec the container cannot
    // hold, odd sizes where the codec needs even ones), or with the reason the file or an encoder cannot be
    // opened. Fails when a file is already open.
    [[nodiscard]] Result<void> open(const QString& path, const MovieWriterSettings& settings);

    // Queues the next video frame (Format_ARGB32_Premultiplied, other formats are converted first; exactly the
    // settings' size). Blocks while the queue is full. Fails, with nothing else happening, when the file has no
    // video or the frame has the wrong size. Fails when converting or encoding has failed (now or on the encoder
    // thread since the last call): the file is then lost, and the error comes back from every later call.
    [[nodiscard]] Result<void> appendVideo(const QImage& frame);

    // Converts `frame` for the video encoder as appendVideo does, without queueing it, so that callers drawing
    // frames on several threads can convert them there and queue them in order afterwards. May run on several
    // threads at once and beside the appends while the file is open, never beside open, finish or cancel. Fails,
    // with the file left as it was, when the file has no video, the frame has the wrong size or memory runs out.
    [[nodiscard]] Result<VideoPicture> convertVideo(const QImage& frame) const;

    // Queues a picture convertVideo made for this file, as the untimed appendVideo does with a frame. Fails with
    // invalidArgument, changing nothing, for a null picture or one made for another file; otherwise as
    // appendVideo.
    [[nodiscard]] Result<void> appendVideo(VideoPicture picture);

    // Queues `frameCount` frames of interleaved float samples (settings' channel count, 48 kHz; nominal range
    // −1 to 1, clipped for PCM and ALAC). The samples are copied. Blocks while the queue is full. Fails like
    // appendVideo.
    [[nodiscard]] Result<void> appendAudio(const float* interleaved, std::int64_t frameCount);

    // Timed appends: `pts` counts ticks of the settings' videoTimeScale from the start of the movie and must be
    // later than the last timed frame's; ticks left out are shown as the frame before them (an empty slot).
    // Mixing timed and untimed appends in one file is not supported. A pts that is not later fails with
    // invalidArgument and changes nothing; other failures as appendVideo.
    [[nodiscard]] Result<void> appendVideo(const QImage& frame, std::int64_t pts);
    // Like the timed appendVideo, but never blocks: answers false, with nothing done, while the queue is full.
    [[nodiscard]] Result<bool> tryAppendVideo(const QImage& frame, std::int64_t pts);
    // The last converted picture again at `pts`, without converting it again; false while the queue is full.
    // Fails with invalidArgument before the first frame.
    [[nodiscard]] Result<bool> tryAppendRepeat(std::int64_t pts);
    // The last converted picture again at `pts`, blocking while the queue is full. Repeats are queued apart
    // from new pictures (up to two seconds of them), so a queue full of pictures still takes them.
    [[nodiscard]] Result<void> appendRepeat(std::int64_t pts);
    // Like appendAudio, but answers false, with nothing done, when the queue has no room for the samples.
    [[nodiscard]] Result<bool> tryAppendAudio(const float* interleaved, std::int64_t frameCount);
    // Whether a video frame would be taken now without blocking.
    bool isReadyForVideo() const;

    // Called once, on whichever thread meets it (usually an encoder thread), with the first encoding or writing
    // error, as soon as it happens. Must return quickly and must not call this writer. Set before open().
    void setFailureHandler(std::function<void(const Error&)> handler);

    // Encodes what is queued, completes the file and moves it to the destination. Blocks until done (slow for
    // long files). Fails when a video stream got no frame, or with the first encoding or writing error; the
    // temporary file is then removed (kept with writesInPlace). An audio stream without samples is left out of
    // MP4, MOV and M4A files (a WAV file keeps its header). The writer is closed afterwards either way.
    // `videoEndPts` (videoTimeScale ticks) ends the video track exactly there: the last frame lasts up to it.
    // Without it, or when it is not after the last frame, the last frame lasts one frame period.
    [[nodiscard]] Result<void> finish(std::optional<std::int64_t> videoEndPts = std::nullopt);

    // Stops encoding, drops what is queued and removes the temporary file. Does nothing when no file is open.
    void cancel();

    bool isOpen() const;
    // Video frames appended since open.
    std::int64_t videoFrameCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::function<void(const Error&)> failureHandler_;
};

} // namespace vorlen
