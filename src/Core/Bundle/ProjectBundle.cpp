/*
 * Creates, lists, reads and saves project bundles, which are folders holding a JSON document,
 * media, a cache and preview pictures. A new project goes through create() for the folder,
 * makeProject() for the document and save() for the file. load() and save() share the same
 * decoder, since save() first reads back any document it is about to replace. File names stored
 * inside a document are turned into paths by resolve(), as loadEvents() does. No state is kept in
 * memory between calls, so what one call leaves on disk is what the next one sees.
 */
#include "Core/Bundle/ProjectBundle.h"

#include "Core/Document/GradientIDs.h"
#include "Platform/Process/AtomicFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorlen {

namespace {

bool isReservedInFileNames(QChar c)
{
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '?':
    case '%':
    case '*':
    case '|':
    case '"':
    case '<':
    case '>':
        return true;
    default:
        return false;
    }
}

// Covers the tab and all Unicode space separators, the no-break space among them. Line breaks
// belong to another category and are not trimmed.
bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString joined(const QString& folder, const char* name)
{
    return QDir(folder).filePath(QString::fromLatin1(name));
}

// True when `path` lies strictly below the folder `root`; both clean and absolute.
bool isBelow(const QString& path, const QString& root)
{
    // The root "/" already ends in a slash, so the general test below would look for its separator
    // one character too far.
    if (root == QLatin1String("/")) {
        return path.size() > 1 && path.startsWith(root);
    }
    // The character after the root must be a slash, or a sibling would pass: "/p/a-old/x" starts
    // with "/p/a" but is not below it. The length test leaves out the root itself, with or without
    // a slash at its end.
    return path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/');
}

Error escapeError(const QString& storedPath)
{
    return Error::make(Error::Code::invalidArgument,
                       QStringLiteral("The file name \"%1\" leads out of the project bundle.").arg(storedPath));
}

Result<QByteArray> readProjectFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The reason is looked up only after opening has failed. exists() follows symbolic links,
        // so a link whose target is gone counts as missing.
        const bool isMissing = !QFileInfo::exists(path);
        return Error::make(isMissing ? Error::Code::notFound : Error::Code::io,
                           isMissing ? QStringLiteral("The project file %1 does not exist.").arg(path)
                                     : QStringLiteral("The project file %1 cannot be read.").arg(path),
                           file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return Error::make(Error::Code::io, QStringLiteral("The project file %1 cannot be read.").arg(path),
                           file.errorString());
    }
    return bytes;
}

QString randomGradientID()
{
    if (kGradientIDs.empty()) {
        return QStringLiteral("bigsur");
    }
    // bounded() leaves out its upper limit, so the index runs from 0 to size − 1. An empty list
    // has no such index, hence the fixed ID above.
    const auto index = QRandomGenerator::global()->bounded(static_cast<quint32>(kGradientIDs.size()));
    const std::string_view id = kGradientIDs[index];
    return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

} // namespace

// ---- Names and paths

QString ProjectBundle::sanitize(const QString& text)
{
    // Each reserved character becomes one dash before the ends are trimmed, so " a/b: " gives
    // "a-b-". Text made only of spaces gives an empty string, for which callers need a name of
    // their own.
    QString result = text;
    for (QChar& c : result) {
        if (isReservedInFileNames(c)) {
            c = QLatin1Char('-');
        }
    }
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && isTrimmedSpace(result.at(start))) {
        ++start;
    }
    while (end > start && isTrimmedSpace(result.at(end - 1))) {
        --end;
    }
    return result.mid(start, end - start);
}

QString ProjectBundle::projectFilePath(const QString& bundle)
{
    return joined(bundle, projectFile);
}

QString ProjectBundle::mediaFolderPath(const QString& bundle)
{
    return joined(bundle, mediaFolder);
}

QString ProjectBundle::cacheFolderPath(const QString& bundle)
{
    return joined(bundle, cacheFolder);
}

QString ProjectBundle::coverPath(const QString& bundle)
{
    return joined(bundle, coverFile);
}

QString ProjectBundle::quickLookThumbnailPath(const QString& bundle)
{
    return joined(joined(bundle, quickLookFolder), quickLookThumbnailFile);
}

QString ProjectBundle::quickLookPreviewPath(const QString& bundle)
{
    return joined(joined(bundle, quickLookFolder), quickLookPreviewFile);
}

