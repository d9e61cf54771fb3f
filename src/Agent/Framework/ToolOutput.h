#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QImage;

namespace vorlen {

// One encoded picture a tool returns beside its JSON.
// Thread: a plain value.
struct AgentImage {
    QByteArray data;  // the encoded file, e.g. PNG
    QString mimeType; // its media type, e.g. "image/png"

    bool operator==(const AgentImage&) const = default;

    // Largest encoded image a tool returns: 6 MiB. Protocol clients read one answer as one line and give up on
    // lines over 10 MiB (a common client limit); Base64 makes 6 MiB into 8 MiB, leaving room for the JSON.
    // The budget is for a whole answer: a tool that returns several pictures divides it among them.
    static constexpr qsizetype kMaxImageBytes = 6 * 1024 * 1024;

    // The picture as PNG ("image/png"). When the PNG is larger than `maxBytes`, the picture is scaled down
    // (keeping its aspect ratio, smooth) until it fits; a file a tool writes elsewhere keeps the full size.
    // Fails for a null picture, when PNG encoding fails, or when no size of at least 1 x 1 fits `maxBytes`.
    // Slow for large pictures (encodes at least once, more when it must shrink).
    static Result<AgentImage> png(const QImage& image, qsizetype maxBytes = kMaxImageBytes);
};

// What a tool answers: a JSON value and zero or more images.
// Thread: a plain value; the conversions are pure and run on any thread.
struct ToolOutput {
    JSONValue json;
    std::vector<AgentImage> images;

    bool operator==(const ToolOutput&) const = default;

    // The form that crosses the local socket: {"json": json, "images": [{"data": Base64, "mimeType": ...}]};
    // "images" is present (empty) when there are none.
    JSONValue wire() const;
    // Inverse of wire(); never fails. A value that is not an object, or has no "json", reads as null json.
    // Image entries that are not non-empty objects with a string "data" in strict Base64 (no line breaks, no
    // characters outside the alphabet) are skipped; a missing or non-string "mimeType" reads as "image/png".
    static ToolOutput fromWire(const JSONValue& wire);
};

} // namespace vorlen
