#pragma once

#include <QString>

namespace vorlen::AgentEnvironment {

// Settings every agent process reads (bridge server, protocol server, agent command line, assistant).
// Environment variables are read again at every call; nothing is cached.
// Thread: any thread.

// VORLEN_AGENT_SOCKET when set and not empty (a leading "~" expanded); otherwise "vorlen/agent.sock" in
// $XDG_RUNTIME_DIR when that is set, else "agent.sock" in the application-support folder
// ($XDG_DATA_HOME/Vorlen, default ~/.local/share/Vorlen).
QString socketPath();

// The running executable (/proc/self/exe), or the `vorlen` launcher beside it when the running file is
// `vorlen-engine`; else the program path as invoked; else "/usr/bin/vorlen".
QString executablePath();

// "app.vorlen.Vorlen": the application's identifier and preferences domain.
QString appBundleID();

// VORLEN_PROJECTS_FOLDER when set and not empty (a leading "~" expanded, made absolute); otherwise
// Prefs::projectsFolder(). The folder and its missing parents are created at every call; a failure to create
// them is ignored and the path still returned. Never fails.
QString projectsFolder();

// True exactly when VORLEN_AGENT_NO_BRIDGE is "1" ("true", "yes" and absence give false).
bool bridgeDisabled();

// The application version (QCoreApplication::applicationVersion()); "dev" when none is set.
QString version();

// Lets this process see the preferences the application stored. Every process here reads the one preferences
// file, so there is nothing to do; kept for the verbs that call it at start.
void adoptAppPreferences();

} // namespace vorlen::AgentEnvironment
