#pragma once

#include "Base/Result.h"
#include "Core/Document/PlacedClip.h"
#include "Export/ExportSheetForm.h"
#include "Export/Handoff/NLEExporter.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {

class ActiveExportCount;
class Exporter;

// The export sheet's run: a single-file export or a hand-off of the form's settings on a thread of its own, with
// its progress, cancel and outcome; to "s3" also the storage check before the export and the upload after it.
//
//   idle ──start──▶ [checking storage] ──▶ exporting ──▶ [uploading] ──▶ ended: result() or error()
//                          │                   │               │
//                          └──── failure / cancel ─────────────┴──▶ ended: error()
//
// progress() is set from the start to the end; the export reports back through queued calls dropped once the run
// has ended. A failed upload leaves its file for retryUpload() until dropRetry(). Destroying the run cancels an
// export or upload going and waits for the export to stop (a cancelled export removes its partial file). Every
// change emits changed(), but the end, which emits ended().
//
// Thread: main thread only.
class ExportSheetRun final : public QObject {
    Q_OBJECT
public:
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

    // `form` gives what the runs export, read as they start and end; it outlives this.
    explicit ExportSheetRun(const ExportSheetForm& form, QObject* parent = nullptr);
    ~ExportSheetRun() override;
    ExportSheetRun(const ExportSheetRun&) = delete;
    ExportSheetRun& operator=(const ExportSheetRun&) = delete;

    void setUpload(Upload upload) { upload_ = std::move(upload); }

    const std::optional<double>& progress() const { return progress_; }
    // What the run does now, when it says ("Checking your storage…", a hand-off's step).
    const QString& stageLabel() const { return stage_; }
    const std::optional<QString>& result() const { return result_; }
    const std::optional<QString>& error() const { return error_; }
    // The uploaded file's link, after a run to "s3".
    const std::optional<QString>& shareLink() const { return shareLink_; }
    const std::optional<NLEResult>& nleResult() const { return nleResult_; }
    bool isRunning() const { return running_; }
    // The clock of the run's start (progress line).
    const QDateTime& started() const { return started_; }

    // Starts the single-file export to `outputPath` with the form's options (captions as captionsInExport, the
    // preferences applied as the export verb applies them). To "s3" the storage is checked first (a failure ends
    // the run before anything is exported), and the finished file is then uploaded (setUpload) with its bytes in
    // uploadStatus(); the run ends when the upload does, with the link in shareLink() or the upload's failure in
    // error() and the file left in place for retryUpload(). False (nothing starts) while a run is going.
    bool startFile(const QString& outputPath, std::vector<TimeRange> speechRanges);
    // Starts the hand-off into `folder` (made when missing) with the form's hand-off options and range; the
    // project's caption visibility follows captionsInExport. False while a run is going.
    bool startHandOff(const QString& folder, std::vector<TimeRange> speechRanges);
    // Asks the running run to stop; it ends with "Export cancelled" and leaves no partial file. An upload going
    // stops and ends with its own failure; the exported file stays for a retry.
    void cancel();
    // After an upload failed: the exported file is still there and can be sent again.
    bool canRetryUpload() const;
    // Sends the file of the failed upload again; false (nothing starts) when there is none or a run is going.
    bool retryUpload();
    // The options changed, so the file of a failed upload is no longer offered (a file in the private export
    // folder, PrivateExports, is removed).
    void dropRetry();
    void clearError();

    // While a finished export goes up: "<sent> of <total> sent" ("12.5 MB of 75 MB sent"); nothing otherwise.
    std::optional<QString> uploadStatus() const;
    // "FCPXML 1.11 · Premiere XML · 9 media files"; empty without a hand-off result.
    QString handOffSummary() const;

signals:
    void changed();
    // The export proper begins (for an upload, once the storage has been checked).
    void exportStarting();
    // The run ended: result() is set on success, error() on failure.
    void ended();

private:
    void end();
    void beginFile(const QString& outputPath, std::vector<TimeRange> speechRanges);
    void storageChecked(Result<void> checked, int generation, const QString& outputPath,
                        std::vector<TimeRange> speechRanges);
    void startUpload(const QString& outputPath);
    void uploadFinished(Result<QString> link, const QString& outputPath);
    // From the run's thread: shows `fraction` (and the hand-off's `stage`) unless the run has ended meanwhile.
    void postProgress(double fraction, std::optional<QString> stage);

    const ExportSheetForm& form_;
    std::optional<double> progress_;
    QString stage_;
    std::optional<QString> result_;
    std::optional<QString> error_;
    std::optional<QString> shareLink_;
    std::optional<NLEResult> nleResult_;
    QDateTime started_ = QDateTime::currentDateTime();
    bool running_ = false;

    Upload upload_;
    // Bytes sent and the total while a finished export goes up.
    std::optional<std::pair<qint64, qint64>> uploaded_;
    // A check of the storage going; its generation tells a late answer after Cancel from the current one.
    bool checking_ = false;
    int checkGeneration_ = 0;
    bool uploading_ = false;
    // The file of a failed upload, offered for a retry until the options change.
    std::optional<QString> retryPath_;

    std::shared_ptr<Exporter> exporter_;
    std::shared_ptr<NLEExporter> nleExporter_;
    std::thread runThread_;
    // The run counts as an export in use while it goes.
    std::unique_ptr<ActiveExportCount> activeExport_;
};

} // namespace vorlen
