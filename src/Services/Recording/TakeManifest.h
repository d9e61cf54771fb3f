#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "Services/Recording/CaptureTimeline.h"
#include "Services/Recording/RecordingOptions.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// What a take records about itself beside its media, rewritten as the take goes, so a take that the program
// never finished (a crash, a power loss, a save that failed) can still be saved later.
// Thread: a plain value.
struct TakeManifest {
    enum class State {
        recording,  // the take is running, or was when the program stopped
        stopping,   // the sources were stopped; the writers were finishing or the take was being saved
        saveFailed, // the files are complete, but saving them as a project failed
    };

    RecordingOptions options{CaptureTarget{}};
    State state = State::recording;
    // Wall-clock time at which the take was made; names the project.
    QDateTime startDate;
    // The captured region in global points and its pixels per point.
    QRectF captureRect;
    double scale = 2.0;
    // Pauses and the first recorded instant, in host seconds of the program that recorded; only their differences
    // mean something after a restart.
    CaptureTimeline timeline;
    // Host seconds of the mistake flags.
    std::vector<double> flags;
    // The camera file's offset in seconds when a camera records.
    std::optional<double> cameraOffset;
    // Host seconds at which the user stopped, once known.
    std::optional<double> stopHost;

    bool operator==(const TakeManifest&) const = default;

    JSONValue toJSON() const;
    // Fails with Error::Code::decoding when the value is no manifest (not an object, or no "version" 1); every
    // other missing or mistyped field keeps its default.
    [[nodiscard]] static Result<TakeManifest> fromJSON(const JSONValue& value);

    // Writes the manifest to `path` atomically, flushed to disk: readers see the previous file or the new one.
    // Fails with Error::Code::io naming the file. Blocks on disk.
    [[nodiscard]] Result<void> save(const QString& path) const;
    // Fails with notFound, io or decoding, naming the file.
    [[nodiscard]] static Result<TakeManifest> load(const QString& path);
};

} // namespace vorlen
