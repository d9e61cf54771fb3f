#pragma once

#include <QString>

#include <functional>

class QObject;

namespace vorlen {

// Shows `path` in the desktop's file manager, selected where the file manager supports it (the freedesktop
// FileManager1 interface on the session bus), else by opening the folder that holds it with xdg-open.
// `failed` runs on the calling thread with the reason when neither showed it: nothing answered on the bus and
// xdg-open could not be started or reported a failure (which it may do some time later, once the program it
// chose has ended). Nothing more is reported once `context` is destroyed.
// Thread: main thread; may wait up to a second for the session bus.
void revealInFileManager(const QString& path, QObject* context, std::function<void(const QString& reason)> failed);

// Whether showing a file can work on this desktop: a file manager owns, or can be started for, FileManager1 on the
// session bus, or xdg-mime names a program for folders. Asked on the first call, then remembered for the process.
// Thread: main thread; the first call may wait a few seconds.
bool fileManagerAnswers();

// Opens the folder `folder` itself in the desktop's file manager (FileManager1's ShowFolders, else xdg-open of the
// folder). Failures as revealInFileManager().
// Thread: main thread; may wait up to a second for the session bus.
void openFolderInFileManager(const QString& folder, QObject* context,
                             std::function<void(const QString& reason)> failed);

} // namespace vorlen
