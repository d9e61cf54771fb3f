#pragma once

#include "Base/Error.h"
#include "Core/Document/Redaction.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vorlen {

// What a recording scan is asked for. Times are source seconds.
// Thread: a plain value.
struct SecretScanOptions {
    double interval = 0.25;     // shortest spacing of two reads of a picture that keeps changing
    double sceneChange = 0.15;  // fraction of signature cells that makes a frame a scene change, read at once
    std::set<SecretKind> kinds; // detectors to run; the constructor sets the nine detectable kinds
    double minConfidence = 0.5; // findings below are dropped
    int concurrency = 3;        // frames recognised at once; below 1 acts as 1
    // Part of the recording to scan; the whole recording when absent. Clamped to [0, duration] by the scan.
    std::optional<std::pair<double, double>> range;

    SecretScanOptions();
    bool operator==(const SecretScanOptions&) const = default;
};

// One secret seen on one frame.
// Thread: a plain value.
struct SecretSighting {
    SecretKind kind = SecretKind::apiKey;
    QString text;        // the matched text without white space
    QString fingerprint; // SecretDetector::fingerprint of the text
    QRectF rect;         // fractions of the recording frame, origin top left, padded for masking
    double confidence = 0;
    std::optional<QString> label;

    SecretSighting() = default;
    // Removes white space from `text` and fingerprints it.
    SecretSighting(SecretKind kind, const QString& text, const QRectF& rect, double confidence,
                   std::optional<QString> label = std::nullopt);
    bool operator==(const SecretSighting&) const = default;
};

// The sightings of one frame that was read.
// Thread: a plain value.
struct ScannedFrame {
    double time = 0;        // source seconds of the frame read
    double changeStart = 0; // when the change this read captures began (the range start for the first read)
    std::vector<SecretSighting> sightings;
};

// What a recording scan returns.
// Thread: a plain value.
struct SecretScanResult {
    std::vector<Redaction> redactions; // by sourceStart; pending, blurred, found by a scan
    std::int64_t framesDecoded = 0;
    std::int64_t framesRead = 0;
    std::vector<double> readTimes; // source seconds of every frame read, ascending
    // Frames handed to recognition that it could not read; they count in framesRead and add no sightings.
    std::int64_t framesFailed = 0;
    double duration = 0; // source seconds covered
    double seconds = 0;  // wall-clock seconds of the scan
    double interval = 0; // the options' interval
};

// Errors of the scan and the shield ("Vorlen.SecretShield" codes 1–3 and 10).
namespace SecretShieldErrors {
// Code 1: "<file name> has no video track".
Error noVideoTrack(const QString& fileName);
// Code 2/3: the frame reader refused to start or failed without a reason of its own.
Error readerRefused();
Error readerFailed();
// Code 10: "This project has no screen recording to scan."
Error noScreenRecording();
} // namespace SecretShieldErrors

} // namespace vorlen
