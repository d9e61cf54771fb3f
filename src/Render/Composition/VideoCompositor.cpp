#include "Render/Composition/VideoCompositor.h"

#include "Render/FrameRenderer.h"
#include "Render/Redactions.h"
#include "Render/RenderContext.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace vorlen {

namespace {

// How far from its own time the last picture of a track may stand in for a missing one, timeline seconds.
constexpr double kScreenStandInSeconds = 2.0;
constexpr double kCameraStandInSeconds = 0.5;
// Source times are computed from ticks; a time that should land exactly on a frame's start may come out a hair
// early in floating point and pick the frame before.
constexpr double kFrameLookupSlack = 1e-6;

} // namespace

VideoCompositor::VideoCompositor(std::shared_ptr<const Composition> composition, Reading reading)
    : composition_(std::move(composition)), reading_(reading)
{
    Q_ASSERT(composition_ && composition_->context);
}

VideoCompositor::VideoCompositor(VideoCompositor&&) noexcept = default;
VideoCompositor& VideoCompositor::operator=(VideoCompositor&&) noexcept = default;
VideoCompositor::~VideoCompositor() = default;

QImage VideoCompositor::render(MediaTicks time)
{
    return draw(*composition_, prepare(time), &warnings_);
}

VideoCompositor::PreparedFrame VideoCompositor::prepare(MediaTicks time)
{
    PreparedFrame frame;
    frame.time = time;
    frame.state = composition_->context->state();
    frame.pictures = picturesFor(time, frame.state);
    if (frame.state.isExport) {
        frame.screenID = number(frame.pictures.screen ? &*frame.pictures.screen : nullptr);
    }
    return frame;
}

QImage VideoCompositor::draw(const Composition& composition, const PreparedFrame& frame, RenderWarnings* warnings)
{
    const QImage* screen = frame.pictures.screen ? &*frame.pictures.screen : nullptr;
    const QImage* camera = frame.pictures.camera ? &*frame.pictures.camera : nullptr;
    return composition.context->renderer().render(frame.state, screen, camera, secondsFromTicks(frame.time),
                                                  composition.renderSize, frame.screenID, warnings,
                                                  frame.pictures.isScreenOpaque, frame.pictures.cameraMask.get());
}

void VideoCompositor::warmUp(const Composition& composition, MediaTicks time)
{
    const VideoTrack* screenTrack = composition.videoTrack(composition.instruction.screenTrackID);
    const bool withScreen = screenTrack != nullptr && screenTrack->segmentAt(time) != nullptr;
    composition.context->renderer().warmUp(composition.context->state(), secondsFromTicks(time), composition.renderSize,
                                           withScreen);
}

QImage VideoCompositor::renderFrame(std::int64_t frameIndex)
{
    return render(composition_->frameTime(frameIndex));
}

VideoCompositor::SourcePictures VideoCompositor::sourcePictures(MediaTicks time)
{
    const RenderState state = composition_->context->state();
    return picturesFor(time, state);
}

