#pragma once

#include "Base/Result.h"
#include "Platform/Capture/AudioDevices.h"
#include "Render/Music/MusicGenre.h"
#include "Render/Music/SoundEffect.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vorlen {

class AudioAddButton;
class AudioPreviewPlayer;
class DisclosureButton;
class EditorModel;
class EditorVoiceoverBridge;
class GenreChip;
class MicrophoneMenuButton;
class PanelWideButton;
class PreviewButton;
class VoiceoverRecorder;

// The Audio inspector's add view: generated background music by genre, a voice-over take from the playhead, the
// built-in sound effects, and the extra audio tracks of the project with a way to remove them or import files.
// Each addition or removal is one unlabelled edit of the model (one undo step) and reports itself in the status
// line. Music and effect files are produced and copied into the bundle on a worker; the project changes only once
// the copy is in place, so a failure ("Couldn't add audio: …") leaves it as it was. An add whose panel closes
// meanwhile still lands in the model.
// The chosen genre and microphone are the preferences "audio.musicGenre" and "audio.voiceoverMic".
// Thread: main thread only.
class AudioAddPanel : public QWidget {
    Q_OBJECT

public:
    // Where the panel's sounds and devices come from. Each runs on a worker and may block.
    struct Sources {
        std::function<Result<QString>(const MusicTrack& track)> musicFile;
        std::function<Result<QString>(SoundEffect effect)> effectFile;
        std::function<Result<AudioDeviceList>()> listDevices;

        // The music and effect caches and the sound server of the environment.
        static Sources standard();
    };

    // A panel over `model` with the application's preview player and voice-over recorder. The model outlives the
    // panel.
    explicit AudioAddPanel(EditorModel& model, QWidget* parent = nullptr);
    // The same with the given player, recorder and sources, which outlive the panel.
    AudioAddPanel(EditorModel& model, AudioPreviewPlayer& preview, VoiceoverRecorder& voiceover, Sources sources,
                  QWidget* parent = nullptr);
    ~AudioAddPanel() override;

    // The genre whose tracks are listed: the stored preference, lofi when it names no genre.
    MusicGenre shownGenre() const;
    // Stores the genre's raw value as the preference and lists its tracks.
    void chooseGenre(MusicGenre genre);
    // The stored microphone preference ("default" or a device ID).
    QString microphoneID() const;
    // Stores the microphone preference; ignored while a take runs.
    void chooseMicrophone(const QString& deviceID);
    // The microphone menu's label: "Default", or the name of the device the preference stands for.
    QString microphoneLabel() const;

    bool showsEffects() const { return showEffects_; }
    // The identifier of the add button whose add runs ("fx-pop", a music track's id), if any.
    const std::optional<QString>& addingID() const { return adding_; }

private:
    void build();
    QWidget* buildMusicGroup();
    QWidget* buildVoiceoverGroup();
    QWidget* buildEffectsGroup();
    QWidget* buildProjectGroup();
    void showTracks();
    void showProjectTracks();
    void refreshPreviewButtons();
    void refreshAddButtons();
    void refreshRecording();
    void refreshDevices();
    void toggleEffects();
    void toggleRecording();
    void addMusic(const MusicTrack& track);
    void addEffect(SoundEffect effect);
    // Produces the file with `make` and copies it in on a worker, then adds it as one edit and says so.
    void addAudio(const QString& id, const QString& name, const QString& folder, double start, double volume, bool loop,
                  std::function<Result<QString>()> make, QString successMessage);
    void removeTrack(const QUuid& trackID);

    EditorModel& model_;
    AudioPreviewPlayer& preview_;
    VoiceoverRecorder& voiceover_;
    Sources sources_;
    std::shared_ptr<EditorVoiceoverBridge> bridge_;
    std::optional<AudioDeviceList> devices_;

    bool showEffects_ = false;
    std::optional<QString> adding_;

    std::vector<GenreChip*> chips_;
    QVBoxLayout* trackRows_ = nullptr;
    QVBoxLayout* projectRows_ = nullptr;
    QWidget* effectsBox_ = nullptr;
    DisclosureButton* disclosure_ = nullptr;
    MicrophoneMenuButton* microphoneMenu_ = nullptr;
    PanelWideButton* recordButton_ = nullptr;
    std::map<QString, QPointer<PreviewButton>> previewButtons_;
    std::map<QString, QPointer<AudioAddButton>> addButtons_;
    // The add buttons of music tracks, by track name, for their check marks.
    std::map<QString, QPointer<AudioAddButton>> musicAddButtons_;
};

} // namespace vorlen
