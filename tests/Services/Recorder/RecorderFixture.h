#pragma once

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "RecorderFakes.h"
#include "Services/Recorder/RecorderController.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <type_traits>
#include <vector>

namespace vorlen::recorderfakes {

inline CaptureTarget recorderDisplayTarget()
{
    CaptureTarget target;
    target.kind = CaptureTarget::Kind::display;
    target.displayID = 1;
    target.rect = QRectF(0, 0, 1920, 1080);
    target.name = QStringLiteral("Display");
    return target;
}

// A recorder controller on fakes, with preferences and a projects folder of its own. Options come from a hook that
// records the force-system-audio flag it was given, unless a test clears it.
class RecorderTest : public testing::Test {
protected:
    RecorderTest() { EXPECT_TRUE(Prefs::set(Prefs::outputFolder, projects_.path())); }
    ~RecorderTest() override { controller.reset(); }

    void make(bool headless = false)
    {
        controller = std::make_unique<RecorderController>(
            RecorderServices{clock, engines, desktop, pickers, chrome, alerts, sounds}, headless);
        controller->optionsProvider = [this](const CaptureTarget& target, bool forceSystemAudio) {
            forcedSystemAudio.push_back(forceSystemAudio);
            RecordingOptions options(target);
            options.systemAudioSource =
                forceSystemAudio ? QStringLiteral("all") : Prefs::value(Prefs::systemAudioSource);
            return options;
        };
    }

    // What was logged since the last call.
    EventLog takeLog() { return std::exchange(log, {}); }

    // A running take of the display (the engine starts at once).
    void startTake(const CaptureTarget& target = recorderDisplayTarget())
    {
        controller->startRecording(target);
        clock.settle();
        ASSERT_EQ(controller->state(), RecorderController::State::recording);
    }

    template <class T> void setPref(const Prefs::Key<T>& key, const std::type_identity_t<T>& value)
    {
        ASSERT_TRUE(Prefs::set(key, value));
    }

    ScopedPrefsFile prefs_;
    QTemporaryDir projects_;
    EventLog log;
    VirtualClock clock;
    FakeEngineFactory engines{log, clock};
    FakeDesktop desktop{log, clock};
    FakePickers pickers{log};
    FakeChrome chrome{log};
    FakeAlerts alerts{log};
    FakeSounds sounds{log};
    std::vector<bool> forcedSystemAudio;
    std::unique_ptr<RecorderController> controller;
};

} // namespace vorlen::recorderfakes
