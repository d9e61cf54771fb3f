/*
 * Adds and deletes markers through EditorModel's own methods and keeps no marker state here. The
 * pending start lives in the model: one addMarker call opens a range and the next closes it.
 */
#include "Editor/Model/MarkerOperations.h"

#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kPendingMarkerMatchSeconds = 0.001;

} // namespace

void MarkerOperations::addMarker(double at, std::optional<QString> tag)
{
    const auto matchesPending = [](double start) {
        return [start](const Marker& marker) { return std::abs(marker.time - start) <= kPendingMarkerMatchSeconds; };
    };
    const std::vector<Marker>& markers = model_.project().markers;
    // Forgets a start whose marker has gone or moved by more than 1 ms, so that this call adds a
    // marker instead of closing a range.
    if (const std::optional<double> pending = model_.pendingMarkerStart();
        pending && std::none_of(markers.begin(), markers.end(), matchesPending(*pending))) {
        model_.setPendingMarkerStart(std::nullopt);
    }
    // Read again because the check above may just have cleared it.
    if (const std::optional<double> start = model_.pendingMarkerStart()) {
        model_.edit(std::nullopt, [&](Project& project) {
            // From the back, so that the newest of several markers at one time gets the range.
            const auto found = std::find_if(project.markers.rbegin(), project.markers.rend(), matchesPending(*start));
            if (found != project.markers.rend()) {
                found->duration = std::max(at - *start, 0.0);
            }
        });
        model_.setPendingMarkerStart(std::nullopt);
        model_.flash(QStringLiteral("Marker range set"));
        return;
    }
    const Marker marker(at, 0, std::move(tag));
    model_.edit(std::nullopt, [&marker](Project& project) {
        project.markers.push_back(marker);
        std::stable_sort(project.markers.begin(), project.markers.end(),
                         [](const Marker& a, const Marker& b) { return a.time < b.time; });
    });
    model_.setPendingMarkerStart(at);
    model_.setSelection(MarkerSelection{marker.id});
    model_.flash(QStringLiteral("Marker added — press M again to end the range"));
}

void MarkerOperations::deleteMarker(const QUuid& id)
{
    removeFlag(id);
    // Another item's selection survives the deletion.
    if (model_.selection() == EditorSelection(MarkerSelection{id})) {
        model_.setSelection(std::monostate{});
    }
}

// Leaves the selection and the pending start alone; addMarker drops a start left without its
// marker. An unknown id removes nothing.
void MarkerOperations::removeFlag(const QUuid& id)
{
    model_.edit(std::nullopt, [&id](Project& project) {
        std::erase_if(project.markers, [&id](const Marker& marker) { return marker.id == id; });
    });
}

} // namespace vorlen
