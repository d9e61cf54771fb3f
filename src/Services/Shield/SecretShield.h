#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Platform/Vision/TextRecognizer.h"
#include "Services/Shield/SecretScanner.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

// Turns scans of a project's screen recording into its mask overlays, and audits rendered output for secrets
// still readable. Rectangles of tracks are fractions of the recording frame; overlay rectangles fractions of the
// canvas; both with the origin at the top left.
// Thread: stateless; apply() and the other pure functions on any thread (the caller owns the project);
// scan() and audit() block their caller.
namespace SecretShield {

// How a merge changed the project's masks.
struct MergeSummary {
    int added = 0;   // masks appended for findings that matched none
    int updated = 0; // masks a finding was merged into
    int removed = 0; // pending scan masks dropped first (replacePending)
    int total = 0;   // masks in the project afterwards
    int pending = 0; // of those, pending review

    bool operator==(const MergeSummary&) const = default;
};

// The screen recording of `project`: an absolute screenFile as it is, a relative one inside `bundle`. Nothing
// without a recording, and nothing for a relative path that leads out of the bundle ("../..").
std::optional<QString> screenPath(const Project& project, const QString& bundle);

// The frame scan of the project's screen recording. Fails with noScreenRecording() when there is no recording
// or its file is missing; otherwise as SecretScanner::scan.
[[nodiscard]] Result<SecretScanResult> scan(const Project& project, const QString& bundle,
                                            const SecretScanOptions& options, const SecretScanner::Progress& progress,
                                            const TextRecognizerFactory& recognizers,
                                            const std::atomic<bool>* cancel = nullptr);

// Merges `result` into the project's masks: a finding with the fingerprint of a scan mask whose span overlaps or
// lies within 0.5 s of it updates that mask (keeping its review status and style); others become new masks
// (accepted with `autoAccept`). A mask the user reshaped (Redaction::userAdjusted) keeps its track; the finding only
// adds keys before or after it. With `replacePending`, pending scan masks are removed first, but only those the
// user left alone that lie wholly inside `scannedRange` (source seconds; the whole recording when absent): a scan
// cannot vouch for what it did not read. Replaces the project's scan record and refreshes mask times. Never fails.
MergeSummary apply(const SecretScanResult& result, Project& project, bool replacePending, bool autoAccept,
                   std::optional<std::pair<double, double>> scannedRange = std::nullopt);

// A new blur overlay carrying `redaction`, timed from where its span plays and boxed around its whole track.
// Not added to the project.
Overlay overlay(const Redaction& redaction, const Project& project);

// A rectangle of the recording frame as a rectangle of the canvas (unzoomed layout, not clamped); the zero
// rectangle for a null rectangle or an empty canvas.
QRectF canvasRect(const QRectF& recordingRect, const Project& project);

// A mask drawn by hand: accepted, kind manual, fingerprint "manual-" and 8 random hex digits.
Overlay manual(const Project& project, double sourceStart, double sourceEnd, const QRectF& rect, RedactionStyle style);

// A secret still readable in rendered output.
struct Leak {
    // How the audit knows: text recognition read the secret in the output, or read it in the unmasked frame where
    // the masks shown cover only part of it, or where none of them covers any of it.
    enum class Evidence { recognised, uncovered, unmasked };

    double time = 0; // timeline seconds of the frame
    SecretKind kind = SecretKind::apiKey;
    QString preview; // masked, never the secret
    QString fingerprint;
    std::optional<QUuid> overlayID; // the not-rejected mask with this fingerprint, if any
    Evidence evidence = Evidence::recognised;

    bool operator==(const Leak&) const = default;
};

struct AuditReport {
    std::vector<double> times;
    std::vector<Leak> leaks;
    // Times the audit could not check in full: no frame came back, recognition failed, or a mask's box could
    // not be compared with the unmasked picture. Nothing is known to be clean there.
    std::vector<double> unread;
    double seconds = 0;

