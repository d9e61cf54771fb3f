#pragma once

#include "Services/Voiceover/VoiceoverEditor.h"
#include "Services/Voiceover/VoiceoverSink.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace vorlen {

class AudioCapture;
class AudioDevices;

// Records narration from a microphone while the editor plays, and adds it to the project as an audio item plus
// an extra audio track laid where it was spoken, as one undo step. The file goes into the bundle's "media" folder.
//
//   idle --start (microphone and file opened)--> recording --stop--> idle
//
// A take the recorder cannot finish normally (the recorder destroyed, the editor gone) still releases the
// microphone and keeps what was recorded in its file.
// Thread: main thread only. Levels and warnings of the microphone reach it through queued calls.
class VoiceoverRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)

public:
    // Opens microphones through `devices`, which outlives the recorder.
    explicit VoiceoverRecorder(AudioDevices& devices, QObject* parent = nullptr);
    // Ends a running take without touching the project: the microphone is released, the file kept.
    ~VoiceoverRecorder() override;

    // The application's one recorder, on the sound server of the environment. Made on first use.
    static VoiceoverRecorder& shared();

    // Starts a take against `model` (held weakly) with the microphone `deviceID` ("default" for the default
    // input): opens the microphone (mono) and the take's file, turns the preview down to at most 0.3, starts
    // playback unless it runs. Does nothing while a take runs. When the microphone or the file cannot be opened
    // the editor shows "Couldn't open the microphone" and nothing starts.
    void start(std::weak_ptr<VoiceoverEditor> model, const QString& deviceID);
    // Ends the take: the microphone stops, playback pauses, the volume comes back and the take is added to the
    // project ("Voiceover added at m:ss.cc"), or refused when it lasted 0.2 s or less ("Voiceover too short —
    // nothing added"). Blocks while the file is completed. Does nothing without a take.
    void stop();

    bool isRecording() const { return isRecording_; }
    // A take runs against `editor`.
    bool isRecordingFor(const VoiceoverEditor& editor) const;
    // Seconds since playback started for the take, refreshed every 0.1 s; kept after the take.
    double elapsed() const { return elapsed_; }
    // The microphone's meter level 0…1; 0 when idle.
    float level() const { return level_; }

    // The take's file name at `time` in `locale`: "Voiceover " and the time of day with seconds (no date, no
    // time zone) with every ":" made ".", then ".m4a"; in `folder`, a number is added before the extension when
    // the name is taken ("Voiceover 3.41.07 PM 2.m4a").
    static QString takeFileName(const QString& folder, const QTime& time, const QLocale& locale);

signals:
    void isRecordingChanged(bool isRecording);
    void elapsedChanged(double elapsed);
    void levelChanged(float level);

private:
    void setLevel(float level);
    void releaseMicrophone();

    AudioDevices& devices_;
    std::weak_ptr<VoiceoverEditor> model_;
    std::unique_ptr<AudioCapture> microphone_;
    std::shared_ptr<VoiceoverSink> sink_;
    bool isRecording_ = false;
    double elapsed_ = 0;
    float level_ = 0;
    double startTimeline_ = 0;
    double playStartHost_ = 0;
    double inputLatency_ = 0;
    float savedVolume_ = 1;
    QTimer timer_;
};

} // namespace vorlen
