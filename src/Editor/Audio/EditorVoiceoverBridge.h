#pragma once

#include "Services/Voiceover/VoiceoverEditor.h"

#include <QPointer>

namespace vorlen {

class EditorModel;

// The voice-over recorder's view of one editor model: playhead, playback, the preview player's volume, bundle,
// unlabelled edits and the status line. Once the model is gone every call does nothing (the playhead reads 0, the
// volume 1).
// Thread: main thread only.
class EditorVoiceoverBridge final : public VoiceoverEditor {
public:
    explicit EditorVoiceoverBridge(EditorModel& model);

    double currentTime() const override;
    bool isPlaying() const override;
    void togglePlay() override;
    float playerVolume() const override;
    void setPlayerVolume(float volume) override;
    QString bundlePath() const override;
    void edit(const std::function<void(Project&)>& change) override;
    void flash(const QString& message) override;

private:
    QPointer<EditorModel> model_;
};

} // namespace vorlen
