#pragma once

#include "Base/Result.h"
#include "Services/Recording/EventNormalizer.h"
#include "Services/Recording/FinishedTake.h"
#include "Services/Recording/TakeFolder.h"
#include "Services/Recording/TakeManifest.h"
#include "Services/Recording/TakeSaver.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// A take whose program stopped before it was saved (a crash, a power loss, a failed save), found in the hidden
// takes folder of the projects folder.
struct InterruptedTake {
    QString workFolder;
    // As last written; defaults (and the folder's time as the start date) when the manifest is missing or damaged.
    TakeManifest manifest;
    // Whether the folder holds a screen movie, without which there is nothing to save.
    bool hasScreenMovie = false;
    // Seconds of the screen movie that can be played; absent when there is none or it cannot be read.
    std::optional<double> duration;
    bool hasCamera = false;
    bool hasMicrophone = false;
    bool hasSystemAudio = false;
    // Whether input events (pointer, clicks, keys) were kept with the media.
    bool hasEvents = false;
};

// Saving a take and clearing its work folder, for a take that just stopped and for one found after a restart.
// Thread: one thread at a time per take; blocks on disk.
namespace TakeRecovery {

// Saves the take (TakeSaver::save) and, once the bundle is complete, deletes the work folder. When saving fails the
// work folder stays with every file, as keepForLater() leaves it, and the error is returned.
// Leaves a take that could not be saved for later: its manifest marked as a failed save, so the take is offered
// again, and its input events (when any were recorded) beside the media. Failures to write are ignored: the media
// is what matters, and a take without notes is still found.
void keepForLater(const TakeFolder& folder, TakeManifest manifest,
                  const std::optional<EventNormalizer::RawEvents>& events);

[[nodiscard]] Result<RecordingOutput> saveAndRemove(TakeFolder& folder, TakeManifest manifest,
                                                    const std::optional<EventNormalizer::RawEvents>& events,
                                                    const FinishedTake& files,
                                                    const TakeSaver::Settings& settings = {});

// The takes in "<projectsFolder>/.vorlen-takes" that no running program holds, oldest start first, with what each
// holds. Never fails; an unreadable folder gives none. Slow: reads each screen movie's length, and the last seconds'
// packets of one cut off mid-write (its length is then where recover() will make it end).
std::vector<InterruptedTake> interruptedTakes(const QString& projectsFolder);

// Saves an interrupted take as a project from the files it holds, into the options' projects folder, else the
// settings' one, else the projects folder whose takes folder holds it: the screen movie's length and size are read
// from the file, pauses, flags and the camera offset from the manifest, input events from what keepForLater() left
// or else from the take's event journal (a crash keeps them up to the journal's last flush; a take without either
// gets an empty events.json). A file cut off mid-write (a full disk, a crash) is first repaired to play up to its
// last complete part (repairCutMedia: the original stays until its repaired copy is complete), so the project opens
// and exports; the output's writer.captureErrors say which files were cut and where they end now.
// The project's recording counts the movie's frames, and how many repeat the picture before them by the take's frame
// journal (absent without one).
// A sound or camera file cut before any of it was complete is left out. Fails with alreadyExists when a running
// program holds the take, notFound when it holds no screen movie, media when the movie cannot be read or holds no
// complete frame, io when a repair cannot be written (a full disk says so), or as TakeSaver::save(); the work folder
// stays then, with every file whole or repaired.
[[nodiscard]] Result<RecordingOutput> recover(const QString& workFolder, const TakeSaver::Settings& settings = {});

// Deletes an interrupted take. Fails with alreadyExists when a running program holds it.
[[nodiscard]] Result<void> discard(const QString& workFolder);

} // namespace TakeRecovery

} // namespace vorlen
