#pragma once

#include "Base/Result.h"

#include <QImage>

#include <memory>

namespace vorlen {

enum class SegmentationQuality { fast, balanced };

// Tells the person in a picture from the background.
// Thread: any thread.
class PersonSegmenter {
public:
    virtual ~PersonSegmenter() = default;

    // A coverage mask (QImage::Format_Alpha8 or Format_Grayscale8, 255 = person; callers ignore other formats)
    // of `picture`, of any size (the caller stretches it over the picture). Fails when segmentation cannot run
    // or finds no result. Slow.
    [[nodiscard]] virtual Result<QImage> personMask(const QImage& picture, SegmentationQuality quality) const = 0;

    // Whether the segmenter frames are drawn with by default has a model to run; while not, removing the camera
    // background changes nothing. Slow the first time: loads the model.
    static bool isModelAvailable();
    // Why the segmenter frames are drawn with has no model to run: one or two sentences for people naming the
    // file and what is wrong with it (missing, damaged, not the expected model); empty when it has one. Slow the
    // first time, like isModelAvailable().
    static QString unavailableReason();

    // The segmenter frames are drawn with by default: the installed segmentation model (loaded once, on first
    // use, from the first of ModelPersonSegmenter::modelSearchPaths() that exists), or, when it is missing or
    // unusable, a NoModelPersonSegmenter whose failures carry the reason. Never null.
    static std::shared_ptr<const PersonSegmenter> standard();
};

// The segmenter used while no segmentation model is available on this system: every request fails, so that
// callers keep the picture's background.
// Thread: immutable.
class NoModelPersonSegmenter final : public PersonSegmenter {
public:
    // Always fails with Error::Code::unsupported.
    [[nodiscard]] Result<QImage> personMask(const QImage& picture, SegmentationQuality quality) const override;

    static std::shared_ptr<const NoModelPersonSegmenter> shared();
};

} // namespace vorlen