std::optional<QString> ProjectBundle::filePreviewPath(const QString& bundle)
{
    // A preview drawn before the document last changed may show a look the project no longer has.
    const QDateTime changed = QFileInfo(projectFilePath(bundle)).lastModified();
    const QString stored = joined(bundle, storedQuickLookFolder);
    // The order is the preference: the preview in the current folder, then the one in the stored
    // folder, then the stored thumbnail.
    for (const QString& path :
         {quickLookPreviewPath(bundle), joined(stored, quickLookPreviewFile), joined(stored, quickLookThumbnailFile)}) {
        const QFileInfo preview(path);
        // A preview as old as the document still counts as current. When the document has no valid
        // time, age is not judged and the first existing file wins.
        if (preview.isFile() && !(changed.isValid() && preview.lastModified() < changed)) {
            return path;
        }
    }
    // The cover is the last resort and is taken whatever its age.
    if (QFileInfo(coverPath(bundle)).isFile()) {
        return coverPath(bundle);
    }
    return std::nullopt;
}

Result<QString> ProjectBundle::resolve(const QString& bundle, const QString& storedPath)
{
    // An empty name would otherwise stand for the bundle folder itself.
    if (storedPath.isEmpty() || storedPath.contains(QChar(0))) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The file name \"%1\" is not a valid path.").arg(storedPath));
    }
    // The bundle is not consulted for a name that starts with a slash, so this works even when the
    // bundle does not exist.
    if (storedPath.startsWith(QLatin1Char('/'))) {
        return QDir::cleanPath(storedPath);
    }
    // Links in the bundle's own path are resolved first, because link targets are compared below
    // in canonical form. canonicalFilePath() is empty for a path that does not exist.
    const QString root = QFileInfo(bundle).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        return Error::make(Error::Code::notFound, QStringLiteral("The project bundle %1 does not exist.").arg(bundle));
    }
    // Cleaning resolves ".." by text alone: in the bundle "/p/b", "media/../x" becomes "/p/b/x"
    // and passes, while "../x" becomes "/p/x" and is refused.
    const QString lexical = QDir::cleanPath(root + QLatin1Char('/') + storedPath);
    if (!isBelow(lexical, root)) {
        return escapeError(storedPath);
    }
    // Follow the path one name at a time: a symbolic link on the way must lead to a place inside the bundle.
    // The cleaned path holds no "..", so no name can climb back out of a link's target.
    const QStringList names = lexical.mid(root.size() + 1).split(QLatin1Char('/'));
    QString reached = root;
    for (const QString& name : names) {
        reached += QLatin1Char('/') + name;
        const QFileInfo info(reached);
        if (info.isSymLink()) {
            // The target is empty when the link leads nowhere, and such a link is refused too.
            const QString target = info.canonicalFilePath();
            if (target.isEmpty() || !isBelow(target, root)) {
                return escapeError(storedPath);
            }
            // The walk goes on from the real place, so the next name is tested where it actually
            // lies: if "media" links to "/p/b/store", then "media/x" is tested as "/p/b/store/x".
            reached = target;
        } else if (!info.exists()) {
            // Nothing below a missing name can be a link, so the rest needs no test. This also
            // lets callers resolve a file that is yet to be made.
            break;
        }
    }
    // The result keeps the bundle's path as the caller spelled it, made absolute. The canonical
    // root served only for the checks.
    return QDir::cleanPath(QDir(bundle).absolutePath() + QLatin1Char('/') + storedPath);
}

// ---- Bundles

Result<QString> ProjectBundle::create(const QString& name, const QString& parentFolder)
{
    QString base = sanitize(name);
    if (base.isEmpty()) {
        base = QStringLiteral("Untitled");
    }
    const QString parent = QDir(parentFolder).absolutePath();
    if (!QDir().mkpath(parent)) {
        return Error::make(Error::Code::io, QStringLiteral("The folder %1 cannot be created.").arg(parent));
    }
    const QDir parentDir(parent);
    const QString extension = QLatin1Char('.') + QLatin1String(fileExtension);
    QString bundle;
    // Tries "Demo", "Demo 2", "Demo 3" and so on, each with the extension. sanitize() has replaced
    // every "%" in the base, so the chained arg() calls cannot take part of the name for a place
    // marker.
    for (qint64 number = 1;; ++number) {
        const QString candidate =
            number == 1 ? base + extension : QStringLiteral("%1 %2%3").arg(base).arg(number).arg(extension);
        // mkdir fails when anything exists under the name, which makes the choice and the creation one step.
        if (parentDir.mkdir(candidate)) {
            bundle = parentDir.filePath(candidate);
            break;
        }
        // When the name is taken, the loop tries the next number. When nothing is there, mkdir
        // failed for another reason, such as a missing permission, and further numbers could fail
        // without end. isSymLink() is needed because exists() is false for a link without a
        // target.
        const QFileInfo taken(parentDir.filePath(candidate));
        if (!taken.exists() && !taken.isSymLink()) {
            return Error::make(
                Error::Code::io,
                QStringLiteral("The project folder %1 cannot be created.").arg(parentDir.filePath(candidate)));
        }
    }
    for (const char* folder : {mediaFolder, cacheFolder}) {
        if (!QDir(bundle).mkpath(QString::fromLatin1(folder))) {
            return Error::make(Error::Code::io,
                               QStringLiteral("The folder %1 cannot be created.").arg(joined(bundle, folder)));
        }
    }
    return bundle;
}

