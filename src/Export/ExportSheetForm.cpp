/*
 * Seeds the export sheet's fields from the preferences and the project, then keeps them consistent
 * as they are edited. Each setter below for a video setting stores its value first and then lets
 * presetStillApplies() compare the result with the chosen preset, so that order matters. Profiles
 * go through the store: saving or deleting writes there first, and the fields follow only after a
 * success. The derived getters compute from the current fields on each call and cache nothing.
 */
#include "Export/ExportSheetForm.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportNaming.h"
#include "Export/ExportPreferences.h"

#include <QStringList>

#include <algorithm>

namespace vorlen {
namespace {

// Case names for estimateKey() only; the texts shown to the user and stored in profiles are the
// raw values. With no default case, a compiler can warn when a new format is not handled here.
QString formatCaseName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::mp4H264:
        return QStringLiteral("mp4H264");
    case ExportFormat::mp4HEVC:
        return QStringLiteral("mp4HEVC");
    case ExportFormat::movProRes:
        return QStringLiteral("movProRes");
    case ExportFormat::movProRes4444:
        return QStringLiteral("movProRes4444");
    }
    return {};
}

QString resolutionCaseName(ExportResolution resolution)
{
    switch (resolution) {
    case ExportResolution::canvas:
        return QStringLiteral("canvas");
    case ExportResolution::p720:
        return QStringLiteral("p720");
    case ExportResolution::p1080:
        return QStringLiteral("p1080");
    case ExportResolution::p1440:
        return QStringLiteral("p1440");
    case ExportResolution::p2160:
        return QStringLiteral("p2160");
    }
    return {};
}

