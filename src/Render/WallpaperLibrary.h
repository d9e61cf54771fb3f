#pragma once

#include "Base/Result.h"
#include "Render/PictureCache.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

// A wallpaper on offer.
// Thread: a plain value.
struct Wallpaper {
    // Stable key stored in projects (BackgroundSettings::wallpaperID): "sys:" + name for a picture that comes
    // with the program or the desktop, "thumb:" + name for a small system preview, "user:" + file name for a
    // picture of the user's wallpaper folder.
    QString id;
    QString name;                 // the file name without its extension
    QString url;                  // path of the picture file
    bool isFullResolution = true; // false for small previews, which the background painter softens
    QString group;                // section title in pickers: "System", "Desktop", "My Wallpapers"

    bool operator==(const Wallpaper&) const = default;
};

// The wallpapers on offer and the size-bounded picture loader that goes with them.
//
// Sources, in list order:
// - the built-in pictures ("sys:Coast", "sys:Dunes", ...), soft colour fields drawn by the program itself. Their
//   files live in `builtInFolder` and are drawn and written there the first time one is asked for at full size
//   through image(); a small copy (kSmallCopyMaxPixel) asked for before that is drawn at its own size and not written;
//   when that folder cannot be written the picture is drawn on the fly each time it is decoded;
// - the pictures of the desktop's `systemFolder` (".heic", ".jpg", ".png"; names only, no subfolders), then the
//   ".heic" previews of its ".thumbnails" folder that no full picture has and whose names hold neither "Dark"
//   nor "Light";
// - every file of `userFolder` whose name does not begin with ".".
// Each source is sorted by the Unicode code points of the canonically composed names. Two entries may share an
// id; look-ups return the first.
//
// Thread: any thread, locked inside. The first read of all() scans while holding the list lock, so concurrent
// first readers wait for one scan; reload() and addUserWallpapers() do their file work outside it. Pictures are
// decoded outside every lock; the built-in pictures are drawn under a lock of their own.
class WallpaperLibrary {
public:
    struct Folders {
        QString builtInFolder; // where the built-in pictures are written
        QString systemFolder;  // the desktop's pictures; empty for none
        QString userFolder;    // the user's wallpapers

        bool operator==(const Folders&) const = default;
    };

    struct AddResult {
        struct Failure {
            QString name;   // the source's file name
            QString reason; // the file system's words

            bool operator==(const Failure&) const = default;
        };
        std::vector<QString> added; // ids the new wallpapers get, in source order
        std::vector<Failure> failed;

        bool operator==(const AddResult&) const = default;
    };

    // Pictures whose header announces more pixels than this, or a longer side, are refused before decoding, so
    // that a hostile or damaged file cannot exhaust memory (Qt's own allocation limit applies as well).
    static constexpr qint64 kMaxPicturePixels = qint64(1) << 27;
    static constexpr int kMaxPictureSide = 65535;
    // Size the built-in pictures are drawn at; decoding scales them like any other picture.
    static constexpr int kBuiltInWidth = 2560;
    static constexpr int kBuiltInHeight = 1440;
    // A built-in picture asked for at most this many pixels (a thumbnail) before its file is written is drawn at
    // that size instead.
    static constexpr int kSmallCopyMaxPixel = 512;

    explicit WallpaperLibrary(Folders folders, qsizetype pictureByteBudget = PictureCache::kDefaultByteBudget);

    // The process-wide library over defaultFolders(), made on first use. Tests reset it with reload() and
    // pictureCache().clear().
    static WallpaperLibrary& shared();
    // The application-support folder: $XDG_DATA_HOME/Vorlen (default ~/.local/share/Vorlen).
    static QString applicationSupportFolder();
    // Built-in pictures in "<application support>/BuiltInWallpapers", the desktop's in "/usr/share/backgrounds",
    // the user's in "<application support>/Wallpapers".
    static Folders defaultFolders();

    const Folders& folders() const { return folders_; }
    // The user's wallpaper folder; every call creates it with its missing parents, ignoring a failure.
    QString userFolder() const;

    // The cached list, scanned on first use.
    std::vector<Wallpaper> all();
    // The first entry of all() whose id equals `id` exactly; std::nullopt when none does.
    std::optional<Wallpaper> wallpaper(const QString& id);
    // Lists the sources afresh; reads directory listings only, no picture. A folder that cannot be listed
    // contributes nothing; never fails.
    std::vector<Wallpaper> scan() const;
    // Scans afresh and replaces the cached list.
    void reload();

    // Copies each file into `folder` under its own name, or "<stem> 2.<ext>", "<stem> 3.<ext>" ... when the name
    // is taken (an existing file is never overwritten, not even by a copy racing with this one), then rescans
    // and replaces the cached list, also when nothing was copied. Failed copies are reported with the source's
    // file name and the reason, and the other files are still copied. Blocks on disk.
    AddResult addUserWallpapers(const std::vector<QString>& files, const QString& folder);

    // The picture at `path` with its longer side at most `maxPixel` pixels (never enlarged), the file's
    // orientation applied, in Format_ARGB32_Premultiplied; from the picture cache under "path#maxPixel" when
    // there. std::nullopt when the file is missing, unreadable, too large (see kMaxPicturePixels) or when
    // maxPixel < 1; such failures are not cached, so the next request tries again. Slow on a miss (decodes;
    // the first full-size request of a built-in picture also draws and writes it).
    std::optional<QImage> image(const QString& path, int maxPixel);

    // The decoding of image() without the cache. Fails with invalidArgument when maxPixel < 1 or the header
    // announces a picture over the limits, with decoding when the file cannot be read or decoded; the message
    // names the file.
    [[nodiscard]] static Result<QImage> decodePicture(const QString& path, int maxPixel);

    PictureCache& pictureCache() { return pictures_; }

private:
    const Folders folders_;
    PictureCache pictures_;

    // listMutex_ guards loaded_.
    std::mutex listMutex_;
    std::optional<std::vector<Wallpaper>> loaded_;

    // Held while a built-in picture is drawn and written, so each is made once.
    std::mutex builtInMutex_;
};

} // namespace vorlen
