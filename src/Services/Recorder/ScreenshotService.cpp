/*
 * Takes a still from a capture target to its destinations and turns the text in a captured area
 * into clipboard lines. A capture runs through the desk's callbacks into delivery, which styles,
 * saves, copies and remembers the picture, so that pinning can use it later. Text capture shares
 * the capture step, then reads the pixels on pool and band threads and posts the lines back to the
 * main thread. Callbacks hold a weak reference to a token of the service and do nothing once it
 * has expired. The static functions at the end build stills for X11 and Wayland and use no service
 * state.
 */
#include "Services/Recorder/ScreenshotService.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/X11StillGrab.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Recorder/ScreenshotStyler.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/ScreenStill.h"
#include "Services/Screenshots/ScreenshotBeautifier.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

namespace vorlen {

namespace {

// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString& text, int count)
{
    // Counting QChars instead could cut an emoji's surrogate pair or a letter with its combining
    // accent in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // toNextBoundary() gives -1 past the end, so a text with fewer than `count` characters, or
        // an empty one, comes back whole.
        if (next < 0) {
            return text;
        }
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace

// The recognizers live as long as any recognition that uses them; the service may go first.
struct ScreenshotService::Worker {
    // Held for a whole recognition, so a second text capture waits for the first instead of
    // sharing its engines.
    std::mutex mutex;
    // One per band, made on first use and kept warm; guarded by mutex.
    std::vector<std::unique_ptr<TextRecognizer>> recognizers;
};

namespace {

// Pictures are read in bands, one per core. Where a blank row lies near an even cut the bands meet there and no
// line is read twice; elsewhere they overlap by kBandOverlap pixels, so that a line cut by a band's edge is whole in
// one of them. Each word belongs to the band its middle lies in.
constexpr int kBandOverlap = 80;
// The height divided by this gives the number of bands before the limit by cores: 500 rows allow 4
// bands, 100 rows are read as one.
constexpr int kMinimumBandHeight = 120;
// Rows searched on each side of a cut. Cuts lie at least kMinimumBandHeight rows apart, so this
// must stay under half of that, or the searches of neighbouring cuts would meet and their bands
// could get out of order.
constexpr int kBlankSearch = 40;
// Each engine holds its own copy of the language model; more bands than this gain little on a screen.
constexpr int kMostBands = 8;

// Two nested row ranges: from <= top and bottom <= to. The inner ranges join without gap or
// overlap over the whole picture, which is what gives each word one owner; the outer ones may
// overlap, so that the engine sees whole letters at the edges.
struct Band {
    int top = 0;    // the rows the band's words belong to
    int bottom = 0; // exclusive
    int from = 0;   // the rows read
    int to = 0;     // exclusive
};

// Per row, how many neighbouring pixels differ visibly: 0 on a blank row, a few where pane borders cross it.
std::vector<int> rowEdges(const QImage& grey)
{
    // One entry per row, indexed by the row's number in the picture; blankRowsNear() relies on
    // that.
    std::vector<int> edges(std::size_t(grey.height()), 0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        int count = 0;
        for (int x = 1; x < grey.width(); ++x) {
            // Steps of up to 12 grey levels pass as smooth, so soft gradients and noise do not
            // count: 100 beside 112 adds nothing, 100 beside 113 adds one.
            count += std::abs(int(row[x]) - int(row[x - 1])) > 12 ? 1 : 0;
        }
        edges[std::size_t(y)] = count;
    }
    return edges;
}

// The blank rows [first, last] nearest `cut` within kBlankSearch, blank meaning no more edges than the quietest row
// near the cut, where only borders cross; nothing when every row near the cut holds more than a border's edges.
std::optional<std::pair<int, int>> blankRowsNear(const std::vector<int>& edges, int cut)
{
    // The picture's first and last rows are not candidates. For a cut at 270 in a tall picture the
    // rows 230 to 310 are looked at.
    const int from = std::max(1, cut - kBlankSearch);
    const int to = std::min(int(edges.size()) - 2, cut + kBlankSearch);
    if (from > to) {
        return std::nullopt;
    }
    const int quietest = *std::min_element(edges.begin() + from, edges.begin() + to + 1);
    // With more edges than this even the quietest row probably crosses text, and the caller falls
    // back to overlapping bands.
    if (quietest > 8) {
        return std::nullopt;
    }
    // Walks outward from the cut, so the nearest quiet row wins and the bands stay close to even;
    // at equal distance the row above is taken first.
    for (int distance = 0; distance <= kBlankSearch; ++distance) {
        for (const int y : {cut - distance, cut + distance}) {
            if (y < from || y > to || edges[std::size_t(y)] != quietest) {
                continue;
            }
            // The run grows in both directions over rows with the same count and may reach beyond
            // the searched rows.
            int first = y;
            int last = y;
            while (first > 0 && edges[std::size_t(first - 1)] == quietest) {
                --first;
            }
            while (last + 1 < int(edges.size()) && edges[std::size_t(last + 1)] == quietest) {
                ++last;
            }
            return std::pair{first, last};
        }
    }
    return std::nullopt;
}

// Splits the picture's height into `count` bands, ordered top to bottom. Each pass of the loop
// sets the lower edge of one band and the upper edge of the next, so the first band's top and the
// last band's bottom are set outside it. `count` must be at least 1.
std::vector<Band> bandsOf(const QImage& image, int count)
{
    const int height = image.height();
    std::vector<Band> bands(static_cast<std::size_t>(count));
    if (count == 1) {
        bands.front() = {0, height, 0, height};
        return bands;
    }
    // One grey byte per pixel is what rowEdges() reads; any other format would make its pixel
    // steps meaningless.
    const std::vector<int> edges = rowEdges(image.convertToFormat(QImage::Format_Grayscale8));
    bands.front().top = 0;
    bands.front().from = 0;
    for (int i = 1; i < count; ++i) {
        Band& above = bands[std::size_t(i - 1)];
        Band& below = bands[std::size_t(i)];
        // Multiplying before dividing spreads the remainder: 700 rows in 3 bands are cut at 233
        // and 466, leaving the last band 234 rows.
        const int cut = i * height / count;
        // With blank rows 260 to 279 the border is (260 + 279 + 1) / 2 = 270, the band above reads
        // up to row 279 and the one below from row 260.
        if (const std::optional<std::pair<int, int>> blank = blankRowsNear(edges, cut)) {
            // Both read the blank rows, which hold no text.
            above.bottom = below.top = (blank->first + blank->second + 1) / 2;
            above.to = blank->second + 1;
            below.from = blank->first;
        } else {
            // Without blank rows a cut at 540 makes the band above read up to row 619 and the one
            // below from row 460, while words are still divided at 540.
            above.bottom = below.top = cut;
            above.to = std::min(height, cut + kBandOverlap);
            below.from = std::max(0, cut - kBandOverlap);
        }
    }
    bands.back().bottom = height;
    bands.back().to = height;
    return bands;
}

// Reads the picture with one recognizer per band, each on its own thread, and groups the words
// into lines. `recognizers` grows as needed and keeps its engines for the next call; a caller that
// shares it between threads must hold a lock for the whole call.
Result<QStringList> recognizeInBands(std::vector<std::unique_ptr<TextRecognizer>>& recognizers,
                                     const TextRecognizerFactory& factory, const QImage& image)
{
    const int height = image.height();
    // idealThreadCount() may give less than 1 when the number of cores is unknown; the clamp turns
    // that into one band.
    const int cores = std::clamp(QThread::idealThreadCount(), 1, kMostBands);
    const int count = std::clamp(height / kMinimumBandHeight, 1, cores);
    const std::vector<Band> bands = bandsOf(image, count);
    // Resized before any thread starts: growing the vector later would move the entries the
    // threads are using. It never shrinks, so a small picture does not cost the engines of a
    // larger one.
    if (recognizers.size() < bands.size()) {
        recognizers.resize(bands.size());
    }
    std::vector<Result<std::vector<RecognizedText>>> found(bands.size(), std::vector<RecognizedText>{});
    // Run once per band, at the same time. Each run writes only its own entries of `recognizers`
    // and `found`, which is why no lock is needed between them.
    const auto read = [&](std::size_t index) {
        if (!recognizers[index]) {
            // Engines are made side by side on first use: each takes a few hundred milliseconds.
            Result<std::unique_ptr<TextRecognizer>> made = factory.make();
            if (!made) {
                // Only this band fails here; its recognizer stays null, so the next recognition
                // tries to make it again.
                found[index] = made.error();
                return;
            }
            recognizers[index] = std::move(*made);
        }
        const Band& band = bands[index];
        // A band that covers the whole picture needs neither a copy nor a conversion of its boxes.
        const bool whole = band.from == 0 && band.to == height;
        found[index] = recognizers[index]->recognize(
            whole ? image : image.copy(0, band.from, image.width(), band.to - band.from), 0);
        if (!found[index] || whole) {
            return;
        }
        // Back to fractions of the whole picture; words whose middle lies in another band's rows go.
        std::vector<RecognizedText> kept;
        // Boxes are fractions of the picture that was read. In a band of rows 460 to 1080 of a
        // 1080 row picture, a box at 0.5 becomes 460/1080 + 0.5 × 620/1080, about 0.713, which is
        // row 770.
        const double scaleY = double(band.to - band.from) / height;
        const double offsetY = double(band.from) / height;
        for (RecognizedText word : *found[index]) {
            word.box =
                QRectF(word.box.x(), offsetY + word.box.y() * scaleY, word.box.width(), word.box.height() * scaleY);
            const double middle = word.box.center().y() * height;
            // Half open, so a word whose middle falls exactly on a border goes to the band below
            // and is not kept twice.
            if (middle >= band.top && middle < band.bottom) {
                kept.push_back(std::move(word));
            }
        }
        found[index] = std::move(kept);
    };
    // Band 0 is read on the calling thread, so a picture of one band starts no thread. The joins
    // must come before `found` is read, and before the function returns, since the threads refer
    // to its locals.
    std::vector<std::thread> threads;
    for (std::size_t index = 1; index < bands.size(); ++index) {
        threads.emplace_back(read, index);
    }
    read(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<RecognizedText> words;
    // Going through the bands from top to bottom keeps the reading order that lines() needs. One
    // failed band fails the whole recognition, with the error of the topmost one, rather than
    // giving text with a gap.
    for (Result<std::vector<RecognizedText>>& band : found) {
        if (!band) {
            return band.error();
        }
        words.insert(words.end(), band->begin(), band->end());
    }
    return ScreenshotService::lines(words);
}

} // namespace

// alive_ points to a value nobody reads; what counts is that the service is its sole owner, so
// weak references to it expire with the service.
ScreenshotService::ScreenshotService(ScreenshotDesk& desk, const TextRecognizerFactory& recognizers)
    : desk_(desk), recognizers_(recognizers), worker_(std::make_shared<Worker>()), alive_(std::make_shared<int>(0))
{
}

// Does not wait for a recognition under way: that one holds the Worker through a shared_ptr of its
// own, and its answer is dropped because alive_ has expired.
ScreenshotService::~ScreenshotService() = default;

// ---- still screenshots

void ScreenshotService::capture(const CaptureTarget& target)
{
    // Asked before the self-timer starts, so that nobody waits out a countdown for a capture that
    // cannot happen.
    if (!desk_.ensureScreenCapture()) {
        return;
    }
    // Clamped in 64 bits before the conversion to int, so a huge stored value becomes 3600 and a
    // negative one 0, which means no timer.
    const auto seconds = int(std::clamp<std::int64_t>(Prefs::value(Prefs::screenshotSelfTimer), 0, 3600));
    if (seconds < 1) {
        captureNow(target);
        return;
    }
    // The countdown may outlast the service. The lambda owns a copy of the target, and `this` may
    // be used only after the check of `alive`.
    std::weak_ptr<int> alive = alive_;
    desk_.runSelfTimer(seconds, target.rect.center(), QStringLiteral("Self-timer · Esc to cancel"),
                       [this, alive, target](bool ranOut) {
                           if (ranOut && !alive.expired()) {
                               captureNow(target);
                           }
                       });
}

// Does the part of capture() that follows the countdown. A failed capture ends with the alert: no
// shutter, no delivery and no usage event.
void ScreenshotService::captureNow(const CaptureTarget& target)
{
    std::weak_ptr<int> alive = alive_;
    desk_.captureImage(target, Prefs::value(Prefs::screenshotIncludeCursor),
                       [this, alive, target](Result<CapturedImage> captured) {
                           if (alive.expired()) {
                               return;
                           }
                           if (!captured) {
                               desk_.presentError(captured.error().message);
                               return;
                           }
                           desk_.playShutter();
                           deliver(captured->image, captured->scale, captured->leftOutOwnWindows);
                           JSONValue::Object properties;
                           properties[QStringLiteral("target")] = JSONValue(CaptureTarget::rawValue(target.kind));
                           // The size recorded is that of the captured picture, before any
                           // background enlarges it.
                           properties[QStringLiteral("width")] = JSONValue(double(captured->image.width()));
                           properties[QStringLiteral("height")] = JSONValue(double(captured->image.height()));
                           desk_.recordUsage(QStringLiteral("screenshot"), JSONValue(std::move(properties)));
                       });
}

void ScreenshotService::deliver(const QImage& image, double scale, bool leftOutOwnWindows)
{
    // `output` is what is saved, copied, shown and pinned; `image` stays as captured. When neither
    // renderer gives a picture both are the same.
    QImage output = image;
    if (Prefs::value(Prefs::screenshotApplyBackground)) {
        // The saved look of the editor first; the plain gradient card when the renderer gives nothing.
        if (std::optional<QImage> beautified =
                ScreenshotBeautifier::render(image, ScreenshotBeautifier::savedStyle())) {
            output = std::move(*beautified);
        } else if (QImage styled =
                       ScreenshotStyler::applyBackground(image, scale, Prefs::value(Prefs::screenshotBackgroundID));
                   !styled.isNull()) {
            output = std::move(styled);
        }
    }
    lastRawImage_ = image;
    // Stays empty when saving is off or fails. A failure does not end the delivery: the still is
    // copied, remembered and announced all the same.
    std::optional<QString> savedPath;
    if (Prefs::value(Prefs::screenshotSaveToFile)) {
        Result<QString> saved = save(output, scale, folderPath(Prefs::value(Prefs::screenshotFolder)),
                                     Prefs::value(Prefs::screenshotFormat), desk_.now());
        if (saved) {
            savedPath = *saved;
        } else {
            desk_.presentError(saved.error().message);
        }
    }
    const bool copies = Prefs::value(Prefs::screenshotCopyToClipboard);
    if (copies) {
        desk_.setClipboard(clipboardData(output, scale));
    }
    // These three belong together, as pinLast() reads them as one still. lastURL_ is cleared when
    // this still has no file, so that a pin is not tied to the file of an earlier one.
    lastImage_ = output;
    lastScale_ = scale;
    lastURL_ = savedPath;
    // Written only after a successful save, so the preference keeps naming the last still that
    // reached the disk.
    if (savedPath) {
        (void)Prefs::set(Prefs::lastScreenshotPath, *savedPath);
    }
    QStringList status;
    if (savedPath) {
        status << QStringLiteral("Saved");
    }
    if (copies) {
        status << QStringLiteral("Copied to clipboard");
    }
    // With both actions done this reads "Saved · Copied to clipboard"; with neither, "Captured".
    QString subtitle = status.isEmpty() ? QStringLiteral("Captured") : status.join(QStringLiteral(" · "));
    // What lies beneath shows where the editor stood; said once, so that nobody wonders where it went.
    if (leftOutOwnWindows && !std::exchange(hasToldOwnWindowsLeftOut_, true)) {
        subtitle += QStringLiteral("\nVorlen's own windows are left out");
    }
    desk_.showImageToast(output, scale, savedPath, subtitle);
}

// The C locale keeps the digits and their order the same in every language, and dots stand in for
// the colons some file systems refuse. The name is exact to the second only; save() tells apart
// the shots of one second.
QString ScreenshotService::fileName(const QDateTime& date)
{
    return QStringLiteral("Screenshot ") + QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

// Anything unknown falls back to PNG, including an empty preference and spellings such as "JPEG".
ScreenshotService::FileType ScreenshotService::fileType(const QString& preference)
{
    if (preference == QLatin1String("jpeg") || preference == QLatin1String("jpg")) {
        return {StillImageEncoder::Format::jpeg, QStringLiteral("jpg")};
    }
    if (preference == QLatin1String("heic")) {
        return {StillImageEncoder::Format::heic, QStringLiteral("heic")};
    }
    return {StillImageEncoder::Format::png, QStringLiteral("png")};
}

// "~/Pictures" loses its first character and becomes the home path plus "/Pictures". A form such
// as "~name/x" is not expanded and comes back unchanged.
QString ScreenshotService::folderPath(const QString& preference)
{
    if (preference == QLatin1String("~") || preference.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + preference.mid(1);
    }
    return preference;
}

// Makes the folder and encodes the picture before looking for a name, so a failure of either
// leaves no file behind and the encoding is done once however many names are tried.
Result<QString> ScreenshotService::save(const QImage& image, double scale, const QString& folder,
                                        const QString& formatPreference, const QDateTime& now)
{
    if (Result<void> made = AtomicFile::makeFolder(folder); !made) {
        return made.error();
    }
    const FileType type = fileType(formatPreference);
    Result<QByteArray> bytes = StillImageEncoder::encode(image, type.format, scale);
    if (!bytes) {
        return Error::make(Error::Code::encoding,
                           QStringLiteral("Could not save the screenshot: %1").arg(bytes.error().message));
    }
    const QString base = fileName(now);
    // Another shot of the same second, or a file appearing meanwhile, takes the next number: nothing is replaced.
    for (int number = 1; number < 10000; ++number) {
        // The first try has no number: "Screenshot 2025-03-07 14.05.09.png", then "Screenshot
        // 2025-03-07 14.05.09 2.png".
        const QString name = number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number);
        const QString path = QDir(folder).filePath(name + QLatin1Char('.') + type.fileExtension);
        // Merely spares a write that would fail. What settles the name is writeNew() below, whose
        // alreadyExists covers a file that appears after this test.
        if (QFileInfo::exists(path)) {
            continue;
        }
        Result<void> written = AtomicFile::writeNew(path, *bytes);
        if (written) {
            return path;
        }
        // Another number would not help against a full disk or missing rights, so any other error
        // ends the search.
        if (written.error().code != Error::Code::alreadyExists) {
            return Error::make(Error::Code::io, QStringLiteral("Could not save the screenshot: cannot write %1 (%2)")
                                                    .arg(QFileInfo(path).fileName(), written.error().message));
        }
    }
    return Error::make(Error::Code::io, QStringLiteral("Could not save the screenshot: every name is taken."));
}

namespace {

// The PNG bytes are made when a program pastes them, not with every screenshot.
class ScreenshotMimeData final : public QMimeData {
public:
    // QImage shares its pixels, so holding the picture here and as image data makes no second
    // copy. setImageData() serves the programs that ask Qt for an image.
    ScreenshotMimeData(QImage image, double scale) : image_(std::move(image)), scale_(scale) { setImageData(image_); }
    QStringList formats() const override
    {
        // formats(), hasFormat() and retrieveData() must agree on "image/png": a type that is
        // listed but not answered, or answered but not listed, would not paste.
        QStringList all = QMimeData::formats();
        if (!all.contains(QStringLiteral("image/png"))) {
            all << QStringLiteral("image/png");
        }
        return all;
    }
    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == QLatin1String("image/png") || QMimeData::hasFormat(mimeType);
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == QLatin1String("image/png")) {
            // Encoded on the first request and kept for the later ones. When encoding fails the
            // bytes stay empty, and the next request tries again.
            if (png_.isEmpty()) {
                if (Result<QByteArray> bytes =
                        StillImageEncoder::encode(image_, StillImageEncoder::Format::png, scale_)) {
                    png_ = *bytes;
                }
            }
            return png_;
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QImage image_;
    double scale_;
    // Mutable because retrieveData() is const and fills it on demand.
    mutable QByteArray png_;
};

} // namespace

std::unique_ptr<QMimeData> ScreenshotService::clipboardData(const QImage& image, double scale)
{
    return std::make_unique<ScreenshotMimeData>(image, scale);
}

// Gives nothing for an empty path, a file that cannot be opened or bytes that are no picture. The
// bytes are read whole because both the decoder and the density test need them.
std::optional<CapturedImage> ScreenshotService::readStill(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        return std::nullopt;
    }
    // Qt gives every picture a density; only a PNG's pHYs chunk or a JPEG's JFIF header says one was recorded.
    const bool recordsDensity = (bytes.startsWith("\x89PNG") && bytes.left(4096).contains("pHYs")) ||
                                (bytes.startsWith("\xFF\xD8") && bytes.left(64).contains("JFIF"));
    double scale = 2.0;
    if (recordsDensity && image.dotsPerMeterX() > 0) {
        // 0.0254 metres make an inch: 5669 dots per metre are about 143.99 dpi, and divided by 72
        // that is 1.9999, which is rounded to 2 below. A density under 72 dpi counts as 1.
        scale = std::max(1.0, image.dotsPerMeterX() * 0.0254 / 72);
        // Densities are stored in whole dots per metre: 144 dpi reads back as 143.99.
        if (std::abs(scale - std::round(scale)) < 0.01) {
            scale = std::round(scale);
        }
    }
    return CapturedImage{std::move(image), scale};
}

// ---- pinning

ScreenshotService::PinGeometry ScreenshotService::pinGeometry(const QSize& pixels, double scale,
                                                              const QRectF& visibleFrame)
{
    // `scale` must not be zero. For 2000 × 1000 pixels at scale 2 the still measures 1000 × 500
    // points; in a visible frame of 1600 × 1000 the fits are 0.8 and 1.0, so the pin opens at 800
    // × 400.
    const double pointWidth = pixels.width() / scale;
    const double pointHeight = pixels.height() / scale;
    // The smaller fit serves both directions and keeps the proportions; the 1.0 prevents
    // enlarging. The tiny lower bounds avoid a division by zero for an empty picture.
    const double fit = std::min({0.5 * visibleFrame.width() / std::max(pointWidth, 1e-9),
                                 0.5 * visibleFrame.height() / std::max(pointHeight, 1e-9), 1.0});
    const double width = std::trunc(pointWidth * fit);
    const double height = std::trunc(pointHeight * fit);
    PinGeometry geometry;
    geometry.frame =
        QRectF(visibleFrame.center().x() - width / 2, visibleFrame.center().y() - height / 2, width, height);
    // For the pin of 800 × 400 this gives 80 × 40. A width truncated to 0 is divided as 1.
    geometry.minimumSize = QSizeF(80, height * 80 / std::max(width, 1.0));
    return geometry;
}

// The still in memory goes first, even when it was never saved. The file named by the preference
// is read only when nothing was delivered in this run, and reading it does not change what the
// service remembers.
void ScreenshotService::pinLast()
{
    QImage image = lastImage_;
    double scale = lastScale_;
    std::optional<QString> path = lastURL_;
    if (image.isNull()) {
        const QString lastPath = Prefs::value(Prefs::lastScreenshotPath);
        if (std::optional<CapturedImage> still = readStill(lastPath)) {
            image = still->image;
            scale = still->scale;
            path = lastPath;
        }
    }
    // Reached with no picture when none was ever saved, or when the saved file has since gone or
    // cannot be read.
    if (image.isNull()) {
        desk_.showMessageToast(QStringLiteral("No screenshot yet"), QStringLiteral("Take a screenshot first"),
                               QStringLiteral("pin.slash"));
        return;
    }
    desk_.openPin(image, scale, path);
}

// ---- text capture

void ScreenshotService::captureText(const CaptureTarget& target)
{
    if (!desk_.ensureScreenCapture()) {
        return;
    }
    std::weak_ptr<int> alive = alive_;
    desk_.captureImage(target, false, [this, alive](Result<CapturedImage> captured) {
        if (alive.expired()) {
            return;
        }
        if (!captured) {
            desk_.presentError(captured.error().message);
            return;
        }
        recognize(std::move(captured->image));
    });
}

// Hands the picture to a pool thread and returns. The task carries `this` but does not use it
// there; the service is touched again only in the queued call on the main thread.
void ScreenshotService::recognize(QImage image)
{
    // Weak, so that a task still waiting in the pool does not keep the engines of a finished
    // service in memory.
    std::weak_ptr<Worker> weakWorker = worker_;
    std::weak_ptr<int> alive = alive_;
    const TextRecognizerFactory* factory = &recognizers_;
    // The application object is the receiver that brings the answer to the main thread. It may be
    // gone when a slow recognition ends, and the answer is then dropped.
    QPointer<QCoreApplication> application(QCoreApplication::instance());
    QThreadPool::globalInstance()->start([this, weakWorker, alive, factory, application, image = std::move(image)] {
        // Made in place: g++ 12 takes a move-assigned Result for possibly uninitialised.
        Result<QStringList> lines = [&]() -> Result<QStringList> {
            // alive_ is declared after worker_ and so destroyed before it: when this lock fails,
            // the empty list below is dropped and does not show up as "No text found".
            if (const std::shared_ptr<Worker> worker = weakWorker.lock()) {
                const std::scoped_lock lock(worker->mutex);
                return recognizeInBands(worker->recognizers, *factory, image);
            }
            return QStringList();
        }();
        if (application.isNull()) {
            return;
        }
        QMetaObject::invokeMethod(
            application.data(),
            [this, alive, lines = std::move(lines)] {
                // Tested here and not on the pool thread: the service lives on the main thread, so
                // it cannot go between this test and the call.
                if (!alive.expired()) {
                    textRecognized(lines);
                }
            },
            Qt::QueuedConnection);
    });
}

// Ends a text capture in one of three ways: an alert, a toast that nothing was found, or the copy.
// The clipboard is changed only in the last case, so a failed capture keeps what the person had
// copied.
void ScreenshotService::textRecognized(const Result<QStringList>& lines)
{
    if (!lines) {
        desk_.presentError(lines.error().message);
    } else if (lines->isEmpty()) {
        desk_.showMessageToast(QStringLiteral("No text found"), QStringLiteral("Try selecting a larger area"),
                               QStringLiteral("text.viewfinder"));
    } else {
        auto data = std::make_unique<QMimeData>();
        data->setText(lines->join(QLatin1Char('\n')));
        desk_.setClipboard(std::move(data));
        // Unlike with stills, the shutter sounds only once there is text on the clipboard.
        desk_.playShutter();
        const qsizetype count = lines->size();
        desk_.showMessageToast(QStringLiteral("Copied %1 line%2").arg(count).arg(count == 1 ? "" : "s"),
                               firstCharacters(lines->front(), 60), QStringLiteral("doc.on.clipboard"));
    }
    // Called after an error and after an empty result too, so that a waiting caller is not left
    // hanging.
    if (onTextCaptured) {
        onTextCaptured();
    }
}

// Its engines last for this call only, so it needs no lock and pays for making them each time.
Result<QStringList> ScreenshotService::recognizeLines(const TextRecognizerFactory& factory, const QImage& image)
{
    std::vector<std::unique_ptr<TextRecognizer>> recognizers;
    return recognizeInBands(recognizers, factory, image);
}

// A local static is made once, also when threads race for it, and lives until the program ends,
// which meets the lifetime the constructor asks of its factory.
const TextRecognizerFactory& ScreenshotService::textRecognizers()
{
    static const TesseractRecognizerFactory rows(TesseractRecognizerFactory::Layout::rows);
    return rows;
}

// Joins up to three sets; the set removes duplicates. When `content` does not know the display,
// the result is the chrome and, with `hideSelf`, `ownWindows`, and the exclusions add nothing.
std::set<std::uint32_t> ScreenshotService::windowsLeftOut(const ShareableContent& content, std::uint32_t displayID,
                                                          bool hideSelf,
                                                          const CaptureFilters::ExclusionSettings& exclusions,
                                                          std::int32_t ownPID, const std::set<std::uint32_t>& chrome,
                                                          const std::set<std::uint32_t>& ownWindows)
{
    std::set<std::uint32_t> windows = chrome;
    if (hideSelf) {
        // Added by hand as well as through the filter below, so that an own window missing from
        // `content` is still left out.
        windows.insert(ownWindows.begin(), ownWindows.end());
    }
    if (const std::optional<DisplayInfo> display = content.display(displayID)) {
        const ContentFilter filter =
            CaptureFilters::displayFilter(*display, content, hideSelf, true, exclusions, ownPID, chrome);
        windows.merge(CaptureFilters::windowsLeftOut(filter, content));
    }
    return windows;
}

Result<CapturedImage> ScreenshotService::grabStill(const CaptureTarget& target,
                                                   const std::vector<DisplayInfo>& displays, double primaryBottom,
                                                   double scale, bool includeCursor, const QString& display,
                                                   const std::set<std::uint32_t>& leaveOut)
{
    ScreenSourceRequest request;
    if (target.kind == CaptureTarget::Kind::window) {
        // A window is asked for by its ID alone; area, scale and `leaveOut` play no part in what
        // is requested.
        request.windowID = target.windowID;
    } else {
        const auto screen = std::find_if(displays.begin(), displays.end(),
                                         [&](const DisplayInfo& each) { return each.id == target.displayID; });
        if (screen == displays.end()) {
            // Another display would show something else than was asked for: nothing is captured.
            return Error::make(Error::Code::notFound, QStringLiteral("The display is no longer available."));
        }
        const QRectF global = target.kind == CaptureTarget::Kind::area ? target.rect : screen->frame;
        // Turns the vertical axis over: with primaryBottom 1080, an area at y 100 and 200 points
        // high has its top edge at 1080 - 100 - 200 = 780. This happens in points; the scale comes
        // after.
        const QRectF points(global.x(), primaryBottom - global.y() - global.height(), global.width(), global.height());
        request.area = pixelArea(points, scale);
        request.leaveOut = leaveOut;
    }
    Result<QImage> image = X11StillGrab::grab(request, includeCursor, display);
    if (!image) {
        // Whatever the grab reports for a window is told as the window being gone, which is what
        // the person can act on.
        if (target.kind == CaptureTarget::Kind::window) {
            return Error::make(Error::Code::notFound, QStringLiteral("The window is no longer available."));
        }
        return image.error();
    }
    return CapturedImage{std::move(*image), scale};
}

// The checks run in a fixed order. The window is refused before `screen` is looked at, and
// sharedScreenStill() relies on that when it passes an empty picture.
Result<CapturedImage> ScreenshotService::cutStill(const QImage& screen, const CaptureTarget& target,
                                                  const std::vector<DisplayInfo>& displays)
{
    if (target.kind == CaptureTarget::Kind::window) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("This desktop gives Vorlen pictures of whole displays only: take a display "
                                          "or an area screenshot instead."));
    }
    const auto display = std::find_if(displays.begin(), displays.end(),
                                      [&](const DisplayInfo& each) { return each.id == target.displayID; });
    if (display == displays.end()) {
        return Error::make(Error::Code::notFound, QStringLiteral("The display is no longer available."));
    }
    const QRectF frame = display->frame;
    if (screen.isNull() || frame.width() <= 0 || frame.height() <= 0) {
        return Error::make(Error::Code::io, QStringLiteral("The desktop gave an empty picture of the screen."));
    }
    // Taken from the width alone, then tested against the height: 3840 pixels over 1920 points
    // give 2, so a display 1200 points high must come with 2400 rows, give or take one for
    // rounding.
    const double scale = double(screen.width()) / frame.width();
    if (std::abs(double(screen.height()) - frame.height() * scale) > 1.0) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The desktop shared a screen of %1 × %2 pixels, not the display “%3”: take "
                                          "the screenshot again and share that display.")
                               .arg(screen.width())
                               .arg(screen.height())
                               .arg(display->name));
    }
    if (target.kind != CaptureTarget::Kind::area) {
        return CapturedImage{screen, scale};
    }
    // Global points grow upward; the picture's rows downward from the display's top edge.
    const QRectF inDisplay(target.rect.x() - frame.x(), frame.bottom() - target.rect.bottom(), target.rect.width(),
                           target.rect.height());
    // toAlignedRect() rounds outward, so pixels partly inside the selection are kept. The
    // intersection trims an area that reaches past the display, and the still can then be smaller
    // than what was selected.
    const QRect pixels =
        QRectF(inDisplay.x() * scale, inDisplay.y() * scale, inDisplay.width() * scale, inDisplay.height() * scale)
            .toAlignedRect()
            .intersected(screen.rect());
    if (pixels.width() < 1 || pixels.height() < 1) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The selected area is outside the display."));
    }
    return CapturedImage{screen.copy(pixels), scale};
}

