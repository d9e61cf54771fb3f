#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace vorlen {

// Finds the rectangles of faces in a picture.
// Thread: any thread; implementations lock inside where their library needs it.
class FaceDetector {
public:
    virtual ~FaceDetector() = default;

    // The faces seen in `picture` (any QImage format), each as fractions 0…1 of the picture's width and height
    // from its top-left corner, in the detector's order; an empty list when there is none. Fails when the
    // detector cannot run (its model is missing or unreadable, or the picture is null). Slow: tens of
    // milliseconds.
    [[nodiscard]] virtual Result<std::vector<QRectF>> faceRectangles(const QImage& picture) const = 0;
};

// Frontal faces found by OpenCV's Haar cascade, on a grey copy of the picture reduced to at most
// kDetectionWidth pixels across.
// Thread: any thread. The cascade is read once, on the first detection; detections on several threads take
// turns on it.
class CascadeFaceDetector final : public FaceDetector {
public:
    static constexpr int kDetectionWidth = 320;
    // The frontal-face cascade of the opencv-data package.
    static QString defaultCascadePath();

    explicit CascadeFaceDetector(QString cascadePath = defaultCascadePath());
    ~CascadeFaceDetector() override;

    // Fails with notFound, naming the file, when the cascade cannot be read (then on every call).
    [[nodiscard]] Result<std::vector<QRectF>> faceRectangles(const QImage& picture) const override;

    // The process-wide detector over the default cascade.
    static std::shared_ptr<const CascadeFaceDetector> shared();

private:
    struct Cascade;
    QString cascadePath_;
    std::unique_ptr<Cascade> cascade_;
};

} // namespace vorlen
