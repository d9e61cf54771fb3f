#pragma once

#include <gtest/gtest.h>

// A private X server and sound server for the self-test takes, shared by a test suite. The sound fixture's speakers
// play a steady tone, which would hide the test sounds: it is switched off, and a source "room" that hears the
// speakers (as a microphone in the room would) becomes the default microphone.

#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"

#include <memory>

namespace vorlen::test {

struct CaptureRig {
    std::unique_ptr<XServer> display;
    std::unique_ptr<PulseServer> sound;

    // Empty servers with the reason in `why` when either cannot start.
    static CaptureRig start(QString* why)
    {
        CaptureRig rig;
        rig.display = XServer::start({}, why);
        if (!rig.display) {
            return rig;
        }
        rig.sound = PulseServer::start(why);
        if (!rig.sound) {
            rig.display.reset();
            return rig;
        }
        QString modules;
        rig.sound->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules);
        for (const QString& line : modules.split(u'\n')) {
            if (line.contains(QStringLiteral("sink=speakers frequency="))) {
                rig.sound->pactl({QStringLiteral("unload-module"), line.section(u'\t', 0, 0)});
            }
        }
        rig.sound->pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                          QStringLiteral("master=speakers.monitor"), QStringLiteral("source_name=room")});
        rig.sound->pactl({QStringLiteral("set-default-source"), QStringLiteral("room")});
        return rig;
    }
    bool isRunning() const { return display && sound; }
};

// A test suite on one rig: tests skip when it cannot start.
class CaptureRigTest : public testing::Test {
protected:
    static void SetUpTestSuite() { rig_ = CaptureRig::start(&why_); }
    static void TearDownTestSuite() { rig_ = CaptureRig{}; }
    void SetUp() override
    {
        if (!rig_.isRunning()) {
            GTEST_SKIP() << why_.toStdString();
        }
    }
    static inline CaptureRig rig_;
    static inline QString why_;
};

} // namespace vorlen::test
