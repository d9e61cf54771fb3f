#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace vorlen {

// One piece of recognised text (a word) and where it stands.
// Thread: a plain value.
struct RecognizedText {
    QString text;
    // The piece's box in fractions 0…1 of the picture, origin top left, y down.
    QRectF box;
    // One box per character (extended grapheme cluster) of `text`, in the same units; empty when the engine
    // could not tell where each character stands.
    std::vector<QRectF> characterBoxes;

    bool operator==(const RecognizedText&) const = default;
};

// Reads the text shown in a picture (screen content: code, terminals, forms), English, without language
// correction, so that random-looking strings come back as they are shown.
// Thread: one thread at a time; a scan gives each worker its own recognizer.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The pieces of text in `picture` (any format), in the engine's reading order; pieces lower than
    // `minimumTextHeight` pixels are left out. Fails when the engine cannot read the picture (a null picture,
    // the engine failing). Slow: around a second for a full-HD screen on one core.
    [[nodiscard]] virtual Result<std::vector<RecognizedText>> recognize(const QImage& picture,
                                                                        double minimumTextHeight) = 0;
};

// Makes recognizers; each scan or audit asks for one per worker.
// Thread: any thread.
class TextRecognizerFactory {
public:
    virtual ~TextRecognizerFactory() = default;
    // Fails with "Text recognition is unavailable: …" when the engine or its language data is missing.
    [[nodiscard]] virtual Result<std::unique_ptr<TextRecognizer>> make() const = 0;
};

// Tesseract 5 (LSTM, English data of tesseract-ocr-eng), one engine per recognizer, each using one core.
// Dark grounds are inverted where they are (a dark terminal beside a light editor), and there a coloured picture is
// read by the brightest channel of each pixel, so text in pure red or blue keeps its contrast. Pictures up to
// 1600 px high are read at twice their size, and dark strokes are thickened vertically before reading: thin
// underscores and strokes of 12–16 px screen text survive that way. Taller pictures are read at their own size, and
// the areas where that reading found rows under 24 px are read again at twice their size. A line read enlarged with
// little confidence is read again alone at the picture's own size (some faces' digits read as letters when
// enlarged), and the surer reading kept. Words that Tesseract cuts at the blank around a hyphen, underscore or full
// stop of a monospaced font are joined again, and every word is as tall as its text line.
class TesseractRecognizerFactory final : public TextRecognizerFactory {
public:
    // How the engine lays out what it reads.
    enum class Layout {
        // Blocks and columns found on the page, each read to its end before the next: words come in blocks, so
        // callers that need rows put them together themselves (the shield's line assembly).
        page,
        // The picture read as one block of lines, top to bottom, each row left to right across any gap: a table
        // or a terminal listing keeps its rows.
        rows,
    };

    explicit TesseractRecognizerFactory(Layout layout = Layout::page) : layout_(layout) {}
    [[nodiscard]] Result<std::unique_ptr<TextRecognizer>> make() const override;

private:
    Layout layout_;
};

} // namespace vorlen
