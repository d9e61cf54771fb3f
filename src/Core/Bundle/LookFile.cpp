/*
 * Turns a look file into a StylePreset and back, and holds the numbers of a look to fixed ranges.
 * read() refuses the file by kind and size before it opens it, then goes from bytes to JSON to a
 * preset, and hands the result to safe() as its last step, so its callers get a look already held
 * to the ranges. write() does not call safe(): it encodes the look as given and leaves the
 * replacing of the file to AtomicFile. No state is kept between calls.
 */
#include "Core/Bundle/LookFile.h"

#include "Base/Coding.h"
#include "Base/JSONValue.h"
#include "Platform/Process/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

// `value` within [low, high]; `fallback` when it is not a number at all.
void holdLookValue(double& value, double low, double high, double fallback)
{
    // The finite test comes first because std::clamp would let NaN through unchanged. Infinity
    // also takes the fallback, not the nearer bound. The fallback itself is not clamped, so
    // callers must pass one that lies in range.
    value = std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

bool isUsableLookPicture(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isReadable() && info.size() <= LookFile::kMaxPictureBytes;
}

} // namespace

Result<StylePreset> LookFile::read(const QString& path)
{
    const QFileInfo info(path);
    // A FIFO or a device would block the reader or never end.
    if (!info.isFile()) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The look file %1 cannot be found.").arg(quotedForMessage(path)));
    }
    if (info.size() > kMaxBytes) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The file %1 is too large to be a look.").arg(quotedForMessage(path)));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The look file %1 cannot be read.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    // Asking for one byte more than the limit shows whether the file grew after the size check
    // above. With exactly kMaxBytes, such a file would be cut off silently and then fail as bad
    // JSON.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxBytes) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The look file %1 cannot be read.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    // Bad JSON and JSON that does not describe a look give the same main message; the detail from
    // the parser or decoder tells them apart.
    const auto refused = [&path](const Error& error) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("%1 isn't a Vorlen look file.").arg(quotedForMessage(path)), error.message);
    };
    auto json = JSONValue::parse(bytes);
    if (!json) {
        return refused(json.error());
    }
    auto look = decodeDocument<StylePreset>(*json);
    if (!look) {
        return refused(look.error());
    }
    return safe(std::move(look).value());
}

Result<void> LookFile::write(const QString& path, const StylePreset& look)
{
    // Encoding is finished before the path is touched, so a look that cannot be encoded leaves the
    // file there as it was.
    auto json = encodeDocument(look);
    if (!json) {
        return Error::make(Error::Code::encoding,
                           QStringLiteral("The look cannot be written to %1.").arg(quotedForMessage(path)),
                           json.error().message);
    }
    return AtomicFile::write(path, json->pretty());
}

StylePreset LookFile::safe(StylePreset look)
{
    const StylePreset defaults;

    BackgroundSettings& background = look.background;
    // Angles are clamped, not wrapped: 400 becomes 360, not 40.
    holdLookValue(background.gradientAngle, -360, 360, defaults.background.gradientAngle);
    holdLookValue(background.padding, 0, 0.45, defaults.background.padding);
    holdLookValue(background.blur, 0, 100, defaults.background.blur);
    // Only the path is dropped when the picture cannot be used. The look is still accepted, with
    // its other background settings as they are.
    if (background.imagePath && !isUsableLookPicture(*background.imagePath)) {
        background.imagePath.reset();
    }

    ScreenStyle& screen = look.screen;
    holdLookValue(screen.radius, 0, 200, defaults.screen.radius);
    holdLookValue(screen.shadowOpacity, 0, 1, defaults.screen.shadowOpacity);
    holdLookValue(screen.borderWidth, 0, 50, defaults.screen.borderWidth);

    CursorSettings& cursor = look.cursor;
    holdLookValue(cursor.size, 0.2, 8, defaults.cursor.size);
    holdLookValue(cursor.smoothing, 0, 1, defaults.cursor.smoothing);
    holdLookValue(cursor.idleDelay, 0, 60, defaults.cursor.idleDelay);

    CameraSettings& camera = look.camera;
    holdLookValue(camera.size, 0.02, 1, defaults.camera.size);
    holdLookValue(camera.roundness, 0, 540, defaults.camera.roundness);
    holdLookValue(camera.opacity, 0, 1, defaults.camera.opacity);
    holdLookValue(camera.borderWidth, 0, 50, defaults.camera.borderWidth);
    holdLookValue(camera.shadowRadius, 0, 100, defaults.camera.shadowRadius);
    holdLookValue(camera.shadowOpacity, 0, 1, defaults.camera.shadowOpacity);
    holdLookValue(camera.margin, 0, 0.45, defaults.camera.margin);
    // A look without an anchor stays without one. Each coordinate is held on its own, with the
    // middle as fallback: (NaN, 1.4) becomes (0.5, 1).
    if (camera.anchor) {
        double x = camera.anchor->x();
        double y = camera.anchor->y();
        holdLookValue(x, 0, 1, 0.5);
        holdLookValue(y, 0, 1, 0.5);
        camera.anchor = QPointF(x, y);
    }

    KeystrokeSettings& keystrokes = look.keystrokes;
    holdLookValue(keystrokes.duration, 0.1, 30, defaults.keystrokes.duration);
    holdLookValue(keystrokes.size, 8, 400, defaults.keystrokes.size);
    holdLookValue(keystrokes.padding, 0, 540, defaults.keystrokes.padding);
    holdLookValue(keystrokes.opacity, 0, 1, defaults.keystrokes.opacity);

    CanvasSettings& canvas = look.canvas;
    canvas.customWidth = std::clamp(canvas.customWidth, CanvasSettings::kMinCustomSide, CanvasSettings::kMaxSide);
    canvas.customHeight = std::clamp(canvas.customHeight, CanvasSettings::kMinCustomSide, CanvasSettings::kMaxSide);

    // The fallbacks come from a fresh AutoZoomSettings, not from the default preset, whose own
    // autoZoom is optional and may hold nothing to read.
    if (look.autoZoom) {
        const AutoZoomSettings zoomDefaults;
        holdLookValue(look.autoZoom->intensity, 1, 8, zoomDefaults.intensity);
        holdLookValue(look.autoZoom->cameraScale, 0.1, 4, zoomDefaults.cameraScale);
        holdLookValue(look.autoZoom->snapToEdge, 0, 1, zoomDefaults.snapToEdge);
    }
    return look;
}

} // namespace vorlen
