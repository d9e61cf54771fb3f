#pragma once

// Whether this process is a developer snapshot run, which draws the application's views off screen into files.
// Such a run reads and writes no keyring, shows no modal box and leaves the person's stored state alone, so that
// its pictures are the same on every machine. The snapshot runner turns it on before it makes any view; it then
// stays on for the life of the process. The engine hands Qt none of its arguments, so this flag, not the argument
// list, is what every part asks.
// Thread: any thread.
#include <QDateTime>
#include <QString>

namespace vorlen::SnapshotMode {

bool isOn();
// Called by the snapshot runner once, before anything is drawn.
void turnOn();
// The current time, or in a snapshot run one fixed moment, for views that show a time of their own making (a sample
// file name), so that their pictures do not depend on when they were taken.
QDateTime now();
// The person's home folder, or in a snapshot run one stand-in, for views that show paths under it.
QString homePath();
// Sets the flag either way; for tests.
void setForTesting(bool isOn);

} // namespace vorlen::SnapshotMode
