#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Export/ExportSheetForm.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// The export sheet's size estimate: measures the file the form's current settings make, on a worker thread, and
// keeps the sizes measured in this sheet so settings chosen again show theirs at once.
//
// The first measurement starts once control is back in the event loop after construction, later ones
// kMeasureDelayMs after the estimate key last changed (schedule()); a measurement is dropped when the key changed
// meanwhile. Its first figure shows as soon as it comes, and the measured size replaces it. Nothing is measured for
// a hand-off, for settings that cannot be measured, without a recording, or while the sheet shows its progress or
// done stage. Destroying it cancels a measurement going and waits for it to stop. Every change of what it shows
// emits changed().
//
// Thread: main thread only; the measuring function runs on a worker and reports back through queued calls.
class ExportSizeMeasure final : public QObject {
    Q_OBJECT
public:
    // Measures an export's size (ExportEstimate::measure by default): may be slow, runs on a worker thread,
    // stops early when the flag is set, and may call the function given with a first figure before its result.
    using Measure = std::function<Result<std::optional<double>>(const Project&, const QString&, const RecordingEvents&,
                                                                const ExportOptions&, const std::atomic<bool>*,
                                                                const std::function<void(double)>&)>;

    static constexpr int kMeasureDelayMs = 600;

    // `form` is what is measured and outlives this; `formShown` says whether the sheet shows its form (nothing is
    // measured otherwise).
    ExportSizeMeasure(const ExportSheetForm& form, std::function<bool()> formShown, QObject* parent = nullptr);
    ~ExportSizeMeasure() override;
    ExportSizeMeasure(const ExportSizeMeasure&) = delete;
    ExportSizeMeasure& operator=(const ExportSizeMeasure&) = delete;

    // Replaces the measuring function (tests); call before the first measurement is due.
    void setMeasureForTesting(Measure measure, int delayMs);

    // The size measured for the form's current settings, or the first figure of the measurement going for them.
    std::optional<double> measuredBytes() const;
    bool measuring() const { return measuring_; }
    // How many measurements have started (tests of the debounce).
    int measurementsStarted() const { return measurementsStarted_; }

    // After an edit: a measurement for other settings stops, settings measured before show their size at once, and
    // new settings are measured after the delay.
    void schedule();
    // Schedules the current settings even when they are already (a failed or cancelled run stopped their
    // measurement).
    void scheduleAgain();
    // The form has a new source: the sizes measured for the old one are forgotten. Call schedule() afterwards.
    void sourceChanged();
    // A run starts: the measurement due and the one going stop.
    void stop();

signals:
    void changed();

private:
    void measureNow(const QString& key);
    // Sets the measurement from an earlier one of this sheet for the same settings and source; whether there was one.
    bool recallMeasured(const QString& key);

    const ExportSheetForm& form_;
    std::function<bool()> formShown_;
    Measure measure_;
    // Sizes measured in this sheet for its current source, the most recent last; a few numbers per setting, so
    // nothing of the project is kept, and they go with the sheet.
    struct MeasuredSize {
        QString key;
        ExportOptions options;
        double bytes = 0;
    };
    static constexpr std::size_t kMeasuredSizesKept = 16;
    std::vector<MeasuredSize> measuredSizes_;
    int sourceGeneration_ = 0;
    QTimer measureTimer_;
    QString scheduledKey_;
    std::optional<std::pair<QString, double>> measured_;
    // measured_ is a measurement's first figure, to be replaced by its result.
    bool measuredIsFirstFigure_ = false;
    bool measuring_ = false;
    QString measuringKey_;
    std::shared_ptr<std::atomic<bool>> measureCancel_;
    int measurementsStarted_ = 0;
    QThreadPool measurePool_;
};

} // namespace vorlen
