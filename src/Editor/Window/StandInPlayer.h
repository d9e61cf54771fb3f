#pragma once

#include "Editor/Model/EditorPlayer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vorlen {

// A player that keeps the transport's time and state but shows no pictures and plays no sound: the editor window
// runs on it until the preview player is wired in. Time runs on the monotonic clock at the set rate and stops at
// the end of the item.
// Thread: main thread only.
class StandInPlayer final : public QObject, public EditorPlayer {
    Q_OBJECT
public:
    StandInPlayer();

    void replaceCurrentItem(Item item) override;
    bool hasCurrentItem() const override { return item_.composition != nullptr; }
    void setPitchAlgorithm(PitchAlgorithm algorithm) override { item_.pitchAlgorithm = algorithm; }
    void playImmediately(float rate) override;
    void pause() override;
    void setRate(float rate) override;
    void setDefaultRate(float rate) override { defaultRate_ = rate; }
    void setMuted(bool) override {}
    void setVolume(float volume) override { volume_ = std::clamp(volume, 0.0f, 1.0f); }
    float volume() const override { return volume_; }
    void seek(double seconds, double toleranceSeconds, std::function<void(bool finished)> completion) override;
    void refreshFrame() override {}
    void setObservers(std::function<void(double seconds)> periodic, std::function<void(Status)> status) override;

private:
    double now() const;
    double end() const;
    void tick();
    // Observers never run inside the call that caused them.
    void reportTimeLater(double seconds);
    void setStatus(Status status);

    Item item_;
    double anchorSeconds_ = 0;
    QElapsedTimer sinceAnchor_;
    float rate_ = 0;
    float defaultRate_ = 1;
    float volume_ = 1;
    Status status_ = Status::paused;
    QTimer ticker_;
    std::function<void(double)> periodic_;
    std::function<void(Status)> statusObserver_;
};

} // namespace vorlen
