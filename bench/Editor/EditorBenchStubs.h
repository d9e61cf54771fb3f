#pragma once

#include "Editor/Model/EditorClock.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorPlayer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorlen {

// The editor's player without sound or pictures, for benchmarks that measure the model's or a sheet's own work:
// it is always paused, and seeks finish at once.
class BenchPlayer final : public EditorPlayer {
public:
    void replaceCurrentItem(Item) override {}
    bool hasCurrentItem() const override { return false; }
    void setPitchAlgorithm(PitchAlgorithm) override {}
    void playImmediately(float) override {}
    void pause() override {}
    void setRate(float) override {}
    void setDefaultRate(float) override {}
    void setMuted(bool) override {}
    void setVolume(float) override {}
    float volume() const override { return 1; }
    void seek(double, double, std::function<void(bool)> completion) override
    {
        if (completion) {
            completion(true);
        }
    }
    void refreshFrame() override {}
    void setObservers(std::function<void(double)>, std::function<void(Status)> status) override
    {
        if (status) {
            status(Status::paused);
        }
    }
};

// Dialogs answered without a person: confirmations are accepted, and a save panel answers `savePath` (cancelled
// while it is empty).
class BenchDialogs final : public EditorDialogs {
public:
    QString savePath;

    bool confirm(const QString&, const QString&, const QString&) override { return true; }
    void alert(const QString&, const QString&) override {}
    std::optional<QString> askText(const QString&, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QStringList> chooseFiles(const QString&, const QStringList&, bool) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QStringList&) override
    {
        return savePath.isEmpty() ? std::nullopt : std::optional<QString>(savePath);
    }
};

// Timers never fire: no autosave or status clearing runs inside a measurement.
class BenchClock final : public EditorClock {
public:
    double now() const override { return now_ += 2.0; }
    TimerID after(double, std::function<void()>) override { return next_++; }
    void cancel(TimerID) override {}

private:
    mutable double now_ = 0;
    TimerID next_ = 1;
};

} // namespace vorlen
