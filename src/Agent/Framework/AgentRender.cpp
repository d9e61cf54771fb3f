#include "Agent/Framework/AgentRender.h"

#include "Agent/Context/ProjectResolver.h"
#include "Core/Document/TimeText.h"
#include "Platform/Process/AtomicFile.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/FramePipeline.h"
#include "Render/RenderContext.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorlen::AgentRender {

namespace {

constexpr double kFrameRate = 30;
constexpr int kTimescale = 600;
constexpr double kLabelInset = 6;
constexpr double kLabelMargin = 5;
constexpr double kLabelRadius = 5;

double roundHalfAway(double value)
{
    return std::round(value);
}

// Sets the flag when the task that owns it is dropped, so the worker stops at its next frame.
struct CancelRenderOnDrop {
    std::shared_ptr<std::atomic<bool>> flag;
    ~CancelRenderOnDrop() { flag->store(true, std::memory_order_release); }
};

QSizeF canvasOf(const Project& project)
{
    const QSizeF recording = project.recording ? project.recording->pixelSize() : QSizeF(1920, 1080);
    return project.canvas.size(recording);
}

} // namespace

QSize renderSize(const Project& project, int width)
{
    const int renderWidth = width > 1 ? width - width % 2 : 2;
    const QSizeF canvas = canvasOf(project);
    double height = roundHalfAway(renderWidth * canvas.height() / std::max(canvas.width(), 1.0));
    height = std::clamp(std::isfinite(height) ? height : 2.0, 2.0, 1e9);
    int renderHeight = static_cast<int>(height);
    renderHeight -= renderHeight % 2;
    return QSize(renderWidth, std::max(renderHeight, 2));
}

AgentResult<void> checkFrameSize(QSize size, const QString& argument, std::int64_t value)
{
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    if (size.width() <= CompositionBuilder::kMaxRenderSide && size.height() <= CompositionBuilder::kMaxRenderSide &&
        pixels <= kMaxFramePixels) {
        return {};
    }
    return AgentError::invalidArgument(
        QStringLiteral("'%1' = %2 gives a %3 × %4 frame; frames are limited to %5 pixels on a side and %6 megapixels")
            .arg(argument)
            .arg(value)
            .arg(size.width())
            .arg(size.height())
            .arg(CompositionBuilder::kMaxRenderSide)
            .arg(kMaxFramePixels / 1'000'000));
}

AgentResult<std::vector<QImage>> renderFrames(const Project& project, const QString& bundle,
                                              const RecordingEvents& events, const std::vector<double>& times,
                                              int width, const std::atomic<bool>* cancel, RenderWarnings* warnings)
{
    if (!project.recording) {
        return AgentError::failed(QStringLiteral("Project has no recording to render"));
    }
    const QSize size = renderSize(project, width);
    if (AgentResult<void> fits = checkFrameSize(size, QStringLiteral("width"), width); !fits) {
        return fits.error();
    }
    std::shared_ptr<RenderContext> context = RenderContext::make(project, events, bundle, true, false, std::nullopt);
    Result<Composition> built =
        CompositionBuilder::build(project, bundle, std::move(context), QSizeF(size), kFrameRate);
    if (!built) {
        return AgentError::fromError(built.error());
    }
    const auto composition = std::make_shared<const Composition>(std::move(built).value());
    if (warnings != nullptr) {
        warnings->merge(composition->warnings);
    }
    const double lastFrameTime = std::max(0.0, composition->durationSeconds() - 1.0 / kFrameRate);
    std::vector<MediaTicks> ticks;
    ticks.reserve(times.size());
    for (const double time : times) {
        const double clamped = std::isnan(time) ? 0.0 : std::min(std::max(time, 0.0), lastFrameTime);
        const auto units = static_cast<MediaTicks>(std::llround(clamped * kTimescale));
        ticks.push_back(units * (kCompositionTimescale / kTimescale));
    }

    std::vector<QImage> images;
    images.reserve(times.size());
    FramePipeline pipeline(composition, cancel);
    const Result<void> drawn = pipeline.run(
        std::int64_t(ticks.size()), [&](std::int64_t index) { return ticks[std::size_t(index)]; },
        [&](std::int64_t, QImage image) -> Result<void> {
            images.push_back(std::move(image));
            return {};
        });
    if (warnings != nullptr) {
        warnings->merge(pipeline.warnings());
    }
    if (!drawn) {
        return AgentError::failed(drawn.error().code == Error::Code::cancelled
                                      ? QStringLiteral("Rendering was cancelled")
                                      : drawn.error().message);
    }
    return images;
}

QCoro::Task<AgentResult<std::vector<QImage>>> frames(Project project, QString bundle, RecordingEvents events,
                                                     std::vector<double> times, int width,
                                                     std::shared_ptr<RenderWarnings> warnings)
{
    const CancelRenderOnDrop guard{std::make_shared<std::atomic<bool>>(false)};
    std::shared_ptr<std::atomic<bool>> cancel = guard.flag;
    // The future is a named local: g++ 12 destroys the captures of a lambda temporary inside a co_await twice.
    QFuture<AgentResult<std::vector<QImage>>> running =
        QtConcurrent::run([project = std::move(project), bundle = std::move(bundle), events = std::move(events),
                           times = std::move(times), width, cancel, warnings] {
            return renderFrames(project, bundle, events, times, width, cancel.get(), warnings.get());
        });
    co_return co_await std::move(running);
}

