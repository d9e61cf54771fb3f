#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace vorlen {

// `vorlen thumbnail [-s SIZE] <bundle> <out.png>`: the freedesktop thumbnailer for project bundles. File managers
// run it through the installed vorlen.thumbnailer with the size they want, the bundle's path (or a file URI) and
// the PNG to write.
// Thread: any thread; blocks while it reads, renders and writes.
class ThumbnailCommand {
public:
    ThumbnailCommand() = delete;

    // Size when -s is not given, in pixels.
    static constexpr int kDefaultSize = 256;

    // Writes the bundle's picture scaled down (never up) to fit SIZE × SIZE. Usage errors print a usage line and
    // return 2; a folder that is no project, or a picture that cannot be made or written, prints "error: " and the
    // reason to standard error and returns 1.
    static int run(const QStringList& arguments);

    // The bundle's picture: its file preview (ProjectBundle::filePreviewPath) or, when it has none, a frame of the
    // project rendered as the editor's preview would show it. Fails when the folder is no project or nothing
    // can be drawn. Slow when it renders.
    [[nodiscard]] static Result<QImage> picture(const QString& bundle, int size);
};

} // namespace vorlen
