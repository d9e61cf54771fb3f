#pragma once

#include "Base/Result.h"
#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CaptureError.h"
#include "Services/Recording/CaptureFilters.h"
#include "Services/Recording/CapturePlatform.h"
#include "Services/Recording/RecordingOptions.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vorlen {

// How the screen stream of a take is configured.
struct StreamConfiguration {
    // The movie's pixel size; the picture is scaled to fit it, keeping its aspect ratio.
    int width = 0;
    int height = 0;
    // At most this many frames a second (one frame period between deliveries).
    int frameRate = 60;
    int queueDepth = 8;
    // The pointer is recorded as events and drawn by the editor, never into the picture.
    bool showsCursor = false;
    // Points from the display's top left; absent: all of the display or the window.
    std::optional<QRectF> sourceRect;
    bool scalesToFit = true;
    bool preservesAspectRatio = true;
    // System audio in the stream itself, at 48 kHz stereo.
    bool capturesAudio = false;
    int sampleRate = 48000;
    int channelCount = 2;
    bool excludesCurrentProcessAudio = false;
    bool capturesMicrophone = false;
    // Absent: the default microphone.
    std::optional<QString> microphoneDeviceID;

    bool operator==(const StreamConfiguration&) const = default;
};

// What the stream session starts from.
struct StreamPlan {
    ContentFilter filter;
    StreamConfiguration configuration;
    std::optional<ContentFilter> audioFilter;

    bool operator==(const StreamPlan&) const = default;
};

// What a display, window or area take captures: the content filter, the part of the display, the region the
// recording covers, the system-audio route and the movie's size; and, in plain sentences, what the platform
// cannot do of what was asked.
// Thread: a plain value.
struct ScreenPlan {
    // What the plan is made from besides the take's options: the content as it is now and this program's side.
    struct Inputs {
        ShareableContent content;
        CapturePlatform platform = CapturePlatform::x11();
        CaptureFilters::ExclusionSettings exclusions;
        // This program's process and chrome windows.
        std::int32_t ownPID = 0;
        std::set<std::uint32_t> chromeWindows;
        // A window's current frame in global points (bottom left origin); absent when the window is gone.
        std::function<std::optional<QRectF>(std::uint32_t windowID)> windowFrame;
    };

    ContentFilter filter;
    // Points from the captured display's top left; absent for all of a display or a window.
    std::optional<QRectF> sourceRect;
    // The captured region in global points: the take's capture rectangle.
    QRectF rect;
    // Pixels per point of the captured display.
    double scale = 1.0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    // System audio travels in the video stream.
    bool videoAudio = false;
    // System audio comes from a stream of its own with this filter.
    std::optional<ContentFilter> audioFilter;
    // What will be recorded otherwise than asked, one sentence each, for the recorder to show and the take's notes.
    std::vector<QString> limitations;

    bool operator==(const ScreenPlan&) const = default;

    // The plan of a display, window or area take. Fails with targetUnavailable when no display can be captured,
    // the target's window is gone, the area lies off its display, or the target is a phone or tablet screen the
    // platform cannot record.
    [[nodiscard]] static Result<ScreenPlan, CaptureError> make(const RecordingOptions& options, const Inputs& inputs);

    // The stream session's plan with the microphone `microphoneID` ("default": the default one) or none.
    StreamPlan streamPlan(const RecordingOptions& options, const std::optional<QString>& microphoneID) const;
};

} // namespace vorlen
