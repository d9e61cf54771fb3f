/*
 * Asks the refresh rate matcher what it would do for each display at a given frame rate and checks
 * that the answer is consistent. refreshReport collects the display numbers and opens the mode
 * list, then refreshPlan does the judging on whatever DisplayModes it is given. The display
 * numbers must mean the same to both.
 */
#include "SelfTest/RefreshPlanCheck.h"

#include "Platform/Capture/DisplayModes.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Services/Recording/RefreshRateMatcher.h"
#include "Services/Recording/RefreshRateSwitch.h"

namespace vorlen::CaptureSelfTest {

namespace {

// `absent` is the text for a missing mode: "?" for an unknown current one, "no change" for a
// target.
QString refreshDescription(const std::optional<RefreshRateMatcher::Mode>& mode, const QString& absent)
{
    return mode ? QString::asprintf("%.2f Hz", RefreshRateMatcher::effectiveRefresh(mode->refresh)) : absent;
}

} // namespace

SimpleReport refreshPlan(std::int64_t fps, const std::vector<std::uint32_t>& displayIDs, DisplayModes& modes)
{
    SimpleReport report;
    report.name = QStringLiteral("refresh");
    Checks checks;
    for (const std::uint32_t displayID : displayIDs) {
        const RefreshRateMatcher::Plan plan = RefreshRateMatcher::plan(modes, displayID, fps);
        const QString current = refreshDescription(plan.current, QStringLiteral("?"));
        report.values[QStringLiteral("display %1").arg(displayID)] =
            QStringLiteral("%1 → %2 for %3 fps")
                .arg(current, refreshDescription(plan.target, QStringLiteral("no change")))
                .arg(fps);
        // With no known current mode there is nothing to judge, so the display is listed but adds
        // no check.
        if (!plan.current) {
            continue;
        }
        // A rate that already fits must not be changed: 120 Hz at 60 fps with a target fails. 144
        // Hz doesn't fit, so this check passes with or without a target.
        const bool fits = RefreshRateMatcher::isWholeMultiple(plan.current->refresh, fps);
        checks.add(QStringLiteral("decision consistent"), !fits || !plan.target,
                   QStringLiteral("%1 fits %2").arg(current, fits ? QStringLiteral("true") : QStringLiteral("false")));
        if (plan.target) {
            // A target may change the rate only, never the pixel size.
            checks.add(QStringLiteral("target fits"), RefreshRateMatcher::isWholeMultiple(plan.target->refresh, fps) &&
                                                          plan.target->pixelWidth == plan.current->pixelWidth &&
                                                          plan.target->pixelHeight == plan.current->pixelHeight);
        }
    }
    report.finish(checks);
    return report;
}

SimpleReport refreshReport(std::int64_t fps, const QString& display)
{
    std::vector<std::uint32_t> displayIDs;
    // A desktop that can't be opened leaves the list empty and adds no failed check; unreadable
    // display modes do fail the report.
    if (Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(display)) {
        for (const DesktopScreen& screen : (*desktop)->screens()) {
            displayIDs.push_back(screen.displayID);
        }
    }
    Result<std::unique_ptr<X11DisplayModes>> modes = X11DisplayModes::open(display);
    if (!modes) {
        SimpleReport report;
        report.name = QStringLiteral("refresh");
        Checks checks;
        checks.add(QStringLiteral("display modes"), false, modes.error().message);
        report.finish(checks);
        return report;
    }
    return refreshPlan(fps, displayIDs, **modes);
}

} // namespace vorlen::CaptureSelfTest
