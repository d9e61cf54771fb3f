#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// The product's mark, drawn at any pixel size: a rounded tile with a diagonal blue-magenta-orange gradient and a
// soft shadow below it, holding a dark screen with four white corner brackets and a red record dot. The same
// drawing is the desktop icon (make-icon, the hicolor PNGs the build installs), the ending card's and the
// watermark's mark.
// Thread: any thread.
class IconMaker {
public:
    IconMaker() = delete;

    // One file of the icon set: its name inside the folder and the side it is drawn at.
    struct IconFile {
        QString name;
        int pixels = 0;
    };

    // The mark on a transparent side × side frame (premultiplied ARGB32, sRGB). Nothing for a side of 0 or less,
    // or one whose frame cannot be had (sides beyond the frame limits of Platform/Image/Frame.h).
    static std::optional<QImage> draw(int side);

    // The ten files of an icon set in the order they are written: "icon_<b>x<b>.png" at b pixels and
    // "icon_<b>x<b>@2x.png" at 2b pixels for b = 16, 32, 128, 256, 512.
    static std::vector<IconFile> iconSet();

    // Writes the icon set into `folder` as PNG files, making the folder and its missing parents first; each file
    // is replaced whole or left as it was. Stops at the first file that cannot be drawn, encoded or written and
    // fails naming it (files written before it stay). Blocks while it draws (the 1024-pixel file is the most).
    [[nodiscard]] static Result<void> write(const QString& folder);
};

} // namespace vorlen
