#include "Platform/Vision/TextRecognizer.h"

#include "Platform/Text/GraphemeText.h"

#include <QByteArray>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

namespace {

Error unavailable(const QString& why)
{
    return Error::make(Error::Code::unsupported, QStringLiteral("Text recognition is unavailable: %1").arg(why));
}

// Tesseract's OpenMP loops would each start a team of threads per core; several engines side by side then
// fight over the cores and one frame costs many times its CPU. Every engine keeps to its own thread.
void keepToOneThread()
{
    static std::once_flag once;
    std::call_once(once, [] { setenv("OMP_THREAD_LIMIT", "1", 0); });
    // libgomp reads its environment once, when it is loaded, so the limit is also set for the calling thread.
    omp_set_max_active_levels(0);
    omp_set_num_threads(1);
}

constexpr int kLargeScreenHeight = 1600;

// Where the ground is dark: 255 over dark panes, 0 elsewhere. Screens mix themes (a light editor beside a dark
// terminal), so the ground is taken per neighbourhood: the median of a window some 60 px wide, measured on a
// quarter-size copy. Text is the minority of any such window, so the median is the ground and its edge follows
// the pane's edge to within a few pixels.
cv::Mat darkGround(const cv::Mat& grey)
{
    constexpr int kShrink = 4;
    constexpr int kWindow = 15; // cells of the quarter-size copy
    cv::Mat small;
    cv::resize(grey, small, cv::Size(std::max(grey.cols / kShrink, 1), std::max(grey.rows / kShrink, 1)), 0, 0,
               cv::INTER_AREA);
    cv::Mat ground;
    cv::medianBlur(small, ground, kWindow);
    cv::Mat dark;
    cv::threshold(ground, dark, 127, 255, cv::THRESH_BINARY_INV);
    cv::resize(dark, dark, grey.size(), 0, 0, cv::INTER_NEAREST);
    return dark;
}

bool isGrey(const QImage& picture)
{
    const QImage::Format format = picture.format();
    return format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16 ||
           format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Alpha8;
}

// Of a coloured picture, the brightest channel of each pixel where the ground is dark: luma weighs red and blue
// little, so text in pure red or blue on a dark terminal is barely lighter than its ground in grey, while one of
// its channels stands far apart. Light grounds keep their luma: there dark text of any colour has little of it,
// and a channel of 4:2:0 video smears thin strokes.
void takeBrightestChannel(const QImage& picture, const cv::Mat& dark, cv::Mat& prepared)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgra(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()),
                       static_cast<size_t>(rgb.bytesPerLine()));
    std::vector<cv::Mat> channels;
    cv::split(bgra, channels);
    const cv::Mat brightest = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    brightest.copyTo(prepared, dark);
}

// 8-bit grey with dark text on a light ground everywhere, at the picture's size.
cv::Mat darkOnLight(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                 static_cast<size_t>(grey.bytesPerLine()));
    cv::Mat prepared = view.clone();
    const cv::Mat dark = darkGround(prepared);
    if (cv::countNonZero(dark) > 0) {
        if (!isGrey(picture)) {
            takeBrightestChannel(picture, dark, prepared);
        }
        cv::Mat inverted;
        cv::bitwise_not(prepared, inverted);
        inverted.copyTo(prepared, dark);
    }
    return prepared;
}

// Rows of text lower than this (ascender to descender line, in pixels) are read enlarged on any screen: a large
// screen at 96 dpi draws 10–16 pt text as small as a 1080p one does, too small for the model at its own size.
constexpr double kSmallRow = 24;

// `flat` enlarged for small text (`enlarge`), strokes grown by one pixel up and down.
cv::Mat forReading(const cv::Mat& flat, bool enlarge)
{
    cv::Mat prepared;
    // The English model reads best with letters about twice as tall as 12–16 px screen text.
    if (enlarge) {
        cv::resize(flat, prepared, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
    } else {
        prepared = flat.clone();
    }
    cv::erode(prepared, prepared, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 3)));
    return prepared;
}