    // Nothing leaks and every time was checked.
    bool clean() const { return leaks.empty() && unread.empty(); }
};

// The timeline times to check: three around every stretch where a not-rejected mask plays, plus every `every`
// seconds when given; clamped into the timeline, sorted, thinned to > 0.03 s apart.
std::vector<double> auditTimes(const Project& project, std::optional<double> every);
// auditTimes() and, for every not-rejected mask, each timeline time that shows one of its track's keys (the
// frames where its secret was seen), clamped, sorted and thinned alike.
std::vector<double> checkTimes(const Project& project, std::optional<double> every);

// checkTimes() and every frame a scan reads of the output (SecretScanner::changeTimes): of the exported movie
// when given (its times are timeline times), else of the screen recording, at each timeline time that shows it.
// What no mask covers is checked too, wherever the picture changed. Fails when the movie cannot be decoded.
[[nodiscard]] Result<std::vector<double>> readTimes(const Project& project, const QString& bundle,
                                                    std::optional<double> every, const std::optional<QString>& exported,
                                                    const SecretScanOptions& options);

// Renders output frames at the given timeline times, one picture per time (may return fewer; must not return
// more than asked for).
using FrameRenderer = std::function<Result<std::vector<QImage>>(const std::vector<double>& times, int width)>;
// Where a mask's secret lies in the output frame at a timeline time, in pixels of a frame of `size`; nothing when
// the mask is not active there or the frame shows no recording.
using MaskPlacer = std::function<std::optional<QRectF>(double time, QSize size, const Redaction& redaction)>;

// What the audit looks at.
struct AuditFrames {
    FrameRenderer output; // the frames as exported
    // The same frames with every mask left out, at the width asked for: the output's, and more where the render
    // shows the screen smaller than it was recorded; with `place`, every mask's box in `output` is held against it.
    // Either empty: boxes are not compared, and every time where a mask is active is unread.
    FrameRenderer unmasked;
    MaskPlacer place;
};

// The placer of the frame renderer for `project` with its recorded `events` (the cursor steers the zoom).
MaskPlacer placer(const Project& project, const RecordingEvents& events);
// `project` for the unmasked frames: without its masks and without anything drawn over the screen (cursor,
// overlays, camera, captions, keystrokes), so that only the recording's own pixels can match the output in a
// mask's box.
Project unmaskedReference(Project project);
// Frames of a movie file (an export) at timeline times, each scaled to `width`. Fails when the file cannot be
// opened; a time past its end gives no picture (and the frames after it none either).
FrameRenderer movieFrames(const QString& path);

// Renders `times` in batches of 8 and checks each frame twice. Every secret recognition reads in the output is a
// leak unless a mask with its fingerprint was allowed (rejected), masked or not. Text read inside the masks is one
// only when it carries a mask's fingerprint, reads like a secret read there in the unmasked frame or holds half of
// one; else it is the blur read as letters, and so is text read across a mask's edge where the unmasked frame shows
// no secret under the read but masked ones. And every secret read in the unmasked frame, all of its ink, must lie
// under the masks shown: one they cover only in part (solid blocks, such as a text cursor, aside) is a leak (evidence
// uncovered), and so is one no mask touches (evidence unmasked). A token's ink ends at a blank a character cell wide;
// a string called random by its look alone counts only when its rows, read again on their own, show a secret there
// too. A leak always comes from text that was read. A time that could not be checked in full goes into `unread`,
// never counted clean.
// Where the output shows the screen smaller than it was recorded (styled padding), the unmasked frames are read once
// more, rendered wider (up to twice), at the recording's own scale: the findings told by a format of their own read
// there and nowhere at the output's size must lie under the masks too.
// Fails with the renderer's error and with the recognizer's error when recognition cannot start. `width` absent:
// the canvas width, at most 3840.
[[nodiscard]] Result<AuditReport> audit(const Project& project, const std::vector<double>& times,
                                        std::optional<int> width, const SecretScanOptions& options,
                                        const AuditFrames& frames, const TextRecognizerFactory& recognizers);

} // namespace SecretShield

} // namespace vorlen
