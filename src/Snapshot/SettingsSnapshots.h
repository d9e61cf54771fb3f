#pragma once

namespace vorlen {

// The settings window's scenes: one per pane of the sidebar ("settings.<pane>"), the other tabs of the keyboard
// and captions panes, two panes at full length and four with every group open.
// Thread: main thread only.
namespace SettingsSnapshots {

void add();

} // namespace SettingsSnapshots

} // namespace vorlen
