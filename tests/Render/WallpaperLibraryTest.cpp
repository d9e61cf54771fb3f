/*
 * Runs WallpaperLibrary on files written under the fixture's folders, from listing and ids through
 * copying pictures in to decoding and caching. The list is cached after its first use, so a file
 * put straight into a folder shows up only after reload or addUserWallpapers, and several tests
 * fill the list first for that reason. The picture cache is watched through its statistics. For
 * pictures over the size limits, tiny PNG files with huge announced sizes are put together by
 * hand, which avoids writing large ones.
 */
#include "Render/WallpaperLibrary.h"

#include "PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vorlen {
namespace {

using testing_pictures::filledPicture;
using testing_pictures::LibraryFolders;
using testing_pictures::writePNG;

// Creates the folder if needed and replaces a file of the same name. The default content is no
// picture at all, which suffices for listing because entries are chosen by name. A failed open
// ends only this helper, not the test that called it.
void touch(const QString& folder, const QString& name, const QByteArray& bytes = "x")
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps order and duplicates, so comparing the result checks both.
std::vector<QString> idsOf(const std::vector<Wallpaper>& wallpapers)
{
    std::vector<QString> ids;
    for (const Wallpaper& wallpaper : wallpapers) {
        ids.push_back(wallpaper.id);
    }
    return ids;
}

class WallpaperLibraryTest : public testing::Test {
protected:
    // Must stay declared before library: members are initialised in declaration order, and the
    // library's initialiser reads the folders.
    LibraryFolders folders;
    WallpaperLibrary library{folders.folders()};

