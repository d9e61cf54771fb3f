#pragma once

#include "Agent/Framework/AgentError.h"

#include <QString>

#include <optional>

namespace vorlen {

class AgentHost;

// Turns a tool's loose "project" argument (left out, "this project", a path, a bundle name, a document title)
// into the folder of one project bundle, preferring what the user is looking at. Every failure is
// AgentError::notFound with a message telling the client what to pass instead.
// Paths are absolute file paths; two bundles are the same project when their canonical() paths are equal.
// Thread: main thread (reads the host); absolute() and canonical() on any thread. Blocks on disk: lists the
// projects folder and, when searching by title, reads up to 300 documents.
class ProjectResolver {
public:
    ProjectResolver() = delete;

    // Empty, absent or an alias ("current", "this", "this project", "the project", "frontmost", "active",
    // "open", "current project", any case): the host's frontmost project, else its first open one, else the
    // most recently modified bundle of the projects folder. A text with "/", a leading "~", ending ".vorlen"
    // (any case) or "project.json": resolvePath(). Anything else: resolveName().
    [[nodiscard]] static AgentResult<QString> resolve(const std::optional<QString>& argument, const AgentHost& host);

    // A path to a bundle folder (any folder holding project.json) or to its project.json; when nothing exists
    // there, the same path with ".vorlen" appended. Returns the canonical bundle folder.
    [[nodiscard]] static AgentResult<QString> resolvePath(const QString& text);

    // By name among the host's open projects, then the bundles of the projects folder (case-insensitive): an
    // equal folder name, then an equal document name (first 300 candidates), then the one folder name that
    // contains it.
    [[nodiscard]] static AgentResult<QString> resolveName(const QString& name, const AgentHost& host);

    // `text` with a leading "~" expanded; a relative path is appended to the working folder. Nothing is cleaned
    // ("." and ".." stay). Never fails.
    static QString absolute(const QString& text);

    // `path` with "." and ".." removed (lexically), then symbolic links resolved as far as the path exists.
    // Never fails.
    static QString canonical(const QString& path);
};

} // namespace vorlen
