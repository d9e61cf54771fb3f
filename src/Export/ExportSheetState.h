#pragma once

#include "Base/Result.h"
#include "Core/Document/PlacedClip.h"
#include "Export/ExportOptions.h"
#include "Export/ExportProfiles.h"
#include "Export/ExportSheetForm.h"
#include "Export/ExportSheetRun.h"
#include "Export/ExportSheetTexts.h"
#include "Export/ExportSizeMeasure.h"
#include "Export/Handoff/NLEExporter.h"
#include "Export/Handoff/NLEOptions.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// The export sheet without its widgets, for one opening of it: the form's fields (ExportSheetForm), their words
// (ExportSheetTexts), the measured size estimate (ExportSizeMeasure) and the run (ExportSheetRun), tied together:
// an edit that changes the file measures again and drops a failed upload's file, a run stops the measurement, and
// a run that fails or is cancelled measures again.
//
// Stages, chosen from the fields at every read (stage()):
//   form ──start──▶ progress ──success──▶ done
//     ▲                │
//     └──failure/cancel┘ (error() set)
//
// The state is made fresh for every opening of the sheet; set-up runs in the constructor from the preferences and
// the source. Every change emits changed() once. Destroying the state cancels a measurement or run that is going
// and waits for it to stop (a cancelled export removes its partial file).
//
// Thread: main thread only.
class ExportSheetState final : public QObject {
    Q_OBJECT
public:
    enum class Stage { form, progress, done };

    using Measure = ExportSizeMeasure::Measure;
    using Upload = ExportSheetRun::Upload;

    // `startDestination` is the editor's one-shot request ("share", "s3"); the caller clears it.
    ExportSheetState(ExportSheetSource source, bool startInNLE, std::optional<QString> startDestination,
                     QObject* parent = nullptr);
    ~ExportSheetState() override;
    ExportSheetState(const ExportSheetState&) = delete;
    ExportSheetState& operator=(const ExportSheetState&) = delete;

    // The user's own storage for runs to "s3" (ExportSheetRun::Upload).
    void setUpload(Upload upload) { run_.setUpload(std::move(upload)); }
    // Replaces the measuring function (tests); call before the first measurement is due.
    void setMeasureForTesting(Measure measure, int delayMs)
    {
        measure_.setMeasureForTesting(std::move(measure), delayMs);
    }

    // ---- the parts
    // The fields and their rules; edits go through the setters below, which say what follows from them.
    const ExportSheetForm& form() const { return form_; }
    // The form's words with the current size estimate; it borrows the form, so keep it no longer than a read.
    ExportSheetTexts texts() const { return ExportSheetTexts(form_, measuredBytes(), measuring()); }
    const ExportSheetRun& run() const { return run_; }

    // ---- source and fields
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
    const std::vector<ExportProfile>& savedProfiles() const { return form_.savedProfiles(); }

    // ---- the estimate
    std::optional<double> measuredBytes() const { return measure_.measuredBytes(); }
    bool measuring() const { return measure_.measuring(); }
    // How many size measurements have started (tests of the debounce).
    int measurementsStarted() const { return measure_.measurementsStarted(); }

    // ---- the run
    const std::optional<double>& progress() const { return run_.progress(); }
    const QString& stageLabel() const { return run_.stageLabel(); }
    const std::optional<QString>& result() const { return run_.result(); }
    const std::optional<QString>& error() const { return run_.error(); }
    // The uploaded file's link, after a run to "s3".
    const std::optional<QString>& shareLink() const { return run_.shareLink(); }
    const std::optional<NLEResult>& nleResult() const { return run_.nleResult(); }
    bool isRunning() const { return run_.isRunning(); }
    // The clock of the run's start (progress line).
    const QDateTime& started() const { return run_.started(); }

    // ---- edits (each emits changed())
    // "Video", "Audio only", "Subtitles only", "GIF" or ExportSheetForm::kNLETab.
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

    // ---- presets (ExportSheetForm)
    void applyPreset(const QString& name);
    [[nodiscard]] Result<void> saveProfile(const QString& typedName);
    [[nodiscard]] Result<void> deleteProfile(const QString& name);

    // ---- derived (ExportSheetForm, ExportSheetTexts)
    Stage stage() const;
    QString tab() const { return form_.tab(); }
    double duration() const { return form_.duration(); }
    QString ext() const { return form_.ext(); }
    QString estimateKey() const { return form_.estimateKey(); }
    bool usesAudioBitrate() const { return form_.usesAudioBitrate(); }
    bool hasInOutPoints() const { return form_.hasInOutPoints(); }
    QString outputFileName() const { return form_.outputFileName(); }
    QString handOffFolderName() const { return form_.handOffFolderName(); }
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
    std::optional<QString> uploadStatus() const { return run_.uploadStatus(); }
    // The hand-off's result in the Pro Editor tab; empty otherwise.
    QString handOffSummary() const;

    // ---- runs (ExportSheetRun)
    // The single-file export of the form's settings; false (nothing starts) while a run is going or there is
    // nothing to export.
    bool startFileRun(const QString& outputPath, std::vector<TimeRange> speechRanges);
    bool startHandOffRun(const QString& folder, std::vector<TimeRange> speechRanges);
    void cancelRun() { run_.cancel(); }
    bool canRetryUpload() const { return run_.canRetryUpload(); }
    bool retryUpload() { return run_.retryUpload(); }
    // Clears the error before a new start.
    void clearError() { run_.clearError(); }

signals:
    void changed();
    // A run ended: result() is set on success, error() on failure.
    void runFinished();

private:
    void edited();
    void runEnded();

    // The measurement and the run read the form: it is made first and goes last.
    ExportSheetForm form_;
    ExportSizeMeasure measure_;
    ExportSheetRun run_;
};

} // namespace vorlen
