#include "Export/ExportSheetState.h"

#include "Export/ExportPreferences.h"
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

ExportSheetState::ExportSheetState(ExportSheetSource source, bool startInNLE, std::optional<QString> startDestination,
                                   QObject* parent)
    : QObject(parent), form_(std::move(source), startInNLE, startDestination),
      measure_(form_, [this] { return stage() == Stage::form; })
{
    connect(&measure_, &ExportSizeMeasure::changed, this, &ExportSheetState::changed);
}

ExportSheetState::~ExportSheetState()
{
    dropRetry();
    measure_.stop();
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
}

void ExportSheetState::setSource(ExportSheetSource source)
{
    form_.setSource(std::move(source));
    measure_.sourceChanged();
    edited();
}

void ExportSheetState::edited()
{
    // Different options make a different file: a retry would send the old one.
    dropRetry();
    measure_.schedule();
    emit changed();
}

// ---- edits

void ExportSheetState::setTab(const QString& tab)
{
    form_.setTab(tab);
    edited();
}

void ExportSheetState::setFileName(const QString& name)
{
    form_.setFileName(name);
    emit changed();
}

void ExportSheetState::setDestination(const QString& destination)
{
    form_.setDestination(destination);
    emit changed();
}

void ExportSheetState::setResolution(ExportResolution resolution)
{
    form_.setResolution(resolution);
    edited();
}

void ExportSheetState::setFormat(ExportFormat format)
{
    form_.setFormat(format);
    edited();
}

void ExportSheetState::setMovContainer(bool on)
{
    form_.setMovContainer(on);
    edited();
}

void ExportSheetState::setQuality(ExportQuality quality)
{
    form_.setQuality(quality);
    edited();
}

void ExportSheetState::setFrameRate(double fps)
{
    form_.setFrameRate(fps);
    edited();
}

void ExportSheetState::setColor(ExportColor color)
{
    form_.setColor(color);
    edited();
}

void ExportSheetState::setGifWidth(double width)
{
    form_.setGifWidth(width);
    edited();
}

void ExportSheetState::setGifFPS(double fps)
{
    form_.setGifFPS(fps);
    edited();
}

void ExportSheetState::setSubtitleFormat(const QString& format)
{
    form_.setSubtitleFormat(format);
    edited();
}

void ExportSheetState::setAudioBitrate(std::int64_t bitsPerSecond)
{
    form_.setAudioBitrate(bitsPerSecond);
    edited();
}

void ExportSheetState::setUseInOut(bool on)
{
    if (form_.setUseInOut(on)) {
        edited();
    }
}

void ExportSheetState::setCaptionsInExport(bool on)
{
    form_.setCaptionsInExport(on);
    emit changed();
}

void ExportSheetState::setNLEFormat(NLEFormat format, bool on)
{
    form_.setNLEFormat(format, on);
    emit changed();
}

void ExportSheetState::setCursorLayer(bool on)
{
    form_.setCursorLayer(on);
    emit changed();
}

void ExportSheetState::setCameraLayer(bool on)
{
    form_.setCameraLayer(on);
    emit changed();
}

void ExportSheetState::setNLEResolution(ExportResolution resolution)
{
    form_.setNLEResolution(resolution);
    emit changed();
}

void ExportSheetState::setNLEFrameRate(double fps)
{
    form_.setNLEFrameRate(fps);
    emit changed();
}

// ---- presets

void ExportSheetState::applyPreset(const QString& name)
{
    form_.applyPreset(name);
    edited();
}

Result<void> ExportSheetState::saveProfile(const QString& typedName)
{
    if (Result<void> saved = form_.saveProfile(typedName); !saved) {
        return saved;
    }
    emit changed();
    return {};
}

Result<void> ExportSheetState::deleteProfile(const QString& name)
{
    if (Result<void> deleted = form_.deleteProfile(name); !deleted) {
        return deleted;
    }
    emit changed();
    return {};
}

// ---- derived

ExportSheetState::Stage ExportSheetState::stage() const
{
    if (progress_) {
        return Stage::progress;
    }
    return result_ ? Stage::done : Stage::form;
}

QString ExportSheetState::handOffSummary() const
{
    if (!form_.nle() || !nleResult_) {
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
    if (form_.destination() != QStringLiteral("s3") || !upload_.check) {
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
    measure_.stop();
    ExportOptions options = form_.options();
    options.burnCaptions = form_.captionsInExport();
    ExportPreferences::apply(options);
    auto exporter =
        std::make_shared<Exporter>(form_.source().project, form_.source().bundle, form_.source().events, options);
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
                    recordExportUsage(form_.source().project, options, form_.source().canvasSize,
                                      started_.msecsTo(QDateTime::currentDateTime()) / 1000.0, form_.destination());
                }
                if (written && form_.destination() == QStringLiteral("s3") && upload_.send) {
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
    measure_.stop();
    NLEOptions options = form_.nleOptions();
    options.useInOut = form_.options().useInOut;
    Project project = form_.source().project;
    project.captions.show = form_.captionsInExport();
    auto exporter = std::make_shared<NLEExporter>(std::move(project), form_.source().bundle, options);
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
                    recordHandOffUsage(form_.source().project, started_.msecsTo(QDateTime::currentDateTime()) / 1000.0);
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

void ExportSheetState::runEnded()
{
    running_ = false;
    activeExport_.reset();
    // A run that failed or was cancelled stopped the size measurement; the form shows again, so measure again.
    if (!result_) {
        measure_.scheduleAgain();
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

} // namespace vorlen
