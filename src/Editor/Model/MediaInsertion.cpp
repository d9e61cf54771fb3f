/*
 * Brings outside files into the project and places media on the timeline. Paths wait in a queue
 * that is worked off one at a time: a worker checks, measures and, where wanted, copies the file,
 * then the main thread places the resulting item and calls back to take the next path. The helpers
 * in the unnamed namespace get all they need as arguments and never touch the model, which lets
 * them run on the worker. New files and library items meet in place(), where the media kind
 * decides what is added to the project.
 */
#include "Editor/Model/MediaInsertion.h"
#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorModel.h"
#include "Platform/Media/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kInsertedPictureSeconds = 5.0;
constexpr double kInsertedClipMatchSeconds = 0.03;

// Judges by the file name alone; the content is not read. Whatever is neither audio nor image, an
// unknown extension included, counts as video, so the measuring step then decides whether it can
// be used.
MediaItem::Kind insertedMediaKind(const QString& path)
{
    const QString mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    if (mime.startsWith(QLatin1String("audio/"))) {
        return MediaItem::Kind::audio;
    }
    if (mime.startsWith(QLatin1String("image/"))) {
        return MediaItem::Kind::image;
    }
    return MediaItem::Kind::video;
}

// Compares sizes before opening anything, so files of different length cost no reading. Two empty
// files are equal.
bool insertedFilesEqual(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Reads 1 MiB at a time to keep memory small for long movies: files of 2.5 MiB are compared in
    // three reads.
    constexpr qint64 kChunk = 1 << 20;
    while (!a.atEnd()) {
        if (a.read(kChunk) != b.read(kChunk)) {
            return false;
        }
    }
    return true;
}

// The file name the media folder keeps `source` under: its own name when free or already holding the same bytes,
// else the first free "name 2.ext", "name 3.ext" …, so an imported file never stands in for another.
QString insertedFileName(const QString& source, const QString& mediaFolder)
{
    const QFileInfo info(source);
    const QDir folder(mediaFolder);
    for (int number = 1;; ++number) {
        QString name = info.fileName();
        if (number > 1) {
            // Only the last extension is split off: "take.one.mp4" becomes "take.one 2.mp4". A
            // name without an extension gets just the number, "take" becoming "take 2", with no
            // trailing dot.
            name = info.suffix().isEmpty()
                       ? QStringLiteral("%1 %2").arg(info.completeBaseName()).arg(number)
                       : QStringLiteral("%1 %2.%3").arg(info.completeBaseName()).arg(number).arg(info.suffix());
        }
        const QString candidate = folder.filePath(name);
        // Because equal bytes also end the search, adding the same file twice reuses the stored
        // copy instead of filling the folder with duplicates.
        if (!QFileInfo::exists(candidate) || insertedFilesEqual(source, candidate)) {
            return name;
        }
    }
}

// Refuses a picture no image reader opens: an overlay of it would only ever be left out.
Result<void> checkInsertedPicture(const QString& path)
{
    QImageReader reader(path);
    // Asks for the dimensions only, without decoding the pixels here. An invalid size or a zero
    // width or height is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The file %1 can't be added: it isn't a picture that can be opened.")
                               .arg(quotedForMessage(QFileInfo(path).fileName())),
                           reader.errorString());
    }
    return {};
}

