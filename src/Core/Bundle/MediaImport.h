#pragma once

#include "Base/Result.h"
#include "Core/Document/MediaItem.h"

#include <QString>

namespace vorlen {

// Brings outside media files into a bundle's "media" folder. Changes no project: the caller adds the returned item
// to Project::media and saves.
// Stateless. Thread: any; copies of equal names into one bundle never overwrite each other.
class MediaImport {
public:
    MediaImport() = delete;

    // Copies the audio file `source` into the "media" folder of `bundle` (made when missing) as
    // sanitize(name) + "." + the source's extension ("Audio" for an empty name, "m4a" without an extension), with
    // " 2", " 3" ... before the extension when the name is taken; the name is claimed exclusively. Returns the item
    // describing the copy: a fresh id, `name` as given, path "media/<file name>", not a reference, kind audio, the
    // source's duration in seconds (0 when it cannot be measured, which is no failure) and the asset folder
    // `folder` ("Music", "Sound effects"). Fails, leaving no file behind, when the source is missing, unreadable or
    // not a regular file, or the copy cannot be written; the message names the source file.
    // Slow: blocks while it copies; call it off the main thread (QtConcurrent::run).
    [[nodiscard]] static Result<MediaItem> copyAudio(const QString& source, const QString& name, const QString& folder,
                                                     const QString& bundle);
};

} // namespace vorlen
