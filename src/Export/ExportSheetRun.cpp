/*
 * Carries out one export, hand-off or upload at a time for the sheet, with running_ refusing a
 * second start. A file export may first wait for a storage check; it then runs on runThread_, and
 * its outcome is queued back to this object's thread, where it either finishes or goes on to an
 * upload. The worker touches no state directly but posts its progress and result, so the members
 * need no lock. Each path that finishes a run passes through end().
 */
#include "Export/ExportSheetRun.h"

#include "Export/ExportPreferences.h"
#include "Export/ExportProfiles.h"
#include "Export/ExportUsage.h"
#include "Export/Exporter.h"
#include "Export/PrivateExports.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

namespace vorlen {

ExportSheetRun::ExportSheetRun(const ExportSheetForm& form, QObject* parent) : QObject(parent), form_(form) {}

ExportSheetRun::~ExportSheetRun()
{
    dropRetry();
    // The cancels come before the join, which blocks until the worker's run() returns.
    if (exporter_) {
        exporter_->cancel();
    }
    if (nleExporter_) {
        nleExporter_->cancel();
    }
    if (uploading_ && upload_.cancel) {
        upload_.cancel();
    }
    // The worker holds a plain `this`, so it must be finished before the members go, and
    // destroying a joinable std::thread terminates the program. A result it has already queued is
    // discarded by Qt along with this object.
    if (runThread_.joinable()) {
        runThread_.join();
    }
}

void ExportSheetRun::clearError()
{
    // Clearing the message also withdraws the retry, since canRetryUpload() needs an error. The
    // file itself is held until dropRetry().
    if (error_) {
        error_.reset();
        emit changed();
    }
}

bool ExportSheetRun::startFile(const QString& outputPath, std::vector<TimeRange> speechRanges)
{
    if (running_) {
        return false;
    }
    // A new export gives up the retry of an earlier failed upload and releases its file.
    dropRetry();
    if (form_.destination() != QStringLiteral("s3") || !upload_.check) {
        beginFile(outputPath, std::move(speechRanges));
        return true;
    }
    // A wrong bucket or key is found before the export, not after minutes of it.
    error_.reset();
    result_.reset();
    stage_ = QStringLiteral("Checking your storage\u2026");
    started_ = QDateTime::currentDateTime();
    progress_ = 0;
    // Set already during the check, so another start is refused while the answer is awaited.
    // checking_ tells cancel() that no exporter is at work yet.
    running_ = true;
    checking_ = true;
    // Identifies this check. If check 1 is cancelled and check 2 started, checking_ is true again
    // when the late answer to 1 arrives; only the number shows that it is stale.
    const int generation = ++checkGeneration_;
    emit changed();
    // Becomes null when this object is destroyed, so an answer that comes after the sheet has
    // closed is dropped.
    const QPointer<ExportSheetRun> self(this);
    upload_.check([self, generation, outputPath, speechRanges = std::move(speechRanges)](Result<void> checked) {
        if (self) {
            self->storageChecked(std::move(checked), generation, outputPath, speechRanges);
        }
    });
    return true;
}

void ExportSheetRun::storageChecked(Result<void> checked, int generation, const QString& outputPath,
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
        end();
        return;
    }
    running_ = false;
    beginFile(outputPath, std::move(speechRanges));
}

void ExportSheetRun::beginFile(const QString& outputPath, std::vector<TimeRange> speechRanges)
{
    // Emitted before the form is read, so what a directly connected slot changes there still
    // reaches this export.
    emit exportStarting();
    ExportOptions options = form_.options();
    options.burnCaptions = form_.captionsInExport();
    // Applied after the sheet's own values, so whatever the preferences set wins.
    ExportPreferences::apply(options);
    const ExportSheetSource& source = form_.source();
    // Shared with the worker: cancel() reaches it through exporter_, and the worker's copy keeps
    // it alive until run() returns.
    auto exporter = std::make_shared<Exporter>(source.project, source.bundle, source.events, options);
    exporter_ = exporter;
    // Leaves a single exporter set, so cancel() cannot address one from an earlier run.
    nleExporter_.reset();
    error_.reset();
    result_.reset();
    stage_.clear();
    // Restarted here so that the time spent on the storage check is not counted in the usage
    // record.
    started_ = QDateTime::currentDateTime();
    progress_ = 0;
    running_ = true;
    // Assigning to a std::thread that is still joinable terminates the program. The earlier worker
    // queues its result as its last step, so there is little left to wait for.
    if (runThread_.joinable()) {
        runThread_.join();
    }
    activeExport_ = std::make_unique<ActiveExportCount>();
    runThread_ = std::thread([this, exporter, outputPath, options, speechRanges = std::move(speechRanges)] {
        const ExportProgress progress = [this](double fraction) { postProgress(fraction, std::nullopt); };
        Result<void> written = exporter->run(outputPath, speechRanges, progress);
        // Queued to this object's thread, because the members and signals below belong there.
        QMetaObject::invokeMethod(
            this,
            [this, written = std::move(written), outputPath, options] {
                if (written) {
                    // Recorded before an upload begins, so the seconds cover the export alone and
                    // a failed upload still counts as an export.
                    recordExportUsage(form_.source().project, options, form_.source().canvasSize,
                                      started_.msecsTo(QDateTime::currentDateTime()) / 1000.0, form_.destination());
                }
                if (written && form_.destination() == QStringLiteral("s3") && upload_.send) {
                    startUpload(outputPath);
                    // Returns without end(): running_ and the active-export count stay in force
                    // until uploadFinished().
                    return;
                }
                progress_.reset();
                if (written) {
                    result_ = outputPath;
                } else {
                    error_ = written.error().message;
                }
                end();
            },
            Qt::QueuedConnection);
    });
    emit changed();
}

