#pragma once

#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CaptureTarget.h"

#include <QRectF>

#include <functional>
#include <memory>

namespace vorlen {

// What a picker is for.
enum class PickPurpose { record, screenshot, text, scroll };

// How the area picker is set up.
struct AreaPickerConfig {
    PickPurpose purpose = PickPurpose::record;
    // The control bar under the area.
    bool showsControls = false;
    // A click on a window or a display picks it whole.
    bool allowsWindowPick = false;
    // The area is remembered for the next pick.
    bool remembersArea = false;

    bool operator==(const AreaPickerConfig&) const = default;
};

// A picker on screen. cancel() closes its overlays and then calls its cancel callback; a picker that has already
// reported a pick ignores it.
class ActivePicker {
public:
    virtual ~ActivePicker() = default;
    virtual void cancel() = 0;
};

// What a picker reports; a picker calls at most one of them, once. Which pick callbacks a picker uses depends on
// the picker; absent ones are never called.
struct PickerCallbacks {
    std::function<void(const DisplayInfo& screen)> onDisplay;
    std::function<void(const WindowInfo& window)> onWindow;
    // The rectangle in the same global points as CaptureTarget, and the screen it was drawn on.
    std::function<void(const QRectF& rect, const DisplayInfo& screen)> onArea;
    std::function<void()> onCancel;
};

// The screen pickers and the screenshot service the recorder controller starts.
// Thread: main thread only; callbacks arrive on the main thread, never during the start call itself.
class RecorderPickers {
public:
    virtual ~RecorderPickers() = default;

    // Each shows its overlays at once and returns the running picker.
    virtual std::unique_ptr<ActivePicker> startDisplayPicker(PickPurpose purpose, PickerCallbacks callbacks) = 0;
    virtual std::unique_ptr<ActivePicker> startWindowPicker(PickPurpose purpose, PickerCallbacks callbacks) = 0;
    virtual std::unique_ptr<ActivePicker> startAreaPicker(const AreaPickerConfig& config,
                                                          PickerCallbacks callbacks) = 0;

    // The screenshot service: each returns at once and does its work on the main loop.
    virtual void captureScreenshot(const CaptureTarget& target) = 0;
    virtual void captureText(const CaptureTarget& target) = 0;
    virtual void startScrollCapture(const QRectF& rect, const DisplayInfo& screen) = 0;
    virtual void pinLastScreenshot() = 0;
};

} // namespace vorlen
