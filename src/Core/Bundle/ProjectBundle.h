#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/NewProjectDefaults.h"
#include "Core/Document/Project.h"
#include "Core/Document/RecordingInfo.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// A project on disk: a folder "<name>.vorlen" holding project.json, the recording's media files, events.json,
// the folders "media" (imported media) and "cache" (derived files), the optional cover "thumbnail.png" and the
// file previews "cache/preview/Thumbnail.png" and "cache/preview/Preview.png", which the thumbnailer
// (`vorlen thumbnail`) hands to file managers. Bundles of earlier versions may hold the previews in "QuickLook";
// they are read, never removed.
//
// Every creator goes through create(), puts its media into the new folder, then makeProject() and save().
// A path the document stores (recording file names, media paths, image paths) is absolute when it begins with "/"
// and otherwise relative to the bundle folder; resolve() turns it into a file path and refuses relative names
// that lead out of the bundle.
//
// Stateless; every operation takes its folders from the caller.
// Thread: any thread. Operations that touch files block on disk.
class ProjectBundle {
public:
    ProjectBundle() = delete;

    static constexpr const char* fileExtension = "vorlen";
    static constexpr const char* projectFile = "project.json";
    static constexpr const char* mediaFolder = "media";
    static constexpr const char* cacheFolder = "cache";
    static constexpr const char* quickLookFolder = "cache/preview";
    static constexpr const char* storedQuickLookFolder = "QuickLook";
    // The cover the project library shows (lower-case t; the QuickLook thumbnail is another file).
    static constexpr const char* coverFile = "thumbnail.png";
    static constexpr const char* quickLookThumbnailFile = "Thumbnail.png";
    static constexpr const char* quickLookPreviewFile = "Preview.png";
    // Longest side of the QuickLook thumbnail, in pixels.
    static constexpr int quickLookThumbnailMaxSide = 512;

    // ---- Names and paths

    // `text` made safe as a file name: each of / \ : ? % * | " < > becomes "-", then leading and trailing spaces
    // (every Unicode space separator) and tabs go. Nothing else changes; the empty text stays empty.
    static QString sanitize(const QString& text);

    // Paths of the bundle's own files and folders (they need not exist).
    static QString projectFilePath(const QString& bundle);
    static QString mediaFolderPath(const QString& bundle);
    static QString cacheFolderPath(const QString& bundle);
    static QString coverPath(const QString& bundle);
    static QString quickLookThumbnailPath(const QString& bundle);
    static QString quickLookPreviewPath(const QString& bundle);
    // The picture a file manager shows for the bundle: the first of the preview, the previews an earlier version
    // stored (full size, then thumbnail) that exists and is not older than project.json, else the cover when it
    // exists (the person chose it); nothing otherwise.
    static std::optional<QString> filePreviewPath(const QString& bundle);

    // The file a path stored in the document names: an absolute path (beginning with "/") as it stands, cleaned;
    // a relative one inside `bundle`. Fails with Error::Code::invalidArgument for an empty name, one holding a
    // NUL character, or a relative name that leads out of the bundle, by ".." or by a symbolic link (existing
    // or dangling) on the way; with notFound when the bundle folder does not exist. The file itself need not
    // exist.
    [[nodiscard]] static Result<QString> resolve(const QString& bundle, const QString& storedPath);

    // ---- Bundles

    // Makes a new bundle in `parentFolder` (created with its missing parents when needed) named sanitize(name)
    // + ".vorlen", or with " 2", " 3" ... before the extension when that name is taken by anything (a file too),
    // with the empty folders "media" and "cache" inside. The bundle folder is made exclusively, so two callers,
    // even in two processes, never get the same folder. An empty name becomes "Untitled". Returns the bundle's
    // absolute path. Fails with Error::Code::io, naming the folder, when a folder cannot be made; folders made
    // before stay.
    [[nodiscard]] static Result<QString> create(const QString& name, const QString& parentFolder);

    // The bundles (entries named "*.vorlen", case-sensitive; files too; hidden ones included) directly inside
    // `folder`, as paths, the most recently modified first; entries whose time cannot be read come last. Whether
    // they hold a project.json is not checked. Empty when the folder cannot be listed; never fails.
    static std::vector<QString> list(const QString& folder);

    // Reads project.json of `bundle`. Fails with Error::Code::notFound when it is missing, io when it cannot be
    // read, decoding when it is no valid JSON or no valid document (the message names the file and the key path,
    // e.g. "clips[2].sourceStart"). No version check.
    [[nodiscard]] static Result<Project> load(const QString& bundle);

    // The bytes save() writes for `project`: pretty-printed, keys sorted. Fails with Error::Code::encoding (naming
    // the key path) when the document holds a NaN or infinite number.
    [[nodiscard]] static Result<QByteArray> encode(const Project& project);
    // The document in `bytes`, as load() decodes project.json; `path` names the file in the error.
    [[nodiscard]] static Result<Project> decode(const QByteArray& bytes, const QString& path);

    // Writes `project` to project.json of `bundle`: pretty-printed, keys sorted, so equal documents give equal
    // bytes; atomically, so readers see the previous file or the complete new one. Fails, writing nothing, with
    // Error::Code::encoding (naming the path) when the document holds a NaN or infinite number; with
    // alreadyExists when a project.json is there that cannot be read or does not decode (it is never replaced
    // unseen); with io when the file cannot be written (the previous file stays; the message gives the system's
    // reason, "No space left on device"). Temporary files of earlier saves killed midway are removed.
    [[nodiscard]] static Result<void> save(const Project& project, const QString& bundle);

    // The document of a new project made from a recording; touches no file and reads no preference: one clip
    // over the whole take, the camera shown when there is a camera file, the defaults' auto-zoom intensity, their
    // look (canvas kept) and otherwise, when they ask for it, a random built-in gradient, ducking, voice
    // enhancement when there is a microphone file, and the caption settings.
    static Project makeProject(const RecordingInfo& recording, const QString& name, const NewProjectDefaults& defaults);

    // Makes a complete new bundle in `folder` from the movie or audio file `movie`: named after the file without
    // its last extension (create()), holding a copy of the file as "screen.<extension>" ("screen.mov" without
    // one), and the document makeProject() builds with `defaults` for importedRecordingInfo() of it,
    // cursor and camera hidden. The movie is copied whatever `copy` says; the source is not touched. Returns the
    // bundle's path. Fails, leaving no bundle and no temporary file behind, with a message naming the file: the
    // movie is missing (Error::Code::notFound), a folder or unreadable (io), not a media file or without a video
    // or audio track or a positive finite length (media); the bundle, the copy or project.json cannot be made (io).
    // Slow: blocks while it copies the whole file; call it off the main thread (QtConcurrent::run).
    [[nodiscard]] static Result<QString> importMovie(const QString& movie, bool copy, const QString& folder,
                                                     const NewProjectDefaults& defaults);

    // The events of the project's recording (RecordingEvents::read of its events file inside `bundle`); empty
    // when the project has no recording or events file, the file is missing, or the name leads out of the
    // bundle. A file that is there but cannot be read or decoded fails (RecordingEvents::read's errors).
    [[nodiscard]] static Result<RecordingEvents> loadEvents(const Project& project, const QString& bundle);

    // Writes the file previews: "cache/preview/Thumbnail.png", the cover scaled down (never up) to at most 512
    // pixels on its long side, sizes truncated (3024 × 1964 gives 512 × 332), and "cache/preview/Preview.png", the
    // cover as it is. Does nothing when `bundle` does not exist; every failure is silent.
    static void writeQuickLookThumbnail(const QImage& cover, const QString& bundle);
};

} // namespace vorlen
