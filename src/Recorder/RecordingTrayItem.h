#pragma once

#include "Services/Recorder/RecordingStatusItem.h"

#include <QObject>

#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace vorlen {

// The take's icon in the desktop's tray: a red dot while recording and an orange one while paused, with the
// elapsed time in its tooltip (a tray icon shows no text); a click stops the take. Follows its model's isShown.
// Thread: main thread only. The model outlives the view (until detach()).
class RecordingTrayItem final : public QObject {
    Q_OBJECT
public:
    explicit RecordingTrayItem(RecordingStatusItem& item, QObject* parent = nullptr);
    ~RecordingTrayItem() override;

    void detach();
    bool isVisible() const;
    QString toolTip() const;
    // What a click on the icon does.
    void click();

private:
    void modelChanged();

    RecordingStatusItem* item_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::optional<RecordingStatusItem::DotColour> shownColour_;
};

} // namespace vorlen
