#pragma once

#include "Base/Error.h"

#include <QString>

namespace vorlen {

// The recording engine's error, with the sentence the recorder shows when a take fails.
// Thread: immutable value.
struct CaptureError {
    enum class Kind { writerFailed, permissionDenied, targetUnavailable, noFrames };

    Kind kind = Kind::writerFailed;
    // writerFailed: the detail after the fixed prefix; permissionDenied, targetUnavailable: the whole sentence.
    QString text;
    // The library's own wording (FFmpeg, errno), logged and never shown.
    QString detail;
    // A warning with a subject takes the place of the earlier one of the same subject wherever the take's warnings
    // show: the room left on the disk, told again as the estimate is corrected.
    enum class Subject { none, roomLeft };
    Subject subject = Subject::none;

    static CaptureError writerFailed(QString detail, QString libraryDetail = {});
    static CaptureError permissionDenied(QString sentence);
    static CaptureError targetUnavailable(QString sentence);
    static CaptureError noFrames();

    // "Could not write the recording: " + text, the sentence itself, or "No screen frames were captured.".
    QString errorDescription() const;
    // As a project-wide Error (code io for writer failures, notFound for noFrames and an unavailable target).
    Error toError() const;

    bool operator==(const CaptureError&) const = default;
};

} // namespace vorlen
