#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Export/ExportProfiles.h"
#include "Export/ExportSheetForm.h"
#include "Export/ExportSheetTexts.h"
#include "Export/ExportSizeMeasure.h"
#include "Export/Handoff/NLEExporter.h"
#include "Export/Handoff/NLEOptions.h"

#include <QDateTime>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {

class ActiveExportCount;
class Exporter;

// The export sheet without its widgets: the options of one opening, what the form shows for them (summary line,
// descriptions, warnings, hints), the measured size estimate, and the runs (a single-file export or a hand-off)
// on threads of their own with their progress, cancel and outcome.
//
// Stages, chosen from the fields at every read (stage()):
//   form ──start──▶ progress ──success──▶ done
//     ▲                │
//     └──failure/cancel┘ (error() set)
//
// The state is made fresh for every opening of the sheet; set-up runs in the constructor from the preferences and
// the source. Every change emits changed() once.
//
// The size measurement runs 0.15 s after the sheet has opened and then 0.6 s after the estimate key last changed, on
// a worker thread, and is dropped when the key changed meanwhile. Its first figure shows as soon as it comes, and
// the measured size replaces it. Runs report back to the main thread through queued calls that are dropped once the
// run has ended. Destroying the state cancels a measurement or run that is going and waits for it to stop (a
// cancelled export removes its partial file).
//
// Thread: main thread only.
class ExportSheetState final : public QObject {
    Q_OBJECT
public:
    enum class Stage { form, progress, done };

    using Measure = ExportSizeMeasure::Measure;

    // `startDestination` is the editor's one-shot request ("share", "s3"); the caller clears it.
    ExportSheetState(ExportSheetSource source, bool startInNLE, std::optional<QString> startDestination,
                     QObject* parent = nullptr);
    ~ExportSheetState() override;
    ExportSheetState(const ExportSheetState&) = delete;
    ExportSheetState& operator=(const ExportSheetState&) = delete;

    // The user's own storage as the runs to "s3" use it. The sheet's view provides it (the storage client sits
    // above this layer); every answer comes on the main thread, failures worded for a person.
    struct Upload {
        // Checks the stored settings against the bucket (reachable, credentials accepted) before anything is
        // exported.
        std::function<void(std::function<void(Result<void>)> done)> check;
        // Sends a finished export: the bytes sent of the total as they go, then the share link or the failure.
        std::function<void(const QString& path, std::function<void(qint64 sent, qint64 total)> progress,
                           std::function<void(Result<QString>)> done)>
            send;
        // Stops the transfer going; `send` then answers with its failure.
        std::function<void()> cancel;
    };
    void setUpload(Upload upload) { upload_ = std::move(upload); }

    // Replaces the measuring function (tests); call before the first measurement is due.
    void setMeasureForTesting(Measure measure, int delayMs)
    {
        measure_.setMeasureForTesting(std::move(measure), delayMs);
    }

    // ---- source and fields
    // The fields and their rules; edits go through the setters below, which say what follows from them.
    const ExportSheetForm& form() const { return form_; }
    const ExportSheetSource& source() const { return form_.source(); }
    void setSource(ExportSheetSource source);
    const ExportOptions& options() const { return form_.options(); }
    const NLEOptions& nleOptions() const { return form_.nleOptions(); }
    bool nle() const { return form_.nle(); }
    const QString& preset() const { return form_.preset(); }
    const QString& fileName() const { return form_.fileName(); }
    const QString& destination() const { return form_.destination(); }
    bool s3Missing() const { return form_.s3Missing(); }
    bool captionsInExport() const { return form_.captionsInExport(); }
    const std::optional<double>& progress() const { return progress_; }
    const QString& stageLabel() const { return stage_; }
    const std::optional<QString>& result() const { return result_; }
    const std::optional<QString>& error() const { return error_; }
    // The uploaded file's link, after a run to "s3".
    const std::optional<QString>& shareLink() const { return shareLink_; }
    const std::optional<NLEResult>& nleResult() const { return nleResult_; }
    bool measuring() const { return measure_.measuring(); }
    const std::vector<ExportProfile>& savedProfiles() const { return form_.savedProfiles(); }
    // How many size measurements have started (tests of the debounce).
    int measurementsStarted() const { return measure_.measurementsStarted(); }

    // ---- edits (each emits changed())
    // "Video", "Audio only", "Subtitles only", "GIF" or kNLETab.
    void setTab(const QString& tab);
    void setFileName(const QString& name);
    void setDestination(const QString& destination);
    void setResolution(ExportResolution resolution);
    void setFormat(ExportFormat format);
    void setMovContainer(bool on);
    void setQuality(ExportQuality quality);
    void setFrameRate(double fps);
    void setColor(ExportColor color);
    void setGifWidth(double width);
    void setGifFPS(double fps);
    void setSubtitleFormat(const QString& format);
    void setAudioBitrate(std::int64_t bitsPerSecond);
    // The range chips: both the export's and the hand-off's range. "In/Out" does nothing while neither point is set.
    void setUseInOut(bool on);
    void setCaptionsInExport(bool on);
    // Keeps at least one format.
    void setNLEFormat(NLEFormat format, bool on);
    void setCursorLayer(bool on);
    void setCameraLayer(bool on);
    void setNLEResolution(ExportResolution resolution);
    void setNLEFrameRate(double fps);

