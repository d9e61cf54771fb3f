#include "Services/Recorder/ScreenshotService.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Recorder/ScreenshotStyler.h"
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

#include <cmath>
#include <mutex>
#include <thread>

namespace vorlen {

namespace {

// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace

// The recognizer lives as long as any recognition that uses it; the service may go first.
struct ScreenshotService::Worker {
    std::mutex mutex;
    // One per band of a tall picture, made on first use; guarded by mutex.
    std::vector<std::unique_ptr<TextRecognizer>> recognizers;
};

namespace {

// Tall pictures are read in bands on several cores. Bands overlap by this many pixels, so a line cut by a band's
// edge is whole in one of them; each word belongs to the band its middle lies in.
constexpr int kBandOverlap = 80;
constexpr int kBandHeight = 360;

Result<QStringList> recognizeInBands(std::vector<std::unique_ptr<TextRecognizer>>& recognizers, const QImage& image)
{
    const int height = image.height();
    const auto bands = std::size_t(
        std::clamp((height + kBandHeight - 1) / kBandHeight, 1, std::max(1, std::min(4, QThread::idealThreadCount()))));
    if (bands == 1) {
        return ScreenshotService::recognizeText(*recognizers.front(), image);
    }
    std::vector<Result<std::vector<RecognizedText>>> found(bands, std::vector<RecognizedText>{});
    std::vector<std::pair<int, int>> cores(bands);
    std::vector<std::thread> threads;
    for (std::size_t band = 0; band < bands; ++band) {
        const int top = int(band) * height / int(bands);
        const int bottom = int(band + 1) * height / int(bands);
        cores[band] = {top, bottom};
        threads.emplace_back([&, band, top, bottom] {
            const int from = std::max(0, top - kBandOverlap);
            const int to = std::min(height, bottom + kBandOverlap);
            found[band] = recognizers[band]->recognize(image.copy(0, from, image.width(), to - from), 0);
            if (!found[band]) {
                return;
            }
            // Back to fractions of the whole picture; words whose middle lies in another band's core go.
            std::vector<RecognizedText> kept;
            for (RecognizedText word : *found[band]) {
                const double scaleY = double(to - from) / height;
                const double offsetY = double(from) / height;
                word.box =
                    QRectF(word.box.x(), offsetY + word.box.y() * scaleY, word.box.width(), word.box.height() * scaleY);
                const double middle = word.box.center().y() * height;
                if (middle >= top && middle < bottom) {
                    kept.push_back(std::move(word));
                }
            }
            found[band] = std::move(kept);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<RecognizedText> words;
    for (Result<std::vector<RecognizedText>>& band : found) {
        if (!band) {
            return band.error();
        }
        words.insert(words.end(), band->begin(), band->end());
    }
    return ScreenshotService::lines(words);
}

} // namespace

ScreenshotService::ScreenshotService(ScreenshotDesk& desk, const TextRecognizerFactory& recognizers)
    : desk_(desk), recognizers_(recognizers), worker_(std::make_shared<Worker>()), alive_(std::make_shared<int>(0))
{
}

ScreenshotService::~ScreenshotService() = default;

// ---- still screenshots

void ScreenshotService::capture(const CaptureTarget& target)
{
    if (!desk_.ensureScreenCapture()) {
        return;
    }
    const auto seconds = int(std::clamp<std::int64_t>(Prefs::value(Prefs::screenshotSelfTimer), 0, 3600));
    if (seconds < 1) {
        captureNow(target);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    desk_.runSelfTimer(seconds, target.rect.center(), QStringLiteral("Self-timer · Esc to cancel"),
                       [this, alive, target](bool ranOut) {
                           if (ranOut && !alive.expired()) {
                               captureNow(target);
                           }
                       });
}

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
                           deliver(captured->image, captured->scale);
                           JSONValue::Object properties;
                           properties[QStringLiteral("target")] = JSONValue(CaptureTarget::rawValue(target.kind));
                           properties[QStringLiteral("width")] = JSONValue(double(captured->image.width()));
                           properties[QStringLiteral("height")] = JSONValue(double(captured->image.height()));
                           desk_.recordUsage(QStringLiteral("screenshot"), JSONValue(std::move(properties)));
                       });
}

void ScreenshotService::deliver(const QImage& image, double scale)
{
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
    lastImage_ = output;
    lastScale_ = scale;
    lastURL_ = savedPath;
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
    desk_.showImageToast(output, scale, savedPath,
                         status.isEmpty() ? QStringLiteral("Captured") : status.join(QStringLiteral(" · ")));
}

QString ScreenshotService::fileName(const QDateTime& date)
{
    return QStringLiteral("Screenshot ") + QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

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

QString ScreenshotService::folderPath(const QString& preference)
{
    if (preference == QLatin1String("~") || preference.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + preference.mid(1);
    }
    return preference;
}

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
        const QString name = number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number);
        const QString path = QDir(folder).filePath(name + QLatin1Char('.') + type.fileExtension);
        if (QFileInfo::exists(path)) {
            continue;
        }
        Result<void> written = AtomicFile::writeNew(path, *bytes);
        if (written) {
            return path;
        }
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
    ScreenshotMimeData(QImage image, double scale) : image_(std::move(image)), scale_(scale) { setImageData(image_); }
    QStringList formats() const override
    {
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
    mutable QByteArray png_;
};

} // namespace

std::unique_ptr<QMimeData> ScreenshotService::clipboardData(const QImage& image, double scale)
{
    return std::make_unique<ScreenshotMimeData>(image, scale);
}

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
    const double pointWidth = pixels.width() / scale;
    const double pointHeight = pixels.height() / scale;
    const double fit = std::min({0.5 * visibleFrame.width() / std::max(pointWidth, 1e-9),
                                 0.5 * visibleFrame.height() / std::max(pointHeight, 1e-9), 1.0});
    const double width = std::trunc(pointWidth * fit);
    const double height = std::trunc(pointHeight * fit);
    PinGeometry geometry;
    geometry.frame =
        QRectF(visibleFrame.center().x() - width / 2, visibleFrame.center().y() - height / 2, width, height);
    geometry.minimumSize = QSizeF(80, height * 80 / std::max(width, 1.0));
    return geometry;
}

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

void ScreenshotService::recognize(QImage image)
{
    std::weak_ptr<Worker> weakWorker = worker_;
    std::weak_ptr<int> alive = alive_;
    const TextRecognizerFactory* factory = &recognizers_;
    QPointer<QCoreApplication> application(QCoreApplication::instance());
    QThreadPool::globalInstance()->start([this, weakWorker, alive, factory, application, image = std::move(image)] {
        Result<QStringList> lines = QStringList();
        if (const std::shared_ptr<Worker> worker = weakWorker.lock()) {
            const std::scoped_lock lock(worker->mutex);
            while (lines && worker->recognizers.size() < 4) {
                if (Result<std::unique_ptr<TextRecognizer>> made = factory->make()) {
                    worker->recognizers.push_back(std::move(*made));
                } else {
                    lines = made.error();
                }
            }
            if (lines) {
                lines = recognizeInBands(worker->recognizers, image);
            }
        }
        if (application.isNull()) {
            return;
        }
        QMetaObject::invokeMethod(
            application.data(),
            [this, alive, lines = std::move(lines)] {
                if (!alive.expired()) {
                    textRecognized(lines);
                }
            },
            Qt::QueuedConnection);
    });
}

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
        desk_.playShutter();
        const qsizetype count = lines->size();
        desk_.showMessageToast(QStringLiteral("Copied %1 line%2").arg(count).arg(count == 1 ? "" : "s"),
                               firstCharacters(lines->front(), 60), QStringLiteral("doc.on.clipboard"));
    }
    if (onTextCaptured) {
        onTextCaptured();
    }
}

Result<QStringList> ScreenshotService::recognizeText(TextRecognizer& recognizer, const QImage& image)
{
    Result<std::vector<RecognizedText>> words = recognizer.recognize(image, 0);
    if (!words) {
        return words.error();
    }
    return lines(*words);
}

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
        if (!lineBox || middle < lineBox->top() || middle > lineBox->bottom() || word.box.left() < lineBox->left()) {
            result << text;
            lineBox = word.box;
        } else {
            result.back() += QLatin1Char(' ') + text;
            lineBox = lineBox->united(word.box);
        }
    }
    return result;
}

} // namespace vorlen
