#pragma once

#include "SelfTest/SelfTestReport.h"

#include <QString>
#include <QStringList>

#include <QByteArray>

namespace vorlen {
class AudioDevices;
}

namespace vorlen::CaptureSelfTest {

// The sound the meter test plays while it listens: a program (found on PATH when not a path) with its arguments,
// fed `input` on its standard input.
struct TestSound {
    QString program;
    QStringList arguments;
    QByteArray input;
};
// Half a second of a 1 kHz tone at half scale through the sound server's default sink (paplay, raw 16-bit PCM on
// its standard input).
TestSound defaultTestSound();

// The "meter" report: starts the system-audio meter on `devices`, plays `sound` 0.3 s later, reads the meter 1.2 s
// after the launch (buffers, peak RMS, the highest level sent to its callback) and stops it. Checks "start",
// "audio buffers" (more than 10), "tone level" (peak RMS above 0.002 and a level above 0.2) and "stopped". A
// player that cannot start is no failure of its own. Blocks for about 1.5 s plus the player's end.
// Thread: main thread.
SimpleReport runMeter(AudioDevices& devices, const TestSound& sound);

} // namespace vorlen::CaptureSelfTest
