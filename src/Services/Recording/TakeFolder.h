#pragma once

#include "Base/Result.h"
#include "Services/Recording/TakeManifest.h"

#include <QString>

#include <memory>

class QLockFile;

namespace vorlen {

// The folder one take records into: hidden in the projects folder ("<projects>/.vorlen-takes/Vorlen-Recording-
// <UUID>"), so its media lives on the file system the project will, is not wiped by a restart, and moves into the
// bundle without copying. It holds the take's manifest ("take.json") and a lock file ("take.lock") held while the
// take is live, so a second program never treats a running take as an interrupted one.
// Thread: one thread at a time; move it, don't share it.
class TakeFolder {
public:
    static constexpr const char* kTakesFolderName = ".vorlen-takes";
    static constexpr const char* kWorkFolderPrefix = "Vorlen-Recording-";
    static constexpr const char* kManifestFile = "take.json";
    static constexpr const char* kLockFile = "take.lock";

    // "<projectsFolder>/.vorlen-takes".
    static QString takesFolder(const QString& projectsFolder);
    // A new, unused path in takesFolder(): the prefix and a new upper-case UUID. Creates nothing.
    static QString newWorkFolderPath(const QString& projectsFolder);

    // Creates the work folder of the manifest's options (with missing parents), takes its lock and writes the
    // manifest. Fails with Error::Code::io naming the folder when it cannot be made or written, and with
    // alreadyExists when another live take holds it; nothing is left behind then.
    [[nodiscard]] static Result<TakeFolder> create(const TakeManifest& manifest);
    // Takes the lock of an existing work folder (an interrupted take). Fails with alreadyExists when a live
    // program holds it, notFound when the folder is gone.
    [[nodiscard]] static Result<TakeFolder> claim(const QString& path);

    TakeFolder(TakeFolder&&) noexcept;
    TakeFolder& operator=(TakeFolder&&) noexcept;
    // Releases the lock; the folder stays.
    ~TakeFolder();

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;
    QString manifestPath() const;

    // Rewrites the manifest atomically. Fails as TakeManifest::save().
    [[nodiscard]] Result<void> write(const TakeManifest& manifest) const;
    // Deletes the folder and all it holds; failures are ignored. Call it only once the media is safe elsewhere.
    void remove();
    // Gives the folder up as a stopped program would: its files stay and anyone may claim it (the offer to recover
    // a take kept after a failed save, in this same program). Nothing more is written through this object.
    void release();

private:
    TakeFolder(QString path, std::unique_ptr<QLockFile> lock);

    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace vorlen
