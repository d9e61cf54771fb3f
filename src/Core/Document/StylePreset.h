#pragma once

#include "Base/Coding.h"
#include "Core/Document/LookSettings.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

struct Project;

// A named look: the style settings of a project that one step applies as a whole.
// Thread: a plain value.
struct StylePreset {
    QString name;
    BackgroundSettings background;
    ScreenStyle screen;
    CursorSettings cursor;
    CameraSettings camera;
    KeystrokeSettings keystrokes;
    CanvasSettings canvas;
    // Absent when the look leaves the project's auto-zoom settings alone.
    std::optional<AutoZoomSettings> autoZoom;

    bool operator==(const StylePreset&) const = default;

    // The six built-in looks in menu order: "Clean (Horizon)", "Midnight", "Minimal Dark", "Full Bleed",
    // "Vertical Social", "Device Mockup". Each is a new project's look with a few changes and no autoZoom.
    static std::vector<StylePreset> builtIn();

    // The look of `project` under `name`: its seven style groups, autoZoom included.
    static StylePreset fromProject(const Project& project, QString name);

    // Copies background, screen (keeping the project's screen.crop), cursor, camera (keeping the project's
    // camera.show), keystrokes and canvas into `project`, and autoZoom when the look has one; nothing else of the
    // project changes: not its name, clips, zoom segments or any other setting. Never fails.
    void apply(Project& project) const;
    // apply(), then the project's own canvas put back: how a new recording takes a remembered look.
    void applyKeepingCanvas(Project& project) const;

    // The look in the look file at `path` (LookFile::read), or nothing when it cannot be read, is no look, or is
    // refused. Blocks on the file.
    static std::optional<StylePreset> load(const QString& path);

    JSONValue toJSON() const;
    // "name" and the six groups are required, each group decoded as in project.json; "autoZoom" may be missing
    // or null.
    static StylePreset fromJSON(const DecodeNode& node);
};

} // namespace vorlen
