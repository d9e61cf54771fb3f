/*
 * Passes each edit on to the form and decides what else has to follow from it. Most edits of the
 * single-file options go through edited(), which also withdraws the file of a failed upload and
 * schedules a new size measurement; the others just emit changed(). Signals of the measurement and
 * the run are forwarded from here, so a view needs to listen to this object alone. The stage is
 * not stored but worked out from the run's progress and result.
 */
#include "Export/ExportSheetState.h"

#include <utility>

namespace vorlen {

// The callback given to measure_ reads run_, which is constructed after it, so it may be called
// only once construction is complete.
ExportSheetState::ExportSheetState(ExportSheetSource source, bool startInNLE, std::optional<QString> startDestination,
                                   QObject* parent)
    : QObject(parent), form_(std::move(source), startInNLE, startDestination),
      measure_(form_, [this] { return stage() == Stage::form; }), run_(form_)
{
    connect(&measure_, &ExportSizeMeasure::changed, this, &ExportSheetState::changed);
    connect(&run_, &ExportSheetRun::changed, this, &ExportSheetState::changed);
    connect(&run_, &ExportSheetRun::exportStarting, this, [this] { measure_.stop(); });
    // The end of a run comes without a changed() of its own, so runEnded() emits it.
    connect(&run_, &ExportSheetRun::ended, this, &ExportSheetState::runEnded);
}

// Members go in reverse order, run_ before measure_. Without the stop here, a measurement would
// keep going while the run's destructor waits for its export.
ExportSheetState::~ExportSheetState()
{
    // The run's destructor then cancels and waits for an export going, the measurement's for a measurement.
    measure_.stop();
}

void ExportSheetState::setSource(ExportSheetSource source)
{
    form_.setSource(std::move(source));
    // The measurement reads the form, so the form must hold the new source by now.
    measure_.sourceChanged();
    edited();
}

// Call this after the form has taken the new value, since the measurement scheduled here reads it
// from there.
void ExportSheetState::edited()
{
    // Different options make a different file: a retry would send the old one.
    run_.dropRetry();
    measure_.schedule();
    emit changed();
}

// ---- edits

void ExportSheetState::setTab(const QString& tab)
{
    form_.setTab(tab);
    edited();
}

// The name does not alter the file's contents, so the measured size stands and a failed upload can
// still be retried.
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
    // The form returns false when it ignored the request, and then nothing is measured or
    // signalled.
    if (form_.setUseInOut(on)) {
        edited();
    }
}

void ExportSheetState::setCaptionsInExport(bool on)
{
    form_.setCaptionsInExport(on);
    emit changed();
}

// The hand-off's size is computed from its own options and not measured, so this and the hand-off
// setters below schedule nothing.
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
    // Progress is tested first, so a run that is going wins over any result. After a failure
    // neither is set, which leads back to the form.
    if (run_.progress()) {
        return Stage::progress;
    }
    return run_.result() ? Stage::done : Stage::form;
}

QString ExportSheetState::handOffSummary() const
{
    return form_.nle() ? run_.handOffSummary() : QString();
}

// ---- runs

bool ExportSheetState::startFileRun(const QString& outputPath, std::vector<TimeRange> speechRanges)
{
    if (nothingToExport()) {
        return false;
    }
    return run_.startFile(outputPath, std::move(speechRanges));
}

bool ExportSheetState::startHandOffRun(const QString& folder, std::vector<TimeRange> speechRanges)
{
    return run_.startHandOff(folder, std::move(speechRanges));
}

// A successful run leaves the stage at done, where no estimate is needed. changed() goes out
// before runFinished().
void ExportSheetState::runEnded()
{
    // A run that failed or was cancelled stopped the size measurement; the form shows again, so measure again.
    if (!run_.result()) {
        measure_.scheduleAgain();
    }
    emit changed();
    emit runFinished();
}

} // namespace vorlen