// The media item for `source`, copied into the bundle unless `reference`. Opens the file first, so that nothing
// no decoder reads (or that lasts no time) reaches the media folder or the timeline. Slow; any thread.
Result<MediaItem> storeInsertedMedia(const QString& source, const QString& bundle, bool reference,
                                     const std::function<Result<double>(const QString&)>& measure)
{
    Result<void> readable = checkCopySource(source);
    if (!readable) {
        return readable.error();
    }
    const QFileInfo info(source);
    const MediaItem::Kind kind = insertedMediaKind(source);
    // A picture has no length of its own and keeps this default; sounds and movies replace it with
    // the measured length below.
    double seconds = kInsertedPictureSeconds;
    if (kind == MediaItem::Kind::image) {
        Result<void> picture = checkInsertedPicture(source);
        if (!picture) {
            return picture.error();
        }
    } else {
        const Result<double> measured = measure(source);
        if (!measured) {
            return measured.error();
        }
        // Both tests are needed: NaN is not <= 0, so the comparison alone would let it through to
        // the timeline arithmetic.
        if (!std::isfinite(*measured) || *measured <= 0) {
            return Error::make(Error::Code::decoding,
                               QStringLiteral("The file %1 can't be added: it has no length to place on the timeline.")
                                   .arg(quotedForMessage(info.fileName())));
        }
        seconds = *measured;
    }
    // The path starts out absolute, which is what a referenced file keeps; a copied one gets its
    // bundle path further down.
    MediaItem item(info.completeBaseName(), info.absoluteFilePath(), kind);
    item.isReference = reference;
    item.duration = seconds;
    if (!reference) {
        const QString mediaFolder = ProjectBundle::mediaFolderPath(bundle);
        QDir().mkpath(mediaFolder);
        const QString name = insertedFileName(source, mediaFolder);
        const QString stored = QDir(mediaFolder).filePath(name);
        // insertedFileName() returns a taken name only when that file holds the same bytes, so an
        // existing file here needs no copy.
        if (!QFileInfo::exists(stored)) {
            Result<void> copied = copyFileThroughTemporary(source, stored);
            if (!copied) {
                return copied.error();
            }
        }
        // Stored as folder name and file name without the bundle's own location.
        item.path = QStringLiteral("%1/%2").arg(QLatin1String(ProjectBundle::mediaFolder), name);
    }
    return item;
}

// Only the containers a person adds as movies or sounds are opened: FFmpeg would read a long text file as a movie of
// its characters.
Result<double> measuredMediaSeconds(const QString& path)
{
    const Result<MediaInfo> info = probeMedia(path, MediaFormats::imports);
    if (!info) {
        return info.error();
    }
    return info->durationSeconds;
}

} // namespace

void MediaInsertion::importToTimeline()
{
    if (!model_.dialogs()) {
        return;
    }
    const std::optional<QStringList> files = model_.dialogs()->chooseFiles(
        QStringLiteral("Insert Media"),
        {QStringLiteral("Media (*.mp4 *.mov *.m4v *.mkv *.webm *.avi *.mp3 *.m4a *.aac *.wav "
                        "*.flac *.ogg *.opus *.aif *.aiff *.png *.jpg *.jpeg *.gif *.webp "
                        "*.heic *.bmp *.tif *.tiff)"),
         QStringLiteral("All files (*)")},
        true);
    if (files) {
        insertAtPlayhead(*files);
    }
}

void MediaInsertion::insertAtPlayhead(const QStringList& paths)
{
    // Appending while an insertion runs is enough, since the running chain reaches the new paths
    // by itself. Starting a second chain would have two files in work at once.
    queue_.insert(queue_.end(), paths.begin(), paths.end());
    if (!inserting_ && !queue_.empty()) {
        insertNext();
    }
}

// Each call takes one path and passes itself on as the completion, so the chain runs until the
// queue is empty. Only then is inserting_ cleared, which lets insertAtPlayhead() start a new
// chain.
void MediaInsertion::insertNext()
{
    if (queue_.empty()) {
        inserting_ = false;
        return;
    }
    inserting_ = true;
    const QString next = queue_.front();
    // Removed before the work starts, so the queue holds only the files still waiting.
    queue_.pop_front();
    insert(next, model_.currentTime(), [this] { insertNext(); });
}