    QString system() const { return folders.folders().systemFolder; }
    QString user() const { return folders.folders().userFolder; }
};

// ---- Scanning

TEST_F(WallpaperLibraryTest, ListsBuiltInThenSystemThenPreviewsThenUserPictures)
{
    // Of these, notes.txt is left out for its type, and both X files are listed because a system
    // id drops the suffix.
    for (const char* name : {"Lake.heic", "X.jpg", "X.heic", "notes.txt", "Zebra.png", "apple.png", "Up.JPG"}) {
        touch(system(), QString::fromUtf8(name));
    }
    const QString previews = system() + QStringLiteral("/.thumbnails");
    // Only Shore comes through: Lake already exists as a full picture, the Dark and Light variants
    // are left out, and so is the .jpg, although that suffix is accepted in the system folder
    // itself.
    for (const char* name : {"Lake.heic", "Shore.heic", "Shore Dark.heic", "Shore Light.heic", "Bay.jpg"}) {
        touch(previews, QString::fromUtf8(name));
    }
    // In the user folder only the hidden file is skipped. Names with no suffix or an unknown one
    // are listed, and the id keeps the whole file name.
    for (const char* name : {"my.photo.jpg", ".hidden.png", "Notes", "doc.xyz"}) {
        touch(user(), QString::fromUtf8(name));
    }

    const std::vector<Wallpaper> wallpapers = library.scan();
    // Capitals sort before small letters; "Up.JPG" fails the case-sensitive suffix test; "X" appears twice.
    const std::vector<QString> expected{
        QStringLiteral("sys:Coast"),   QStringLiteral("sys:Dunes"),    QStringLiteral("sys:Ember"),
        QStringLiteral("sys:Glacier"), QStringLiteral("sys:Meadow"),   QStringLiteral("sys:Nightfall"),
        QStringLiteral("sys:Lake"),    QStringLiteral("sys:X"),        QStringLiteral("sys:X"),
        QStringLiteral("sys:Zebra"),   QStringLiteral("sys:apple"),    QStringLiteral("thumb:Shore"),
        QStringLiteral("user:Notes"),  QStringLiteral("user:doc.xyz"), QStringLiteral("user:my.photo.jpg"),
    };
    EXPECT_EQ(idsOf(wallpapers), expected);

    // Six built-in and five system entries come first, which puts the only preview at index 11 and
    // the last user picture at 14.
    const Wallpaper& shore = wallpapers[11];
    EXPECT_EQ(shore,
              (Wallpaper{QStringLiteral("thumb:Shore"), QStringLiteral("Shore"),
                         QDir(previews).filePath(QStringLiteral("Shore.heic")), false, QStringLiteral("Desktop")}));
    const Wallpaper& photo = wallpapers[14];
    // Only the last suffix is cut from the displayed name, so "my.photo.jpg" becomes "my.photo".
    EXPECT_EQ(photo, (Wallpaper{QStringLiteral("user:my.photo.jpg"), QStringLiteral("my.photo"),
                                QDir(user()).filePath(QStringLiteral("my.photo.jpg")), true,
                                QStringLiteral("My Wallpapers")}));
    EXPECT_EQ(wallpapers[0].group, QStringLiteral("System"));
    EXPECT_TRUE(wallpapers[0].isFullResolution);

    // Of two entries with one id, the first (the .heic, sorted before .jpg) is found.
    const std::optional<Wallpaper> x = library.wallpaper(QStringLiteral("sys:X"));
    ASSERT_TRUE(x.has_value());
    EXPECT_TRUE(x->url.endsWith(QStringLiteral("X.heic")));
    EXPECT_FALSE(library.wallpaper(QStringLiteral("sonoma")).has_value());
}

TEST_F(WallpaperLibraryTest, MissingFoldersListOnlyTheBuiltInPictures)
{
    // The system folder is an empty path and the user folder lies two levels below the root, so
    // creating it has to create its parent too.
    WallpaperLibrary bare(WallpaperLibrary::Folders{folders.root.filePath(QStringLiteral("b")), QString(),
                                                    folders.root.filePath(QStringLiteral("nothing/here"))});
    EXPECT_EQ(bare.all().size(), 6u);
    // Reading the user folder makes it.
    EXPECT_TRUE(QFileInfo(bare.userFolder()).isDir());
}

TEST_F(WallpaperLibraryTest, CachedListChangesOnlyOnReload)
{
    // This first call fills the cached list; without it the new file would already be part of the
    // first listing.
    const size_t before = library.all().size();
    touch(user(), QStringLiteral("Later.png"));
    EXPECT_EQ(library.all().size(), before);
    library.reload();
    EXPECT_EQ(library.all().size(), before + 1);
}

// ---- Adding user wallpapers

TEST_F(WallpaperLibraryTest, AddingNumbersTakenNamesAndNeverOverwrites)
{
    const QString sources = folders.root.filePath(QStringLiteral("sources"));
    touch(sources, QStringLiteral("Photo.png"), "new");
    touch(sources, QStringLiteral("Notes"), "notes");
    touch(user(), QStringLiteral("Photo.png"), "old");
    touch(user(), QStringLiteral("Photo 2.png"), "old 2");
    // Fills the cached list before the copying, so the last check of this test can succeed only if
    // adding refreshed it.
    library.all();

    const QString photo = QDir(sources).filePath(QStringLiteral("Photo.png"));
    const QString notes = QDir(sources).filePath(QStringLiteral("Notes"));
    const QString missing = QDir(sources).filePath(QStringLiteral("Gone.png"));
    // Photo.png and Photo 2.png are taken, so the copy becomes Photo 3.png. Notes is passed twice:
    // the second copy finds the name used by the first and becomes Notes 2. The missing file is
    // reported as failed and does not stop the ones after it.
    const WallpaperLibrary::AddResult result = library.addUserWallpapers({photo, missing, notes, notes}, user());

    EXPECT_EQ(result.added, (std::vector<QString>{QStringLiteral("user:Photo 3.png"), QStringLiteral("user:Notes"),
                                                  QStringLiteral("user:Notes 2")}));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].name, QStringLiteral("Gone.png"));
    EXPECT_FALSE(result.failed[0].reason.isEmpty());

    QFile kept(QDir(user()).filePath(QStringLiteral("Photo.png")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old bytes prove that the file already there was left alone.
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // The cached list was refreshed.
    EXPECT_TRUE(library.wallpaper(QStringLiteral("user:Notes 2")).has_value());
}

TEST_F(WallpaperLibraryTest, AddingNothingStillRescans)
{
    library.all();
    touch(user(), QStringLiteral("Dropped.jpg"));
    // Even an empty request reads the folders again, which is how the file placed there directly
    // gets listed.
    const WallpaperLibrary::AddResult result = library.addUserWallpapers({}, user());
    EXPECT_TRUE(result.added.empty());
    EXPECT_TRUE(result.failed.empty());
    EXPECT_TRUE(library.wallpaper(QStringLiteral("user:Dropped.jpg")).has_value());
}

// ---- Decoding

TEST_F(WallpaperLibraryTest, DecodesWithinMaxPixelAndNeverEnlarges)
{
    const QString path = writePNG(user(), QStringLiteral("wide.png"), filledPicture({200, 100}, Qt::red));
    struct Row {
        int maxPixel;
        QSize expected;
    };
    // The limit applies to the longer side: 50 gives 50 × 25, and 199 gives a height of 99.5,
    // which rounds to 100. At 200 and above the picture keeps its size.
    for (const Row& row : {Row{50, {50, 25}}, Row{199, {199, 100}}, Row{200, {200, 100}}, Row{1000, {200, 100}}}) {
        const std::optional<QImage> picture = library.image(path, row.maxPixel);
        ASSERT_TRUE(picture.has_value()) << row.maxPixel;
        EXPECT_EQ(picture->size(), row.expected) << row.maxPixel;
        EXPECT_EQ(picture->format(), QImage::Format_ARGB32_Premultiplied);
    }
    // A limit of zero gives no picture instead of an empty one.
    EXPECT_FALSE(library.image(path, 0).has_value());
}

TEST_F(WallpaperLibraryTest, AppliesTheFileOrientation)
{
    const QString path = QDir(folders.root.path()).filePath(QStringLiteral("turned.jpg"));
    QImageWriter writer(path, "jpg");
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation)) {
        GTEST_SKIP() << "this JPEG writer stores no orientation";
    }
    // The stored pixels stay 40 × 20 and only the orientation is recorded. Turned, the picture is
    // 20 × 40, and fitting it to 30 gives 15 × 30; a reader that ignored the orientation would
    // give 30 × 15.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(filledPicture({40, 20}, Qt::blue)));
    const std::optional<QImage> picture = library.image(path, 30);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), QSize(15, 30));
}

