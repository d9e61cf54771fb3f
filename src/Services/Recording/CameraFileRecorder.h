#pragma once

#include "Base/Result.h"
#include "Services/Recording/CaptureError.h"

#include <QString>

#include <optional>

namespace vorlen {

// The camera file of a finished take.
struct CameraFile {
    QString path;
    // Recording second t shows the camera file's frame at t − offset.
    double offset = 0;

    bool operator==(const CameraFile&) const = default;
};

// What the recording engine needs of a camera that records its own file into the take's work folder while the
// take runs. The camera source implements it; the engine owns it from the moment it is handed over.
// Thread: finish and cancel are called once, from the engine's controlling thread.
class CameraFileRecorder {
public:
    virtual ~CameraFileRecorder() = default;

    // Ends the camera file at `hostTime` (CLOCK_MONOTONIC seconds). The file and its offset; nothing when no frame
    // was written. Fails when the file cannot be completed; what was written stays on disk then. Blocks on disk.
    [[nodiscard]] virtual Result<std::optional<CameraFile>, CaptureError> finish(double hostTime) = 0;
    // Stops recording and removes the file.
    virtual void cancel() = 0;
};

} // namespace vorlen
