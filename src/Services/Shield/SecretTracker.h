#pragma once

#include "Services/Shield/SecretScanTypes.h"

#include <QImage>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// A frame shown between two read frames whose picture changed (something moved), in 8-bit grey.
// Thread: a plain value.
struct ChangedFrame {
    double time = 0; // source seconds
    QImage picture;
};

// Follows the secrets of a scan's read frames, in time order, into redactions (one per secret on screen, with
// keys where it moved). Recognition noise, partial readings and up to `maxMissed` read frames without a sighting
// are tolerated. Given the frames' pictures, a secret recognition missed on a frame is looked for by its pixels:
// while the picture it was read from is still there (in place or scrolled), its mask holds, whole. Given the
// changed frames shown between two reads, a secret's mask follows its pixels there frame by frame, so a scroll or
// a jump moves the mask in the frame that moves the text. A secret scrolled partly past an edge (under a bar, out
// of a view or off the picture) is followed by the part still in view, until too little of it shows to be read.
// Rectangles are fractions of the recording frame, origin top left; times source seconds.
// Thread: one thread at a time.
class SecretTracker {
public:
    // `start` is the start of the scanned range; `frameDuration` one frame of the recording in seconds.
    SecretTracker(double start, double frameDuration, int maxMissed);
    ~SecretTracker();
    SecretTracker(SecretTracker&&) noexcept;
    SecretTracker& operator=(SecretTracker&&) noexcept;
    SecretTracker(const SecretTracker&) = delete;
    SecretTracker& operator=(const SecretTracker&) = delete;

    // The next read frame, later than every frame added before. `picture`: the frame in 8-bit grey
    // (Format_Grayscale8) at any size, the same for every frame; null when there is none (no pixel checks then).
    // `between`: the frames after the frame added before and before this one whose picture changed, in time
    // order, each picture like `picture`.
    void add(ScannedFrame frame, const QImage& picture = QImage(), const std::vector<ChangedFrame>& between = {});
    // The redactions by sourceStart; `end` is the end of the scanned range. The tracker is spent afterwards.
    std::vector<Redaction> finish(double end);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vorlen
