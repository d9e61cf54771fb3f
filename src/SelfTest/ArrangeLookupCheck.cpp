/*
 * Compares two views of the same windows: the frames in the window list and the frames the window
 * mover reads. arrangeReport() gathers both from the X server and hands them to
 * runArrangeLookup(), which does the counting and judging without touching X itself. Windows are
 * matched by id, and the list's frames are flipped to top-left coordinates before their positions
 * are compared.
 */
#include "SelfTest/ArrangeLookupCheck.h"

#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11WindowMover.h"
#include "Services/Recorder/WindowArranger.h"

#include <cmath>
#include <unistd.h>

namespace vorlen::CaptureSelfTest {

SimpleReport runArrangeLookup(const std::vector<WindowInfo>& windows,
                              const std::function<std::optional<QRectF>(std::uint32_t)>& frameOf, double primaryHeight,
                              bool trusted)
{
    SimpleReport report;
    report.name = QStringLiteral("arrange");
    Checks checks;
    std::vector<WindowInfo> kept;
    for (const WindowInfo& window : windows) {
        if (window.frame.width() >= 100 && window.frame.height() >= 80) {
            kept.push_back(window);
        }
    }
    // Counts the windows large enough to test, before the limit of 12 below.
    report.values[QStringLiteral("windows")] = QString::number(kept.size());
    report.values[QStringLiteral("ax trusted")] = trusted ? QStringLiteral("true") : QStringLiteral("false");
    if (!trusted) {
        checks.add(QStringLiteral("accessibility"), false, QStringLiteral("not trusted"));
        report.finish(checks);
        return report;
    }
    const std::size_t examined = std::min<std::size_t>(kept.size(), 12);
    int matched = 0;
    int equal = 0;
    for (std::size_t index = 0; index < examined; ++index) {
        const WindowInfo& window = kept[index];
        const std::optional<QRectF> found = frameOf(window.id);
        // A window that is not found lowers the matched count but does not fail the report by
        // itself; one found window is enough for the lookup check.
        if (!found) {
            continue;
        }
        ++matched;
        const QRectF listed = WindowArranger::topLeftBased(window.frame, primaryHeight);
        // Size is the same in both coordinate systems, so it is compared directly; only the
        // position needs the flipped frame. Differences under 2 in each value count as equal.
        if (std::abs(found->width() - window.frame.width()) < 2.0 &&
            std::abs(found->height() - window.frame.height()) < 2.0 && std::abs(found->x() - listed.x()) < 2.0 &&
            std::abs(found->y() - listed.y()) < 2.0) {
            ++equal;
        }
    }
    report.values[QStringLiteral("ax matched")] = QString::number(matched);
    report.values[QStringLiteral("ax frames equal CG frames")] = QString::number(equal);
    checks.add(QStringLiteral("AX lookup"), kept.empty() || matched > 0,
               QStringLiteral("%1/%2").arg(matched).arg(examined));
    // Passes when nothing matched, leaving that failure to the lookup check above. With 5 matched
    // and 4 equal it fails as 4/5.
    checks.add(QStringLiteral("AX ↔ CG coordinates"), matched == 0 || equal == matched,
               QStringLiteral("%1/%2").arg(equal).arg(matched));
    report.finish(checks);
    return report;
}

SimpleReport arrangeReport(const QString& display)
{
    std::vector<WindowInfo> windows;
    double primaryHeight = 0;
    if (Result<std::unique_ptr<X11DesktopInfo>> info = X11DesktopInfo::open(display)) {
        const ShareableContent content = shareableContent((*info)->screens(), (*info)->windows());
        if (!content.displays.empty()) {
            primaryHeight = content.displays.front().frame.height();
        }
        windows = WindowInfo::onScreen(content.windows, primaryHeight, std::int32_t(getpid()), false);
    }
    Result<std::unique_ptr<X11WindowMover>> mover = X11WindowMover::open(display);
    // Holds mover by reference, which is valid because runArrangeLookup() calls it before
    // returning and does not store it. A mover that did not open finds no window.
    const auto frameOf = [&](std::uint32_t window) -> std::optional<QRectF> {
        if (!mover) {
            return std::nullopt;
        }
        const std::optional<QRect> frame = (*mover)->frame(window);
        return frame ? std::optional<QRectF>(QRectF(*frame)) : std::nullopt;
    };
    return runArrangeLookup(windows, frameOf, primaryHeight);
}

} // namespace vorlen::CaptureSelfTest
