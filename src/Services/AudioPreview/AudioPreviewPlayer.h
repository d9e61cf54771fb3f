#pragma once

#include "Base/Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// A decoded sound on an open output, ready to start.
// Thread: made on any thread, then used on the main thread only.
class AudioPreviewSound {
public:
    virtual ~AudioPreviewSound() = default;
    // Starts the sound once, at its own level.
    virtual void play() = 0;
    // True from play() until its last sample has gone to the output.
    virtual bool isPlaying() const = 0;
    // The sound's length in seconds.
    virtual double duration() const = 0;
};

// Opens the audio file at `path` for playing. Slow (decodes the whole file, connects to the output): any thread.
// Fails when the file cannot be read or the output cannot be opened.
using AudioPreviewOpener = std::function<Result<std::unique_ptr<AudioPreviewSound>>(const QString& path)>;

// Lets the user listen to one generated track or sound effect before adding it. One preview sounds at a time:
// starting another silences the previous. The file behind a preview is produced on demand by the caller's callback
// on a worker, while preparingID() names the preview.
//
//   silent --toggle(x)--> preparing x --file ready and opened--> playing x --sound over--> silent
//   preparing x --make fails or the file cannot be opened--> silent
//   preparing x --toggle(y), any y--> preparing y        (a second make for x; the first result to come wins)
//   playing x --toggle(x)--> silent;   playing x --toggle(y)--> preparing y
//
// A result that arrives when preparingID() no longer names its id is dropped. Failures are silent.
// Thread: main thread only; only the callbacks and the opener run on workers.
class AudioPreviewPlayer : public QObject {
    Q_OBJECT

public:
    // Produces the file of a preview; must be safe to run on a worker. Returns the path of a playable file.
    using Make = std::function<Result<QString>()>;

    explicit AudioPreviewPlayer(AudioPreviewOpener opener, QObject* parent = nullptr);
    ~AudioPreviewPlayer() override;

    // The application's one player, on the sound server of the environment. Made on first use.
    static AudioPreviewPlayer& shared();
    // Opens files decoded to 48 kHz stereo and played on the sound server at `server` (empty: the environment's).
    static AudioPreviewOpener soundServerOpener(QString server);

    // The preview sounding now.
    const std::optional<QString>& playingID() const { return playingID_; }
    // The preview whose file is being produced and opened.
    const std::optional<QString>& preparingID() const { return preparingID_; }

    // Stops preview `id` when it is the one sounding; otherwise stops any preview and prepares `id`: `make` runs on
    // a worker, then the file is opened there and played. changed() fires on every change of the two ids.
    void toggle(const QString& id, Make make);
    // Silences the sound, lets the output go and clears both ids.
    void stop();

signals:
    void changed();

private:
    void finishPreparing(const QString& id, std::shared_ptr<AudioPreviewSound> sound);
    void checkEnd(quint64 sound, double afterSeconds);
    void setIDs(std::optional<QString> playing, std::optional<QString> preparing);

    AudioPreviewOpener opener_;
    std::optional<QString> playingID_;
    std::optional<QString> preparingID_;
    std::shared_ptr<AudioPreviewSound> sound_;
    // Counts the sounds started, so an end check finds out whether its sound is still the current one.
    quint64 soundNumber_ = 0;
};

} // namespace vorlen