bool ExportSheetRun::startHandOff(const QString& folder, std::vector<TimeRange> speechRanges)
{
    if (running_) {
        return false;
    }
    emit exportStarting();
    NLEOptions options = form_.nleOptions();
    // The range switch comes from the export's options, which setUseInOut() changes together with
    // the hand-off's.
    options.useInOut = form_.options().useInOut;
    Project project = form_.source().project;
    // The caption choice travels in the copied project here, while a file export passes it as
    // burnCaptions. The form's own project is not changed.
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
            postProgress(fraction, label);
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
                end();
            },
            Qt::QueuedConnection);
    });
    emit changed();
    return true;
}

void ExportSheetRun::startUpload(const QString& outputPath)
{
    uploading_ = true;
    // Gives uploadStatus() a total before the first progress report; a file of 12 MB starts as
    // "Zero KB of 12 MB sent".
    uploaded_ = std::pair<qint64, qint64>{0, QFileInfo(outputPath).size()};
    stage_ = QStringLiteral("Uploading to your bucket\u2026");
    progress_ = 0;
    emit changed();
    const QPointer<ExportSheetRun> self(this);
    upload_.send(
        outputPath,
        [self](qint64 sent, qint64 total) {
            // A report that arrives after the upload has finished must not bring uploaded_ and
            // progress_ back.
            if (self && self->uploading_) {
                self->uploaded_ = std::pair<qint64, qint64>{sent, total};
                // 3 MB of 12 MB gives 0.25. A total of 0 gives 0 instead of a division by zero.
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

void ExportSheetRun::uploadFinished(Result<QString> link, const QString& outputPath)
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
        // Set before end(), so a slot on ended() already finds canRetryUpload() true.
        retryPath_ = outputPath;
    }
    end();
}

void ExportSheetRun::dropRetry()
{
    // A file in the private export folder was only written to go up.
    if (retryPath_) {
        PrivateExports::release(*retryPath_);
        retryPath_.reset();
    }
}

bool ExportSheetRun::canRetryUpload() const
{
    return !running_ && retryPath_.has_value() && error_.has_value();
}

bool ExportSheetRun::retryUpload()
{
    if (!canRetryUpload() || !upload_.send) {
        return false;
    }
    // Copied first because the reset destroys the stored path. If this attempt fails too,
    // uploadFinished() stores it again.
    const QString path = *retryPath_;
    retryPath_.reset();
    // The file may have been removed since the failure. The retry is then withdrawn and the new
    // message asks for another export.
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

std::optional<QString> ExportSheetRun::uploadStatus() const
{
    if (!uploaded_) {
        return std::nullopt;
    }
    return byteCountText(uploaded_->first) + QStringLiteral(" of ") + byteCountText(uploaded_->second) +
           QStringLiteral(" sent");
}

QString ExportSheetRun::handOffSummary() const
{
    if (!nleResult_) {
        return {};
    }
    QStringList parts;
    for (const auto& [format, path] : nleResult_->timelines) {
        parts << title(format);
    }
    // Two timelines and 12 media files read as both format titles followed by "12 media files",
    // separated by middle dots.
    parts << QString::number(nleResult_->media.all().size()) + QStringLiteral(" media files");
    return parts.join(QStringLiteral(" \u00B7 "));
}

void ExportSheetRun::end()
{
    // Cleared before the signal, so a slot on ended() can start the next run.
    running_ = false;
    activeExport_.reset();
    emit ended();
}

void ExportSheetRun::cancel()
{
    // No worker or upload exists during the check, so the run is ended right here.
    // storageChecked() ignores the answer when it comes, because checking_ is false.
    if (checking_) {
        checking_ = false;
        progress_.reset();
        stage_.clear();
        error_ = QStringLiteral("Export cancelled");
        end();
        return;
    }
    if (uploading_) {
        if (upload_.cancel) {
            upload_.cancel();
        }
        // Stops here because exporter_ still points to the finished export. The run ends when the
        // upload's completion callback arrives.
        return;
    }
    // This is only a request: running_ stays true until the worker's queued result reaches end().
    if (exporter_) {
        exporter_->cancel();
    }
    if (nleExporter_) {
        nleExporter_->cancel();
    }
}

// Called from the worker, so both values are captured by copy and applied on this object's thread.
void ExportSheetRun::postProgress(double fraction, std::optional<QString> stage)
{
    QMetaObject::invokeMethod(
        this,
        [this, fraction, stage = std::move(stage)] {
            // progress_ is empty once a run has finished, so a late report is dropped. A report
            // without a stage keeps the current text.
            if (progress_) {
                progress_ = fraction;
                if (stage) {
                    stage_ = *stage;
                }
                emit changed();
            }
        },
        Qt::QueuedConnection);
}

} // namespace vorlen
