#include "Services/AudioPreview/AudioPreviewPlayer.h"

#include "Platform/Capture/PulseClickPlayer.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Process/HostClock.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// The longest file a preview decodes: the longest catalogue track is under four minutes.
constexpr double kPreviewMaxSeconds = 600;
// The end-of-sound check runs this long after the sound's length, and again as often while the output still plays.
constexpr double kPreviewEndSlackSeconds = 0.1;

class SoundServerPreviewSound final : public AudioPreviewSound {
public:
    SoundServerPreviewSound(std::unique_ptr<PulseClickPlayer> output, std::vector<float> samples)
        : output_(std::move(output)), samples_(std::move(samples)),
          duration_(double(samples_.size()) / 2.0 / PulseClickPlayer::kSampleRate)
    {
    }

    void play() override
    {
        started_ = true;
        output_->play(hostTimeNow(), std::move(samples_));
    }
    bool isPlaying() const override { return started_ && output_->hasQueuedSounds(); }
    double duration() const override { return duration_; }

private:
    std::unique_ptr<PulseClickPlayer> output_;
    std::vector<float> samples_;
    double duration_;
    bool started_ = false;
};

std::shared_ptr<AudioPreviewSound> preparePreview(const AudioPreviewPlayer::Make& make,
                                                  const AudioPreviewOpener& opener)
{
    Result<QString> path = make ? make() : Result<QString>(Error::make(Error::Code::notFound, QString()));
    if (!path) {
        return nullptr;
    }
    Result<std::unique_ptr<AudioPreviewSound>> sound = opener(*path);
    if (!sound) {
        return nullptr;
    }
    return std::shared_ptr<AudioPreviewSound>(std::move(*sound));
}

} // namespace

AudioPreviewPlayer::AudioPreviewPlayer(AudioPreviewOpener opener, QObject* parent)
    : QObject(parent), opener_(std::move(opener))
{
}

AudioPreviewPlayer::~AudioPreviewPlayer() = default;

AudioPreviewPlayer& AudioPreviewPlayer::shared()
{
    static AudioPreviewPlayer player(soundServerOpener(QString()));
    return player;
}

AudioPreviewOpener AudioPreviewPlayer::soundServerOpener(QString server)
{
    return [server](const QString& path) -> Result<std::unique_ptr<AudioPreviewSound>> {
        Result<AudioReader> reader = AudioReader::open(path, 2);
        if (!reader) {
            return reader.error();
        }
        Result<std::vector<float>> samples = reader->readAll(kPreviewMaxSeconds);
        if (!samples) {
            return samples.error();
        }
        Result<std::unique_ptr<PulseClickPlayer>> output =
            PulseClickPlayer::start(server, 2, QStringLiteral("Vorlen audio preview"));
        if (!output) {
            return output.error();
        }
        return std::unique_ptr<AudioPreviewSound>(
            std::make_unique<SoundServerPreviewSound>(std::move(*output), std::move(*samples)));
    };
}

void AudioPreviewPlayer::toggle(const QString& id, Make make)
{
    if (playingID_ == id) {
        stop();
        return;
    }
    stop();
    setIDs(std::nullopt, id);
    auto* watcher = new QFutureWatcher<std::shared_ptr<AudioPreviewSound>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        // Taken, not copied: the future's store must not keep a dropped sound (and its output) alive.
        std::shared_ptr<AudioPreviewSound> sound = watcher->future().takeResult();
        watcher->deleteLater();
        finishPreparing(id, std::move(sound));
    });
    watcher->setFuture(
        QtConcurrent::run([make = std::move(make), opener = opener_] { return preparePreview(make, opener); }));
}

void AudioPreviewPlayer::stop()
{
    sound_.reset();
    setIDs(std::nullopt, std::nullopt);
}

void AudioPreviewPlayer::finishPreparing(const QString& id, std::shared_ptr<AudioPreviewSound> sound)
{
    if (preparingID_ != id) {
        return;
    }
    if (!sound) {
        setIDs(std::nullopt, std::nullopt);
        return;
    }
    sound->play();
    sound_ = std::move(sound);
    ++soundNumber_;
    setIDs(id, std::nullopt);
    checkEnd(soundNumber_, sound_->duration() + kPreviewEndSlackSeconds);
}

void AudioPreviewPlayer::checkEnd(quint64 sound, double afterSeconds)
{
    QTimer::singleShot(int(std::ceil(afterSeconds * 1000)), this, [this, sound] {
        if (sound != soundNumber_ || !sound_ || !playingID_) {
            return;
        }
        // The output may start a little late; the button follows the sound, not the clock.
        if (sound_->isPlaying()) {
            checkEnd(sound, kPreviewEndSlackSeconds);
            return;
        }
        // An idle output would keep the sound server busy with silence.
        sound_.reset();
        setIDs(std::nullopt, std::nullopt);
    });
}

void AudioPreviewPlayer::setIDs(std::optional<QString> playing, std::optional<QString> preparing)
{
    if (playingID_ == playing && preparingID_ == preparing) {
        return;
    }
    playingID_ = std::move(playing);
    preparingID_ = std::move(preparing);
    emit changed();
}

} // namespace vorlen
