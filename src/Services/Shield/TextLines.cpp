#include "Services/Shield/SecretScanner.h"

#include "Platform/Text/GraphemeText.h"
#include "Services/Shield/SecretDetector.h"

#include <algorithm>

namespace vorlen {

namespace SecretScanner {

namespace {

QRectF unite(const QRectF& a, const QRectF& b)
{
    if (a.isNull()) {
        return b;
    }
    if (b.isNull()) {
        return a;
    }
    return a.united(b);
}

std::optional<QRectF> boxOfCharacters(const RecognizedText& piece, qsizetype from, qsizetype to)
{
    if (piece.characterBoxes.empty() || from >= to || from < 0 ||
        to > static_cast<qsizetype>(piece.characterBoxes.size())) {
        return std::nullopt;
    }
    QRectF box;
    for (qsizetype i = from; i < to; ++i) {
        box = unite(box, piece.characterBoxes[static_cast<size_t>(i)]);
    }
    return box;
}

} // namespace

Result<std::vector<SecretSighting>> read(TextRecognizer& recognizer, const QImage& picture,
                                         const SecretScanOptions& options)
{
    const double height = picture.height();
    // Text lower than 8 pixels is ignored, but the floor never falls below 0.4 % of the picture height.
    const double minimumTextHeight = height <= 1 ? 8.0 : std::max(8.0, 0.004 * height);
    Result<std::vector<RecognizedText>> pieces = recognizer.recognize(picture, minimumTextHeight);
    if (!pieces) {
        return pieces.error();
    }
    return sightings(pieces.value(), QSizeF(picture.width(), picture.height()), options);
}

std::vector<SecretSighting> sightings(const std::vector<RecognizedText>& pieces, QSizeF size,
                                      const SecretScanOptions& options)
{
    const double aspect = size.width() / std::max(size.height(), 1.0);
    std::vector<SecretSighting> found;
    for (const AssembledLine& line : assembleLines(pieces, aspect)) {
        for (const SecretMatch& match : SecretDetector::detect(line.text, options.kinds)) {
            if (match.confidence < options.minConfidence) {
                continue;
            }
            const qsizetype lo = match.rangeStart;
            const qsizetype hi = match.rangeEnd;
            QRectF matchRect;
            QRectF lineRect;
            for (const TextPiece& entry : line.pieces) {
                const qsizetype count = GraphemeText(entry.piece.text).size();
                if (!(entry.offset < hi && lo < entry.offset + count)) {
                    continue;
                }
                const qsizetype a = std::max(lo, entry.offset) - entry.offset;
                const qsizetype b = std::min(hi, entry.offset + count) - entry.offset;
                matchRect = unite(matchRect, matchBox(entry.piece, a, b).value_or(entry.piece.box));
                lineRect = unite(lineRect, entry.piece.box);
            }
            if (matchRect.isNull()) {
                continue;
            }
            SecretSighting sighting(match.kind, match.text, padded(matchRect, lineRect, size), match.confidence,
                                    match.label);
            found.push_back(std::move(sighting));
        }
    }
    return found;
}

std::vector<AssembledLine> assembleLines(const std::vector<RecognizedText>& pieces, double aspect)
{
    std::vector<RecognizedText> sorted;
    for (const RecognizedText& piece : pieces) {
        if (!piece.text.isEmpty()) {
            sorted.push_back(piece);
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RecognizedText& a, const RecognizedText& b) { return a.box.left() < b.box.left(); });
    std::vector<AssembledLine> lines;
    for (const RecognizedText& piece : sorted) {
        const auto joins = [&](const AssembledLine& line) {
            const QRectF& p = piece.box;
            const QRectF& q = line.pieces.back().piece.box;
            const double minH = std::min(p.height(), q.height());
            const double maxH = std::max(p.height(), q.height());
            const double overlap = std::min(p.bottom(), q.bottom()) - std::max(p.top(), q.top());
            const double gap = aspect * (p.left() - q.right());
            return overlap > 0.6 * minH && maxH < 1.6 * minH && gap > -minH && gap < 1.8 * minH;
        };
        const auto line = std::find_if(lines.begin(), lines.end(), joins);
        if (line == lines.end()) {
            lines.push_back(AssembledLine{QString(), {TextPiece{piece, 0}}});
        } else {
            line->pieces.push_back(TextPiece{piece, 0});
        }
    }
    for (AssembledLine& line : lines) {
        qsizetype characters = 0;
        for (TextPiece& entry : line.pieces) {
            if (!line.text.isEmpty()) {
                line.text += u' ';
                ++characters;
            }
            entry.offset = characters;
            line.text += entry.piece.text;
            characters += GraphemeText(entry.piece.text).size();
        }
    }
    return lines;
}

std::optional<QRectF> matchBox(const RecognizedText& piece, qsizetype from, qsizetype to)
{
    const std::optional<QRectF> box0 = boxOfCharacters(piece, from, to);
    if (!box0) {
        return std::nullopt;
    }
    const GraphemeText text(piece.text);
    qsizetype tokenStart = from;
    qsizetype tokenEnd = to;
    while (tokenStart > 0 && !UnicodeChars::isWhiteSpace(text.firstScalar(tokenStart - 1))) {
        --tokenStart;
    }
    while (tokenEnd < text.size() && !UnicodeChars::isWhiteSpace(text.firstScalar(tokenEnd))) {
        ++tokenEnd;
    }
    if (tokenStart < from || tokenEnd > to) {
        const std::optional<QRectF> tokenBox = boxOfCharacters(piece, tokenStart, tokenEnd);
        if (tokenBox && tokenBox->width() > 0) {
            const double n = static_cast<double>(tokenEnd - tokenStart);
            const double a = static_cast<double>(from - tokenStart);
            const double b = static_cast<double>(to - tokenStart);
            const double w = tokenBox->width() / n;
            const double x0 = std::max(tokenBox->left() + w * (a == 0 ? a : a - 0.5), tokenBox->left());
            const double x1 = std::min(tokenBox->left() + w * (b == n ? b : b + 0.5), tokenBox->right());
            if ((x1 - x0) * 1.05 < box0->width()) {
                return QRectF(x0, box0->top(), x1 - x0, box0->height());
            }
        }
    }
    return box0;
}

QRectF padded(const QRectF& match, const QRectF& lineBox, QSizeF size)
{
    const double W = size.width();
    const double H = size.height();
    const double h = H * std::max(match.height(), lineBox.height());
    const double px = std::max(0.18 * h, 3.0);
    const double py = std::max(0.35 * h, 3.0);
    const QRectF pixels(W * match.left() - px, H * match.top() - py, W * match.width() + 2 * px,
                        H * match.height() + 2 * py);
    const QRectF clipped = pixels.intersected(QRectF(0, 0, W, H));
    if (clipped.isEmpty() || W <= 0 || H <= 0) {
        return QRectF();
    }
    return QRectF(clipped.x() / W, clipped.y() / H, clipped.width() / W, clipped.height() / H);
}

} // namespace SecretScanner

} // namespace vorlen
