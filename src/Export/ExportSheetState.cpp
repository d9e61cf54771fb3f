#include "Export/ExportSheetState.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/TimeText.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportEstimate.h"
#include "Export/ExportNaming.h"
#include "Export/ExportPreferences.h"
#include "Export/ExportTimeEstimate.h"
#include "Export/ExportUsage.h"
#include "Export/Exporter.h"
#include "Export/PrivateExports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vorlen {
namespace {

const QString kTimes = QStringLiteral("\u00D7");

QString wholeNumber(double value)
{
    if (!std::isfinite(value)) {
        return QStringLiteral("0");
    }
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QString sizeText(double bytes)
{
    return byteCountText(static_cast<std::int64_t>(std::max(0.0, std::trunc(bytes))));
}

QString formatCaseName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::mp4H264:
        return QStringLiteral("mp4H264");
    case ExportFormat::mp4HEVC:
        return QStringLiteral("mp4HEVC");
    case ExportFormat::movProRes:
        return QStringLiteral("movProRes");
    case ExportFormat::movProRes4444:
        return QStringLiteral("movProRes4444");
    }
    return {};
}

QString resolutionCaseName(ExportResolution resolution)
{
    switch (resolution) {
    case ExportResolution::canvas:
        return QStringLiteral("canvas");
    case ExportResolution::p720:
        return QStringLiteral("p720");
    case ExportResolution::p1080:
        return QStringLiteral("p1080");
    case ExportResolution::p1440:
        return QStringLiteral("p1440");
    case ExportResolution::p2160:
        return QStringLiteral("p2160");
    }
    return {};
}

bool isMP4Codec(ExportFormat format)
{
    return format == ExportFormat::mp4H264 || format == ExportFormat::mp4HEVC;
}

