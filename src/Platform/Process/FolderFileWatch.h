#pragma once

#include "Base/Result.h"
#include "Platform/Process/FileDescriptor.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace vorlen {

// Reports changes of one file by watching its folder, so a file replaced by a rename (an atomic save, ours or
// another program's) stays watched, as does a file deleted and written again. Watches the file's whole writes
// (closed after writing), creation, deletion and renames to or from its name; temporary files beside it are not
// reported.
// Thread: the thread that made it, which must run an event loop; `changed` is emitted there.
class FolderFileWatch final : public QObject {
    Q_OBJECT

public:
    // Starts watching `fileName` inside `folder`. Fails with Error::Code::io (naming the folder and the system's
    // reason) when the folder cannot be watched: missing, unreadable, or no watches left.
    [[nodiscard]] static Result<std::unique_ptr<FolderFileWatch>> start(const QString& folder, const QString& fileName);
    ~FolderFileWatch() override;

signals:
    // One notice per batch of events read together; `replaced` when the file was created, deleted or renamed
    // (rather than written in place).
    void changed(bool replaced);

private:
    FolderFileWatch(FileDescriptor descriptor, QString fileName);
    void readEvents();

    FileDescriptor descriptor_;
    QString fileName_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vorlen
