#pragma once

#include "Base/Result.h"
#include "Core/Document/StylePreset.h"

#include <QString>

namespace vorlen {

// The look file: one look's JSON, pretty-printed with sorted keys, named "<look>.vorlenpreset". Desktops know it
// as the type kMimeType (a kind of JSON) from the shared-mime-info package the install step puts in place.
// A look file comes from anywhere (a download, a mail attachment), so reading holds what it says to what the
// editor's own controls can set (safe()).
// Stateless. Thread: any thread; reading and writing block on the file.
class LookFile {
public:
    LookFile() = delete;

    static inline const QString kExtension = QStringLiteral("vorlenpreset");
    static inline const QString kMimeType = QStringLiteral("application/x-vorlen-preset");
    // A look is a few kilobytes; anything far larger is not one.
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    // A background picture named by an outside look is used only up to this size.
    static constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;

    // The look in the file at `path`, made safe(). Fails with notFound when there is no regular file there,
    // invalidArgument when it is larger than kMaxBytes, io when it cannot be read, and decoding when it is not
    // JSON or lacks "name" or one of the six style groups, or holds a value of the wrong kind; every message
    // names the file. Keys besides the eight are ignored; a missing or null "autoZoom" gives a look without one.
    [[nodiscard]] static Result<StylePreset> read(const QString& path);

    // Writes `look` as it is (name and autoZoom included) to `path`, replacing a file there; a failed write leaves
    // the previous file. Fails with encoding when the look holds a number that is not finite, and with
    // AtomicFile's io errors, naming the file.
    [[nodiscard]] static Result<void> write(const QString& path, const StylePreset& look);

    // `look` held to what the editor's controls can set: numbers that are not finite take the field's default,
    // sizes, distances and fractions are clamped to their ranges (a custom canvas to 16 … 8192 pixels), and a
    // background picture is kept only when it names, by absolute path, a regular readable file of at most
    // kMaxPictureBytes (a relative one would point into whichever project the look is put on).
    static StylePreset safe(StylePreset look);
};

} // namespace vorlen