// The areas (pixels of a picture of `size`) around rows of small text: each row's box grown by half its height
// up and down and two of its heights sideways, boxes that then overlap merged, so that a pane of small text is one
// area and a small caption far from it another.
std::vector<cv::Rect> smallTextAreas(const std::vector<QRectF>& rows, cv::Size size)
{
    std::vector<cv::Rect> areas;
    for (const QRectF& row : rows) {
        const double height = row.height() * size.height;
        const int left = std::max(static_cast<int>(std::floor(row.left() * size.width - 2 * height)), 0);
        const int right = std::min(static_cast<int>(std::ceil(row.right() * size.width + 2 * height)), size.width);
        const int top = std::max(static_cast<int>(std::floor(row.top() * size.height - 0.5 * height)), 0);
        const int bottom =
            std::min(static_cast<int>(std::ceil(row.bottom() * size.height + 0.5 * height)), size.height);
        if (right > left && bottom > top) {
            areas.emplace_back(left, top, right - left, bottom - top);
        }
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i) {
            for (size_t j = i + 1; j < areas.size(); ++j) {
                if ((areas[i] & areas[j]).area() > 0) {
                    areas[i] |= areas[j];
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    return areas;
}

class TesseractRecognizer final : public TextRecognizer {
public:
    explicit TesseractRecognizer(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
    ~TesseractRecognizer() override { api_->End(); }

    Result<std::vector<RecognizedText>> recognize(const QImage& picture, double minimumTextHeight) override
    {
        if (picture.isNull() || picture.width() < 3 || picture.height() < 3) {
            return Error::make(Error::Code::invalidArgument, QStringLiteral("Text recognition needs a picture."));
        }
        keepToOneThread();
        const cv::Mat flat = darkOnLight(picture);
        const bool large = flat.rows > kLargeScreenHeight;
        const cv::Mat prepared = forReading(flat, !large);
        std::optional<Reading> reading = read(prepared, Placement{0, 0, 1.0 / prepared.cols, 1.0 / prepared.rows});
        if (!reading) {
            return Error::make(Error::Code::generic, QStringLiteral("Text recognition failed on a picture."));
        }
        if (!large) {
            readUnsureLinesAgain(*reading, flat);
        } else if (!readSmallTextEnlarged(*reading, flat)) {
            return Error::make(Error::Code::generic, QStringLiteral("Text recognition failed on a picture."));
        }
        std::vector<RecognizedText> pieces;
        for (Line& line : reading->lines) {
            for (RecognizedText& piece : line.pieces) {
                if (piece.box.height() * picture.height() < minimumTextHeight) {
                    continue;
                }
                if (static_cast<qsizetype>(piece.characterBoxes.size()) != GraphemeText(piece.text).size()) {
                    piece.characterBoxes.clear();
                }
                pieces.push_back(std::move(piece));
            }
        }
        return pieces;
    }

private:
    // Where an image handed to Tesseract lies in the picture: pixel (x, y) of it is the picture's fraction
    // (left + x · unitX, top + y · unitY).
    struct Placement {
        double left = 0;
        double top = 0;
        double unitX = 1;
        double unitY = 1;

        QRectF operator()(int x0, int y0, int x1, int y1) const
        {
            return QRectF(left + x0 * unitX, top + y0 * unitY, (x1 - x0) * unitX, (y1 - y0) * unitY);
        }
    };
    // One text line as Tesseract read it: its words (joined where it cut a token), its box, and how sure it was
    // of them (0–100, the mean of its words' confidences weighed by their characters).
    struct Line {
        std::vector<RecognizedText> pieces;
        QRectF box;
        double confidence = 0;
    };
    struct Reading {
        std::vector<Line> lines;
    };

    // The lines of `image` (8-bit grey, dark text on a light ground) placed in the picture by `placement`,
    // every word as tall as its line; nothing when Tesseract fails. Leaves the engine cleared.
    std::optional<Reading> read(const cv::Mat& image, const Placement& placement)
    {
        api_->SetImage(image.data, image.cols, image.rows, 1, static_cast<int>(image.step));
        api_->SetSourceResolution(96);
        if (api_->Recognize(nullptr) != 0) {
            api_->Clear();
            return std::nullopt;
        }
        Reading reading;
        std::vector<LineMeasure> measures;
        std::vector<double> weighed;
        std::vector<double> characters;
        std::unique_ptr<tesseract::ResultIterator> words(api_->GetIterator());
        // The picture's width over its height.
        const double aspect = placement.unitY / placement.unitX;
        bool joinable = false;
        // A picture without text still gives an iterator, whose rows are null: asking them crashes Tesseract 5.3.
        if (words && !words->Empty(tesseract::RIL_WORD)) {
            do {
                const bool startsLine = words->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
                if (startsLine || reading.lines.empty()) {
                    measures.push_back(measureLine(*words));
                    reading.lines.push_back(Line{});
                    weighed.push_back(0);
                    characters.push_back(0);
                }
                std::unique_ptr<char[]> utf8(words->GetUTF8Text(tesseract::RIL_WORD));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!utf8 || !words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                    joinable = false;
                    continue;
                }
                RecognizedText piece{QString::fromUtf8(utf8.get()).trimmed(), placement(left, top, right, bottom), {}};
                if (piece.text.isEmpty()) {
                    joinable = false;
                    continue;
                }
                const double count = static_cast<double>(piece.text.size());
                weighed.back() += count * words->Confidence(tesseract::RIL_WORD);
                characters.back() += count;
                piece.characterBoxes = symbolBoxes(*words, piece.text, placement);
                if (!piece.characterBoxes.empty()) {
                    // The word box sometimes reaches over the words after it; the symbols do not.
                    QRectF united;
                    for (const QRectF& box : piece.characterBoxes) {
                        united = united.isNull() ? box : united.united(box);
                    }
                    piece.box = united;
                }
                std::vector<RecognizedText>& pieces = reading.lines.back().pieces;
                if (joinable && !startsLine && !pieces.empty() && continuesWord(pieces.back(), piece, aspect)) {
                    RecognizedText& previous = pieces.back();
                    // Thickened strokes make a small full stop look like a comma; inside a token it is a stop.
                    if (previous.text.endsWith(u',')) {
                        previous.text.back() = u'.';
                    }
                    previous.text += piece.text;
                    previous.box = previous.box.united(piece.box);
                    if (previous.characterBoxes.empty() || piece.characterBoxes.empty()) {
                        previous.characterBoxes.clear();
                    } else {
                        previous.characterBoxes.insert(previous.characterBoxes.end(), piece.characterBoxes.begin(),
                                                       piece.characterBoxes.end());
                    }
                    continue;
                }
                pieces.push_back(std::move(piece));
                joinable = true;
            } while (words->Next(tesseract::RIL_WORD));
        }
        api_->Clear();
        const float usual = usualRowHeight(measures);
        for (size_t i = 0; i < reading.lines.size(); ++i) {
            const TextLine line = textLineBox(measures[i], usual, rowReach(reading.lines[i].pieces), image, placement);
            reading.lines[i].box = line.box;
            reading.lines[i].confidence = characters[i] > 0 ? weighed[i] / characters[i] : 0;
            toRowHeight(reading.lines[i].pieces, line);
        }
        return reading;
    }

    // A large picture is read at its own size, which suits the large text that high-density screens draw; where
    // that reading found rows of small text, their areas are read again enlarged, as a smaller screen is, and
    // that reading replaces the rows there. False when recognition fails.
    bool readSmallTextEnlarged(Reading& reading, const cv::Mat& flat)
    {
        std::vector<QRectF> small;
        for (const Line& line : reading.lines) {
            if (!line.pieces.empty() && line.box.height() * flat.rows < kSmallRow) {
                small.push_back(line.box);
            }
        }
        for (const cv::Rect& area : smallTextAreas(small, flat.size())) {
            const cv::Mat enlarged = forReading(flat(area), true);
            std::optional<Reading> again =
                read(enlarged, Placement{double(area.x) / flat.cols, double(area.y) / flat.rows,
                                         1.0 / (2.0 * flat.cols), 1.0 / (2.0 * flat.rows)});
            if (!again) {
                return false;
            }
            readUnsureLinesAgain(*again, flat);
            const QRectF within(double(area.x) / flat.cols, double(area.y) / flat.rows, double(area.width) / flat.cols,
                                double(area.height) / flat.rows);
            std::erase_if(reading.lines, [&](const Line& line) { return within.contains(line.box.center()); });
            std::move(again->lines.begin(), again->lines.end(), std::back_inserter(reading.lines));
        }
        return true;
    }

    // The enlarged picture suits most screen faces, but not all: the digits of Nimbus Mono PS at 14 pt read there
    // as letters ("lata babe ab ahalal"), as the same row never does at its own size. A line Tesseract was unsure of
    // is read again alone at the picture's size, and the surer of the two readings is kept.
    void readUnsureLinesAgain(Reading& reading, const cv::Mat& flat)
    {
        const auto inkWidth = [](const Line& line) {
            double width = 0;
            for (const RecognizedText& piece : line.pieces) {
                width += piece.box.width();
            }
            return width;
        };
        // Between two words of a monospaced face stands a whole cell of blank; where the engine cuts a token at its
        // own size ("Xk29fPq7 @db") two letters stand closer, at most a narrow glyph's blank apart. The cell is
        // measured on the line's longer words.
        const auto apartByBlanks = [&flat](const Line& line) {
            std::vector<double> cells;
            for (const RecognizedText& piece : line.pieces) {
                if (piece.text.size() >= 3) {
                    cells.push_back(piece.box.width() * flat.cols / static_cast<double>(piece.text.size()));
                }
            }
            if (cells.empty()) {
                return false;
            }
            std::nth_element(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(cells.size() / 2), cells.end());
            const double cell = cells[cells.size() / 2];
            constexpr double kBlank = 1.0; // of a cell
            for (size_t i = 1; i < line.pieces.size(); ++i) {
                const double gap = (line.pieces[i].box.left() - line.pieces[i - 1].box.right()) * flat.cols;
                if (gap < kBlank * cell) {
                    return false;
                }
            }
            return true;
        };
        constexpr double kUnsure = 60;
        constexpr double kSurer = 15;
        constexpr double kSure = 70;
        const tesseract::PageSegMode layout = api_->GetPageSegMode();
        api_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        for (Line& line : reading.lines) {
            if (line.pieces.empty() || line.confidence >= kUnsure) {
                continue;
            }
            // The row with a little of the ground around it, none of the rows or window edges beside it.
            const double height = line.box.height() * flat.rows;
            const double margin = 0.15 * height;
            const int top =
                std::clamp(static_cast<int>(std::floor(line.box.top() * flat.rows - margin)), 0, flat.rows - 1);
            const int bottom =
                std::clamp(static_cast<int>(std::ceil(line.box.bottom() * flat.rows + margin)), top + 1, flat.rows);
            const int left =
                std::clamp(static_cast<int>(std::floor(line.box.left() * flat.cols - margin)), 0, flat.cols - 1);
            const int right =
                std::clamp(static_cast<int>(std::ceil(line.box.right() * flat.cols + margin)), left + 1, flat.cols);
            if (bottom - top < 8 || right - left < 8) {
                continue;
            }
            const cv::Mat row = flat(cv::Rect(left, top, right - left, bottom - top)).clone();
            std::optional<Reading> again = read(
                row, Placement{double(left) / flat.cols, double(top) / flat.rows, 1.0 / flat.cols, 1.0 / flat.rows});
            if (!again || again->lines.size() != 1 || again->lines.front().pieces.empty()) {
                continue;
            }
            Line& surer = again->lines.front();
            // At its own size the row is cut into more words than enlarged, inside random tokens too ("Xk29fPq7
            // @db"): a reading with more words than the first is kept only where they stand a blank apart (enlarged,
            // the digits of a card number may read as fewer words: "La ee es 1a"). Nor is one with words over much
            // less of the row, which may have lost a word the first one had.
            if (surer.confidence < std::max(line.confidence + kSurer, kSure) ||
                (surer.pieces.size() > line.pieces.size() && !apartByBlanks(surer)) ||
                4 * inkWidth(surer) < 3 * inkWidth(line)) {
                continue;
            }
            // Alone, the row's line may take in the ink of a row beside it; its words keep the height they had.
            double wordsTop = line.pieces.front().box.top();
            double wordsBottom = line.pieces.front().box.bottom();
            for (const RecognizedText& piece : line.pieces) {
                wordsTop = std::min(wordsTop, piece.box.top());
                wordsBottom = std::max(wordsBottom, piece.box.bottom());
            }
            const auto toWords = [&](QRectF& box) {
                box.setTop(wordsTop);
                box.setBottom(wordsBottom);
            };
            for (RecognizedText& piece : surer.pieces) {
                toWords(piece.box);
                std::for_each(piece.characterBoxes.begin(), piece.characterBoxes.end(), toWords);
            }
            line = std::move(surer);
        }
        api_->SetPageSegMode(layout);
    }

    // What Tesseract measured of one text line, in the image's pixels: its ink and, when it could tell, its row
    // (the baseline, the height from descender line to ascender line, the descenders' depth).
    struct LineMeasure {
        int left = 0, top = 0, right = 0, bottom = 0;
        std::optional<double> baseline;
        float rowHeight = 0;
        float descenders = 0;
    };
    static LineMeasure measureLine(const tesseract::ResultIterator& words)
    {
        LineMeasure line;
        words.BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        float ascenders = 0;
        words.RowAttributes(&line.rowHeight, &line.descenders, &ascenders);
        if (words.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) && line.rowHeight > 0 && line.descenders <= 0 &&
            line.rowHeight <= 2.0f * static_cast<float>(line.bottom - line.top)) {
            line.baseline = (y1 + y2) / 2.0;
        }
        return line;
    }

    // Which of a line's edges its own characters reach: a tall one (a capital, a digit, "l") reaches the ascender
    // line, a "g" or "q" the descender line.
    struct RowReach {
        bool ascends = false;
        bool descends = false;
    };
    static RowReach rowReach(const std::vector<RecognizedText>& pieces)
    {
        static const QString tall = QStringLiteral("bdfhklt!#$%&?@");
        static const QString deep = QStringLiteral("gjpqy");
        RowReach reach;
        for (const RecognizedText& piece : pieces) {
            for (const QChar c : piece.text) {
                reach.ascends = reach.ascends || c.isUpper() || c.isDigit() || tall.contains(c);
                reach.descends = reach.descends || deep.contains(c);
            }
        }
        return reach;
    }

    // Whether row `y` of `image` has any ink between columns `left` and `right`.
    static bool hasInk(const cv::Mat& image, int y, int left, int right)
    {
        constexpr uchar kInk = 128; // dark text on a light ground
        const uchar* row = image.ptr<uchar>(y);
        return std::any_of(row + left, row + right, [](uchar value) { return value < kInk; });
    }

    // The text line's box reaching from its ascender line to its descender line, as far as Tesseract measured
    // them, so that a line of capitals and digits is as tall as one with "g" and "l" in it. Ink far taller than
    // that is something else taken into the line (the title bar of a window just above its first row): the line is
    // then its row alone. A row measured far taller than the other rows of the reading (the first row under a
    // title bar again) reaches only as far as theirs from its baseline; its ink is still all in it. Where the line's
    // own characters reach an edge, the box ends at their ink there: the first row under a title bar is sometimes
    // measured a third taller than its text, with its baseline far below the letters', and its masks would then
    // cover the bar and half the row below.
    struct TextLine {
        QRectF box;     // ascender line to descender line
        double ink = 0; // height of the ink alone
    };
    template <typename Fractions>
    static TextLine textLineBox(const LineMeasure& line, float usualRowHeight, RowReach edges, const cv::Mat& image,
                                const Fractions& fractions)
    {
        int top = line.top;
        int bottom = line.bottom;
        const double inkHeight = fractions(line.left, line.top, line.right, line.bottom).height();
        if (line.baseline) {
            constexpr float kTallerRow = 1.25f; // than the usual row
            const float reach =
                usualRowHeight > 0 && line.rowHeight > kTallerRow * usualRowHeight ? usualRowHeight : line.rowHeight;
            const int rowTop = static_cast<int>(std::lround(*line.baseline - reach - line.descenders));
            const int rowBottom = static_cast<int>(std::lround(*line.baseline - line.descenders));
            constexpr float kTallestInk = 1.5f; // of the row's height
            if (static_cast<float>(line.bottom - line.top) > kTallestInk * line.rowHeight) {
                top = rowTop;
                bottom = rowBottom;
            } else {
                top = std::min(top, rowTop);
                bottom = std::max(bottom, rowBottom);
            }
        }
        const int left = std::clamp(line.left, 0, image.cols);
        const int right = std::clamp(line.right, left, image.cols);
        top = std::clamp(top, 0, image.rows);
        bottom = std::clamp(bottom, top, image.rows);
        while (edges.ascends && bottom - top > 1 && !hasInk(image, top, left, right)) {
            ++top;
        }
        while (edges.descends && bottom - top > 1 && !hasInk(image, bottom - 1, left, right)) {
            --bottom;
        }
        return {fractions(line.left, top, line.right, bottom), inkHeight};
    }

    // The middle row height of the lines measured, 0 when none has a row.
    static float usualRowHeight(const std::vector<LineMeasure>& lines)
    {
        std::vector<float> heights;
        for (const LineMeasure& line : lines) {
            if (line.baseline) {
                heights.push_back(line.rowHeight);
            }
        }
        if (heights.empty()) {
            return 0;
        }
        const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
        std::nth_element(heights.begin(), middle, heights.end());
        return *middle;
    }

    // A word's box is its ink, so a lone "=" or "-" is a sliver and "sum" is lower than "Key"; the line
    // assembly and the minimum text height would then drop them or split their row. Every word is given the
    // height of its text line instead, as a line-based reader would report it, unless the line is much taller than
    // its tallest word (two rows taken for one).
    static void toRowHeight(std::vector<RecognizedText>& pieces, const TextLine& line)
    {
        // Ink of a word past its line's box is something else taken into the word (the prompt and a window's edge
        // under the last row, a title bar over the first, a block cursor as tall as the cell after the last
        // character): the word is cut to the line there.
        for (RecognizedText& piece : pieces) {
            const double top = std::max(piece.box.top(), line.box.top());
            const double bottom = std::min(piece.box.bottom(), line.box.bottom());
            if (bottom > top && (top != piece.box.top() || bottom != piece.box.bottom())) {
                const auto cut = [&](QRectF& box) {
                    box.setTop(std::max(box.top(), top));
                    box.setBottom(std::min(box.bottom(), bottom));
                };
                cut(piece.box);
                std::for_each(piece.characterBoxes.begin(), piece.characterBoxes.end(), cut);
            }
        }
        double tallest = 0;
        for (const RecognizedText& piece : pieces) {
            tallest = std::max(tallest, piece.box.height());
        }
        if (line.ink > 1.5 * tallest) {
            return;
        }
        for (RecognizedText& piece : pieces) {
            const double top = std::min(line.box.top(), piece.box.top());
            const double bottom = std::max(line.box.bottom(), piece.box.bottom());
            const auto stretch = [&](QRectF& box) {
                box.setTop(top);
                box.setBottom(bottom);
            };
            stretch(piece.box);
            for (QRectF& box : piece.characterBoxes) {
                stretch(box);
            }
        }
    }

    // Tesseract cuts words at the blank that monospaced fonts leave around a hyphen, underscore or full stop
    // ("xoxb- 2048 -9Tq", "eyJhbGci. eyJzdWIi", the stop sometimes read as a comma); such a cut is much narrower than a
    // real space, which in a monospaced font is at least one and a half character widths of ink apart.
    static bool continuesWord(const RecognizedText& previous, const RecognizedText& next, double aspect)
    {
        static const QString joiners = QStringLiteral("-_./,:=@");
        static const QString narrow = QStringLiteral("-_./,");
        const QChar last = previous.text.back();
        const QChar first = next.text.front();
        if (!joiners.contains(last) && !joiners.contains(first)) {
            return false;
        }
        const double gap = (next.box.left() - previous.box.right()) * aspect;
        const double textHeight = std::max(previous.box.height(), next.box.height());
        if (gap < 0.3 * textHeight) {
            return true;
        }
        if (!narrow.contains(last) && !narrow.contains(first)) {
            return false;
        }
        const auto pitch = [aspect](const RecognizedText& piece) {
            return piece.text.size() < 4 ? 0.0 : piece.box.width() * aspect / static_cast<double>(piece.text.size());
        };
        const double width = std::min(pitch(previous), pitch(next));
        return width > 0 && gap < 1.15 * width;
    }

    template <typename Fractions>
    static std::vector<QRectF> symbolBoxes(const tesseract::ResultIterator& word, const QString& text,
                                           const Fractions& fractions)
    {
        tesseract::ResultIterator symbols(word);
        std::vector<QRectF> boxes;
        QString joined;
        do {
            std::unique_ptr<char[]> utf8(symbols.GetUTF8Text(tesseract::RIL_SYMBOL));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!utf8 || !symbols.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
                return {};
            }
            const QString symbol = QString::fromUtf8(utf8.get());
            const qsizetype characters = GraphemeText(symbol).size();
            for (qsizetype i = 0; i < characters; ++i) {
                boxes.push_back(fractions(left, top, right, bottom));
            }
            joined += symbol;
        } while (!symbols.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
                 symbols.Next(tesseract::RIL_SYMBOL));
        // Boxes are only usable when they line up with the word's characters.
        if (joined != text || static_cast<qsizetype>(boxes.size()) != GraphemeText(text).size()) {
            return {};
        }
        return boxes;
    }

    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

} // namespace

Result<std::unique_ptr<TextRecognizer>> TesseractRecognizerFactory::make() const
{
    keepToOneThread();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Dictionaries would "correct" random-looking strings into words.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
    std::vector<std::string> values{"0", "0"};
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        return unavailable(QStringLiteral("the English language data (package tesseract-ocr-eng) could not be "
                                          "loaded."));
    }
    api->SetPageSegMode(layout_ == Layout::rows ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    api->SetVariable("debug_file", "/dev/null");
    return std::unique_ptr<TextRecognizer>(std::make_unique<TesseractRecognizer>(std::move(api)));
}

} // namespace vorlen
