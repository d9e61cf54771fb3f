#pragma once

#include "Export/ExportSheetForm.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vorlen {

// The export sheet's words for its fields: the summary line, the rows' descriptions, warnings and hints, the
// export button's title, the question before a public upload and the done stage's title.
//
// Thread: main thread only. It borrows the form: make it for a read and let it go.
class ExportSheetTexts {
public:
    // `measuredBytes` is the size measured for the form's current settings, if any; `measuring` says a measurement
    // of them is going.
    ExportSheetTexts(const ExportSheetForm& form, std::optional<double> measuredBytes, bool measuring);

    QString exportButtonTitle() const;
    // Why nothing can be exported (subtitles without captions); nothing when something can.
    std::optional<QString> nothingToExport() const;
    // "≈ 12 MB · 1920×1080 · HEVC MP4 · 30 fps · ~29s · no watermark", or the hand-off's, audio's, GIF's or
    // subtitles' line. An MP4 without a measured size or fixed bitrate says "up to" (or "Measuring size…").
    QString summary() const;
    // The resolution row's description line and its warnings (H.264 limit first, then upscaling).
    QString resolutionDescription() const;
    QStringList resolutionWarnings() const;
    // W×H of the hand-off sequence.
    QString nleSizeText() const;
    QString destinationHint() const;
    // The range chips' details: "Full timeline" and "In/Out" ("not set" while neither point is set).
    QString fullRangeDetail() const;
    QString inOutRangeDetail() const;
    // The export button asks first: an upload with unreviewed visible findings in a video or GIF.
    bool needsShareConfirmation() const;
    QString shareConfirmationMessage() const;
    // The chosen profile's note, if any, and its warnings for the estimated size and the canvas.
    std::optional<QString> presetNote() const;
    QStringList profileWarnings() const;
    QString doneTitle() const;
    // The progress stage's line for `fraction` done after `elapsedSeconds`: "<pct>% · about <n>s left", or
    // "<pct>% · starting…" up to 2 % done.
    static QString statusLine(double fraction, double elapsedSeconds);

private:
    // The measured size, else the options' own estimate.
    double estimateBytes() const;

    const ExportSheetForm& form_;
    std::optional<double> measuredBytes_;
    bool measuring_ = false;
};

} // namespace vorlen
