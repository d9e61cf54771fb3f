#pragma once

// Opening media files with libavformat and their streams with libavcodec, shared by the probe and the readers.
// Included only by .cpp files under src/Platform/.

#include "Base/Result.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/MediaProbe.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vorlen {

// The file's name as messages show it, in quotes: “x.mov”.
QString quotedFileName(const QString& path);

// Opens `path` as a local file (no other protocol is allowed, also not from inside playlists) and reads its
// stream information. Errors name the file: missing, a folder, no permission, not a media file, not one of
// `formats`.
Result<InputFormatPtr> openMediaInput(const QString& path, MediaFormats formats = MediaFormats::any);

// What the probe reports of stream `index` of an opened input.
VideoTrackInfo videoTrackInfo(const AVFormatContext& input, int index);
AudioTrackInfo audioTrackInfo(const AVFormatContext& input, int index);

// The streams of one kind in container order; attached cover pictures are not video streams.
std::vector<int> mediaStreams(const AVFormatContext& input, AVMediaType type);

// "The file “x.mov” has no video track." (kind: "video" or "audio").
Error noTrackError(const QString& path, const char* kind);

// "The file “x.mov” could not be read: …" for a failed demux or decode step.
Error readError(const QString& path, int averror);

// The decoder threads for a video read straight through from start to end (an export), for pictures of
// `width` × `height`: one up to 1920 × 1200, three above. One thread decodes an HD picture in a few milliseconds,
// far faster than an export draws it, without the frame threads' delay before the first picture, their hand-over
// cost or the pictures each of them holds.
int straightThroughThreads(int width, int height);

// A decoder for `stream`, opened with frame and slice threads (`threadCount` 0 lets FFmpeg choose; below 0,
// straightThroughThreads for the stream's picture size).
Result<CodecContextPtr> openDecoder(const AVStream& stream, const QString& path, int threadCount = 0);

// Whether `format` is one of the deprecated "J" YUV formats, full range whatever the frame's range tag says.
bool isFullRangeFormat(AVPixelFormat format);

// The clockwise turn for display from the stream's display matrix: 0, 90, 180 or 270.
int displayRotationDegrees(const AVStream& stream);

// The time of the file's first sample, in `stream`'s time base: times read from the file count from here, so that
// the streams of one file stay in step and a file whose timestamps start late still starts at 0.
int64_t fileStartTimestamp(const AVFormatContext& input, const AVStream& stream);

// One stream of an opened file, ready to decode: the demuxer skips every other stream.
struct OpenedStream {
    InputFormatPtr input;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    // fileStartTimestamp() of the stream.
    int64_t startTimestamp = 0;
};

// Opens track `trackIndex` (counted among the file's streams of `type`, as mediaStreams() lists them) of `path`
// with its decoder (see openDecoder). Errors as openMediaInput, noTrackError and openDecoder give them.
Result<OpenedStream> openStream(const QString& path, AVMediaType type, int trackIndex, int threadCount = 0,
                                MediaFormats formats = MediaFormats::any);

// One decoder fed from one stream of an opened input; the reader keeps the state between calls.
struct StreamDecoding {
    AVFormatContext& input;
    const AVStream& stream;
    AVCodecContext& decoder;
    AVPacket& packet;
    // Set once the end of the input was sent to the decoder; cleared by seekStream.
    bool& drainSent;
    // When not null, takes the decode timestamp of each packet of the stream that has one.
    int64_t* lastPacketDts = nullptr;
};

// Decodes the next frame of the stream into `frame`, reading packets as the decoder asks: 1 with a frame, 0 at the
// end of the stream, else the failing AVERROR code. A damaged packet is skipped; the decoder recovers after it.
int decodeNextFrame(const StreamDecoding& decoding, AVFrame& frame);

// Seeks the input to the key frame at or before `timestamp` of the stream (its time base), or to the stream's first
// frame when `toStart`, and empties the decoder; clears `drainSent`. The result of the seek: negative on failure.
int seekStream(const StreamDecoding& decoding, int64_t timestamp, bool toStart);

} // namespace vorlen
