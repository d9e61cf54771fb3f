#pragma once

#include "Core/Document/MediaItem.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <functional>

namespace vorlen {

class EditorModel;

// Bringing movies, sounds and pictures onto the timeline: new files (copied into the bundle, one after another) and
// items already in the project's media. Each placement is one unlabelled undo step.
// Thread: main thread only, like the model that owns it.
class MediaInsertion final {
public:
    explicit MediaInsertion(EditorModel& model) : model_(model) {}
    MediaInsertion(const MediaInsertion&) = delete;
    MediaInsertion& operator=(const MediaInsertion&) = delete;

    // Asks for movies, sounds and pictures and inserts each at the playhead, one after another in the order
    // chosen. Does nothing when cancelled or without dialogs.
    void importToTimeline();
    // Inserts the files at `paths` one after another, each at the playhead of the moment its turn comes, after
    // the files already waiting (files dropped on the assets panel; importToTimeline() queues its own here).
    void insertAtPlayhead(const QStringList& paths);
    // Inserts the file at `path` at `at` (timeline seconds) as one undo step: a movie is spliced in as a clip
    // (moving what follows), a sound becomes an extra audio track, a picture an image overlay of 5 s. The file is
    // copied into the bundle's media folder (a different file of the same name gets " 2", " 3" …), or referenced
    // where it lies when the preference says so. A file that cannot be copied is not added: an alert names it.
    // The copy and the measuring of the length run on a worker; `done` runs on this thread once the file is in
    // (or refused), unless the model is gone.
    void insert(const QString& path, double at, std::function<void()> done = {});
    // Places the library item `item` at `at` as one undo step, as insert() places a new file: a movie as a
    // clip (moving what follows), a sound as a looping extra track, a picture as a selected image overlay of up
    // to 5 s. Only the id is looked up: an item no longer in the project's media changes nothing and says nothing.
    void addToTimeline(const MediaItem& item, double at);
    // Files queued by insertAtPlayhead() that wait for the one being inserted.
    std::size_t pendingForTesting() const { return queue_.size(); }

private:
    void insertNext();
    // Places `item` at `at` as one unlabelled edit, adding it to the project's media first when `addToLibrary`.
    void place(const MediaItem& item, double at, bool addToLibrary);

    EditorModel& model_;
    std::deque<QString> queue_;
    bool inserting_ = false;
};

} // namespace vorlen