VideoCompositor::SourcePictures VideoCompositor::picturesFor(MediaTicks time, const RenderState& state)
{
    const Project& project = *state.project;
    SourcePictures pictures;
    const double t = secondsFromTicks(time);
    const ClipSpan* span = composition_->clipSpanAt(time);
    const std::int64_t clipIndex = span ? span->clipIndex : -1;

    if (const VideoTrack* track = composition_->videoTrack(composition_->instruction.screenTrackID)) {
        double sourceSeconds = 0;
        bool isOpaque = false;
        if (auto picture = fetch(*track, time, &sourceSeconds, &isOpaque)) {
            lastScreen_ = LastPicture{t, *picture, sourceSeconds, clipIndex, isOpaque};
            pictures.screen = std::move(picture);
            pictures.screenSourceSeconds = sourceSeconds;
            pictures.isScreenOpaque = isOpaque;
        } else if (lastScreen_ && std::abs(lastScreen_->time - t) < kScreenStandInSeconds &&
                   lastScreen_->clipIndex == clipIndex && clipIndex >= 0) {
            // The stand-in shows an earlier source time than the frame's own, so it needs that time's masks too.
            QImage standIn = lastScreen_->image;
            const auto clip = std::size_t(clipIndex);
            if (clip < project.clips.size() && isRecording(project.clips[clip].source)) {
                Redactions::applyRedactions(standIn, project, lastScreen_->sourceSeconds);
            }
            pictures.screen = std::move(standIn);
            pictures.screenSourceSeconds = lastScreen_->sourceSeconds;
            pictures.isScreenReused = true;
            // Masks are laid over the picture, which keeps it opaque.
            pictures.isScreenOpaque = lastScreen_->isOpaque;
        }
    }

    if (const auto cameraTrackID = composition_->instruction.cameraTrackID) {
        if (const VideoTrack* track = composition_->videoTrack(*cameraTrackID)) {
            double sourceSeconds = 0;
            double frameSeconds = 0;
            if (auto picture = fetch(*track, time, &sourceSeconds, nullptr, &frameSeconds)) {
                std::shared_ptr<PersonMaskFrame> mask;
                if (project.camera.show && project.camera.removeBackground) {
                    const VideoSegment* segment = track->segmentAt(time);
                    mask = cameraMasks_.link(
                        *picture, segment != nullptr ? segment->file : QString(), frameSeconds,
                        composition_->context->renderer().cameraBubble().segmentation(state.isExport));
                }
                lastCamera_ = LastPicture{t, *picture, sourceSeconds, clipIndex, false, mask};
                pictures.camera = std::move(picture);
                pictures.cameraMask = std::move(mask);
            } else if (lastCamera_ && std::abs(lastCamera_->time - t) < kCameraStandInSeconds) {
                pictures.camera = lastCamera_->image;
                pictures.cameraMask = lastCamera_->mask;
            }
        }
    }
    return pictures;
}

std::optional<QImage> VideoCompositor::fetch(const VideoTrack& track, MediaTicks time, double* sourceSeconds,
                                             bool* isOpaque, double* frameSeconds)
{
    const VideoSegment* segment = track.segmentAt(time);
    if (!segment) {
        return std::nullopt;
    }
    VideoReader* reader = readerFor(segment->file);
    if (!reader) {
        return std::nullopt;
    }
    const double source = segment->sourceSeconds(time);
    auto frame = reader->frameAt(source + kFrameLookupSlack);
    if (!frame) {
        warnings_.add({RenderWarning::Kind::unreadableVideo, segment->file,
                       QStringLiteral("Frames of %1 could not be read; they are left out.")
                           .arg(quotedForMessage(segment->file))});
        return std::nullopt;
    }
    if (!frame.value()) {
        // Past the last frame. Inside the span the segment uses, cut at the file's measured length, that means
        // the file was cut short after the build: noted, so an export does not pass the blank stretch as whole.
        const VideoTrackInfo& info = reader->track();
        const double frameSeconds = 1.0 / (info.nominalFrameRate > 0 ? info.nominalFrameRate : 30.0);
        const double expectedEnd =
            std::min(secondsFromTicks(segment->sourceStart + segment->sourceDuration), info.durationSeconds);
        if (info.durationSeconds > 0 && source < expectedEnd - frameSeconds) {
            warnings_.add({RenderWarning::Kind::unreadableVideo, segment->file,
                           QStringLiteral("Frames of %1 could not be read; they are left out.")
                               .arg(quotedForMessage(segment->file))});
        }
        return std::nullopt;
    }
    *sourceSeconds = source;
    if (isOpaque != nullptr) {
        *isOpaque = frame.value()->isOpaque;
    }
    if (frameSeconds != nullptr) {
        *frameSeconds = frame.value()->timeSeconds;
    }
    return frame.value()->image;
}

