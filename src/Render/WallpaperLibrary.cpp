#include "Render/WallpaperLibrary.h"

#include "Base/Error.h"
#include "Core/Bundle/FileCopy.h"
#include "Platform/Process/AtomicFile.h"
#include "Render/BackgroundPainter.h"
#include "Render/GradientLibrary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

const QString kSystemGroup = QStringLiteral("System");
const QString kDesktopGroup = QStringLiteral("Desktop");
const QString kUserGroup = QStringLiteral("My Wallpapers");

// Bumped when a built-in design changes, so that pictures written by an older build are drawn again.
const QString kBuiltInFileSuffix = QStringLiteral("-v1.jpg");
constexpr int kBuiltInJPEGQuality = 92;
// More than enough names to step past; a folder holding them all is not worth going on with.
constexpr int kMaxNameAttempts = 10000;

// The built-in pictures: soft colour fields in the manner of the gradient presets, in name order.
const std::vector<GradientPreset>& builtInDesigns()
{
    // clang-format off
    static const std::vector<GradientPreset> designs{
        {QString(), QStringLiteral("Coast"), {QStringLiteral("#0E4C75"), QStringLiteral("#7FD1E8")}, 100,
         {{QStringLiteral("#F2E3C6"), 0.2, 0.85, 0.45}, {QStringLiteral("#1B8BB4"), 0.8, 0.3, 0.5}}},
        {QString(), QStringLiteral("Dunes"), {QStringLiteral("#B5562A"), QStringLiteral("#F2B36D")}, 120,
         {{QStringLiteral("#FCE3B0"), 0.75, 0.25, 0.45}, {QStringLiteral("#7A2E1C"), 0.2, 0.9, 0.5}}},
        {QString(), QStringLiteral("Ember"), {QStringLiteral("#1A0A0A"), QStringLiteral("#8C1C13")}, 135,
         {{QStringLiteral("#F26430"), 0.7, 0.75, 0.5}, {QStringLiteral("#FFB347"), 0.85, 0.2, 0.3}}},
        {QString(), QStringLiteral("Glacier"), {QStringLiteral("#CFE8F5"), QStringLiteral("#5E8FB8")}, 160,
         {{QStringLiteral("#FFFFFF"), 0.3, 0.2, 0.4}, {QStringLiteral("#3B6E9E"), 0.85, 0.9, 0.45}}},
        {QString(), QStringLiteral("Meadow"), {QStringLiteral("#2F6B3A"), QStringLiteral("#A8D672")}, 150,
         {{QStringLiteral("#F3E27A"), 0.8, 0.2, 0.45},
          {QStringLiteral("#1D4D2B"), 0.15, 0.85, 0.5},
          {QStringLiteral("#7CC576"), 0.5, 0.6, 0.35}}},
        {QString(), QStringLiteral("Nightfall"), {QStringLiteral("#0B1026"), QStringLiteral("#2B2F77")}, 120,
         {{QStringLiteral("#6B4FBB"), 0.8, 0.3, 0.45}, {QStringLiteral("#141852"), 0.2, 0.8, 0.5}}},
    };
    // clang-format on
    return designs;
}

QString builtInPath(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name + kBuiltInFileSuffix);
}

// The name without its extension: the last dot and what follows go; a name without one, or whose only dot
// begins it, stays whole.
QString withoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

bool codePointLess(const QList<uint>& first, const QList<uint>& second)
{
    return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end());
}

// The names directly inside `folder`, sorted by the code points of their composed forms; empty when the folder
// cannot be listed.
QStringList sortedNames(const QString& folder)
{
    if (folder.isEmpty()) {
        return {};
    }
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString& name : names) {
        keyed.emplace_back(name.normalized(QString::NormalizationForm_C).toUcs4(), name);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& first, const auto& second) { return codePointLess(first.first, second.first); });
    QStringList sorted;
    sorted.reserve(names.size());
    for (auto& entry : keyed) {
        sorted.push_back(std::move(entry.second));
    }
    return sorted;
}

bool hasPictureSuffix(const QString& name)
{
    return name.endsWith(QLatin1String(".heic")) || name.endsWith(QLatin1String(".jpg")) ||
           name.endsWith(QLatin1String(".png"));
}