// Ignores letter case as ExportProfile::named() does, so "youtube" is caught as well as "YouTube".
bool isBuiltInName(const QString& name)
{
    if (name.compare(QString::fromLatin1(ExportSheetForm::kCustomPreset), Qt::CaseInsensitive) == 0) {
        return true;
    }
    for (const auto* list : {&ExportProfile::builtIn(), &ExportProfile::coursePlatforms()}) {
        for (const ExportProfile& profile : *list) {
            if (profile.name.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

ExportSheetForm::ExportSheetForm(ExportSheetSource source, bool startInNLE,
                                 const std::optional<QString>& startDestination)
    : source_(std::move(source)), nle_(startInNLE), savedProfiles_(ExportProfile::saved())
{
    // `source` has been moved from by now, so the project must be read from source_.
    const Project& project = source_.project;
    if (startDestination) {
        // Must be worked out before destination_, which depends on it: "s3" without storage
        // becomes "file" and leaves the flag set for the sheet to explain. Without a request, the
        // member's default "file" stays.
        s3Missing_ = *startDestination == QStringLiteral("s3") && !s3Configured();
        destination_ = s3Missing_ ? QStringLiteral("file") : *startDestination;
        if (destination_ != QStringLiteral("file") && destination_ != QStringLiteral("clipboard") &&
            destination_ != QStringLiteral("share") && destination_ != QStringLiteral("s3")) {
            destination_ = QStringLiteral("file");
        }
    }
    fileName_ = ExportNaming::name(project, ExportPreferences::namingTemplate());
    const QString encoder = Prefs::value(Prefs::exportEncoder);
    // Any value other than "h264" and "prores", an unknown one included, gives HEVC.
    options_.format = encoder == QStringLiteral("h264")     ? ExportFormat::mp4H264
                      : encoder == QStringLiteral("prores") ? ExportFormat::movProRes
                                                            : ExportFormat::mp4HEVC;
    const QString container = Prefs::value(Prefs::exportFormat);
    options_.movContainer = container == QStringLiteral("mov");
    // Only "gif" changes the kind; "mov" changes the container alone, and other values leave both
    // at their defaults.
    if (container == QStringLiteral("gif")) {
        options_.kind = ExportKind::gif;
    }
    captionsInExport_ = project.captions.show;
    // Recordings from 50 fps up start at 60, the others at 30: 59.94 gives 60, 48 gives 30. A
    // project without a recording also gets 30.
    options_.frameRate = project.recording && project.recording->frameRate >= 50 ? 60 : 30;
    options_.subtitleFormat = Prefs::value(Prefs::captionExportFormat);
    // One point is enough to start with the range on, because duration() takes the timeline's
    // start or end for the missing one.
    options_.useInOut = project.inPoint.has_value() || project.outPoint.has_value();
    nleOptions_.frameRate = options_.frameRate;
    nleOptions_.useInOut = options_.useInOut;
    nleOptions_.cameraLayer = project.recording && project.recording->cameraFile.has_value();
}

bool ExportSheetForm::s3Configured()
{
    // Looks only at whether both values are present. Whether the storage accepts them is found out
    // by the check at the start of a run.
    return !Prefs::value(Prefs::s3Bucket).isEmpty() && !Prefs::value(Prefs::s3AccessKeyID).isEmpty();
}

// ---- edits

void ExportSheetForm::setTab(const QString& tab)
{
    // A text that names no kind, such as kNLETab, leaves options_.kind alone, so the previous kind
    // is still there after a visit to the hand-off tab.
    nle_ = tab == QString::fromLatin1(kNLETab);
    if (const std::optional<ExportKind> kind = fromRawValue<ExportKind>(tab)) {
        options_.kind = *kind;
    }
}

void ExportSheetForm::setResolution(ExportResolution resolution)
{
    options_.resolution = resolution;
    presetStillApplies();
}

void ExportSheetForm::setFormat(ExportFormat format)
{
    options_.format = format;
    presetStillApplies();
}

void ExportSheetForm::setMovContainer(bool on)
{
    options_.movContainer = on;
    // Turning the container off does not bring the earlier preset back; applyPreset() has to
    // choose it again.
    if (on) {
        preset_ = QString::fromLatin1(kCustomPreset);
    }
}

void ExportSheetForm::setQuality(ExportQuality quality)
{
    options_.quality = quality;
    presetStillApplies();
}

void ExportSheetForm::setFrameRate(double fps)
{
    options_.frameRate = fps;
    presetStillApplies();
}

void ExportSheetForm::setColor(ExportColor color)
{
    options_.color = color;
    presetStillApplies();
}

bool ExportSheetForm::setUseInOut(bool on)
{
    // Turning the range off is accepted even without points, so a range left on after its points
    // were removed can still be cleared.
    if (on && !hasInOutPoints()) {
        return false;
    }
    options_.useInOut = on;
    nleOptions_.useInOut = on;
    return true;
}

void ExportSheetForm::setNLEFormat(NLEFormat format, bool on)
{
    std::vector<NLEFormat>& formats = nleOptions_.formats;
    const bool has = nleOptions_.has(format);
    if (on && !has) {
        formats.push_back(format);
        // Sorting makes the list independent of the order in which formats were ticked. With two
        // ticked, the first untick removes one; a second finds a size of 1 and is ignored.
        std::sort(formats.begin(), formats.end());
    } else if (!on && has && formats.size() >= 2) {
        formats.erase(std::remove(formats.begin(), formats.end(), format), formats.end());
    }
}

// ---- presets

void ExportSheetForm::applyPreset(const QString& name)
{
    // The name is kept even when no profile has it. Choosing "Custom" relies on this: it marks the
    // preset and leaves the options as they are.
    preset_ = name;
    if (const std::optional<ExportProfile> profile = ExportProfile::named(name)) {
        profile->apply(options_);
        // matches() does not compare the container, so a MOV choice left on would go unnoticed
        // under the preset's name.
        options_.movContainer = false;
    }
}

void ExportSheetForm::presetStillApplies()
{
    // Works in one direction only. With a 30 fps preset, setting 60 switches to Custom, and going
    // back to 30 stays on Custom. When preset_ names no profile there is nothing to compare and it
    // is kept.
    if (const std::optional<ExportProfile> profile = ExportProfile::named(preset_);
        profile && !profile->matches(options_)) {
        preset_ = QString::fromLatin1(kCustomPreset);
    }
}

Result<void> ExportSheetForm::saveProfile(const QString& typedName)
{
    QString name = typedName.trimmed();
    if (name.isEmpty()) {
        return {};
    }
    // "Custom" counts as a preset name too, so a saved profile never takes over the Custom chip.
    if (isBuiltInName(name)) {
        // named() finds presets first, so a saved "YouTube" could never be applied by name; it is
        // stored as "YouTube (mine)" instead.
        name += QStringLiteral(" (mine)");
    }
    // Returning here leaves savedProfiles_ and preset_ untouched, so the sheet still shows what is
    // stored.
    if (Result<void> saved = ExportProfile::save(ExportProfile::from(name, options_)); !saved) {
        return saved;
    }
    // Read back rather than appended, since save() also removes entries whose name differs only in
    // letter case and moves the profile to the end.
    savedProfiles_ = ExportProfile::saved();
    preset_ = name;
    return {};
}

Result<void> ExportSheetForm::deleteProfile(const QString& name)
{
    if (Result<void> deleted = ExportProfile::deleteNamed(name); !deleted) {
        return deleted;
    }
    savedProfiles_ = ExportProfile::saved();
    if (preset_ == name) {
        preset_ = QString::fromLatin1(kCustomPreset);
    }
    return {};
}

// ---- derived

QString ExportSheetForm::tab() const
{
    return nle_ ? QString::fromLatin1(kNLETab) : rawValue(options_.kind);
}

double ExportSheetForm::duration() const
{
    if (!options_.useInOut) {
        return source_.timelineDuration;
    }
    // With a timeline of 60 s and only an In point at 10, this gives 60 - 10 = 50. An In point at
    // 40 with an Out point at 30 would give -10, which becomes 0.
    const double end = source_.project.outPoint.value_or(source_.timelineDuration);
    return std::max(0.0, end - source_.project.inPoint.value_or(0));
}

QString ExportSheetForm::ext() const
{
    // Tested before the kind, because options_.kind still holds the last file kind while the
    // hand-off tab is open.
    if (nle_) {
        return {};
    }
    switch (options_.kind) {
    case ExportKind::video:
        return options_.fileExtension();
    case ExportKind::audio:
        return QStringLiteral("m4a");
    case ExportKind::subtitles:
        return options_.subtitleFormat;
    case ExportKind::gif:
        return QStringLiteral("gif");
    }
    return {};
}

bool ExportSheetForm::hasInOutPoints() const
{
    return source_.project.inPoint.has_value() || source_.project.outPoint.has_value();
}

bool ExportSheetForm::usesAudioBitrate() const
{
    if (nle_) {
        return false;
    }
    // The format counts only for video; an audio export uses the bit rate whatever video format is
    // selected. ProRes video, GIF and subtitles do not use it.
    const bool mp4 = options_.format == ExportFormat::mp4H264 || options_.format == ExportFormat::mp4HEVC;
    return options_.kind == ExportKind::audio || (options_.kind == ExportKind::video && mp4);
}

QString ExportSheetForm::estimateKey() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Two equal keys mean a measured size can be kept, so a new setting that changes the size
    // belongs in this list. An unset quality or bit rate is written as -1, which keeps every key
    // at ten fields.
    return QStringList{rawValue(options_.kind),
                       formatCaseName(options_.format),
                       rawValue(options_.quality),
                       resolutionCaseName(options_.resolution),
                       QString::number(options_.frameRate),
                       flag(options_.useInOut),
                       QString::number(options_.constantQuality.value_or(-1)),
                       QString::number(options_.videoBitrate.value_or(-1)),
                       QString::number(source_.project.duration()),
                       flag(nle_)}
        .join(QLatin1Char('|'));
}

ExportOptions ExportSheetForm::measuredOptions() const
{
    // Works on a copy, so the preferences never flow back into the sheet's fields or upset the
    // preset comparison.
    ExportOptions options = options_;
    ExportPreferences::apply(options);
    return options;
}

QString ExportSheetForm::outputBaseName() const
{
    // The project's name replaces only an empty field. A typed name of which sanitize() leaves
    // nothing becomes "Untitled", not the project's name.
    QString base = ProjectBundle::sanitize(fileName_.isEmpty() ? source_.project.name : fileName_);
    if (base.isEmpty()) {
        base = QStringLiteral("Untitled");
    }
    return base;
}

QString ExportSheetForm::outputFileName() const
{
    return outputBaseName() + QLatin1Char('.') + ext();
}

QString ExportSheetForm::handOffFolderName() const
{
    return outputBaseName() + QStringLiteral(" (NLE)");
}

} // namespace vorlen