void VideoCompositor::openSources(MediaTicks time)
{
    struct Source {
        QString file;
        double seconds = 0;
        std::optional<Result<VideoReader>> opened;
    };
    std::vector<Source> sources;
    std::vector<int> trackIDs{composition_->instruction.screenTrackID};
    if (composition_->instruction.cameraTrackID) {
        trackIDs.push_back(*composition_->instruction.cameraTrackID);
    }
    for (const int trackID : trackIDs) {
        const VideoTrack* track = composition_->videoTrack(trackID);
        const VideoSegment* segment = track != nullptr ? track->segmentAt(time) : nullptr;
        const auto isListed = [&](const Source& source) { return segment != nullptr && source.file == segment->file; };
        if (segment != nullptr && !readers_.contains(segment->file) &&
            std::none_of(sources.begin(), sources.end(), isListed)) {
            sources.push_back(Source{segment->file, segment->sourceSeconds(time) + kFrameLookupSlack, std::nullopt});
        }
    }
    const int decoderThreads = this->decoderThreads();
    std::vector<std::thread> openers;
    for (Source& source : sources) {
        openers.emplace_back([&source, decoderThreads] {
            Result<VideoReader> opened = VideoReader::open(source.file, 0, decoderThreads);
            if (opened) {
                // The reader keeps this picture: fetch() asks for the same time and gets it without decoding.
                (void)opened->frameAt(source.seconds);
            }
            source.opened.emplace(std::move(opened));
        });
    }
    for (std::thread& opener : openers) {
        opener.join();
    }
    for (Source& source : sources) {
        keepReader(source.file, std::move(*source.opened));
    }
}

void VideoCompositor::adoptSources(VideoCompositor& previous)
{
    if (decoderThreads() != previous.decoderThreads()) {
        return;
    }
    std::vector<QString> files;
    for (const VideoTrack& track : composition_->videoTracks) {
        for (const VideoSegment& segment : track.segments) {
            files.push_back(segment.file);
        }
    }
    for (const QString& file : files) {
        const auto found = previous.readers_.find(file);
        if (found == previous.readers_.end() || !found->second || readers_.contains(file)) {
            continue;
        }
        readers_.emplace(file, std::move(found->second));
        previous.readers_.erase(found);
    }
}

std::size_t VideoCompositor::openSourceCountForTesting() const
{
    return std::size_t(
        std::count_if(readers_.begin(), readers_.end(), [](const auto& kept) { return bool(kept.second); }));
}

int VideoCompositor::decoderThreads() const
{
    // Reading each file straight through, few decoder threads keep up and hold far fewer pictures.
    const bool inOrder = reading_ == Reading::inOrder || composition_->context->state().isExport;
    return inOrder ? VideoReader::kStraightThroughThreads : 0;
}

VideoReader* VideoCompositor::readerFor(const QString& file)
{
    const auto found = readers_.find(file);
    if (found != readers_.end()) {
        return found->second.get();
    }
    return keepReader(file, VideoReader::open(file, 0, decoderThreads()));
}

VideoReader* VideoCompositor::keepReader(const QString& file, Result<VideoReader> opened)
{
    std::unique_ptr<VideoReader> reader;
    if (opened) {
        reader = std::make_unique<VideoReader>(std::move(opened.value()));
    } else {
        warnings_.add({RenderWarning::Kind::unreadableVideo, file,
                       QStringLiteral("The video %1 could not be opened; its pictures are left out.")
                           .arg(quotedForMessage(file))});
    }
    return readers_.emplace(file, std::move(reader)).first->second.get();
}

std::int64_t VideoCompositor::number(const QImage* screen)
{
    if (!screen) {
        return -1;
    }
    const bool isSame =
        numberedScreen_ && (numberedScreen_->cacheKey() == screen->cacheKey() || samePixels(*numberedScreen_, *screen));
    if (!isSame) {
        ++screenNumber_;
    }
    numberedScreen_ = *screen;
    return screenNumber_;
}

bool VideoCompositor::samePixels(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    const auto rowBytes = std::size_t((qint64(a.width()) * a.depth() + 7) / 8);
    if (a.bytesPerLine() == b.bytesPerLine() && std::size_t(a.bytesPerLine()) == rowBytes) {
        return std::memcmp(a.constBits(), b.constBits(), std::size_t(a.sizeInBytes())) == 0;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace vorlen
