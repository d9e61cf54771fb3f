/*
 * Builds the sheet's wording from the form, the size estimate and a few preferences. The text is
 * put together again at each call, so it follows the form's current fields. A measured size takes
 * precedence over one computed from the options, and the summary's wording shows which of them it
 * has. Where the hand-off tab matters, it is tested before the destination, because the
 * destination applies to single-file exports.
 */
#include "Export/ExportSheetTexts.h"

#include "Core/Document/TimeText.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportProfiles.h"
#include "Export/ExportTimeEstimate.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorlen {
namespace {

const QString kTimes = QStringLiteral("\u00D7");

// Cuts the fraction off instead of rounding, so 1079.9 reads "1079". NaN and infinity become "0"
// because converting them to an integer is undefined; a finite value must fit in a long long.
QString wholeNumber(double value)
{
    if (!std::isfinite(value)) {
        return QStringLiteral("0");
    }
    return QString::number(static_cast<long long>(std::trunc(value)));
}

// Negative sizes become 0. The order of the arguments to std::max matters: with 0.0 first, a NaN
// also yields 0.0, while the other order would pass the NaN on to the integer conversion.
QString sizeText(double bytes)
{
    return byteCountText(static_cast<std::int64_t>(std::max(0.0, std::trunc(bytes))));
}

bool isMP4Codec(ExportFormat format)
{
    return format == ExportFormat::mp4H264 || format == ExportFormat::mp4HEVC;
}

} // namespace

// The size estimate comes in by value, so an object made before a measurement finishes keeps the
// old figure. Make a new one for each read.
ExportSheetTexts::ExportSheetTexts(const ExportSheetForm& form, std::optional<double> measuredBytes, bool measuring)
    : form_(form), measuredBytes_(measuredBytes), measuring_(measuring)
{
}

// A destination other than "file", "s3" and "share" gets the clipboard title. destinationHint()
// and doneTitle() have different fallbacks, so a new destination needs a look at all three.
QString ExportSheetTexts::exportButtonTitle() const
{
    if (form_.nle()) {
        return QStringLiteral("Export folder");
    }
    if (form_.destination() == QStringLiteral("file")) {
        return QStringLiteral("Export to file");
    }
    if (form_.destination() == QStringLiteral("s3")) {
        return QStringLiteral("Export & upload");
    }
    if (form_.destination() == QStringLiteral("share")) {
        return QStringLiteral("Export & share");
    }
    return QStringLiteral("Export to clipboard");
}

// A value means that the export cannot start, and its text is the reason;
// ExportSheetState::startFileRun() refuses on it. Subtitles without a single caption segment are
// the one such case.
std::optional<QString> ExportSheetTexts::nothingToExport() const
{
    if (!form_.nle() && form_.options().kind == ExportKind::subtitles &&
        form_.source().project.captions.segments.empty()) {
        return QStringLiteral(
            "No captions to export yet \u2014 transcribe or import them in the Captions inspector first.");
    }
    return std::nullopt;
}

double ExportSheetTexts::estimateBytes() const
{
    return measuredBytes_.value_or(form_.options().estimatedBytes(form_.source().canvasSize, form_.duration()));
}