    // ---- presets
    void applyPreset(const QString& name);
    // ExportSheetForm::saveProfile and deleteProfile.
    [[nodiscard]] Result<void> saveProfile(const QString& typedName);
    [[nodiscard]] Result<void> deleteProfile(const QString& name);
    // ---- derived
    Stage stage() const;
    QString tab() const { return form_.tab(); }
    double duration() const { return form_.duration(); }
    QString ext() const { return form_.ext(); }
    QString estimateKey() const { return form_.estimateKey(); }
    std::optional<double> measuredBytes() const { return measure_.measuredBytes(); }
    bool usesAudioBitrate() const { return form_.usesAudioBitrate(); }
    bool hasInOutPoints() const { return form_.hasInOutPoints(); }
    // The form's words with the current size estimate.
    ExportSheetTexts texts() const { return ExportSheetTexts(form_, measuredBytes(), measuring()); }
    QString exportButtonTitle() const { return texts().exportButtonTitle(); }
    std::optional<QString> nothingToExport() const { return texts().nothingToExport(); }
    QString summary() const { return texts().summary(); }
    QString resolutionDescription() const { return texts().resolutionDescription(); }
    QStringList resolutionWarnings() const { return texts().resolutionWarnings(); }
    QString nleSizeText() const { return texts().nleSizeText(); }
    QString destinationHint() const { return texts().destinationHint(); }
    QString fullRangeDetail() const { return texts().fullRangeDetail(); }
    QString inOutRangeDetail() const { return texts().inOutRangeDetail(); }
    bool needsShareConfirmation() const { return texts().needsShareConfirmation(); }
    QString shareConfirmationMessage() const { return texts().shareConfirmationMessage(); }
    std::optional<QString> presetNote() const { return texts().presetNote(); }
    QStringList profileWarnings() const { return texts().profileWarnings(); }
    QString doneTitle() const { return texts().doneTitle(); }
    // While a finished export goes up: "<sent> of <total> sent" ("12.5 MB of 75 MB sent"); nothing otherwise.
    std::optional<QString> uploadStatus() const;
    // "FCPXML 1.11 · Premiere XML · 9 media files"; empty without a hand-off result.
    QString handOffSummary() const;

    // ---- runs
    QString outputFileName() const { return form_.outputFileName(); }
    QString handOffFolderName() const { return form_.handOffFolderName(); }

    // Starts the single-file export to `outputPath` with the sheet's options (captions as captionsInExport, the
    // preferences applied as the export verb applies them), on a thread of its own; the stage becomes progress.
    // To "s3" the storage is checked first (a failure ends the run before anything is exported), and the finished
    // file is then uploaded (setUpload) with its bytes in uploadStatus(); the run ends when the upload does, with
    // the link in shareLink() or the upload's failure in error() and the file left in place for retryUpload()
    // (a file in the private export folder, PrivateExports, is removed once no retry can send it).
    // Returns false (nothing starts) while a run is going or there is nothing to export.
    bool startFileRun(const QString& outputPath, std::vector<TimeRange> speechRanges);
    // Starts the hand-off into `folder` (made when missing) with the sheet's hand-off options and range; the
    // project's caption visibility follows captionsInExport. False while a run is going.
    bool startHandOffRun(const QString& folder, std::vector<TimeRange> speechRanges);
    // Asks the running run to stop; it ends with "Export cancelled" and leaves no partial file. An upload going
    // stops and ends with its own failure; the exported file stays for a retry.
    void cancelRun();
    // After an upload failed: the exported file is still there and can be sent again.
    bool canRetryUpload() const;
    // Sends the file of the failed upload again; false (nothing starts) when there is none or a run is going.
    bool retryUpload();
    bool isRunning() const { return running_; }
    // Clears the error before a new start.
    void clearError();

    // The clock of the run's start (progress line).
    const QDateTime& started() const { return started_; }

signals:
    void changed();
    // A run ended: result() is set on success, error() on failure.
    void runFinished();

private:
    void edited();
    void dropRetry();
    void runEnded();
    void beginFileRun(const QString& outputPath, std::vector<TimeRange> speechRanges);
    void storageChecked(Result<void> checked, int generation, const QString& outputPath,
                        std::vector<TimeRange> speechRanges);
    void startUpload(const QString& outputPath);
    void uploadFinished(Result<QString> link, const QString& outputPath);

    ExportSheetForm form_;
    ExportSizeMeasure measure_;
    std::optional<double> progress_;
    QString stage_;
    std::optional<QString> result_;
    std::optional<QString> error_;
    std::optional<QString> shareLink_;
    Upload upload_;
    // Bytes sent and the total while a finished export goes up.
    std::optional<std::pair<qint64, qint64>> uploaded_;
    // A check of the storage going; its generation tells a late answer after Cancel from the current one.
    bool checking_ = false;
    int checkGeneration_ = 0;
    bool uploading_ = false;
    // The file of a failed upload, offered for a retry until the options change.
    std::optional<QString> retryPath_;
    std::optional<NLEResult> nleResult_;
    QDateTime started_ = QDateTime::currentDateTime();

    // The run.
    bool running_ = false;
    std::shared_ptr<Exporter> exporter_;
    std::shared_ptr<NLEExporter> nleExporter_;
    std::thread runThread_;
    // The run counts as an export in use while it goes.
    std::unique_ptr<ActiveExportCount> activeExport_;
};

} // namespace vorlen