Result<CapturedImage> ScreenshotService::sharedScreenStill(const CaptureTarget& target,
                                                           const std::vector<DisplayInfo>& displays,
                                                           const QString& sessionBus, bool includeCursor)
{
    // The portal shares whole displays only: no picture it gives would be of the window.
    if (target.kind == CaptureTarget::Kind::window) {
        // Reuses the refusal in cutStill(), so that the wording exists once; the empty picture is
        // not read.
        return cutStill(QImage(), target, displays);
    }
    const std::unique_ptr<ScreenSource> source = RecordingSources::waylandScreen(sessionBus, includeCursor);
    // `source` stays alive after the grab because its counters are asked below how the pointer was
    // handled.
    const Result<QImage> screen = ScreenStill::grab(*source);
    if (!screen) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The desktop gave Vorlen no picture of the screen: %1 On Wayland only the "
                                          "desktop's screen sharing can read the screen.")
                               .arg(screen.error().message));
    }
    Result<CapturedImage> still = cutStill(*screen, target, displays);
    // Set only when the pointer was unwanted: with `includeCursor` its presence is no surprise to
    // report.
    if (still && !includeCursor) {
        still->pointerLeftIn = source->counters().cursor != QLatin1String("hidden");
    }
    return still;
}

// Reads the whole picture with the one recognizer given, without bands or threads.
Result<QStringList> ScreenshotService::recognizeText(TextRecognizer& recognizer, const QImage& image)
{
    Result<std::vector<RecognizedText>> words = recognizer.recognize(image, 0);
    if (!words) {
        return words.error();
    }
    return lines(*words);
}

// Relies on the words' order and does not sort them. With "ls" at heights 10 to 20, a word to its
// right with its middle at 15 joins the line, and one with its middle at 32 starts the next. Only
// comparisons are made, so the boxes may be in any unit as long as all share it.
QStringList ScreenshotService::lines(const std::vector<RecognizedText>& words)
{
    QStringList result;
    std::optional<QRectF> lineBox;
    for (const RecognizedText& word : words) {
        const QString text = word.text.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        // Words of one line share its height; a word whose middle lies outside the current line starts another.
        const double middle = word.box.center().y();
        // The test of the left edge catches a word that jumps back to the left although its height
        // still fits, as at the start of a closely set next line.
        if (!lineBox || middle < lineBox->top() || middle > lineBox->bottom() || word.box.left() < lineBox->left()) {
            result << text;
            lineBox = word.box;
        } else {
            result.back() += QLatin1Char(' ') + text;
            // The box grows with each word, so a tall word widens the range of heights that the
            // following words may have.
            lineBox = lineBox->united(word.box);
        }
    }
    return result;
}

} // namespace vorlen
