/*
 * Plays short sine tones for the recorder's events through a sound server stream opened on demand.
 * play() leaves the beep to the desktop's bell; for other cues it reuses the open player or starts
 * one, then restarts the idle timer, whose timeout drops the player.
 */
#include "Recorder/DesktopRecorderSounds.h"

#include "Platform/Capture/PulseClickPlayer.h"
#include "Platform/Process/HostClock.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace vorlen {

DesktopRecorderSounds::DesktopRecorderSounds(QString server) : server_(std::move(server))
{
    idle_.setSingleShot(true);
    idle_.setInterval(1500);
    QObject::connect(&idle_, &QTimer::timeout, [this] { player_.reset(); });
}

DesktopRecorderSounds::~DesktopRecorderSounds() = default;

void DesktopRecorderSounds::play(RecorderSound sound)
{
    if (sound == RecorderSound::beep) {
        QApplication::beep();
        return;
    }
    if (player_ == nullptr) {
        Result<std::unique_ptr<PulseClickPlayer>> started =
            PulseClickPlayer::start(server_, 1, QStringLiteral("Vorlen sounds"), 0.03);
        if (!started) {
            // The cue is skipped silently, and the next one tries to open the stream again.
            return;
        }
        player_ = std::move(*started);
    }
    if (sound == RecorderSound::shutter) {
        player_->play(hostTimeNow() + 0.02, tone(1500, 0.035));
    } else {
        const bool isStart = sound == RecorderSound::started;
        player_->play(hostTimeNow() + 0.05, tone(isStart ? 2400 : 620, isStart ? 0.07 : 0.09));
    }
    // Restarting counts the 1.5 seconds anew, so cues in quick succession share one stream.
    idle_.start();
}

std::vector<float> DesktopRecorderSounds::tone(double hertz, double seconds)
{
    const int count = int(seconds * PulseClickPlayer::kSampleRate);
    std::vector<float> samples(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / PulseClickPlayer::kSampleRate;
        // The level rises from 0 within 0.5 ms and decays to e^-6, about 0.0025, at the end, so
        // the tone neither starts nor stops with a click.
        const double envelope = std::exp(-t * 6 / seconds) * std::min(1.0, t * 2000);
        samples[std::size_t(i)] = float(0.25 * envelope * std::sin(2 * M_PI * hertz * t));
    }
    return samples;
}

} // namespace vorlen