std::vector<QString> ProjectBundle::list(const QString& folder)
{
    const QDir dir(folder);
    // QDir takes an empty path as the current folder, which would list entries nobody asked for.
    if (folder.isEmpty() || !dir.exists()) {
        return {};
    }
    // Each time is read once and kept, so a bundle saved during the sort cannot make the
    // comparisons contradict each other.
    struct Entry {
        QString path;
        QDateTime modified;
    };
    std::vector<Entry> entries;
    const auto infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : infos) {
        // The extension alone decides: entries are neither opened nor checked to be folders, so
        // one listed here may still fail to load.
        if (info.suffix() == QLatin1String(fileExtension)) {
            entries.push_back({info.filePath(), info.lastModified()});
        }
    }
    // Newest first, entries without a valid time last. Two such entries compare as equal, which
    // std::stable_sort needs for a consistent order, and equal entries keep the order in which
    // they were found.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (!b.modified.isValid()) {
            return a.modified.isValid();
        }
        return a.modified.isValid() && a.modified > b.modified;
    });
    std::vector<QString> paths;
    paths.reserve(entries.size());
    for (Entry& entry : entries) {
        paths.push_back(std::move(entry.path));
    }
    return paths;
}

Result<Project> ProjectBundle::load(const QString& bundle)
{
    const QString path = projectFilePath(bundle);
    const auto bytes = readProjectFile(path);
    if (!bytes) {
        return bytes.error();
    }
    return decode(*bytes, path);
}

Result<QByteArray> ProjectBundle::encode(const Project& project)
{
    const auto json = encodeDocument(project);
    if (!json) {
        return json.error();
    }
    return json->pretty();
}

// `path` is used only in the messages; nothing is read from it here.
Result<Project> ProjectBundle::decode(const QByteArray& bytes, const QString& path)
{
    const auto json = JSONValue::parse(bytes);
    if (!json) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The project file %1 is not valid JSON: %2").arg(path, json.error().message));
    }
    auto project = decodeDocument<Project>(*json);
    if (!project) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The project file %1 cannot be read: %2").arg(path, project.error().message));
    }
    return project;
}

Result<void> ProjectBundle::save(const Project& project, const QString& bundle)
{
    // Encoding comes first, so a project that cannot be encoded fails before anything on disk is
    // touched.
    const auto bytes = encode(project);
    if (!bytes) {
        return bytes.error();
    }
    const QString path = projectFilePath(bundle);
    const QFileInfo existing(path);
    // A link whose target is gone makes exists() false, so it is asked for separately. Loading
    // through it then fails, and the link is not replaced.
    if (existing.exists() || existing.isSymLink()) {
        // What cannot be read may be a newer format or someone's data: never replace it unseen.
        if (const auto previous = load(bundle); !previous) {
            return Error::make(
                Error::Code::alreadyExists,
                QStringLiteral("The project file %1 exists but cannot be read, so it is not replaced.").arg(path),
                previous.error().message);
        }
    }
    // A save that died before its rename left its temporary file here; nobody else would remove it.
    AtomicFile::removeStaleTemporaries(path);
    return AtomicFile::write(path, *bytes);
}

