#include "Services/Recording/ScreenPlan.h"

#include "Services/Recording/CaptureGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

QString windowsStayNote(const CapturePlatform& platform)
{
    return QStringLiteral("%1 cannot leave windows out of a whole-screen or area recording here: the windows chosen "
                          "to be hidden, this program's included, will be recorded. Record a single window to leave "
                          "the rest of the screen out.")
        .arg(platform.name);
}

QString onlyOwnWindowsNote(const CapturePlatform& platform)
{
    return QStringLiteral("%1 cannot record this program's windows alone: everything shown in the area will be "
                          "recorded.")
        .arg(platform.name);
}

QString ownAudioNote()
{
    return QStringLiteral("System audio is recorded as it plays, this program's own sounds included: the sound server "
                          "cannot leave one program out.");
}

QString applicationAudioNote(const QString& source)
{
    return QStringLiteral("The sound of %1 alone cannot be recorded here: all system audio will be recorded.")
        .arg(source);
}

QString areaCropNote(const CapturePlatform& platform)
{
    return QStringLiteral("%1 does not tell programs where windows are: the area is cut from the picture of the "
                          "screen shared through the desktop's dialog, at the position chosen on that screen.")
        .arg(platform.name);
}

QString windowDialogNote(const CapturePlatform& platform)
{
    return QStringLiteral("%1 lets the desktop's own dialog pick the window: it asks when the recording starts.")
        .arg(platform.name);
}

QString globalInputNote(const CapturePlatform& platform)
{
    return QStringLiteral("%1 does not show other programs' pointer, clicks and keys: only what happens over X "
                          "programs is recorded for cursor and keystroke effects.")
        .arg(platform.name);
}

// The region rounded outward to whole points.
QRectF outward(const QRectF& rect)
{
    const double left = std::floor(rect.x());
    const double bottom = std::floor(rect.y());
    const double right = std::ceil(rect.x() + rect.width());
    const double top = std::ceil(rect.y() + rect.height());
    return QRectF(left, bottom, right - left, top - bottom);
}

// The top edge of a bottom-up rectangle.
double planMaxY(const QRectF& rect)
{
    return rect.y() + rect.height();
}

} // namespace