// The hand-off and each kind of single-file export have a line of their own. Only the video line
// tells a measured size from a computed one.
QString ExportSheetTexts::summary() const
{
    const ExportSheetSource& source = form_.source();
    const ExportOptions& options = form_.options();
    const NLEOptions& nleOptions = form_.nleOptions();
    const QString dot = QStringLiteral(" \u00B7 ");
    if (form_.nle()) {
        // The qualification is needed: the local variable is already in scope in its own
        // initializer and would hide the function.
        const QSizeF size = vorlen::size(nleOptions.resolution, source.canvasSize);
        const auto count = static_cast<int>(nleOptions.formats.size());
        // With two formats chosen this reads, for example, "≈ 75 MB · 1920×1080 · 30 fps · 2
        // timelines".
        return QStringLiteral("\u2248 ") + sizeText(nleOptions.estimatedBytes(source.project, form_.duration())) + dot +
               wholeNumber(size.width()) + kTimes + wholeNumber(size.height()) + dot +
               wholeNumber(nleOptions.frameRate) + QStringLiteral(" fps") + dot + QString::number(count) +
               (count == 1 ? QStringLiteral(" timeline") : QStringLiteral(" timelines"));
    }
    const QString size = sizeText(estimateBytes());
    switch (options.kind) {
    case ExportKind::audio:
        // The bitrate is held in bits per second, so 192000 reads "192 kbps".
        return QStringLiteral("\u2248 ") + size + QStringLiteral(" \u00B7 AAC ") +
               QString::number(options.audioBitrate / 1000) + QStringLiteral(" kbps");
    // Subtitles are described by their number of lines, and the size computed above goes unused.
    case ExportKind::subtitles: {
        const auto lines = static_cast<qsizetype>(source.project.captions.segments.size());
        if (lines == 0) {
            return QStringLiteral("No captions to export");
        }
        return QString::number(lines) +
               (lines == 1 ? QStringLiteral(" caption line") : QStringLiteral(" caption lines"));
    }
    case ExportKind::gif:
        return QStringLiteral("\u2248 ") + size + QStringLiteral(" \u00B7 GIF ") + wholeNumber(options.gifWidth) +
               QStringLiteral(" px") + dot + wholeNumber(options.gifFPS) + QStringLiteral(" fps");
    case ExportKind::video:
        break;
    }
    QString lead = QStringLiteral("\u2248 ") + size;
    // This covers the MP4 codecs with neither a measured size nor a set bitrate, where the
    // computed size is worded as an upper limit. While measuring, no number is shown at all;
    // otherwise it reads, say, "up to 75 MB". The "+ size" belongs to the second branch only, as +
    // binds tighter than the conditional.
    if (!measuredBytes_ && !options.videoBitrate && isMP4Codec(options.format)) {
        lead = measuring_ ? QStringLiteral("Measuring size\u2026") : QStringLiteral("up to ") + size;
    }
    const QSizeF out = options.outputSize(source.canvasSize);
    const QString time =
        ExportTimeEstimate::text(ExportTimeEstimate::seconds(options, source.canvasSize, form_.duration()));
    // The watermark is a preference and not a field of the form, so it is read here at each call.
    const QString badge =
        Prefs::value(Prefs::exportBrandWatermark) ? QStringLiteral("with watermark") : QStringLiteral("no watermark");
    return lead + dot + wholeNumber(out.width()) + kTimes + wholeNumber(out.height()) + dot +
           shortName(options.format) + QLatin1Char(' ') + options.fileExtension().toUpper() + dot +
           wholeNumber(options.frameRate) + QStringLiteral(" fps") + dot + QLatin1Char('~') + time + dot + badge;
}

QString ExportSheetTexts::resolutionDescription() const
{
    const ExportSheetSource& source = form_.source();
    const ExportOptions& options = form_.options();
    // This is the size actually exported, which can be smaller than the chosen resolution;
    // resolutionWarnings() tells the user about that.
    const QSizeF out = options.outputSize(source.canvasSize);
    QString text = wholeNumber(out.width()) + kTimes + wholeNumber(out.height()) + QStringLiteral(". ");
    if (options.resolution == ExportResolution::canvas) {
        return text + QStringLiteral("Uses the edited canvas size.");
    }
    return text + QStringLiteral("Scaled from the ") + wholeNumber(source.canvasSize.width()) + kTimes +
           wholeNumber(source.canvasSize.height()) + QStringLiteral(" canvas.");
}

QStringList ExportSheetTexts::resolutionWarnings() const
{
    const ExportSheetSource& source = form_.source();
    const ExportOptions& options = form_.options();
    QStringList warnings;
    const QSizeF out = options.outputSize(source.canvasSize);
    const QSizeF tier = vorlen::size(options.resolution, source.canvasSize);
    const QString outText = wholeNumber(out.width()) + kTimes + wholeNumber(out.height());
    // A difference between the exported size and the chosen one is taken as the codec's limit at
    // work. If the choice gives 5120×2880 but the output is 4096×2304, the warning appears.
    // Comparing whole pixels keeps a mere difference in fractions from raising it.
    if (std::trunc(out.width()) != std::trunc(tier.width()) || std::trunc(out.height()) != std::trunc(tier.height())) {
        warnings << QStringLiteral("H.264 is limited to 4096 px \u2014 exporting at ") + outText +
                        QStringLiteral(". Use HEVC or ProRes for full size.");
    }
    if (const std::optional<RecordingInfo>& recording = source.project.recording) {
        const auto pw = static_cast<double>(recording->pixelWidth);
        const auto ph = static_cast<double>(recording->pixelHeight);
        // Both sides must exceed the recording by more than 2 percent. For a 1920×1080 recording
        // the limits are 1958.4 and 1101.6: an output of 2560×1440 warns, while 1950×1100 does
        // not, nor does 2560×1080, whose height is not enlarged.
        if (pw * 1.02 < out.width() && ph * 1.02 < out.height()) {
            warnings << QStringLiteral("This will upscale the recording from ") +
                            QString::number(recording->pixelWidth) + kTimes + QString::number(recording->pixelHeight) +
                            QStringLiteral(" to ") + outText + QStringLiteral(".");
        }
    }
    return warnings;
}

// Uses the hand-off's own resolution setting, which is separate from the single-file one, and
// gives the same figures as the hand-off line in summary().
QString ExportSheetTexts::nleSizeText() const
{
    const QSizeF size = vorlen::size(form_.nleOptions().resolution, form_.source().canvasSize);
    return wholeNumber(size.width()) + kTimes + wholeNumber(size.height());
}