Project ProjectBundle::makeProject(const RecordingInfo& recording, const QString& name,
                                   const NewProjectDefaults& defaults)
{
    Project project(name);
    project.recording = recording;
    // The project starts with a single clip that covers the recording from 0 to its full duration.
    project.clips = {Clip(0, recording.duration, RecordingSource{})};
    project.camera.show = recording.cameraFile.has_value();
    project.autoZoom.intensity = defaults.autoZoomIntensity;

    // A look takes precedence: when one is set, randomBackground is not considered at all.
    if (defaults.look) {
        defaults.look->applyKeepingCanvas(project);
    } else if (defaults.randomBackground) {
        project.background.kind = BackgroundKind::gradient;
        project.background.gradientID = randomGradientID();
    }

    // The setting can only switch ducking on. When it is false, the value a new Project starts
    // with stays.
    if (defaults.autoDuckSystemAudio) {
        project.audio.ducking = true;
    }
    // Compared with the case names, not the stored raw values.
    const QString& enhancement = defaults.audioEnhancementMode;
    // Without a microphone the chosen mode is still stored but stays off: "studio" then gives
    // enhance = false with the studio mode. A name other than the two below switches enhancement
    // off and leaves the mode at its initial value.
    const bool hasMicrophone = recording.microphoneFile.has_value();
    if (enhancement == QLatin1String("noiseReduction")) {
        project.audio.enhance = hasMicrophone;
        project.audio.enhancement = AudioEnhancement::noiseReduction;
    } else if (enhancement == QLatin1String("studio")) {
        project.audio.enhance = hasMicrophone;
        project.audio.enhancement = AudioEnhancement::studio;
    } else {
        project.audio.enhance = false;
    }

    project.captions.show = defaults.captionBurnIn;
    project.captions.language = defaults.captionLanguage;
    project.captions.maxWordsPerLine = defaults.captionMaxWords;
    return project;
}

Result<RecordingEvents> ProjectBundle::loadEvents(const Project& project, const QString& bundle)
{
    // Having no events is a normal state. A project without a recording, without an events file,
    // with a name resolve() refuses or with a file that is gone gives empty events, so an error
    // from here means that the file was found but could not be read.
    if (!project.recording || !project.recording->eventsFile) {
        return RecordingEvents();
    }
    const auto path = resolve(bundle, *project.recording->eventsFile);
    if (!path) {
        return RecordingEvents();
    }
    Result<RecordingEvents> events = RecordingEvents::read(*path);
    if (!events && events.error().code == Error::Code::notFound) {
        return RecordingEvents();
    }
    return events;
}

namespace {

// The previews are redrawn on the next save, so a failed write only leaves the previous one.
void savePNG(const QImage& image, const QString& path)
{
    // The picture is encoded in memory first, so an encoding that fails never reaches the file on
    // disk.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    if (image.save(&encoded, "PNG")) {
        (void)AtomicFile::write(path, encoded.data());
    }
}

} // namespace

void ProjectBundle::writeQuickLookThumbnail(const QImage& cover, const QString& bundle)
{
    // mkpath() below also makes missing parents, so without this test it would bring back a bundle
    // that has been deleted or moved.
    if (bundle.isEmpty() || !QFileInfo::exists(bundle)) {
        return;
    }
    QDir(bundle).mkpath(QString::fromLatin1(quickLookFolder));
    // A null cover still gets the folder made, but previews already there are left alone.
    if (cover.isNull()) {
        return;
    }
    // The longer side is brought down to the limit, and the cap of 1 keeps small covers from being
    // enlarged. With a limit of 500, a 2000 × 1000 cover has scale 0.25 and gives 500 × 250.
    const double scale = std::min(double(quickLookThumbnailMaxSide) / std::max(cover.width(), cover.height()), 1.0);
    const int width = int(std::trunc(scale * cover.width()));
    const int height = int(std::trunc(scale * cover.height()));
    // Truncation can bring the short side of a very thin cover to 0: at scale 0.125, a height of 1
    // becomes 0. The thumbnail is then left out, while the full-size preview is still written.
    if (width > 0 && height > 0) {
        QImage source = cover;
        // Only the thumbnail's copy is converted to sRGB; the cover keeps its own colour space and
        // is saved that way below.
        if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
            source.convertToColorSpace(QColorSpace::SRgb);
        }
        // The aspect ratio is already in the computed sides, so scaling must not adjust it again.
        // Premultiplied alpha keeps the colour of transparent pixels from bleeding into the edges
        // when neighbouring pixels are blended.
        const QImage thumbnail = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                                     .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        savePNG(thumbnail, quickLookThumbnailPath(bundle));
    }
    savePNG(cover, quickLookPreviewPath(bundle));
}

} // namespace vorlen
