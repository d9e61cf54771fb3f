#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vorlen {

class EditorModel;

// The editor's scenes ("editor.*" and "library"): the editor window over the command line's project with one
// inspector tab, panel, selection, edit or scan prepared, the export sheet in its two modes and the project library.
// Nothing is written to the project: its model runs in snapshot mode. VORLEN_SNAPSHOT_TIME (seconds) pins the
// playhead there while the scene settles.
// Thread: main thread only.
namespace EditorSnapshots {

void add();

// The project at `project` opened as an editor model in snapshot mode; none without a path or when the bundle cannot
// be opened. Blocks while the bundle is read, serving events meanwhile.
std::shared_ptr<EditorModel> makeModel(const std::optional<QString>& project);

} // namespace EditorSnapshots

} // namespace vorlen
