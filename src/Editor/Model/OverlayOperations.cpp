/*
 * Adds, copies and reviews overlays by editing the project's overlay list through the model. The
 * adding methods build the finished overlay first, append it in one edit and then select it by its
 * id, so the selection refers to something the project already holds. Ordinary overlays are timed
 * on the timeline, while a manual mask is timed in the recording's own seconds.
 */
#include "Editor/Model/OverlayOperations.h"

#include "Editor/Model/EditorModel.h"
#include "Services/Shield/SecretShield.h"

#include <algorithm>

namespace vorlen {

namespace {

constexpr double kNewOverlaySeconds = 3.0;
constexpr double kLowerThirdSeconds = 4.0;
constexpr double kShortestDuplicateSeconds = 0.1;
constexpr double kManualMaskSeconds = 3.0;
constexpr double kShortestManualMaskSeconds = 0.1;
const QRectF kManualMaskRect(0.38, 0.44, 0.24, 0.08);

} // namespace

void OverlayOperations::addOverlay(Overlay::Kind kind)
{
    const double now = model_.currentTime();
    const QRectF rect = kind == Overlay::Kind::text ? QRectF(0.25, 0.42, 0.5, 0.16) : QRectF(0.3, 0.3, 0.4, 0.3);
    // The end is cut at the project's end: at 9 s in a 10 s project the overlay runs from 9 to 10.
    const Overlay overlay(kind, now, std::min(now + kNewOverlaySeconds, model_.duration()), rect);
    model_.edit(std::nullopt, [&overlay](Project& project) { project.overlays.push_back(overlay); });
    model_.setSelection(OverlaySelection{overlay.id});
}

void OverlayOperations::addLowerThird()
{
    const double now = model_.currentTime();
    Overlay overlay(Overlay::Kind::text, now, std::min(now + kLowerThirdSeconds, model_.duration()),
                    QRectF(0.05, 0.76, 0.4, 0.1));
    overlay.text = QStringLiteral("Your Name · Title");
    overlay.fontSize = 38;
    model_.edit(std::nullopt, [&overlay](Project& project) { project.overlays.push_back(overlay); });
    model_.setSelection(OverlaySelection{overlay.id});
}

void OverlayOperations::duplicate(const QUuid& id)
{
    const Project& current = model_.project();
    const auto source = std::find_if(current.overlays.begin(), current.overlays.end(),
                                     [&id](const Overlay& overlay) { return overlay.id == id; });
    if (source == current.overlays.end()) {
        return;
    }
    // The copy keeps every property except its id and times. It needs its own id because overlays
    // are found and selected by id.
    Overlay copy = *source;
    copy.id = QUuid::createUuid();
    copy.start = source->end;
    // The copy is as long as the source if there is room. An overlay from 4 to 7 s gives a copy
    // from 7 to 9 s in a 9 s project; in a 7.05 s project only 0.05 s is left and it is refused.
    copy.end = std::min(source->end + (source->end - source->start), model_.duration());
    if (copy.end - copy.start <= kShortestDuplicateSeconds) {
        model_.flash(QStringLiteral("No room after it to duplicate"));
        return;
    }
    model_.edit(std::nullopt, [&copy](Project& project) { project.overlays.push_back(copy); });
    model_.setSelection(OverlaySelection{copy.id});
}

void OverlayOperations::setRedactionStatus(const QUuid& overlayID, RedactionStatus status)
{
    model_.edit(std::nullopt, [&](Project& project) {
        const auto found = std::find_if(project.overlays.begin(), project.overlays.end(),
                                        [&overlayID](const Overlay& overlay) { return overlay.id == overlayID; });
        // Only an overlay that carries redaction data has a status to set.
        if (found != project.overlays.end() && found->redaction) {
            found->redaction->status = status;
        }
    });
}

void OverlayOperations::reviewAllPending(RedactionStatus status)
{
    model_.edit(std::nullopt, [status](Project& project) {
        for (Overlay& overlay : project.overlays) {
            // Masks already decided on keep their status; only undecided ones change.
            if (overlay.redaction && overlay.redaction->status == RedactionStatus::pending) {
                overlay.redaction->status = status;
            }
        }
    });
}

void OverlayOperations::addManualMask()
{
    const Project& current = model_.project();
    const double now = model_.currentTime();
    const std::optional<ClipSourceTime> under = current.sourceTime(now);
    if (under && !isRecording(under->clip.source)) {
        model_.flash(QStringLiteral("Manual masks go on the recording, not imported media"));
        return;
    }
    // The clip under the playhead translates timeline time into recording time. With no clip
    // there, the playhead time is used as it is.
    const double start = under ? under->time : now;
    double end = start + kManualMaskSeconds;
    if (current.recording) {
        end = std::min(end, current.recording->duration);
    }
    // The minimum length is applied last and wins over the recording's end. In a 12 s recording a
    // start of 11 s gives 11 to 12, while 11.95 s gives 11.95 to 12.05.
    end = std::max(start + kShortestManualMaskSeconds, end);
    const Overlay mask = SecretShield::manual(current, start, end, kManualMaskRect, RedactionStyle::blur);
    model_.edit(std::nullopt, [&mask](Project& project) { project.overlays.push_back(mask); });
    model_.setSelection(OverlaySelection{mask.id});
}

} // namespace vorlen