AgentResult<QByteArray> png(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return AgentError::failed(QStringLiteral("PNG encoding failed"));
    }
    return data;
}

namespace {

struct SheetLayout {
    int columns = 1;
    int rows = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    int height = 0;
};

std::optional<SheetLayout> layout(int count, QSize frameSize, int columns, int width)
{
    if (count <= 0 || width <= 0) {
        return std::nullopt;
    }
    SheetLayout sheet;
    sheet.columns = std::max(std::min(count, columns), 1);
    sheet.rows = (count + sheet.columns - 1) / sheet.columns;
    sheet.cellWidth = (width - double(kSheetGap) * (sheet.columns + 1)) / sheet.columns;
    sheet.cellHeight = sheet.cellWidth * frameSize.height() / std::max(frameSize.width(), 1);
    const double height = roundHalfAway(kSheetGap * (sheet.rows + 1.0) + sheet.cellHeight * sheet.rows);
    if (sheet.cellWidth <= 0 || !std::isfinite(height) || height < 1 || height > 1e9) {
        return std::nullopt;
    }
    sheet.height = static_cast<int>(height);
    return sheet;
}

void drawLabel(QPainter& painter, const QString& text, const QRectF& cell, const QFont& font)
{
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(text);
    const QRectF box(cell.left() + kLabelInset, cell.bottom() - kLabelInset - (bounds.height() + 2 * kLabelMargin),
                     bounds.width() + 2 * kLabelMargin, bounds.height() + 2 * kLabelMargin);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(box, kLabelRadius, kLabelRadius);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.65f));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The ink bounds sit kLabelMargin inside the box's left and bottom edges.
    const QPointF origin(box.left() + kLabelMargin - bounds.left(), box.bottom() - kLabelMargin - bounds.bottom());
    painter.drawText(origin, text);
}

} // namespace

QSize contactSheetSize(int count, QSize frameSize, int columns, int width)
{
    const std::optional<SheetLayout> sheet = layout(count, frameSize, columns, width);
    return sheet ? QSize(width, sheet->height) : QSize();
}

std::optional<QImage> contactSheet(const std::vector<QImage>& frames, const std::vector<double>& times, int columns,
                                   int width, bool labels)
{
    if (frames.empty() || times.size() < frames.size()) {
        return std::nullopt;
    }
    const std::optional<SheetLayout> sheet =
        layout(static_cast<int>(frames.size()), frames.front().size(), columns, width);
    if (!sheet || sheet->height > kMaxSheetHeight || std::int64_t(width) * sheet->height > kMaxSheetPixels) {
        return std::nullopt;
    }
    QImage image(width, sheet->height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.fill(QColor::fromRgbF(0.07f, 0.07f, 0.08f));

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setBold(true);
    font.setPixelSize(static_cast<int>(std::lround(std::clamp(sheet->cellWidth / 30, 10.0, 22.0))));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int row = static_cast<int>(i) / sheet->columns;
        const int column = static_cast<int>(i) % sheet->columns;
        const QRectF cell(kSheetGap + column * (sheet->cellWidth + kSheetGap),
                          kSheetGap + row * (sheet->cellHeight + kSheetGap), sheet->cellWidth, sheet->cellHeight);
        painter.drawImage(cell, frames[i]);
        if (labels) {
            drawLabel(painter, QStringLiteral("#%1  %2").arg(i).arg(formatTime(times[i], true)), cell, font);
        }
    }
    painter.end();
    return image;
}

AgentResult<QString> pngTarget(const QString& path, bool overwrite)
{
    QString absolute = ProjectResolver::absolute(path);
    if (QFileInfo(absolute).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
        absolute += QStringLiteral(".png");
    }
    absolute = QDir::cleanPath(absolute);
    const QFileInfo target(absolute);
    if (target.isDir()) {
        return AgentError::invalidArgument(
            QStringLiteral("'path' names a folder (%1); give a file name").arg(absolute));
    }
    if (target.exists() && !overwrite) {
        return AgentError::invalidArgument(
            QStringLiteral("'path' names an existing file (%1); pass overwrite: true to replace it or choose another "
                           "path")
                .arg(absolute));
    }
    return absolute;
}

AgentResult<QString> writePNG(const QByteArray& data, const QString& path, bool overwrite)
{
    const AgentResult<QString> chosen = pngTarget(path, overwrite);
    if (!chosen) {
        return chosen.error();
    }
    const QString& absolute = chosen.value();
    const QFileInfo target(absolute);
    if (!QDir().mkpath(target.absolutePath())) {
        return AgentError::failed(QStringLiteral("Could not create the folder %1").arg(target.absolutePath()));
    }
    if (const auto written = AtomicFile::write(absolute, data); !written) {
        return AgentError::failed(written.error().message);
    }
    return absolute;
}

} // namespace vorlen::AgentRender
