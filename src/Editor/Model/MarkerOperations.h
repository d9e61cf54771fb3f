#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vorlen {

class EditorModel;

// The changes to the markers. Each change of the document is one unlabelled undo step.
// Thread: main thread only, like the model that owns it.
class MarkerOperations final {
public:
    explicit MarkerOperations(EditorModel& model) : model_(model) {}
    MarkerOperations(const MarkerOperations&) = delete;
    MarkerOperations& operator=(const MarkerOperations&) = delete;

    // The first call drops a point marker at `at` and selects it; the next gives that marker the range up to
    // `at` (none when `at` is earlier). A marker deleted or undone in between starts over.
    void addMarker(double at, std::optional<QString> tag);
    // Removes the marker `id` and clears a selection of it.
    void deleteMarker(const QUuid& id);
    // Removes the (mistake) marker `id`; the selection stays.
    void removeFlag(const QUuid& id);

private:
    EditorModel& model_;
};

} // namespace vorlen