void MediaInsertion::insert(const QString& path, double at, std::function<void()> done)
{
    // Any value other than "reference" means copying.
    const bool reference = Prefs::value(Prefs::newProjectMedia) == QLatin1String("reference");
    // The environment can supply its own way to measure; without one the file is probed directly.
    std::function<Result<double>(const QString&)> measure = model_.environment().mediaDuration;
    if (!measure) {
        measure = &measuredMediaSeconds;
    }
    // The worker gets copies of the path, bundle location and preference, so nothing it uses
    // changes under it. `at` was fixed by the caller, so moving the playhead during a long copy
    // does not move the insertion.
    model_.inBackground([path, bundle = model_.bundleURL(), reference,
                         measure] { return storeInsertedMedia(path, bundle, reference, measure); },
                        [this, at, done = std::move(done)](Result<MediaItem> item) {
                            if (item) {
                                place(*item, at, true);
                            } else if (model_.dialogs()) {
                                model_.dialogs()->alert(QStringLiteral("Couldn't add the media"), item.error().message);
                            } else {
                                model_.flash(item.error().message);
                            }
                            // Runs after a failure too; otherwise one unreadable file would stop
                            // the queue behind it.
                            if (done) {
                                done();
                            }
                        });
}

void MediaInsertion::addToTimeline(const MediaItem& item, double at)
{
    const std::vector<MediaItem>& media = model_.project().media;
    const bool inLibrary = std::any_of(media.begin(), media.end(),
                                       [&item](const MediaItem& candidate) { return candidate.id == item.id; });
    if (inLibrary) {
        // The item is in the library already, so it must not be added a second time.
        place(item, at, false);
    }
}

// Library entry and timeline change go into the same edit, so one undo takes back both and leaves
// no entry without its placement.
void MediaInsertion::place(const MediaItem& item, double at, bool addToLibrary)
{
    switch (item.kind) {
    case MediaItem::Kind::audio: {
        ExtraAudioTrack track(item.id);
        track.start = at;
        model_.edit(std::nullopt, [&](Project& project) {
            if (addToLibrary) {
                project.media.push_back(item);
            }
            project.audio.extraTracks.push_back(track);
        });
        model_.flash(QStringLiteral("Added audio track “%1”").arg(item.name));
        return;
    }
    case MediaItem::Kind::image: {
        // The end is cut at the project's end: at 58 s in a 60 s project the overlay lasts 2 s,
        // not 5. The rectangle is centred on (0.5, 0.5).
        Overlay overlay(Overlay::Kind::image, at, std::min(at + kInsertedPictureSeconds, model_.duration()),
                        QRectF(0.25, 0.2, 0.5, 0.6));
        overlay.imagePath = item.path;
        model_.edit(std::nullopt, [&](Project& project) {
            if (addToLibrary) {
                project.media.push_back(item);
            }
            project.overlays.push_back(overlay);
        });
        // Selected after the edit, when the project already holds an overlay with this id.
        model_.setSelection(OverlaySelection{overlay.id});
        model_.flash(QStringLiteral("Image added as overlay"));
        return;
    }
    case MediaItem::Kind::video: {
        const Clip clip(0, item.duration, MediaSource{item.id});
        model_.edit(std::nullopt, [&](Project& project) {
            if (addToLibrary) {
                project.media.push_back(item);
            }
            // Cut before the clips are listed, so that a playhead in the middle of a clip gets a
            // clip boundary to insert at.
            project.split(at);
            const std::vector<PlacedClip> placed = project.placedClips();
            // Clip starts are compared with a tolerance, since they need not equal `at` exactly.
            // For `at` 10 s a clip starting at 10.02 s matches, one at 10.05 s does not.
            const auto match = std::find_if(placed.begin(), placed.end(), [at](const PlacedClip& p) {
                return std::abs(p.start - at) <= kInsertedClipMatchSeconds;
            });
            // The new clip goes in front of the matching one; when no clip starts there, it goes
            // to the end of the list.
            const auto index = match == placed.end() ? project.clips.size() : static_cast<std::size_t>(match->index);
            project.clips.insert(project.clips.begin() + static_cast<std::ptrdiff_t>(index), clip);
            // Uses the same length as the new clip, and belongs to the same edit so that undo
            // reverts the clip and the shift together.
            project.shiftTimeline(at, item.duration);
        });
        model_.flash(QStringLiteral("Inserted “%1”").arg(item.name));
        return;
    }
    }
}

} // namespace vorlen