bool isBuiltInName(const QString& name)
{
    if (name.compare(QString::fromLatin1(ExportSheetState::kCustomPreset), Qt::CaseInsensitive) == 0) {
        return true;
    }
    for (const auto* list : {&ExportProfile::builtIn(), &ExportProfile::coursePlatforms()}) {
        for (const ExportProfile& profile : *list) {
            if (profile.name.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

ExportSheetState::ExportSheetState(ExportSheetSource source, bool startInNLE, std::optional<QString> startDestination,
                                   QObject* parent)
    : QObject(parent), source_(std::move(source)), savedProfiles_(ExportProfile::saved()),
      measure_(&ExportEstimate::measure)
{
    nle_ = startInNLE;
    setUp(startDestination);
    recallMeasured(estimateKey());
    measurePool_.setMaxThreadCount(2);
    measureTimer_.setSingleShot(true);
    measureTimer_.setInterval(kMeasureDelayMs);
    connect(&measureTimer_, &QTimer::timeout, this, [this] { measureNow(scheduledKey_); });
    scheduleMeasure();
    // Opening the sheet is no change of the settings to wait out: the first measurement starts once the sheet has
    // had time to be painted, so the samples' threads do not compete with its first paint.
    QTimer::singleShot(kFirstMeasureDelayMs, this, [this] {
        if (measureTimer_.isActive() && scheduledKey_ == estimateKey()) {
            measureTimer_.stop();
            measureNow(scheduledKey_);
        }
    });
}

ExportSheetState::~ExportSheetState()
{
    dropRetry();
    measureTimer_.stop();
    if (measureCancel_) {
        measureCancel_->store(true);
    }
    if (exporter_) {
        exporter_->cancel();
    }
    if (nleExporter_) {
        nleExporter_->cancel();
    }
    if (uploading_ && upload_.cancel) {
        upload_.cancel();
    }
    if (runThread_.joinable()) {
        runThread_.join();
    }
    measurePool_.waitForDone();
}

void ExportSheetState::setMeasureForTesting(Measure measure, int delayMs)
{
    measure_ = std::move(measure);
    measureTimer_.setInterval(delayMs);
    if (measureTimer_.isActive()) {
        measureTimer_.start();
    }
}

void ExportSheetState::setUp(const std::optional<QString>& startDestination)
{
    const Project& project = source_.project;
    if (startDestination) {
        s3Missing_ = *startDestination == QStringLiteral("s3") && !s3Configured();
        destination_ = s3Missing_ ? QStringLiteral("file") : *startDestination;
        if (destination_ != QStringLiteral("file") && destination_ != QStringLiteral("clipboard") &&
            destination_ != QStringLiteral("share") && destination_ != QStringLiteral("s3")) {
            destination_ = QStringLiteral("file");
        }
    }
    fileName_ = ExportNaming::name(project, ExportPreferences::namingTemplate());
    const QString encoder = Prefs::value(Prefs::exportEncoder);
    options_.format = encoder == QStringLiteral("h264")     ? ExportFormat::mp4H264
                      : encoder == QStringLiteral("prores") ? ExportFormat::movProRes
                                                            : ExportFormat::mp4HEVC;
    const QString container = Prefs::value(Prefs::exportFormat);
    options_.movContainer = container == QStringLiteral("mov");
    if (container == QStringLiteral("gif")) {
        options_.kind = ExportKind::gif;
    }
    captionsInExport_ = project.captions.show;
    options_.frameRate = project.recording && project.recording->frameRate >= 50 ? 60 : 30;
    options_.subtitleFormat = Prefs::value(Prefs::captionExportFormat);
    options_.useInOut = project.inPoint.has_value() || project.outPoint.has_value();
    nleOptions_.frameRate = options_.frameRate;
    nleOptions_.useInOut = options_.useInOut;
    nleOptions_.cameraLayer = project.recording && project.recording->cameraFile.has_value();
}

void ExportSheetState::setSource(ExportSheetSource source)
{
    source_ = std::move(source);
    measuredSizes_.clear();
    ++sourceGeneration_;
    edited();
}

void ExportSheetState::edited()
{
    // Different options make a different file: a retry would send the old one.
    dropRetry();
    scheduleMeasure();
    emit changed();
}

// ---- edits

void ExportSheetState::setTab(const QString& tab)
{
    nle_ = tab == QString::fromLatin1(kNLETab);
    if (const std::optional<ExportKind> kind = fromRawValue<ExportKind>(tab)) {
        options_.kind = *kind;
    }
    edited();
}

void ExportSheetState::setFileName(const QString& name)
{
    fileName_ = name;
    emit changed();
}

void ExportSheetState::setDestination(const QString& destination)
{
    destination_ = destination;
    emit changed();
}

void ExportSheetState::setResolution(ExportResolution resolution)
{
    options_.resolution = resolution;
    presetStillApplies();
    edited();
}

void ExportSheetState::setFormat(ExportFormat format)
{
    options_.format = format;
    presetStillApplies();
    edited();
}

void ExportSheetState::setMovContainer(bool on)
{
    options_.movContainer = on;
    if (on) {
        preset_ = QString::fromLatin1(kCustomPreset);
    }
    edited();
}

void ExportSheetState::setQuality(ExportQuality quality)
{
    options_.quality = quality;
    presetStillApplies();
    edited();
}

void ExportSheetState::setFrameRate(double fps)
{
    options_.frameRate = fps;
    presetStillApplies();
    edited();
}

void ExportSheetState::setColor(ExportColor color)
{
    options_.color = color;
    presetStillApplies();
    edited();
}

void ExportSheetState::setGifWidth(double width)
{
    options_.gifWidth = width;
    edited();
}

void ExportSheetState::setGifFPS(double fps)
{
    options_.gifFPS = fps;
    edited();
}

void ExportSheetState::setSubtitleFormat(const QString& format)
{
    options_.subtitleFormat = format;
    edited();
}

void ExportSheetState::setAudioBitrate(std::int64_t bitsPerSecond)
{
    options_.audioBitrate = bitsPerSecond;
    edited();
}

void ExportSheetState::setUseInOut(bool on)
{
    if (on && !hasInOutPoints()) {
        return;
    }
    options_.useInOut = on;
    nleOptions_.useInOut = on;
    edited();
}

void ExportSheetState::setCaptionsInExport(bool on)
{
    captionsInExport_ = on;
    emit changed();
}

void ExportSheetState::setNLEFormat(NLEFormat format, bool on)
{
    std::vector<NLEFormat>& formats = nleOptions_.formats;
    const bool has = nleOptions_.has(format);
    if (on && !has) {
        formats.push_back(format);
        std::sort(formats.begin(), formats.end());
    } else if (!on && has && formats.size() >= 2) {
        formats.erase(std::remove(formats.begin(), formats.end(), format), formats.end());
    }
    emit changed();
}

void ExportSheetState::setCursorLayer(bool on)
{
    nleOptions_.cursorLayer = on;
    emit changed();
}

void ExportSheetState::setCameraLayer(bool on)
{
    nleOptions_.cameraLayer = on;
    emit changed();
}

void ExportSheetState::setNLEResolution(ExportResolution resolution)
{
    nleOptions_.resolution = resolution;
    emit changed();
}

void ExportSheetState::setNLEFrameRate(double fps)
{
    nleOptions_.frameRate = fps;
    emit changed();
}

// ---- presets

void ExportSheetState::applyPreset(const QString& name)
{
    preset_ = name;
    if (const std::optional<ExportProfile> profile = ExportProfile::named(name)) {
        profile->apply(options_);
        options_.movContainer = false;
    }
    edited();
}

void ExportSheetState::presetStillApplies()
{
    if (const std::optional<ExportProfile> profile = ExportProfile::named(preset_);
        profile && !profile->matches(options_)) {
        preset_ = QString::fromLatin1(kCustomPreset);
    }
}

Result<void> ExportSheetState::saveProfile(const QString& typedName)
{
    QString name = typedName.trimmed();
    if (name.isEmpty()) {
        return {};
    }
    // "Custom" counts as a preset name too, so a saved profile never takes over the Custom chip.
    if (isBuiltInName(name)) {
        name += QStringLiteral(" (mine)");
    }
    if (Result<void> saved = ExportProfile::save(ExportProfile::from(name, options_)); !saved) {
        return saved;
    }
    savedProfiles_ = ExportProfile::saved();
    preset_ = name;
    emit changed();
    return {};
}

Result<void> ExportSheetState::deleteProfile(const QString& name)
{
    if (Result<void> deleted = ExportProfile::deleteNamed(name); !deleted) {
        return deleted;
    }
    savedProfiles_ = ExportProfile::saved();
    if (preset_ == name) {
        preset_ = QString::fromLatin1(kCustomPreset);
    }
    emit changed();
    return {};
}

std::optional<QString> ExportSheetState::presetNote() const
{
    if (const std::optional<ExportProfile> profile = ExportProfile::named(preset_)) {
        return profile->note;
    }
    return std::nullopt;
}

QStringList ExportSheetState::profileWarnings() const
{
    const std::optional<ExportProfile> profile = ExportProfile::named(preset_);
    if (!profile) {
        return {};
    }
    const double bytes = measuredBytes().value_or(options_.estimatedBytes(source_.canvasSize, duration()));
    return profile->warnings(bytes, source_.canvasSize);
}

// ---- derived

ExportSheetState::Stage ExportSheetState::stage() const
{
    if (progress_) {
        return Stage::progress;
    }
    return result_ ? Stage::done : Stage::form;
}

QString ExportSheetState::tab() const
{
    return nle_ ? QString::fromLatin1(kNLETab) : rawValue(options_.kind);
}

double ExportSheetState::duration() const
{
    if (!options_.useInOut) {
        return source_.timelineDuration;
    }
    const double end = source_.project.outPoint.value_or(source_.timelineDuration);
    return std::max(0.0, end - source_.project.inPoint.value_or(0));
}

QString ExportSheetState::ext() const
{
    if (nle_) {
        return {};
    }
    switch (options_.kind) {
    case ExportKind::video:
        return options_.fileExtension();
    case ExportKind::audio:
        return QStringLiteral("m4a");
    case ExportKind::subtitles:
        return options_.subtitleFormat;
    case ExportKind::gif:
        return QStringLiteral("gif");
    }
    return {};
}

QString ExportSheetState::exportButtonTitle() const
{
    if (nle_) {
        return QStringLiteral("Export folder");
    }
    if (destination_ == QStringLiteral("file")) {
        return QStringLiteral("Export to file");
    }
    if (destination_ == QStringLiteral("s3")) {
        return QStringLiteral("Export & upload");
    }
    if (destination_ == QStringLiteral("share")) {
        return QStringLiteral("Export & share");
    }
    return QStringLiteral("Export to clipboard");
}

std::optional<QString> ExportSheetState::nothingToExport() const
{
    if (!nle_ && options_.kind == ExportKind::subtitles && source_.project.captions.segments.empty()) {
        return QStringLiteral(
            "No captions to export yet \u2014 transcribe or import them in the Captions inspector first.");
    }
    return std::nullopt;
}

QString ExportSheetState::estimateKey() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{rawValue(options_.kind),
                       formatCaseName(options_.format),
                       rawValue(options_.quality),
                       resolutionCaseName(options_.resolution),
                       QString::number(options_.frameRate),
                       flag(options_.useInOut),
                       QString::number(options_.constantQuality.value_or(-1)),
                       QString::number(options_.videoBitrate.value_or(-1)),
                       QString::number(source_.project.duration()),
                       flag(nle_)}
        .join(QLatin1Char('|'));
}

std::optional<double> ExportSheetState::measuredBytes() const
{
    if (measured_ && measured_->first == estimateKey()) {
        return measured_->second;
    }
    return std::nullopt;
}

bool ExportSheetState::usesAudioBitrate() const
{
    if (nle_) {
        return false;
    }
    return options_.kind == ExportKind::audio || (options_.kind == ExportKind::video && isMP4Codec(options_.format));
}

double ExportSheetState::estimateBytes() const
{
    return measuredBytes().value_or(options_.estimatedBytes(source_.canvasSize, duration()));
}

QString ExportSheetState::summary() const
{
    const QString dot = QStringLiteral(" \u00B7 ");
    if (nle_) {
        const QSizeF size = vorlen::size(nleOptions_.resolution, source_.canvasSize);
        const auto count = static_cast<int>(nleOptions_.formats.size());
        return QStringLiteral("\u2248 ") + sizeText(nleOptions_.estimatedBytes(source_.project, duration())) + dot +
               wholeNumber(size.width()) + kTimes + wholeNumber(size.height()) + dot +
               wholeNumber(nleOptions_.frameRate) + QStringLiteral(" fps") + dot + QString::number(count) +
               (count == 1 ? QStringLiteral(" timeline") : QStringLiteral(" timelines"));
    }
    const QString size = sizeText(estimateBytes());
    switch (options_.kind) {
    case ExportKind::audio:
        return QStringLiteral("\u2248 ") + size + QStringLiteral(" \u00B7 AAC ") +
               QString::number(options_.audioBitrate / 1000) + QStringLiteral(" kbps");
    case ExportKind::subtitles: {
        const auto lines = static_cast<qsizetype>(source_.project.captions.segments.size());
        if (lines == 0) {
            return QStringLiteral("No captions to export");
        }
        return QString::number(lines) +
               (lines == 1 ? QStringLiteral(" caption line") : QStringLiteral(" caption lines"));
    }
    case ExportKind::gif:
        return QStringLiteral("\u2248 ") + size + QStringLiteral(" \u00B7 GIF ") + wholeNumber(options_.gifWidth) +
               QStringLiteral(" px") + dot + wholeNumber(options_.gifFPS) + QStringLiteral(" fps");
    case ExportKind::video:
        break;
    }
    QString lead = QStringLiteral("\u2248 ") + size;
    if (!measuredBytes() && !options_.videoBitrate && isMP4Codec(options_.format)) {
        lead = measuring_ ? QStringLiteral("Measuring size\u2026") : QStringLiteral("up to ") + size;
    }
    const QSizeF out = options_.outputSize(source_.canvasSize);
    const QString time =
        ExportTimeEstimate::text(ExportTimeEstimate::seconds(options_, source_.canvasSize, duration()));
    const QString badge =
        Prefs::value(Prefs::exportBrandWatermark) ? QStringLiteral("with watermark") : QStringLiteral("no watermark");
    return lead + dot + wholeNumber(out.width()) + kTimes + wholeNumber(out.height()) + dot +
           shortName(options_.format) + QLatin1Char(' ') + options_.fileExtension().toUpper() + dot +
           wholeNumber(options_.frameRate) + QStringLiteral(" fps") + dot + QLatin1Char('~') + time + dot + badge;
}

QString ExportSheetState::resolutionDescription() const
{
    const QSizeF out = options_.outputSize(source_.canvasSize);
    QString text = wholeNumber(out.width()) + kTimes + wholeNumber(out.height()) + QStringLiteral(". ");
    if (options_.resolution == ExportResolution::canvas) {
        return text + QStringLiteral("Uses the edited canvas size.");
    }
    return text + QStringLiteral("Scaled from the ") + wholeNumber(source_.canvasSize.width()) + kTimes +
           wholeNumber(source_.canvasSize.height()) + QStringLiteral(" canvas.");
}

QStringList ExportSheetState::resolutionWarnings() const
{
    QStringList warnings;
    const QSizeF out = options_.outputSize(source_.canvasSize);
    const QSizeF tier = vorlen::size(options_.resolution, source_.canvasSize);
    const QString outText = wholeNumber(out.width()) + kTimes + wholeNumber(out.height());
    if (std::trunc(out.width()) != std::trunc(tier.width()) || std::trunc(out.height()) != std::trunc(tier.height())) {
        warnings << QStringLiteral("H.264 is limited to 4096 px \u2014 exporting at ") + outText +
                        QStringLiteral(". Use HEVC or ProRes for full size.");
    }
    if (const std::optional<RecordingInfo>& recording = source_.project.recording) {
        const auto pw = static_cast<double>(recording->pixelWidth);
        const auto ph = static_cast<double>(recording->pixelHeight);
        if (pw * 1.02 < out.width() && ph * 1.02 < out.height()) {
            warnings << QStringLiteral("This will upscale the recording from ") +
                            QString::number(recording->pixelWidth) + kTimes + QString::number(recording->pixelHeight) +
                            QStringLiteral(" to ") + outText + QStringLiteral(".");
        }
    }
    return warnings;
}

QString ExportSheetState::nleSizeText() const
{
    const QSizeF size = vorlen::size(nleOptions_.resolution, source_.canvasSize);
    return wholeNumber(size.width()) + kTimes + wholeNumber(size.height());
}

QString ExportSheetState::destinationHint() const
{
    if (destination_ == QStringLiteral("clipboard")) {
        return QStringLiteral("Copies the exported file so you can paste it into a chat, an email or your file "
                              "manager\u2026");
    }
    if (destination_ == QStringLiteral("share")) {
        return QStringLiteral("Exports, then opens the share menu: email, copy the file, show it in your file "
                              "manager\u2026");
    }
    if (destination_ == QStringLiteral("s3")) {
        return QStringLiteral("Uploads to your bucket (") + Prefs::value(Prefs::s3Bucket) +
               QStringLiteral(") and copies a share link.");
    }
    return QStringLiteral("Saved to ") + Prefs::value(Prefs::outputFolder) +
           (s3Configured() ? QString() : QStringLiteral(". No cloud storage is connected yet."));
}

QString ExportSheetState::fullRangeDetail() const
{
    return formatTime(std::max(0.0, source_.timelineDuration), false);
}

bool ExportSheetState::hasInOutPoints() const
{
    return source_.project.inPoint.has_value() || source_.project.outPoint.has_value();
}

QString ExportSheetState::inOutRangeDetail() const
{
    if (!hasInOutPoints()) {
        return QStringLiteral("not set");
    }
    const double end = source_.project.outPoint.value_or(source_.timelineDuration);
    return formatTime(std::max(0.0, end - source_.project.inPoint.value_or(0)), false);
}

bool ExportSheetState::needsShareConfirmation() const
{
    return destination_ == QStringLiteral("s3") && source_.project.pendingVisibleRedactionCount() > 0 &&
           options_.kind != ExportKind::audio && options_.kind != ExportKind::subtitles;
}

QString ExportSheetState::shareConfirmationMessage() const
{
    const std::int64_t count = source_.project.pendingVisibleRedactionCount();
    return QStringLiteral("Secret Shield found ") + QString::number(count) + QStringLiteral(" item") +
           (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" you haven't reviewed. They are blurred in this export, but a share link is public \u2014 "
                          "check them first.");
}

QString ExportSheetState::statusLine(double fraction, double elapsedSeconds)
{
    const double elapsed = elapsedSeconds;
    const double remaining = fraction > 0.02 ? elapsed / fraction - elapsed : 0;
    const QString estimate = remaining > 0
                                 ? QStringLiteral("about ") + wholeNumber(remaining) + QStringLiteral("s left")
                                 : QStringLiteral("starting\u2026");
    return wholeNumber(fraction * 100) + QStringLiteral("% \u00B7 ") + estimate;
}

QString ExportSheetState::doneTitle() const
{
    if (nle_) {
        return QStringLiteral("Ready for your editor");
    }
    if (destination_ == QStringLiteral("clipboard")) {
        return QStringLiteral("Copied to clipboard");
    }
    if (destination_ == QStringLiteral("s3")) {
        return QStringLiteral("Uploaded \u2014 link copied");
    }
    if (destination_ == QStringLiteral("share")) {
        return QStringLiteral("Ready to share");
    }
    return QStringLiteral("Exported");
}

QString ExportSheetState::handOffSummary() const
{
    if (!nle_ || !nleResult_) {
        return {};
    }
    QStringList parts;
    for (const auto& [format, path] : nleResult_->timelines) {
        parts << title(format);
    }
    parts << QString::number(nleResult_->media.all().size()) + QStringLiteral(" media files");
    return parts.join(QStringLiteral(" \u00B7 "));
}

// ---- runs

QString ExportSheetState::outputFileName() const
{
    QString base = ProjectBundle::sanitize(fileName_.isEmpty() ? source_.project.name : fileName_);
    if (base.isEmpty()) {
        base = QStringLiteral("Untitled");
    }
    return base + QLatin1Char('.') + ext();
}

QString ExportSheetState::handOffFolderName() const
{
    QString base = ProjectBundle::sanitize(fileName_.isEmpty() ? source_.project.name : fileName_);
    if (base.isEmpty()) {
        base = QStringLiteral("Untitled");
    }
    return base + QStringLiteral(" (NLE)");
}

void ExportSheetState::clearError()
{
    if (error_) {
        error_.reset();
        emit changed();
    }
}

bool ExportSheetState::startFileRun(const QString& outputPath, std::vector<TimeRange> speechRanges)
{
    if (running_ || nothingToExport()) {
        return false;
    }
    dropRetry();
    if (destination_ != QStringLiteral("s3") || !upload_.check) {
        beginFileRun(outputPath, std::move(speechRanges));
        return true;
    }
    // A wrong bucket or key is found before the export, not after minutes of it.
    error_.reset();
    result_.reset();
    stage_ = QStringLiteral("Checking your storage\u2026");
    started_ = QDateTime::currentDateTime();
    progress_ = 0;
    running_ = true;
    checking_ = true;
    const int generation = ++checkGeneration_;
    emit changed();
    const QPointer<ExportSheetState> self(this);
    upload_.check([self, generation, outputPath, speechRanges = std::move(speechRanges)](Result<void> checked) {
        if (self) {
            self->storageChecked(std::move(checked), generation, outputPath, speechRanges);
        }
    });
    return true;
}

void ExportSheetState::storageChecked(Result<void> checked, int generation, const QString& outputPath,
                                      std::vector<TimeRange> speechRanges)
{
    if (!checking_ || generation != checkGeneration_) {
        return;
    }
    checking_ = false;
    if (!checked) {
        progress_.reset();
        stage_.clear();
        error_ = checked.error().message;
        runEnded();
        return;
    }
    running_ = false;
    beginFileRun(outputPath, std::move(speechRanges));
}

void ExportSheetState::beginFileRun(const QString& outputPath, std::vector<TimeRange> speechRanges)
{
    measureTimer_.stop();
    if (measureCancel_) {
        measureCancel_->store(true);
    }
    ExportOptions options = options_;
    options.burnCaptions = captionsInExport_;
    ExportPreferences::apply(options);
    auto exporter = std::make_shared<Exporter>(source_.project, source_.bundle, source_.events, options);
    exporter_ = exporter;
    nleExporter_.reset();
    error_.reset();
    result_.reset();
    stage_.clear();
    started_ = QDateTime::currentDateTime();
    progress_ = 0;
    running_ = true;
    if (runThread_.joinable()) {
        runThread_.join();
    }
    activeExport_ = std::make_unique<ActiveExportCount>();
    runThread_ = std::thread([this, exporter, outputPath, options, speechRanges = std::move(speechRanges)] {
        const ExportProgress progress = [this](double fraction) {
            QMetaObject::invokeMethod(
                this,
                [this, fraction] {
                    if (progress_) {
                        progress_ = fraction;
                        emit changed();
                    }
                },
                Qt::QueuedConnection);
        };
        Result<void> written = exporter->run(outputPath, speechRanges, progress);
        QMetaObject::invokeMethod(
            this,
            [this, written = std::move(written), outputPath, options] {
                if (written) {
                    recordExportUsage(source_.project, options, source_.canvasSize,
                                      started_.msecsTo(QDateTime::currentDateTime()) / 1000.0, destination_);
                }
                if (written && destination_ == QStringLiteral("s3") && upload_.send) {
                    startUpload(outputPath);
                    return;
                }
                progress_.reset();
                if (written) {
                    result_ = outputPath;
                } else {
                    error_ = written.error().message;
                }
                runEnded();
            },
            Qt::QueuedConnection);
    });
    emit changed();
}

bool ExportSheetState::startHandOffRun(const QString& folder, std::vector<TimeRange> speechRanges)
{
    if (running_) {
        return false;
    }
    measureTimer_.stop();
    NLEOptions options = nleOptions_;
    options.useInOut = options_.useInOut;
    Project project = source_.project;
    project.captions.show = captionsInExport_;
    auto exporter = std::make_shared<NLEExporter>(std::move(project), source_.bundle, options);
    nleExporter_ = exporter;
    exporter_.reset();
    error_.reset();
    result_.reset();
    started_ = QDateTime::currentDateTime();
    progress_ = 0;
    stage_.clear();
    running_ = true;
    if (runThread_.joinable()) {
        runThread_.join();
    }
    activeExport_ = std::make_unique<ActiveExportCount>();
    runThread_ = std::thread([this, exporter, folder, speechRanges = std::move(speechRanges)] {
        const NLEExporter::Progress progress = [this](double fraction, const QString& label) {
            QMetaObject::invokeMethod(
                this,
                [this, fraction, label] {
                    if (progress_) {
                        progress_ = fraction;
                        stage_ = label;
                        emit changed();
                    }
                },
                Qt::QueuedConnection);
        };
        Result<NLEResult> written = exporter->run(folder, progress, speechRanges);
        QMetaObject::invokeMethod(
            this,
            [this, written = std::move(written), folder]() mutable {
                progress_.reset();
                if (written) {
                    nleResult_ = std::move(written).value();
                    result_ = folder;
                    recordHandOffUsage(source_.project, started_.msecsTo(QDateTime::currentDateTime()) / 1000.0);
                } else {
                    error_ = written.error().message;
                }
                runEnded();
            },
            Qt::QueuedConnection);
    });
    emit changed();
    return true;
}

void ExportSheetState::startUpload(const QString& outputPath)
{
    uploading_ = true;
    uploaded_ = std::pair<qint64, qint64>{0, QFileInfo(outputPath).size()};
    stage_ = QStringLiteral("Uploading to your bucket\u2026");
    progress_ = 0;
    emit changed();
    const QPointer<ExportSheetState> self(this);
    upload_.send(
        outputPath,
        [self](qint64 sent, qint64 total) {
            if (self && self->uploading_) {
                self->uploaded_ = std::pair<qint64, qint64>{sent, total};
                self->progress_ = total > 0 ? double(sent) / double(total) : 0.0;
                emit self->changed();
            }
        },
        [self, outputPath](Result<QString> link) {
            if (self && self->uploading_) {
                self->uploadFinished(std::move(link), outputPath);
            }
        });
}

void ExportSheetState::uploadFinished(Result<QString> link, const QString& outputPath)
{
    uploading_ = false;
    uploaded_.reset();
    progress_.reset();
    stage_.clear();
    if (link) {
        shareLink_ = link.value();
        result_ = outputPath;
    } else {
        // The file stays for Retry; it goes with the sheet or its options (dropRetry).
        error_ = link.error().message;
        retryPath_ = outputPath;
    }
    runEnded();
}

void ExportSheetState::dropRetry()
{
    // A file in the private export folder was only written to go up.
    if (retryPath_) {
        PrivateExports::release(*retryPath_);
        retryPath_.reset();
    }
}

bool ExportSheetState::canRetryUpload() const
{
    return !running_ && retryPath_.has_value() && error_.has_value();
}

bool ExportSheetState::retryUpload()
{
    if (!canRetryUpload() || !upload_.send) {
        return false;
    }
    const QString path = *retryPath_;
    retryPath_.reset();
    if (!QFileInfo::exists(path)) {
        error_ = QStringLiteral("The exported file is gone, so it can't be uploaded again. Export it again.");
        emit changed();
        return false;
    }
    error_.reset();
    started_ = QDateTime::currentDateTime();
    running_ = true;
    startUpload(path);
    return true;
}

std::optional<QString> ExportSheetState::uploadStatus() const
{
    if (!uploaded_) {
        return std::nullopt;
    }
    return byteCountText(uploaded_->first) + QStringLiteral(" of ") + byteCountText(uploaded_->second) +
           QStringLiteral(" sent");
}

bool ExportSheetState::s3Configured()
{
    return !Prefs::value(Prefs::s3Bucket).isEmpty() && !Prefs::value(Prefs::s3AccessKeyID).isEmpty();
}

void ExportSheetState::runEnded()
{
    running_ = false;
    activeExport_.reset();
    // A run that failed or was cancelled stopped the size measurement; the form shows again, so measure again.
    if (!result_) {
        scheduledKey_.clear();
        scheduleMeasure();
    }
    emit changed();
    emit runFinished();
}

void ExportSheetState::cancelRun()
{
    if (checking_) {
        checking_ = false;
        progress_.reset();
        stage_.clear();
        error_ = QStringLiteral("Export cancelled");
        runEnded();
        return;
    }
    if (uploading_) {
        if (upload_.cancel) {
            upload_.cancel();
        }
        return;
    }
    if (exporter_) {
        exporter_->cancel();
    }
    if (nleExporter_) {
        nleExporter_->cancel();
    }
}

// ---- the estimate

ExportOptions ExportSheetState::measuredOptions() const
{
    ExportOptions options = options_;
    ExportPreferences::apply(options);
    return options;
}

bool ExportSheetState::recallMeasured(const QString& key)
{
    if (nle_ || (measured_ && measured_->first == key && !measuredIsFirstFigure_)) {
        return false;
    }
    const ExportOptions options = measuredOptions();
    const auto found = std::find_if(measuredSizes_.rbegin(), measuredSizes_.rend(), [&](const MeasuredSize& size) {
        return size.key == key && size.options == options;
    });
    if (found == measuredSizes_.rend()) {
        return false;
    }
    measured_ = std::make_pair(key, found->bytes);
    measuredIsFirstFigure_ = false;
    return true;
}

void ExportSheetState::scheduleMeasure()
{
    const QString key = estimateKey();
    if (key == scheduledKey_) {
        return;
    }
    scheduledKey_ = key;
    if (measureCancel_ && measuringKey_ != key) {
        measureCancel_->store(true);
    }
    // Settings measured before show their size at once; the pass that follows finds it and returns.
    recallMeasured(key);
    measureTimer_.start();
}

void ExportSheetState::measureNow(const QString& key)
{
    if (nle_ || progress_ || result_ || key != estimateKey()) {
        return;
    }
    if (recallMeasured(key)) {
        emit changed();
        return;
    }
    if (measured_ && measured_->first == key && !measuredIsFirstFigure_) {
        return;
    }
    if (!ExportEstimate::isMeasurable(options_) || !source_.project.recording) {
        return;
    }
    const ExportOptions options = measuredOptions();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    measureCancel_ = cancel;
    measuring_ = true;
    measuringKey_ = key;
    ++measurementsStarted_;
    emit changed();
    // The first figure and the result come back to this thread; a pass cancelled meanwhile shows neither.
    const auto firstFigure = [this, cancel, key](double bytes) {
        QMetaObject::invokeMethod(
            this,
            [this, cancel, key, bytes] {
                if (cancel->load() || measureCancel_ != cancel) {
                    return;
                }
                measured_ = std::make_pair(key, bytes);
                measuredIsFirstFigure_ = true;
                emit changed();
            },
            Qt::QueuedConnection);
    };
    measurePool_.start([this, cancel, key, options, project = source_.project, bundle = source_.bundle,
                        events = source_.events, measure = measure_, firstFigure, generation = sourceGeneration_] {
        Result<std::optional<double>> bytes = measure(project, bundle, events, options, cancel.get(), firstFigure);
        QMetaObject::invokeMethod(
            this,
            [this, cancel, key, options, generation, bytes = std::move(bytes)] {
                if (!cancel->load() && bytes && *bytes) {
                    measured_ = std::make_pair(key, **bytes);
                    measuredIsFirstFigure_ = false;
                    // Measured from the source this sheet still shows: a newer source has dropped the older sizes.
                    if (generation == sourceGeneration_) {
                        if (measuredSizes_.size() >= kMeasuredSizesKept) {
                            measuredSizes_.erase(measuredSizes_.begin());
                        }
                        measuredSizes_.push_back(MeasuredSize{key, options, **bytes});
                    }
                }
                // Only the pass still measuring for the current settings ends the "Measuring" state.
                if (measuringKey_ == key && measureCancel_ == cancel) {
                    measuring_ = false;
                    measureCancel_.reset();
                }
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

} // namespace vorlen
