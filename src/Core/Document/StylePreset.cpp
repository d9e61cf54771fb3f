/*
 * Converts between a project's style settings, a StylePreset and its JSON form, and supplies the
 * looks that ship with the program. A look starts in fromProject, builtIn, load or fromJSON and
 * reaches a project through apply, which applyKeepingCanvas wraps. Capturing copies whole groups,
 * while applying holds back the values that belong to the project, so the two are not mirror
 * images.
 */
#include "Core/Document/StylePreset.h"

#include "Core/Bundle/LookFile.h"
#include "Core/Document/Project.h"

#include <utility>

namespace vorlen {

// Whole groups are copied, so the look also carries this project's screen.crop and camera.show.
// Both are stored with it, but apply() ignores them.
StylePreset StylePreset::fromProject(const Project& project, QString name)
{
    StylePreset look;
    look.name = std::move(name);
    look.background = project.background;
    look.screen = project.screen;
    look.cursor = project.cursor;
    look.camera = project.camera;
    look.keystrokes = project.keystrokes;
    look.canvas = project.canvas;
    look.autoZoom = project.autoZoom;
    return look;
}

void StylePreset::apply(Project& project) const
{
    project.background = background;
    // The crop belongs to the recording it was drawn on, not to a look.
    const CGRectCodable crop = project.screen.crop;
    // Assigning the whole group overwrites the crop too, which is why it is saved before this line
    // and put back after it.
    project.screen = screen;
    project.screen.crop = crop;
    project.cursor = cursor;
    // Whether the camera is visible stays the project's choice: a look taken from a project with
    // show off does not hide the camera elsewhere.
    const bool showsCamera = project.camera.show;
    project.camera = camera;
    project.camera.show = showsCamera;
    project.keystrokes = keystrokes;
    project.canvas = canvas;
    // Without this test a look that has no auto-zoom settings would have nothing to dereference.
    if (autoZoom) {
        project.autoZoom = *autoZoom;
    }
}

void StylePreset::applyKeepingCanvas(Project& project) const
{
    // This must be a copy, not a reference, because apply() overwrites project.canvas.
    const CanvasSettings canvas = project.canvas;
    apply(project);
    project.canvas = canvas;
}

std::optional<StylePreset> StylePreset::load(const QString& path)
{
    // The cause of a failed read is dropped here; callers only learn that there is no look.
    auto look = LookFile::read(path);
    if (!look) {
        return std::nullopt;
    }
    return std::move(look).value();
}

std::vector<StylePreset> StylePreset::builtIn()
{
    // Every element starts from the member defaults, so the blocks below set only what differs.
    // The size is fixed here: a seventh look needs a larger count before looks[6] may be written.
    std::vector<StylePreset> looks(6);

    looks[0].name = QStringLiteral("Clean (Horizon)");
    looks[0].background.kind = BackgroundKind::gradient;
    looks[0].background.gradientID = QStringLiteral("bigsur");
    looks[0].background.padding = 0.07;
    looks[0].screen.radius = 14;

    looks[1].name = QStringLiteral("Midnight");
    looks[1].background.kind = BackgroundKind::gradient;
    looks[1].background.gradientID = QStringLiteral("midnight");
    looks[1].background.padding = 0.05;
    looks[1].screen.shadow = ShadowLevel::strong;

    looks[2].name = QStringLiteral("Minimal Dark");
    looks[2].background.kind = BackgroundKind::color;
    looks[2].background.colorHex = QStringLiteral("#111113");
    looks[2].background.padding = 0.03;
    looks[2].screen.radius = 8;
    looks[2].screen.shadow = ShadowLevel::soft;

    looks[3].name = QStringLiteral("Full Bleed");
    looks[3].background.padding = 0;
    // The radius keeps its default of 12; only the corner style changes.
    looks[3].screen.cornerStyle = CornerStyle::square;
    looks[3].screen.shadow = ShadowLevel::none;

    looks[4].name = QStringLiteral("Vertical Social");
    looks[4].canvas.preset = AspectPreset::reels;
    looks[4].canvas.fitting = CanvasFitting::fill;
    looks[4].background.padding = 0;
    looks[4].camera.position = GridPosition::bottom;
    looks[4].camera.size = 0.3;
    looks[4].camera.shape = CameraShape::circle;

    looks[5].name = QStringLiteral("Device Mockup");
    looks[5].background.kind = BackgroundKind::gradient;
    looks[5].background.gradientID = QStringLiteral("sonoma");
    looks[5].background.padding = 0.09;
    looks[5].screen.deviceMockup = true;

    return looks;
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