TEST_F(WallpaperLibraryTest, CachesOnePicturePerFileAndSize)
{
    const QString path = writePNG(user(), QStringLiteral("pic.png"), filledPicture({100, 100}, Qt::green));
    ASSERT_TRUE(library.image(path, 40).has_value());
    ASSERT_TRUE(library.image(path, 80).has_value());
    // The size is part of the cache key, so one file at two sizes takes two entries.
    EXPECT_EQ(library.pictureCache().stats().entries, 2);

    // Served from the cache once the file is gone.
    QFile::remove(path);
    const std::optional<QImage> again = library.image(path, 40);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->size(), QSize(40, 40));
    // The first two requests were misses, so this repeat is the only hit.
    EXPECT_EQ(library.pictureCache().stats().hits, 1);

    // Failures are not cached.
    EXPECT_FALSE(library.image(path, 60).has_value());
    EXPECT_EQ(library.pictureCache().stats().entries, 2);
}

TEST_F(WallpaperLibraryTest, KeepsDecodedPicturesWithinTheByteBudget)
{
    // 100 × 100 pictures take 40 000 bytes each; the budget holds two.
    WallpaperLibrary small(folders.folders(), 90'000);
    std::vector<QString> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(writePNG(user(), QStringLiteral("p%1.png").arg(i), filledPicture({100, 100}, Qt::gray)));
        // The picture is returned even when the cache is full; a third entry would bring it to 120
        // 000 bytes, so the count must stay at two.
        ASSERT_TRUE(small.image(paths.back(), 100).has_value());
        EXPECT_LE(small.pictureCache().stats().bytes, 90'000);
    }
    EXPECT_EQ(small.pictureCache().stats().entries, 2);
}

// ---- Pictures too large to decode

quint32 crc32(const QByteArray& bytes)
{
    // The CRC-32 that PNG uses, worked out bit by bit: it starts with all bits set and is inverted
    // at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended into the upper bits where
        // char is signed.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives all ones or zero, so the polynomial is
            // applied only when the bit shifted out was set.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    // The length is given because the bytes may include zeros, which would otherwise end the
    // string early.
    return QByteArray(bytes, 4);
}

QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    // The length counts the data alone, while the checksum covers type and data but not the
    // length, as PNG requires.
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG file of a few dozen bytes whose header announces `width` × `height` pixels.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // The image data is eight zero bytes, which is no valid compressed stream, so the file is of
    // use only for its announced size.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray(8, '\0')) +
           chunk("IEND", QByteArray());
}

TEST_F(WallpaperLibraryTest, RefusesPicturesOverTheSizeLimitsBeforeDecoding)
{
    struct Row {
        const char* name;
        quint32 width;
        quint32 height;
    };
    // 60000² is 3.6 billion pixels (14 GB decoded); 65536 wide is over the side limit whatever the height.
    for (const Row& row : {Row{"tooManyPixels", 60000, 60000}, Row{"tooWide", 65536, 1}}) {
        const QString name = QString::fromUtf8(row.name) + QStringLiteral(".png");
        touch(user(), name, pngHeaderOnly(row.width, row.height));
        const QString path = QDir(user()).filePath(name);
        const Result<QImage> decoded = WallpaperLibrary::decodePicture(path, 1920);
        ASSERT_FALSE(decoded.has_value()) << row.name;
        // The code tells the reason for the failure: a picture turned away for its size gives
        // invalidArgument, while contents that cannot be read give decoding, as the next test
        // shows.
        EXPECT_EQ(decoded.error().code, Error::Code::invalidArgument) << row.name;
        // image reports the same refusal as an empty optional, without the error.
        EXPECT_FALSE(library.image(path, 1920).has_value()) << row.name;
    }
}

TEST_F(WallpaperLibraryTest, UnreadableFilesGiveNothing)
{
    touch(user(), QStringLiteral("broken.png"), "not a picture at all");
    const Result<QImage> decoded = WallpaperLibrary::decodePicture(QDir(user()).filePath("broken.png"), 100);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().code, Error::Code::decoding);
    EXPECT_FALSE(library.image(QDir(user()).filePath(QStringLiteral("missing.png")), 100).has_value());
}

} // namespace
} // namespace vorlen
