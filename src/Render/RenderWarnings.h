#pragma once

#include <QString>

#include <vector>

namespace vorlen {

// Something a render left out or replaced because an input could not be had, while still producing a picture:
// a wallpaper that is gone, a background picture that cannot be read. Frame drawing never fails; these let the
// caller (an export, the editor, an agent tool) tell the user why the picture differs from what was asked.
struct RenderWarning {
    enum class Kind {
        missingWallpaper,       // subject: the wallpaper id
        missingBackgroundImage, // subject: the image path as stored in the project
        missingOverlayImage,    // subject: the overlay's image path as stored in the project
        missingMediaItem,       // subject: the media item id a clip or extra audio track names
        missingMediaFile,       // subject: the media file path as stored in the project
        unreadableVideo,        // subject: the video file whose frames could not be read
        unreadableAudio,        // subject: the audio file whose samples could not be read
        backgroundNotRemoved,   // subject: the camera file, shown with its background for want of a model
    };

    Kind kind = Kind::missingWallpaper;
    QString subject;
    QString message; // one sentence for people

    bool operator==(const RenderWarning&) const = default;

    // The camera's background removal is on but no segmentation model can run; the message says why (the model's
    // file missing, damaged or not the expected one).
    static RenderWarning backgroundNotRemoved(const QString& cameraFile);
};

// The warnings of one or more renders, in the order first seen, each at most once.
// Thread: a plain value; one thread at a time.
class RenderWarnings {
public:
    // Adds `warning` unless an equal one is already held.
    void add(RenderWarning warning);
    // Adds those of `other` not already held, in their order.
    void merge(const RenderWarnings& other);

    const std::vector<RenderWarning>& items() const { return items_; }
    bool isEmpty() const { return items_.empty(); }

    bool operator==(const RenderWarnings&) const = default;

private:
    std::vector<RenderWarning> items_;
};

} // namespace vorlen