QSize fitted(QSize size, int maxPixel)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxPixel) {
        return size;
    }
    const double factor = double(maxPixel) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

} // namespace

WallpaperLibrary::WallpaperLibrary(Folders folders, qsizetype pictureByteBudget)
    : folders_(std::move(folders)), pictures_(pictureByteBudget)
{
}

WallpaperLibrary& WallpaperLibrary::shared()
{
    static WallpaperLibrary library(defaultFolders());
    return library;
}

QString WallpaperLibrary::applicationSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vorlen");
}

WallpaperLibrary::Folders WallpaperLibrary::defaultFolders()
{
    const QString support = applicationSupportFolder();
    return Folders{support + QStringLiteral("/BuiltInWallpapers"), QStringLiteral("/usr/share/backgrounds"),
                   support + QStringLiteral("/Wallpapers")};
}

QString WallpaperLibrary::userFolder() const
{
    QDir().mkpath(folders_.userFolder);
    return folders_.userFolder;
}

std::vector<Wallpaper> WallpaperLibrary::all()
{
    const std::scoped_lock lock(listMutex_);
    if (!loaded_) {
        loaded_ = scan();
    }
    return *loaded_;
}

std::optional<Wallpaper> WallpaperLibrary::wallpaper(const QString& id)
{
    const std::scoped_lock lock(listMutex_);
    if (!loaded_) {
        loaded_ = scan();
    }
    const auto found =
        std::find_if(loaded_->begin(), loaded_->end(), [&](const Wallpaper& wallpaper) { return wallpaper.id == id; });
    if (found == loaded_->end()) {
        return std::nullopt;
    }
    return *found;
}

std::vector<Wallpaper> WallpaperLibrary::scan() const
{
    std::vector<Wallpaper> wallpapers;
    QSet<QString> fullNames;
    for (const GradientPreset& design : builtInDesigns()) {
        wallpapers.push_back(Wallpaper{QStringLiteral("sys:") + design.name, design.name,
                                       builtInPath(folders_.builtInFolder, design.name), true, kSystemGroup});
        fullNames.insert(design.name);
    }
    if (!folders_.systemFolder.isEmpty()) {
        const QDir system(folders_.systemFolder);
        for (const QString& fileName : sortedNames(folders_.systemFolder)) {
            if (!hasPictureSuffix(fileName)) {
                continue;
            }
            const QString name = withoutExtension(fileName);
            wallpapers.push_back(
                Wallpaper{QStringLiteral("sys:") + name, name, system.filePath(fileName), true, kSystemGroup});
            fullNames.insert(name);
        }
        const QString previews = system.filePath(QStringLiteral(".thumbnails"));
        for (const QString& fileName : sortedNames(previews)) {
            if (!fileName.endsWith(QLatin1String(".heic"))) {
                continue;
            }
            const QString name = withoutExtension(fileName);
            if (fullNames.contains(name) || name.contains(QLatin1String("Dark")) ||
                name.contains(QLatin1String("Light"))) {
                continue;
            }
            wallpapers.push_back(Wallpaper{QStringLiteral("thumb:") + name, name, QDir(previews).filePath(fileName),
                                           false, kDesktopGroup});
        }
    }
    const QDir user(userFolder());
    for (const QString& fileName : sortedNames(folders_.userFolder)) {
        if (fileName.startsWith(QLatin1Char('.'))) {
            continue;
        }
        wallpapers.push_back(Wallpaper{QStringLiteral("user:") + fileName, withoutExtension(fileName),
                                       user.filePath(fileName), true, kUserGroup});
    }
    return wallpapers;
}

void WallpaperLibrary::reload()
{
    std::vector<Wallpaper> fresh = scan();
    const std::scoped_lock lock(listMutex_);
    loaded_ = std::move(fresh);
}