Result<ScreenPlan, CaptureError> ScreenPlan::make(const RecordingOptions& options, const Inputs& inputs)
{
    const CaptureTarget& target = options.target;
    const ShareableContent& content = inputs.content;
    if (target.kind == CaptureTarget::Kind::device && !inputs.platform.recordsDeviceScreens) {
        return CaptureError::targetUnavailable(
            QStringLiteral("Phone and tablet screens cannot be recorded on Linux: no system service delivers their "
                           "picture to a computer."));
    }
    const bool windowFromDialog = target.kind == CaptureTarget::Kind::window && !inputs.platform.listsWindows;
    if (windowFromDialog && !inputs.platform.recordsWindowsThroughDialog) {
        return CaptureError::targetUnavailable(*inputs.platform.whyNoWindows());
    }
    if (content.displays.empty()) {
        return CaptureError::targetUnavailable(
            QStringLiteral("No display can be captured right now (the display is asleep or the screen is locked)."));
    }
    const std::optional<DisplayInfo> display = content.display(target.displayID);
    if (!display) {
        return CaptureError::targetUnavailable(QStringLiteral("The display is no longer available."));
    }
    const DisplayInfo screen = target.screen(content.displays).value_or(content.displays.front());

    ScreenPlan plan;
    QSizeF points;
    const bool wantsSystemAudio = options.systemAudioSource != QStringLiteral("none");
    if (windowFromDialog) {
        // Which window, and its size, the desktop's dialog tells only when the take starts.
        plan.filter.kind = ContentFilter::Kind::window;
        plan.filter.displayID = display->id;
        plan.filter.windowID = 0;
        plan.rect = screen.frame;
        points = plan.rect.size();
        if (wantsSystemAudio) {
            plan.audioFilter = CaptureFilters::audioFilter(*display, content, options.systemAudioSource, inputs.ownPID);
        }
        plan.limitations.push_back(windowDialogNote(inputs.platform));
    } else if (target.kind == CaptureTarget::Kind::window) {
        const WindowEntry* window = content.window(target.windowID);
        if (window == nullptr) {
            return CaptureError::targetUnavailable(QStringLiteral("The window is no longer available."));
        }
        plan.filter.kind = ContentFilter::Kind::window;
        plan.filter.displayID = display->id;
        plan.filter.windowID = window->id;
        const std::optional<QRectF> frame = inputs.windowFrame ? inputs.windowFrame(window->id) : std::nullopt;
        plan.rect = frame.value_or(target.rect);
        points = window->bounds.size();
        if (wantsSystemAudio) {
            plan.audioFilter = CaptureFilters::audioFilter(*display, content, options.systemAudioSource, inputs.ownPID);
        }
    } else {
        const bool ownOnly = target.kind == CaptureTarget::Kind::area && options.ownAppOnly &&
                             content.application(inputs.ownPID) != nullptr;
        if (ownOnly) {
            plan.filter.kind = ContentFilter::Kind::onlyApplications;
            plan.filter.displayID = display->id;
            plan.filter.includedApplications = {inputs.ownPID};
        } else {
            plan.filter = CaptureFilters::displayFilter(*display, content, options.hideSelf, options.applyExclusions,
                                                        inputs.exclusions, inputs.ownPID, inputs.chromeWindows);
        }
        const QRectF frame = screen.frame;
        if (target.kind == CaptureTarget::Kind::display) {
            const double inset = std::max(0.0, planMaxY(frame) - planMaxY(screen.visibleFrame));
            plan.rect = frame;
            if (inset > 0 && !options.includeMenuBar) {
                plan.rect = QRectF(frame.x(), frame.y(), frame.width(), frame.height() - inset);
                plan.sourceRect = QRectF(0, inset, frame.width(), frame.height() - inset);
            }
        } else {
            const QRectF region = outward(target.rect.intersected(frame));
            if (region.width() < 2 || region.height() < 2) {
                return CaptureError::targetUnavailable(QStringLiteral("The selected area is outside the display."));
            }
            plan.rect = region;
            plan.sourceRect =
                QRectF(region.x() - frame.x(), planMaxY(frame) - planMaxY(region), region.width(), region.height());
        }
        points = plan.rect.size();
        if (options.systemAudioSource == QStringLiteral("all")) {
            plan.videoAudio = true;
        } else if (wantsSystemAudio) {
            plan.audioFilter = CaptureFilters::audioFilter(*display, content, options.systemAudioSource, inputs.ownPID);
        }
    }

    const CapturePlatform& platform = inputs.platform;
    if (plan.filter.kind == ContentFilter::Kind::display && plan.filter.excludesAnything() &&
        !platform.excludesWindowsFromDisplay) {
        plan.limitations.push_back(windowsStayNote(platform));
    }
    if (plan.filter.kind == ContentFilter::Kind::onlyApplications && !platform.recordsApplicationsAlone) {
        plan.limitations.push_back(onlyOwnWindowsNote(platform));
    }
    if (plan.audioFilter && plan.audioFilter->kind == ContentFilter::Kind::onlyApplications &&
        !platform.capturesApplicationAudio) {
        plan.limitations.push_back(applicationAudioNote(options.systemAudioSource));
        plan.audioFilter = CaptureFilters::audioFilter(*display, content, QStringLiteral("all"), inputs.ownPID);
    }
    // One program's sound alone has none of this program's in it.
    const bool recordsOneProgram =
        platform.capturesApplicationAudio && wantsSystemAudio && options.systemAudioSource != QStringLiteral("all");
    const bool wantsOwnAudioOut = (plan.videoAudio && options.excludeOwnAudio) ||
                                  (plan.audioFilter && plan.audioFilter->excludesAnything() && !recordsOneProgram);
    if (wantsOwnAudioOut && !platform.excludesOwnAudio) {
        plan.limitations.push_back(ownAudioNote());
    }
    if (target.kind == CaptureTarget::Kind::area && !platform.knowsGlobalPositions) {
        plan.limitations.push_back(areaCropNote(platform));
    }
    if (!platform.recordsGlobalInput) {
        plan.limitations.push_back(globalInputNote(platform));
    }

    plan.scale = screen.scale;
    const QSize pixels = CaptureGeometry::pixelSize(points, plan.scale, CaptureGeometry::maxLongEdge(options.codec));
    plan.pixelWidth = pixels.width();
    plan.pixelHeight = pixels.height();
    return plan;
}

StreamPlan ScreenPlan::streamPlan(const RecordingOptions& options, const std::optional<QString>& microphoneID) const
{
    StreamConfiguration configuration;
    configuration.width = pixelWidth;
    configuration.height = pixelHeight;
    configuration.frameRate = int(std::max<std::int64_t>(1, options.frameRate));
    configuration.sourceRect = sourceRect;
    configuration.capturesAudio = videoAudio;
    configuration.excludesCurrentProcessAudio = videoAudio && options.excludeOwnAudio;
    if (microphoneID) {
        configuration.capturesMicrophone = true;
        if (*microphoneID != QStringLiteral("default")) {
            configuration.microphoneDeviceID = microphoneID;
        }
    }
    return StreamPlan{filter, configuration, audioFilter};
}

} // namespace vorlen
