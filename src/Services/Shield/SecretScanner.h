#pragma once

#include "Base/Result.h"
#include "Platform/Vision/TextRecognizer.h"
#include "Services/Shield/SecretScanTypes.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

// Scans a screen recording for secrets: decodes it once, reads the text of the frames whose picture changed
// (at most every `interval`, at once on scene changes; of such a frame only the rows that changed since the last
// read, and the whole frame at least every 10 s), detects secrets in every text line and follows each through
// the recording into a Redaction (SecretTracker). The frames between two reads whose picture changed are kept in
// grey (up to 48 MB of them; a frame that would pass that is read) so that a mask follows its secret's pixels
// there frame by frame: a scroll or a page jump moves the mask on the frame that moves the text. Rectangles are
// fractions of the recording frame, origin top left.
// Thread: stateless; scan() blocks its caller and runs recognition on worker threads of its own.
namespace SecretScanner {

using Progress = std::function<void(double fraction)>;

// The whole scan. `progress` gets 0…0.99 while frames are decoded and one final 1.0 when the result is ready; it
// is called from the scanning thread. Stops with Error::Code::cancelled when `cancel` becomes true. Fails with
// the recognizer factory's error when text recognition cannot start, with noVideoTrack for a file without
// video, with the reader's error for an unreadable file or one that is not a MOV, MP4, Matroska or WebM movie
// (a recording may come from anyone: other demuxers are never tried), and with "Text recognition failed on every
// frame read." when no frame could be read at all. Slow: decodes every frame in the range; only the frames read
// are converted (to colour and grey, on the recognition workers).
[[nodiscard]] Result<SecretScanResult> scan(const QString& movie, const SecretScanOptions& options,
                                            const Progress& progress, const TextRecognizerFactory& recognizers,
                                            const std::atomic<bool>* cancel = nullptr);

// The times (seconds of `movie`) of the frames a scan with `options` reads: the first, and every picture that
// changed, as often as the scan reads it. Nothing is recognised. Fails when the movie cannot be decoded; stops with
// Error::Code::cancelled when `cancel` becomes true. Slow: decodes every frame.
[[nodiscard]] Result<std::vector<double>> changeTimes(const QString& movie, const SecretScanOptions& options,
                                                      const std::atomic<bool>* cancel = nullptr);

// Brightness of a 64 × 40 grid of cells laid over `frame` (row by row from the top), each the mean of
// (54 R + 183 G + 19 B) >> 8 over about 8 × 8 sampled pixels; empty for a null frame.
std::vector<float> signature(const QImage& frame);

// One recognised row of text: its pieces joined by single spaces, and where each piece starts in it.
struct TextPiece {
    RecognizedText piece;
    qsizetype offset = 0; // characters into the line's text
};
struct AssembledLine {
    QString text;
    std::vector<TextPiece> pieces;
};

// The secrets visible in `picture` (pixel size `size`). Fails when recognition fails: a frame that could not be
// read is never reported as clean.
[[nodiscard]] Result<std::vector<SecretSighting>> read(TextRecognizer& recognizer, const QImage& picture,
                                                       const SecretScanOptions& options);
// Whether a region of the picture (fractions, origin top left) holds marks such as letters, not only ground.
using Marks = std::function<bool(const QRectF& region)>;
// The secrets in recognised pieces of a picture of `size` pixels. A secret that a terminal or an editor wrapped onto
// the next row is found on each row it occupies, each part a sighting of its own; `marked` (when given) tells a
// blank between two words from letters that recognition skipped. `inked` (when given) tells whether a region holds
// any ink at all: a token's mask then reaches over the character cells its run goes on in after the last character
// recognition read, up to the first blank (and no further than a token of known length reaches).
std::vector<SecretSighting> sightings(const std::vector<RecognizedText>& pieces, QSizeF size,
                                      const SecretScanOptions& options, const Marks& marked = {},
                                      const Marks& inked = {});
// Pieces side by side on one row joined into lines, one space between two pieces unless their boxes overlap (one
// word cut in two); `aspect` is the picture's width over its height.
std::vector<AssembledLine> assembleLines(const std::vector<RecognizedText>& pieces, double aspect);
// The box of characters [from, to) of `piece`; nothing when the piece has no character boxes.
std::optional<QRectF> matchBox(const RecognizedText& piece, qsizetype from, qsizetype to);
// `match` grown by a margin that follows the text height (of `match` and `lineBox`), clipped to the picture;
// the zero rectangle when nothing is left.
QRectF padded(const QRectF& match, const QRectF& lineBox, QSizeF size);

// Tracking across read frames (in time order) into redactions.
double similarity(const QString& a, const QString& b);
// How much of `secret` stands in `read`: one less the fewest characters to change, add or drop to turn some run of
// `read`'s characters into it, over its length. A secret half legible beside other letters is half there.
double likenessWithin(const QString& secret, const QString& read);
std::vector<Redaction> track(const std::vector<ScannedFrame>& frames, double start, double end, double frameDuration,
                             int maxMissed);

} // namespace SecretScanner

} // namespace vorlen
