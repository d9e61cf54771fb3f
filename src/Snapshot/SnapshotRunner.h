#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace vorlen {

// Renders named views of the application ("scenes") to PNG files without a person, for a "--snapshot" launch:
//
//   --snapshot <name|all|list> <out-folder> [project]
//
// <name> is "list", "all", a scene name, "movie:<script>", or several scene names and movies separated by commas.
// Each scene is made fresh, laid out at its registered size, given 30 layout-and-draw passes 100 ms apart to let its
// asynchronous work settle, then drawn once into `<out-folder>/<name>.png`. Long lists are spread over worker
// processes that render their share the same way; the lines come out in list order.
// Thread: main thread only.
namespace SnapshotRunner {

using Maker = std::function<QWidget*(const std::optional<QString>& project)>;

struct Provider {
    QSize size;
    // A new root widget, owned by the caller, for one rendering; `project` is the command line's optional bundle.
    Maker make;
};

// Stores the scene, replacing one of the same name.
void add(const QString& name, QSize size, Maker make);
const std::map<QString, Provider>& providers();

// What a "--snapshot" command line asks for. `names` is the work list ("all" already expanded into the sorted
// registered names); `folder` is absolute.
struct Request {
    enum class Kind { usage, list, render };
    Kind kind = Kind::usage;
    QStringList names;
    QString folder;
    std::optional<QString> project;
};
// A scene's widget may set this property while its asynchronous work is still under way (a project being built);
// the runner then goes on settling, up to 60 s more, until it is cleared.
inline constexpr const char* kPendingProperty = "snapshotPending";

// Reads the first "--snapshot" and what follows it; fewer than two operands ask for the usage text.
Request parse(const QStringList& arguments, const QString& workingFolder);

inline constexpr const char* kUsage = "usage: Vorlen --snapshot <name|all|list> <out-folder> [project]\n";

// The whole snapshot launch: turns the process's snapshot mode on (Platform/Process/SnapshotMode.h), registers every
// scene set, then prints the usage, the list or renders the work list.
// Ends the application itself: status 0 when every entry was rendered and written; 1 for a bad command line (the
// usage text), an unknown name or a file that could not be written (each said on standard error).
void run(const QStringList& arguments);

// Renders one scene into `file`; false (with the reason on standard error) when nothing could be written.
bool render(const Provider& provider, const std::optional<QString>& project, const QString& file);

// Draws `widget` as it is now laid out at `size`, after the settling passes; for the scripted movie too.
void settle(QWidget& widget, int passes);

// Settles a shown scene before it is drawn: `passes` settling passes, then on while the scene says its work is still
// under way (kPendingProperty).
void settleScene(QWidget& widget, int passes);

} // namespace SnapshotRunner

} // namespace vorlen
