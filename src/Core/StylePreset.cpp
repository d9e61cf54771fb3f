/*
 * Copies a look's settings into a project and converts a look to and from JSON. Both conversions
 * use the same field names, so a field added to one has to be added to the other and to apply() to
 * survive a save and take effect.
 */
#include "Core/StylePreset.h"

#include "Core/Project.h"

namespace vorlen {

void StylePreset::apply(Project& project) const
{
    project.background = background;
    project.screen = screen;
    project.cursor = cursor;
    // Whether the camera shows stays the project's own choice: it is saved before the whole camera
    // block is overwritten, then put back.
    const bool showsCamera = project.camera.show;
    project.camera = camera;
    project.camera.show = showsCamera;
    project.keystrokes = keystrokes;
    project.canvas = canvas;
    // A look without auto zoom settings leaves the project's as they are.
    if (autoZoom) {
        project.autoZoom = *autoZoom;
    }
}

JSONValue StylePreset::toJSON() const
{
    return EncodeObject()
        .set("name", name)
        .set("background", background)
        .set("screen", screen)
        .set("cursor", cursor)
        .set("camera", camera)
        .set("keystrokes", keystrokes)
        .set("canvas", canvas)
        .setOptional("autoZoom", autoZoom)
        .done();
}

StylePreset StylePreset::fromJSON(const DecodeNode& node)
{
    StylePreset preset;
    preset.name = node.get<QString>("name");
    preset.background = node.get<BackgroundSettings>("background");
    preset.screen = node.get<ScreenStyle>("screen");
    preset.cursor = node.get<CursorSettings>("cursor");
    preset.camera = node.get<CameraSettings>("camera");
    preset.keystrokes = node.get<KeystrokeSettings>("keystrokes");
    preset.canvas = node.get<CanvasSettings>("canvas");
    preset.autoZoom = node.getOptional<AutoZoomSettings>("autoZoom");
    return preset;
}

} // namespace vorlen
