#include "Platform/Vision/TextRecognizer.h"

#include "Platform/Text/GraphemeText.h"

#include <QByteArray>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <cstdlib>
#include <mutex>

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

// 8-bit grey with dark text on a light ground, enlarged for small text, strokes grown by one pixel up and down.
cv::Mat preparedGrey(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                 static_cast<size_t>(grey.bytesPerLine()));
    cv::Mat prepared = view.clone();
    if (cv::mean(prepared)[0] < 128) {
        cv::bitwise_not(prepared, prepared);
    }
    // The English model reads best with letters about twice as tall as 12–16 px screen text; high-density
    // screens already draw them that large.
    if (prepared.rows <= kLargeScreenHeight) {
        cv::resize(prepared, prepared, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
    }
    cv::erode(prepared, prepared, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 3)));
    return prepared;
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
        const cv::Mat grey = preparedGrey(picture);
        const double width = grey.cols;
        const double height = grey.rows;

        api_->SetImage(grey.data, grey.cols, grey.rows, 1, static_cast<int>(grey.step));
        api_->SetSourceResolution(96);
        if (api_->Recognize(nullptr) != 0) {
            api_->Clear();
            return Error::make(Error::Code::generic, QStringLiteral("Text recognition failed on a picture."));
        }
        std::vector<RecognizedText> pieces;
        std::unique_ptr<tesseract::ResultIterator> words(api_->GetIterator());
        const auto fractions = [&](int left, int top, int right, int bottom) {
            return QRectF(left / width, top / height, (right - left) / width, (bottom - top) / height);
        };
        bool joinable = false;
        if (words) {
            do {
                const bool startsLine = words->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
                std::unique_ptr<char[]> utf8(words->GetUTF8Text(tesseract::RIL_WORD));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!utf8 || !words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                    joinable = false;
                    continue;
                }
                RecognizedText piece{QString::fromUtf8(utf8.get()).trimmed(), fractions(left, top, right, bottom), {}};
                if (piece.text.isEmpty()) {
                    joinable = false;
                    continue;
                }
                piece.characterBoxes = symbolBoxes(*words, piece.text, fractions);
                if (!piece.characterBoxes.empty()) {
                    // The word box sometimes reaches over the words after it; the symbols do not.
                    QRectF united;
                    for (const QRectF& box : piece.characterBoxes) {
                        united = united.isNull() ? box : united.united(box);
                    }
                    piece.box = united;
                }
                if (joinable && !startsLine && continuesWord(pieces.back(), piece, width / height)) {
                    RecognizedText& previous = pieces.back();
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
        std::erase_if(pieces, [&](const RecognizedText& piece) {
            return piece.box.height() * picture.height() < minimumTextHeight;
        });
        for (RecognizedText& piece : pieces) {
            if (static_cast<qsizetype>(piece.characterBoxes.size()) != GraphemeText(piece.text).size()) {
                piece.characterBoxes.clear();
            }
        }
        api_->Clear();
        return pieces;
    }

private:
    // Tesseract cuts words at the blank that monospaced fonts leave around a hyphen or an underscore
    // ("xoxb- 2048 -9Tq"); such a cut is much narrower than a real space.
    static bool continuesWord(const RecognizedText& previous, const RecognizedText& next, double aspect)
    {
        static const QString joiners = QStringLiteral("-_./:=@");
        const bool punctuated = joiners.contains(previous.text.back()) || joiners.contains(next.text.front());
        const double gap = (next.box.left() - previous.box.right()) * aspect;
        const double textHeight = std::max(previous.box.height(), next.box.height());
        return punctuated && gap < 0.3 * textHeight;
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
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api->SetVariable("debug_file", "/dev/null");
    return std::unique_ptr<TextRecognizer>(std::make_unique<TesseractRecognizer>(std::move(api)));
}

} // namespace vorlen
