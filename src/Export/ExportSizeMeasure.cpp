#include "Export/ExportSizeMeasure.h"

#include "Export/ExportEstimate.h"

#include <QMetaObject>

#include <algorithm>

namespace vorlen {

ExportSizeMeasure::ExportSizeMeasure(const ExportSheetForm& form, std::function<bool()> formShown, QObject* parent)
    : QObject(parent), form_(form), formShown_(std::move(formShown)), measure_(&ExportEstimate::measure)
{
    recallMeasured(form_.estimateKey());
    measurePool_.setMaxThreadCount(2);
    measureTimer_.setSingleShot(true);
    measureTimer_.setInterval(kMeasureDelayMs);
    connect(&measureTimer_, &QTimer::timeout, this, [this] { measureNow(scheduledKey_); });
    schedule();
    // Opening the sheet is no change of the settings to wait out. Until the sources are decoded up to the first
    // sample the measurement runs two decoding threads, which slow the sheet's first paint far less than a wait
    // for that paint would delay the figure.
    QTimer::singleShot(0, this, [this] {
        if (measureTimer_.isActive() && scheduledKey_ == form_.estimateKey()) {
            measureTimer_.stop();
            measureNow(scheduledKey_);
        }
    });
}

ExportSizeMeasure::~ExportSizeMeasure()
{
    stop();
    measurePool_.waitForDone();
}

void ExportSizeMeasure::setMeasureForTesting(Measure measure, int delayMs)
{
    measure_ = std::move(measure);
    measureTimer_.setInterval(delayMs);
    if (measureTimer_.isActive()) {
        measureTimer_.start();
    }
}

std::optional<double> ExportSizeMeasure::measuredBytes() const
{
    if (measured_ && measured_->first == form_.estimateKey()) {
        return measured_->second;
    }
    return std::nullopt;
}

void ExportSizeMeasure::sourceChanged()
{
    measuredSizes_.clear();
    ++sourceGeneration_;
}

void ExportSizeMeasure::stop()
{
    measureTimer_.stop();
    if (measureCancel_) {
        measureCancel_->store(true);
    }
}

bool ExportSizeMeasure::recallMeasured(const QString& key)
{
    if (form_.nle() || (measured_ && measured_->first == key && !measuredIsFirstFigure_)) {
        return false;
    }
    const ExportOptions options = form_.measuredOptions();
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

void ExportSizeMeasure::scheduleAgain()
{
    scheduledKey_.clear();
    schedule();
}

void ExportSizeMeasure::schedule()
{
    const QString key = form_.estimateKey();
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

void ExportSizeMeasure::measureNow(const QString& key)
{
    if (form_.nle() || !formShown_() || key != form_.estimateKey()) {
        return;
    }
    if (recallMeasured(key)) {
        emit changed();
        return;
    }
    if (measured_ && measured_->first == key && !measuredIsFirstFigure_) {
        return;
    }
    const ExportSheetSource& source = form_.source();
    if (!ExportEstimate::isMeasurable(form_.options()) || !source.project.recording) {
        return;
    }
    const ExportOptions options = form_.measuredOptions();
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
    measurePool_.start([this, cancel, key, options, project = source.project, bundle = source.bundle,
                        events = source.events, measure = measure_, firstFigure, generation = sourceGeneration_] {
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
