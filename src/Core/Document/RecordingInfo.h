#pragma once

#include "Base/CGRectCodable.h"
#include "Base/Coding.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// The captured take a project was made from: its files (relative to the bundle folder, or absolute) and its
// geometry. Data only: names are not checked and no file is touched.
// Thread: a plain value.
struct RecordingInfo {
    QString screenFile = QStringLiteral("screen.mov");
    std::optional<QString> systemAudioFile;
    std::optional<QString> microphoneFile;
    std::optional<QString> cameraFile;
    // Absent when the take has no recorded events.
    std::optional<QString> eventsFile = QStringLiteral("events.json");
    // The camera picture for recording second t is the camera file's frame at t − cameraOffset.
    double cameraOffset = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double scale = 2.0;        // pixels per point of the captured screen
    CGRectCodable captureRect; // screen points
    double duration = 0;       // seconds
    double frameRate = 60.0;
    // Frames of the screen movie, and how many of them repeat the picture before them because the computer was too
    // busy to record it; absent when the take did not count them (an import, an older take, or one recovered without
    // its frame journal).
    std::optional<std::int64_t> frameCount;
    std::optional<std::int64_t> repeatedFrames;
    // "display", "window", "area", "device" or "import"; any text is accepted.
    QString sourceKind = QStringLiteral("display");
    QString targetName = QStringLiteral("Display");

    RecordingInfo() = default;
    // Every other field at its default: "screen.mov", "events.json", no audio or camera files, scale 2, 60 fps.
    RecordingInfo(std::int64_t pixelWidth, std::int64_t pixelHeight, const QRectF& captureRect, double duration);

    QSizeF pixelSize() const { return QSizeF(double(pixelWidth), double(pixelHeight)); }

    bool operator==(const RecordingInfo&) const = default;

    JSONValue toJSON() const;
    // The four file keys but "screenFile", "frameCount" and "repeatedFrames" may be missing or null and then read as
    // absent (no default applies: no "eventsFile" means no events file); the other ten keys are required.
    static RecordingInfo fromJSON(const DecodeNode& node);
};

} // namespace vorlen
