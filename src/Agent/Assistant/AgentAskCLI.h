#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vorlen {

// `vorlen ask <project.vorlen> <words…>`: one request carried out on one project by the offline model on this
// computer, its transcript printed on standard output. Exit statuses: 0 done, 1 an error or a failed or refused
// tool, 2 too few arguments, 3 the offline model is not available.
// Thread: main thread only; run() blocks it while the event loop serves the turn.
namespace AgentAskCLI {

// The usage line, without its line break.
QString usageLine();
// main() on the event loop until it finishes; returns its status.
int run(const QStringList& arguments);
// Everything but the event loop: availability, one chat turn, the printout. `print` receives each line without
// its line break.
QCoro::Task<int> main(QStringList arguments, std::function<void(const QString&)> print);

} // namespace AgentAskCLI

} // namespace vorlen
