#pragma once

#include "Core/Document/Project.h"
#include "Platform/Media/VideoReader.h"
#include "Render/Composition/Composition.h"
#include "Render/PersonMaskChain.h"
#include "Render/RenderState.h"
#include "Render/RenderWarnings.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace vorlen {

// Draws the frames of one composition. For a timeline time it fetches the screen picture (track 1) and the camera
// picture (track 2) from the source files, copies the render state from the composition's render context and has
// the context's frame renderer draw the finished frame.
//
// Each source file gets one reader, opened on first use and kept, so frames asked for in order decode forward
// without seeking. Over a gap in a track the last picture stands in: the screen's for less than 2 s of timeline
// time within the same clip (masked for the source time it shows), the camera's for less than 0.5 s. On export
// (RenderState::isExport) every screen picture gets a content number, equal for consecutive pictures with equal
// pixels, so the frame renderer can reuse its base layer.
//
// Thread: one thread at a time; move it, don't share it. Each player or export owns its own compositor; several
// may draw from one composition at once.
class VideoCompositor {
public:
    // The pictures render() hands to the frame renderer for one time.
    struct SourcePictures {
        std::optional<QImage> screen;
        std::optional<QImage> camera;
        // The source second the screen picture shows, and whether it stands in for a missing one.
        std::optional<double> screenSourceSeconds;
        bool isScreenReused = false;
        // Every pixel of the screen picture is opaque (decoded without alpha).
        bool isScreenOpaque = false;
        // The camera picture's person mask, when the camera shows with its background removed: one per camera
        // frame, linked to the frame before it, so that frames drawn in any order get the same masks.
        std::shared_ptr<PersonMaskFrame> cameraMask;
    };

    // How the frames will be asked for. In order (a run of frames played or exported), a decoder keeps up with
    // one or few threads, and each thread more holds pictures of its own; scattered times (a scrub) decode from a
    // key frame each time, which wants every core.
    enum class Reading { scattered, inOrder };

    // `composition` must hold a render context. An export's compositor reads in order whatever `reading` says.
    explicit VideoCompositor(std::shared_ptr<const Composition> composition, Reading reading = Reading::scattered);

    VideoCompositor(VideoCompositor&&) noexcept;
    VideoCompositor& operator=(VideoCompositor&&) noexcept;
    VideoCompositor(const VideoCompositor&) = delete;
    VideoCompositor& operator=(const VideoCompositor&) = delete;
    ~VideoCompositor();

    // The finished frame at timeline tick `time`, Format_ARGB32_Premultiplied at the composition's render size.
    // Never fails: a source picture that cannot be read leaves the frame without it and is noted in warnings(),
    // as is a file whose frames stop more than one frame before the span of it a segment uses ends (cut at the
    // file's measured length; a segment reaching past that length shows nothing there, without a warning).
    // Slow: decodes source frames (forward when `time` follows the last one, from a key frame after a jump).
    QImage render(MediaTicks time);
    // render() of frame `frameIndex` (Composition::frameTime).
    QImage renderFrame(std::int64_t frameIndex);

    // render() in two steps, so that frames fetched in order can be drawn on several threads at once (an
    // export): prepare() does what must follow the timeline (source pictures, stand-ins, content numbers) and
    // belongs to this compositor's thread; draw() may run on any thread, several at once.
    struct PreparedFrame {
        MediaTicks time = 0;
        RenderState state;
        SourcePictures pictures;
        std::optional<qint64> screenID;
    };
    PreparedFrame prepare(MediaTicks time);
    // Opens the files the frame at `time` shows, each on a thread of its own, and decodes their pictures for
    // that time there; the first prepare() would otherwise open and decode one file after the other. Files
    // already open are left alone; a file that fails is noted as prepare() would note it.
    void openSources(MediaTicks time);
    // The finished frame of `frame`, as render() gives it; what it leaves out is added to `warnings` (may be null).
    static QImage draw(const Composition& composition, const PreparedFrame& frame, RenderWarnings* warnings);

    // FrameRenderer::warmUp for the frame at `time`: what drawing it would paint first and keep. Any thread; an
    // export calls it while the first pictures are fetched.
    static void warmUp(const Composition& composition, MediaTicks time);

    // Takes over the files `previous` has open that this compositor's composition also reads (same path), so a
    // new composition of the same recording (a trim, a split) draws without opening its decoders again. Files
    // that failed to open are tried again. Call before the first render(); `previous` keeps the rest.
    void adoptSources(VideoCompositor& previous);
    // Files with an open reader.
    std::size_t openSourceCountForTesting() const;

    // The source pictures for `time`, updating the stand-in pictures as render() does.
    SourcePictures sourcePictures(MediaTicks time);

    // Whether two pictures have the same size, format and pixels (only each row's pixel bytes count). Null
    // pictures never compare equal.
    static bool samePixels(const QImage& a, const QImage& b);

    // The content number render() would give `screen` on export (−1 for null); advances the numbering.
    std::int64_t numberForTesting(const QImage* screen) { return number(screen); }

    // What renders so far left out: unreadable source files, missing wallpapers and pictures.
    const RenderWarnings& warnings() const { return warnings_; }

private:
    struct LastPicture {
        double time = 0; // timeline seconds it was fetched for
        QImage image;
        double sourceSeconds = 0;
        std::int64_t clipIndex = -1;
        bool isOpaque = false;
        std::shared_ptr<PersonMaskFrame> mask;
    };

    SourcePictures picturesFor(MediaTicks time, const RenderState& state);
    // `frameSeconds`, when given, gets the time the decoded frame comes on screen in its file.
    std::optional<QImage> fetch(const VideoTrack& track, MediaTicks time, double* sourceSeconds,
                                bool* isOpaque = nullptr, double* frameSeconds = nullptr);
    VideoReader* readerFor(const QString& file);
    // Keeps `opened` as the reader of `file` (null after a failure, noted in the warnings); returns it.
    VideoReader* keepReader(const QString& file, Result<VideoReader> opened);
    // The decoder threads of a reader: a few when reading in order, FFmpeg's choice otherwise.
    int decoderThreads() const;
    // The content number of `screen` (−1 for none); see the class comment.
    std::int64_t number(const QImage* screen);

    std::shared_ptr<const Composition> composition_;
    Reading reading_ = Reading::scattered;
    // Null for a file that could not be opened, so it is not tried again.
    std::map<QString, std::unique_ptr<VideoReader>> readers_;
    std::optional<LastPicture> lastScreen_;
    std::optional<LastPicture> lastCamera_;
    PersonMaskChain cameraMasks_;
    std::int64_t screenNumber_ = 0;
    std::optional<QImage> numberedScreen_;
    RenderWarnings warnings_;
};

} // namespace vorlen
