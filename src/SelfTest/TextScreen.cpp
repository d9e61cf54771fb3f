/*
 * Draws a made-up code editor as test picture and samples brightness from pictures for later
 * comparison. The whole text is drawn once onto a canvas, and a frame is a window copied out of
 * it, moved down as it scrolls or standing still with a blinking cursor. The random words come
 * from a fixed start, so the content repeats. The frame store keeps brightness grids for the
 * wanted slots and fills slots without a frame from the one before; it needs slots in ascending
 * order, then a finish, before its result is complete.
 */
#include "SelfTest/TextScreen.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>

namespace vorlen::CaptureSelfTest {

namespace {

// Where the text sits, in pixels: baselines from 40 below the top, 36 apart.
constexpr int kTextFirstBaseline = 40;
constexpr int kTextLineHeight = 36;
constexpr int kTextPanelWidth = 520;
constexpr int kTextRightMargin = 300;

// The cursor of a static screen: 4 × 34 pixels at column 1200, row 900, lit for 15 frames, dark for 15.
constexpr int kTextCursorX = 1200;
constexpr int kTextCursorY = 900;
constexpr int kTextCursorWidth = 4;
constexpr int kTextCursorHeight = 34;
// One phase of the blink; a full cycle takes twice as many frames.
constexpr int kTextCursorPeriod = 15;

const std::array<const char*, 31> kTextWords = {
    "let",   "func", "return", "guard", "self", "frame",  "writer", "append", "timeline", "CMTime",  "seconds",
    "if",    "else", "for",    "in",    "var",  "struct", "Double", "Int",    "options",  "capture", "stream",
    "pixel", "=",    "{",      "}",     "(",    ")",      "->",     "0.5",    "42"};
const std::array<const char*, 6> kTextFiles = {"Capture", "Sources", "Tests", "README.md", "Package.cmake", "main.cpp"};

// MMIX's linear congruential generator; each draw yields the state's top 31 bits.
class TextRandom {
public:
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken. `modulo` must not be 0.
    std::uint64_t draw(std::uint64_t modulo)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state_ >> 33) % modulo;
    }

private:
    // Each canvas starts its own generator here, so a still and a scrolling screen of the same
    // width begin with the same lines.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

QColor textRGB(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The order of the random draws is part of the picture: indent and word count, then a word and its
// colour in turn, then the file name. One draw more or less changes all that follows.
void drawTextCanvas(QImage& canvas, int width)
{
    const int rows = canvas.height();
    QPainter painter(&canvas);
    painter.fillRect(QRect(0, 0, width, rows), textRGB(0.118, 0.118, 0.125));
    painter.fillRect(QRect(0, 0, kTextPanelWidth, rows), textRGB(0.15, 0.15, 0.16));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(26);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const std::array<QColor, 5> palette = {textRGB(0.84, 0.84, 0.84), textRGB(0.34, 0.61, 0.84),
                                           textRGB(0.81, 0.57, 0.47), textRGB(0.42, 0.60, 0.33),
                                           textRGB(0.77, 0.53, 0.75)};
    const QColor numbers = textRGB(0.45, 0.45, 0.47);
    TextRandom random;
    int number = 1;
    // Baselines counted from the top; the last line sits above the canvas's bottom edge.
    for (int baseline = kTextFirstBaseline; baseline < rows; baseline += kTextLineHeight) {
        painter.setPen(numbers);
        painter.drawText(QPointF(440, baseline), QString::asprintf("%4d", number));
        // Gives an indent of 560 to 720 in steps of 32, and below it a limit of 4 to 17 words.
        double x = double(random.draw(6) * 32 + 560);
        std::uint64_t budget = random.draw(14) + 4;
        while (true) {
            const QString word = QString::fromLatin1(kTextWords.at(random.draw(kTextWords.size()))) + QLatin1Char(' ');
            painter.setPen(palette.at(random.draw(palette.size())));
            painter.drawText(QPointF(x, baseline), word);
            if (--budget == 0) {
                break;
            }
            x += metrics.horizontalAdvance(word);
            // Tested after drawing, so even a narrow screen gets one word per line. At a width of
            // 1920 the line ends once the next word would start beyond 1620.
            if (x > width - kTextRightMargin) {
                break;
            }
        }
        painter.setPen(palette[0]);
        painter.drawText(QPointF(40, baseline), QString::fromLatin1(kTextFiles.at(random.draw(kTextFiles.size()))));
        ++number;
    }
}

} // namespace

// A scrolling canvas is taller by the distance covered in `seconds`, plus 8 spare rows. The canvas
// is built from width_, height_ and extra_, so the class must declare those before it.
TextScreen::TextScreen(int width, int height, bool scrolling, double seconds, int fps)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      extra_(scrolling ? int(double(fps) * seconds * double(kRowsPerFrame)) + 8 : 0), scrolling_(scrolling),
      canvas_(width_, height_ + extra_, QImage::Format_ARGB32_Premultiplied)
{
    // The image is null when its memory could not be had; frame() then returns null images too.
    if (!canvas_.isNull()) {
        drawTextCanvas(canvas_, width_);
    }
}

QImage TextScreen::frame(std::int64_t frame) const
{
    if (canvas_.isNull()) {
        return {};
    }
    QImage image(width_, height_, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    frame = std::max<std::int64_t>(frame, 0);
    // Holding the offset at extra_ keeps the last row read inside the canvas, so frames after the
    // planned end repeat the final position. Negative frame numbers were raised to 0 above.
    const int offset = scrolling_ ? int(std::min<std::int64_t>(frame * kRowsPerFrame, extra_)) : 0;
    const auto rowBytes = std::size_t(width_) * 4;
    for (int row = 0; row < height_; ++row) {
        std::memcpy(image.scanLine(row), canvas_.constScanLine(offset + row), rowBytes);
    }
    if (!scrolling_) {
        // Frames 0 to 14 are lit, 15 to 29 dark, and 30 is lit again.
        const bool lit = (frame / kTextCursorPeriod) % 2 == 0;
        // Blue, green, red in memory order; alpha stays the canvas's.
        const std::array<uchar, 3> colour =
            lit ? std::array<uchar, 3>{220, 220, 220} : std::array<uchar, 3>{30, 30, 31};
        // Both loops stop at the picture's edge, so a screen at most 1200 wide or 900 high shows
        // no cursor.
        for (int row = kTextCursorY; row < std::min(kTextCursorY + kTextCursorHeight, height_); ++row) {
            uchar* line = image.scanLine(row);
            for (int column = kTextCursorX; column < std::min(kTextCursorX + kTextCursorWidth, width_); ++column) {
                std::memcpy(line + std::size_t(column) * 4, colour.data(), 3);
            }
        }
    }
    return image;
}

std::vector<float> luma(const QImage& image, int step)
{
    if (image.isNull() || step < 1) {
        return {};
    }
    const bool is32Bit = image.format() == QImage::Format_ARGB32_Premultiplied ||
                         image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage source = is32Bit ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    const int height = source.height();
    std::vector<float> values;
    // Rounds up, because a partial step at the edge still gives a sample: a width of 1921 with
    // step 2 gives 961 per row.
    values.reserve(std::size_t((width + step - 1) / step) * std::size_t((height + step - 1) / step));
    for (int y = 0; y < height; y += step) {
        const uchar* line = source.constScanLine(y);
        for (int x = 0; x < width; x += step) {
            const uchar* pixel = line + std::size_t(x) * 4;
            // The bytes lie blue, green, red on a little-endian machine. These are the Rec. 709
            // weights; they add up to 1, so white gives about 255.
            values.push_back(float(pixel[0]) * 0.0722f + float(pixel[1]) * 0.7152f + float(pixel[2]) * 0.2126f);
        }
    }
    return values;
}

void FrameStore::keep(std::int64_t slot, const QImage& image)
{
    if (slot < 0) {
        return;
    }
    const bool isWanted = wanted_.contains(slot);
    // True while a wanted slot lies after this one, which may have to reuse this picture;
    // otherwise its grid need not be remembered. The wanted slots are read before the lock is
    // taken, so they must not change while frames arrive.
    const bool mayRepeat = wanted_.upper_bound(slot) != wanted_.end();
    std::vector<float> grid;
    if (isWanted || mayRepeat) {
        grid = luma(image, 2);
    }
    const std::scoped_lock lock(mutex_);
    // Must run before the last grid is replaced, since the skipped slots showed the earlier
    // picture. With slots 3 and 5 wanted and frames at 2 and 5, slot 3 gets the grid of frame 2
    // and slot 5 its own.
    fillRepeatsLocked(slot - 1);
    if (isWanted) {
        // Copied, not moved, because the same grid may become the last one below.
        kept_[slot] = grid;
    }
    lastSlot_ = slot;
    last_ = mayRepeat ? std::move(grid) : std::vector<float>{};
}

// Fills up to and including `lastSlot`, for a picture that stayed unchanged until the end. A
// second call with the same slot writes the same grids again.
void FrameStore::finish(std::int64_t lastSlot)
{
    const std::scoped_lock lock(mutex_);
    fillRepeatsLocked(lastSlot);
}

// The caller must hold the mutex. Wanted slots before the first frame have no grid to repeat and
// stay out of the result.
void FrameStore::fillRepeatsLocked(std::int64_t through)
{
    if (lastSlot_ < 0 || last_.empty()) {
        return;
    }
    for (auto wanted = wanted_.upper_bound(lastSlot_); wanted != wanted_.end() && *wanted <= through; ++wanted) {
        kept_[*wanted] = last_;
    }
}

// Returns a copy made under the lock, so the caller can read it while frames still arrive.
std::map<std::int64_t, std::vector<float>> FrameStore::kept() const
{
    const std::scoped_lock lock(mutex_);
    return kept_;
}

} // namespace vorlen::CaptureSelfTest
