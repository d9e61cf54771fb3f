#pragma once

#include "Design/Settings/SettingsPage.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace vorlen {

class SettingsContext;

// How much disk space the media the application makes for itself takes: generated music, generated sound effects
// and the user's wallpapers, below <data>/Vorlen. Measuring runs on a worker thread; a later measurement that
// finishes last wins.
// Thread: main thread only (the measuring inside runs elsewhere and reports back here).
class StorageUsageModel : public QObject {
    Q_OBJECT
public:
    enum class Folder { music, sounds, wallpapers };

    explicit StorageUsageModel(QObject* parent = nullptr);

    static QString path(Folder folder);
    void reload();
    // The size as people read it ("12.3 MB", "Zero KB"), or "Calculating…" before the first measurement.
    QString label(Folder folder) const;
    // Deletes everything inside the folders (they stay), ignoring what cannot be removed, then reloads.
    void clear(const std::vector<Folder>& folders);
    static QString byteCountText(std::int64_t bytes);

Q_SIGNALS:
    void sizesChanged();

private:
    std::map<Folder, std::int64_t> sizes_;
};

// The Playback pane: the storage card of generated media with the button that clears generated audio.
// Thread: main thread only.
class PlaybackPane : public VForm {
    Q_OBJECT
public:
    explicit PlaybackPane(SettingsContext& context, QWidget* parent = nullptr);

    StorageUsageModel& usage() { return *usage_; }

private:
    StorageUsageModel* usage_;
};

} // namespace vorlen
