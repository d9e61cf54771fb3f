#pragma once

#include "Base/Result.h"

#include <QString>

#include <memory>

class QTemporaryDir;

namespace vorlen {

// A project bundle built under a hidden temporary name (".vorlen-build-" and six characters, which no listing
// takes for a bundle) in the folder it is meant for, and moved to its real name in one step once complete. A
// failure half-way, or a process killed half-way, never leaves a half-built bundle where projects are listed.
// Thread: one thread at a time; move it, don't share it.
class StagedBundle {
public:
    // Makes `parentFolder` (with its missing parents) and, inside it, the hidden folder with the empty folders
    // "media" and "cache". Fails with Error::Code::io naming the folder that cannot be made.
    [[nodiscard]] static Result<StagedBundle> begin(const QString& parentFolder);

    StagedBundle(StagedBundle&&) noexcept;
    StagedBundle& operator=(StagedBundle&&) noexcept;
    // Removes the hidden folder and all it holds unless commit() succeeded.
    ~StagedBundle();

    // The hidden folder to write the bundle's files into.
    QString path() const;

    // Claims the bundle's name with ProjectBundle::create(name, parent folder) (" 2", " 3" ... when it is taken)
    // and moves the hidden folder there, with the permissions a new bundle gets. Returns the bundle's path. Fails,
    // removing the claimed name again, when the move fails; the hidden folder is then removed by the destructor.
    // Call it once.
    [[nodiscard]] Result<QString> commit(const QString& name);

private:
    StagedBundle(std::unique_ptr<QTemporaryDir> folder, QString parentFolder);

    std::unique_ptr<QTemporaryDir> folder_;
    QString parentFolder_;
};

} // namespace vorlen
