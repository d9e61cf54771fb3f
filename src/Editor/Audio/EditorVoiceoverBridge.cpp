/*
 * Forwards playback, volume, edit and message calls to the editor model, and checks before each
 * one that the model is still set. Without a model, queries return neutral values and actions do
 * nothing, so callers need no check of their own.
 */
#include "Editor/Audio/EditorVoiceoverBridge.h"

#include "Editor/Model/EditorModel.h"

namespace vorlen {

EditorVoiceoverBridge::EditorVoiceoverBridge(EditorModel& model) : model_(&model) {}

double EditorVoiceoverBridge::currentTime() const
{
    return model_ ? model_->currentTime() : 0;
}

bool EditorVoiceoverBridge::isPlaying() const
{
    return model_ && model_->isPlaying();
}

void EditorVoiceoverBridge::togglePlay()
{
    if (model_) {
        model_->togglePlay();
    }
}

float EditorVoiceoverBridge::playerVolume() const
{
    // Full volume is the fallback, not silence.
    return model_ ? model_->player().volume() : 1.0f;
}

void EditorVoiceoverBridge::setPlayerVolume(float volume)
{
    if (model_) {
        model_->player().setVolume(volume);
    }
}

QString EditorVoiceoverBridge::bundlePath() const
{
    return model_ ? model_->bundleURL() : QString();
}

void EditorVoiceoverBridge::edit(const std::function<void(Project&)>& change)
{
    if (model_) {
        // The empty first argument leaves the edit unlabelled. Without a model, `change` is never
        // called.
        model_->edit(std::nullopt, change);
    }
}

void EditorVoiceoverBridge::flash(const QString& message)
{
    if (model_) {
        model_->flash(message);
    }
}

} // namespace vorlen