WallpaperLibrary::AddResult WallpaperLibrary::addUserWallpapers(const std::vector<QString>& files,
                                                                const QString& folder)
{
    AddResult result;
    const QDir destination(folder);
    for (const QString& source : files) {
        const QString fileName = QFileInfo(source).fileName();
        const QString stem = withoutExtension(fileName);
        const QString extension = extensionOf(fileName);
        QString candidate = fileName;
        QString reason;
        bool isCopied = false;
        for (int number = 2; number < kMaxNameAttempts + 2; ++number) {
            const QString target = destination.filePath(candidate);
            const bool isTaken = [&] {
                const QFileInfo info(target);
                return info.exists() || info.isSymLink();
            }();
            if (!isTaken) {
                // A name taken meanwhile moves on to the next one.
                const Result<void> copied = copyFileAsNew(source, target);
                if (copied) {
                    isCopied = true;
                    break;
                }
                if (copied.error().code != Error::Code::alreadyExists) {
                    reason = copied.error().message;
                    break;
                }
            }
            candidate = extension.isEmpty() ? QStringLiteral("%1 %2").arg(stem).arg(number)
                                            : QStringLiteral("%1 %2.%3").arg(stem).arg(number).arg(extension);
        }
        if (isCopied) {
            result.added.push_back(QStringLiteral("user:") + candidate);
        } else {
            if (reason.isEmpty()) {
                reason = QStringLiteral("No free file name was found in %1.").arg(quotedForMessage(folder));
            }
            result.failed.push_back(AddResult::Failure{fileName, reason});
        }
    }
    reload();
    return result;
}

std::optional<QImage> WallpaperLibrary::image(const QString& path, int maxPixel)
{
    if (maxPixel < 1) {
        return std::nullopt;
    }
    const QString key = path + QLatin1Char('#') + QString::number(maxPixel);
    if (std::optional<QImage> cached = pictures_.find(key)) {
        return cached;
    }
    const QString cleanPath = QDir::cleanPath(path);
    for (const GradientPreset& design : builtInDesigns()) {
        if (cleanPath != builtInPath(folders_.builtInFolder, design.name)) {
            continue;
        }
        const QSize size(kBuiltInWidth, kBuiltInHeight);
        const QSize asked = fitted(size, maxPixel);
        if (maxPixel <= kSmallCopyMaxPixel && !QFileInfo::exists(cleanPath)) {
            // A smaller copy (a thumbnail) is drawn at its own size: the softening follows the size, so it is the
            // full picture scaled down, and a grid of them need not wait for every full picture to be drawn.
            QImage picture = BackgroundPainter::mesh(design, asked, 0);
            if (picture.isNull()) {
                return std::nullopt;
            }
            picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            pictures_.store(key, picture);
            return picture;
        }
        const std::scoped_lock lock(builtInMutex_);
        if (QFileInfo::exists(cleanPath)) {
            break;
        }
        const QImage drawn = BackgroundPainter::mesh(design, size, 0);
        if (drawn.isNull()) {
            return std::nullopt;
        }
        QDir().mkpath(QFileInfo(cleanPath).absolutePath());
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        QImageWriter writer(&encoded, "jpg");
        writer.setQuality(kBuiltInJPEGQuality);
        if (writer.write(drawn) && AtomicFile::write(cleanPath, encoded.data())) {
            break;
        }
        // The folder cannot be written: the picture is drawn for this request only.
        QImage picture = drawn.scaled(fitted(size, maxPixel), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pictures_.store(key, picture);
        return picture;
    }
    Result<QImage> decoded = decodePicture(path, maxPixel);
    if (!decoded) {
        return std::nullopt;
    }
    pictures_.store(key, decoded.value());
    return std::move(decoded).value();
}

Result<QImage> WallpaperLibrary::decodePicture(const QString& path, int maxPixel)
{
    if (maxPixel < 1) {
        return Error::make(
            Error::Code::invalidArgument,
            QStringLiteral("The picture %1 cannot be decoded at %2 pixels.").arg(quotedForMessage(path)).arg(maxPixel));
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The picture %1 cannot be read.").arg(quotedForMessage(path)),
                           reader.errorString());
    }
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        qint64(size.width()) * size.height() > kMaxPicturePixels) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The picture %1 is too large (%2 × %3 pixels).")
                                                             .arg(quotedForMessage(path))
                                                             .arg(size.width())
                                                             .arg(size.height()));
    }
    const QSize scaled = fitted(size, maxPixel);
    if (scaled != size) {
        reader.setScaledSize(scaled);
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The picture %1 cannot be read.").arg(quotedForMessage(path)),
                           reader.errorString());
    }
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace vorlen