QString ExportSheetTexts::destinationHint() const
{
    if (form_.destination() == QStringLiteral("clipboard")) {
        return QStringLiteral("Copies the exported file so you can paste it into a chat, an email or your file "
                              "manager\u2026");
    }
    if (form_.destination() == QStringLiteral("share")) {
        return QStringLiteral("Exports, then opens the share menu: email, copy the file, show it in your file "
                              "manager\u2026");
    }
    if (form_.destination() == QStringLiteral("s3")) {
        return QStringLiteral("Uploads to your bucket (") + Prefs::value(Prefs::s3Bucket) +
               QStringLiteral(") and copies a share link.");
    }
    // Any other destination is described as a file in the output folder, with a remark added as
    // long as no storage is configured.
    return QStringLiteral("Saved to ") + Prefs::value(Prefs::outputFolder) +
           (ExportSheetForm::s3Configured() ? QString() : QStringLiteral(". No cloud storage is connected yet."));
}

// Gives the length of the whole timeline, whichever range is chosen at the moment.
QString ExportSheetTexts::fullRangeDetail() const
{
    return formatTime(std::max(0.0, form_.source().timelineDuration), false);
}

QString ExportSheetTexts::inOutRangeDetail() const
{
    const ExportSheetSource& source = form_.source();
    // Without this test the defaults below would show the full length as if a range had been set.
    if (!form_.hasInOutPoints()) {
        return QStringLiteral("not set");
    }
    // A missing out point counts as the end of the timeline and a missing in point as 0. On a 60 s
    // timeline an in point at 12 alone gives 48 s, and an out point at 20 alone gives 20 s. An out
    // point before the in point gives 0.
    const double end = source.project.outPoint.value_or(source.timelineDuration);
    return formatTime(std::max(0.0, end - source.project.inPoint.value_or(0)), false);
}

// Concerns uploads only, since they end in a public link. Audio and subtitles carry no picture in
// which a pending item could be seen, so they pass without a question; video and GIF do not.
bool ExportSheetTexts::needsShareConfirmation() const
{
    const ExportOptions& options = form_.options();
    return form_.destination() == QStringLiteral("s3") && form_.source().project.pendingVisibleRedactionCount() > 0 &&
           options.kind != ExportKind::audio && options.kind != ExportKind::subtitles;
}

// Meant to be shown when needsShareConfirmation() is true; at other times the count may be 0.
QString ExportSheetTexts::shareConfirmationMessage() const
{
    const std::int64_t count = form_.source().project.pendingVisibleRedactionCount();
    return QStringLiteral("Secret Shield found ") + QString::number(count) + QStringLiteral(" item") +
           (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" you haven't reviewed. They are blurred in this export, but a share link is public \u2014 "
                          "check them first.");
}

// Empty when the form's preset name matches no profile.
std::optional<QString> ExportSheetTexts::presetNote() const
{
    if (const std::optional<ExportProfile> profile = ExportProfile::named(form_.preset())) {
        return profile->note;
    }
    return std::nullopt;
}

QStringList ExportSheetTexts::profileWarnings() const
{
    const ExportSheetSource& source = form_.source();
    const std::optional<ExportProfile> profile = ExportProfile::named(form_.preset());
    if (!profile) {
        return {};
    }
    // Takes the same size as estimateBytes(), so the warnings can change once a measurement
    // arrives.
    const double bytes = measuredBytes_.value_or(form_.options().estimatedBytes(source.canvasSize, form_.duration()));
    return profile->warnings(bytes, source.canvasSize);
}

QString ExportSheetTexts::doneTitle() const
{
    if (form_.nle()) {
        return QStringLiteral("Ready for your editor");
    }
    if (form_.destination() == QStringLiteral("clipboard")) {
        return QStringLiteral("Copied to clipboard");
    }
    if (form_.destination() == QStringLiteral("s3")) {
        return QStringLiteral("Uploaded \u2014 link copied");
    }
    if (form_.destination() == QStringLiteral("share")) {
        return QStringLiteral("Ready to share");
    }
    return QStringLiteral("Exported");
}

// Extends the pace so far in a straight line: a fraction of 0.25 after 10 s gives 10 / 0.25 - 10 =
// 30, shown as "25% · about 30s left".
QString ExportSheetTexts::statusLine(double fraction, double elapsedSeconds)
{
    const double elapsed = elapsedSeconds;
    // Up to 2 percent no time is estimated: the division would fail at 0 and swing widely for tiny
    // fractions.
    const double remaining = fraction > 0.02 ? elapsed / fraction - elapsed : 0;
    const QString estimate = remaining > 0
                                 ? QStringLiteral("about ") + wholeNumber(remaining) + QStringLiteral("s left")
                                 : QStringLiteral("starting\u2026");
    return wholeNumber(fraction * 100) + QStringLiteral("% \u00B7 ") + estimate;
}

} // namespace vorlen
