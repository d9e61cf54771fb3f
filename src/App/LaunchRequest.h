#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorlen {

// What starting `vorlen` without a verb asks of the application: the bundles, look files, movies and `vorlen:`
// links to open, and whether it is a background launch. Shared by the launcher (which hands it to a running
// application) and the engine.
// Thread: a plain value.
struct LaunchRequest {
    // Absolute, cleaned paths (a file URL turned into its path), `vorlen:` links as given; in argument order.
    QStringList open;
    // "--background": started with the desktop session rather than by the user.
    bool isBackground = false;

    bool operator==(const LaunchRequest&) const = default;

    // The request when every argument is the application's: "--background", a `vorlen:` link, a bundle or look
    // file path (which need not exist yet), a file URL, or the path of an existing file that contains "/" or "."
    // (a verb never does). None for anything else, so verbs and their arguments are never taken for files.
    // Relative paths are made absolute against `workingFolder`. No arguments at all are a request to show the
    // application.
    static std::optional<LaunchRequest> parse(const QStringList& arguments, const QString& workingFolder);
};

} // namespace vorlen
