#pragma once

#include "Core/Document/Marker.h"
#include "Editor/Inspectors/InspectorForm.h"

#include <functional>
#include <memory>

class QPlainTextEdit;
class QVBoxLayout;

namespace vorlen {

class EditorDialogs;
class MarkerInspector;

// The Markers tab (also shown for a selected marker): tag buttons that drop a tagged marker at the playhead, a menu
// to add a tag, copy the chapters and remove every marker, the list of markers, and the selected marker's form at
// the top. Every change is its own undo step. Thread: main thread only.
class MarkersInspector : public InspectorForm {
    Q_OBJECT
public:
    // The new tag's name is asked for through `dialogs`.
    MarkersInspector(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent = nullptr);

    std::optional<Marker> selected() const;
    void addTagged(const QString& tag);
    void newTag();
    void exportChapters();
    // The chapter list of the markers, one "m:ss title" line each, led by "0:00 Intro" unless one starts at 0:00.
    static QString chapterText(const std::vector<Marker>& markers);
    MarkerInspector* markerForm() const { return markerForm_; }
    const std::vector<QWidget*>& rows() const { return rows_; }

private:
    void rebuildLists();

    std::shared_ptr<EditorDialogs> dialogs_;
    QVBoxLayout* list_ = nullptr;
    QWidget* markerBlock_ = nullptr;
    QVBoxLayout* markerColumn_ = nullptr;
    MarkerInspector* markerForm_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<QWidget*> tagButtons_;
    QWidget* emptyHint_ = nullptr;
    std::vector<QString> shownTags_;
    std::vector<Marker> shownMarkers_;
    EditorSelection shownSelection_;
};

// The form of one marker: tag, colour, note, time and length, go-to and move-to-playhead, delete. A mistake flag
// shows an explanation in place of the tag and colour. Writes to a marker that is gone change nothing.
// Thread: main thread only.
class MarkerInspector : public QWidget {
    Q_OBJECT
public:
    MarkerInspector(InspectorForm& form, Marker marker, QWidget* parent = nullptr);

    static constexpr std::array<const char*, 8> kPalette{"#F5A524", "#FF8A4C", "#4CC66B", "#3A9BF6",
                                                         "#A66CF5", "#F25FA7", "#8E8E93", "#FFFFFF"};

    const Marker& marker() const { return marker_; }
    // The live marker, else the one the form was made for.
    Marker current() const;
    // Writes the time as the "Time" slider does: held to [0, project duration], the length cut to end by then.
    void writeTime(double seconds);
    QPlainTextEdit* noteField() const { return note_; }

private:
    InspectorForm& form_;
    Marker marker_;
    QPlainTextEdit* note_ = nullptr;
};

} // namespace vorlen
