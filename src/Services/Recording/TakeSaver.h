#pragma once

#include "Base/Result.h"
#include "Core/Document/Marker.h"
#include "Core/Document/NewProjectDefaults.h"
#include "Core/Document/Project.h"
#include "Services/Recording/CaptureTimeline.h"
#include "Services/Recording/EventNormalizer.h"
#include "Services/Recording/FinishedTake.h"
#include "Services/Recording/TakeManifest.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// What saving a take returns.
struct RecordingOutput {
    struct EventCounts {
        std::int64_t cursor = 0;
        std::int64_t clicks = 0;
        std::int64_t keys = 0;

        bool operator==(const EventCounts&) const = default;
    };

    // The new project bundle.
    QString url;
    // The document as saved in the bundle.
    Project project{QString()};
    FinishedTake writer;
    // The camera file's offset when a camera file is in the bundle.
    std::optional<double> cameraOffset;
    // Entries written to events.json.
    EventCounts eventCounts;
};

// Turns a finished take into a new project bundle in the projects folder: the media files, events.json and a
// project.json with the recording clip cut at every resume, zooms from held zoom keys, markers from mistake flags
// and masks over focused password fields.
// Thread: one thread at a time per take.
namespace TakeSaver {

// "<targetName> - yyyy-MM-dd HH.mm.ss" in the local time zone: Notes at 14:05:09 on 3 March 2025 gives
// "Notes - 2025-03-03 14.05.09".
QString bundleName(const QString& targetName, const QDateTime& date);

// One "Mistake" marker per flag (host seconds), in flag order, covering up to 5 s before the flag's recording time
// (the pause's place for a flag made while paused, the end for one after it).
std::vector<Marker> mistakeMarkers(const std::vector<double>& flags, const CaptureTimeline& timeline, double duration);

// What saving takes from the user's settings (CaptureSettings::read() fills it once per take).
struct Settings {
    // Where the bundle goes when the take's options name no projects folder.
    QString projectsFolder;
    // The defaults of the new project, with the look remembered for new recordings.
    NewProjectDefaults project;
    // Seconds a zoom key is held before the zoom begins.
    double zoomHoldDelay = 0.3;
    // Magnification of zooms made from held zoom keys.
    double zoomScale = 1.5;
};

// The project document of a take before it is written: makeProject() with `settings`, then the cuts, zooms,
// markers, the hidden cursor of a device take and the masks.
Project buildProject(const TakeManifest& take, const std::optional<EventNormalizer::RawEvents>& events,
                     const FinishedTake& files, const RecordingInfo& recording, const QString& name,
                     const Settings& settings);

// Saves the take described by `take` (options, start date, region, flags) with `settings`, its recorded input
// (absent when no event recorder ran) and its finished files as a new bundle in the options' projects folder, or the
// settings' one. The bundle is built under a hidden name and appears complete or not at all; the media files are
// hard-linked into it (copied where the file system cannot link), so the take's work folder stays whole until the
// caller removes it after success. Fails, leaving no bundle behind and the work folder untouched, when the projects
// folder or the bundle cannot be made or written (Error::Code::io naming the file), when the screen movie is missing or
// cannot be placed ("Could not write the recording: could not move screen.mov into the project"), or when an
// audio or camera file that exists cannot be placed. Slow: blocks on disk (a copy when linking is impossible).
[[nodiscard]] Result<RecordingOutput> save(const TakeManifest& take,
                                           const std::optional<EventNormalizer::RawEvents>& events,
                                           const FinishedTake& files, const Settings& settings = {});

} // namespace TakeSaver

} // namespace vorlen
