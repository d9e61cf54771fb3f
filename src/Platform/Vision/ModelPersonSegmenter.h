#pragma once

#include "Platform/Vision/PersonSegmenter.h"
#include "Platform/Vision/SegmentationNetwork.h"

#include <QString>

#include <memory>
#include <mutex>

namespace vorlen {

// The person segmenter that runs a small segmentation network (a TensorFlow Lite model file, see
// SegmentationNetwork) on the CPU: the picture is sampled down to the network's input size, and the mask comes
// back at that size (Format_Grayscale8) for the caller to stretch.
// Thread: any thread; one mask is computed at a time (the network's buffers are shared, behind a lock).
class ModelPersonSegmenter final : public PersonSegmenter {
public:
    // Reads and prepares the model at `path`. When `expectedSha256` is not empty the file's SHA-256 (lower-case
    // hex) must match it. Fails with Error::Code::notFound when the file is missing (the message says how to
    // install it), Error::Code::decoding when it is damaged or not the expected file, Error::Code::unsupported
    // when the network uses layers this program cannot run. Slow: reads the file and converts its weights.
    static Result<std::shared_ptr<ModelPersonSegmenter>> open(const QString& path, const QString& expectedSha256 = {});

    // Fails only for a null picture. `quality` does not change the result: the network runs at one size.
    [[nodiscard]] Result<QImage> personMask(const QImage& picture, SegmentationQuality quality) const override;

    int inputWidth() const;
    int inputHeight() const;

    // Where the installed model file is looked for, first hit wins: $VORLEN_SEGMENTATION_MODEL, the install
    // folder, then the download cache of a source tree (the last two fixed when building).
    static QStringList modelSearchPaths();
    // The SHA-256 of the model file this build expects.
    static QString expectedModelSha256();

    explicit ModelPersonSegmenter(SegmentationNetwork network);

private:
    mutable std::mutex mutex_;
    mutable SegmentationNetwork network_;
};

} // namespace vorlen
