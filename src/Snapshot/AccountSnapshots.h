#pragma once

namespace vorlen {

struct SettingsHooks;

// The sign-in window's scenes ("account.signin*") on a sign-in model that reaches no backend, and the Account pane
// signed in with a sample session, usage and computers ("settings.account.signedin"). No request is made and no
// stored session is read or written.
// Thread: main thread only.
namespace AccountSnapshots {

void add();
// The settings window's hooks for snapshots: the real Account pane over the process's account.
SettingsHooks settingsHooks();

} // namespace AccountSnapshots

} // namespace vorlen
