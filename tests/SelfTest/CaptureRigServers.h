#pragma once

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

    // Empty servers with the reason in `why` when either cannot start; the X server with a window manager when
    // asked.
    static CaptureRig start(QString* why, bool windowManager = false)
    {
        CaptureRig rig;
        XServer::Options options;
        options.windowManager = windowManager;
        rig.display = XServer::start(options, why);
        if (!rig.display) {
            return rig;
        }
        rig.sound = PulseServer::start(why, PulseServer::kPromptBlockMs);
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

} // namespace vorlen::test
