#pragma once

#include "Core/Document/AutoZoom.h"
#include "Core/Document/Project.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

struct RecordingEvents;

// The changes that the editor's inspectors, menus and assistants pass to EditorModel::edit(), for those whose
// change is more than setting one field. Each changes only the project it is given and is meant to run inside one
// edit, so a change that leaves the project as it was records no undo step.
// Thread: pure functions; the caller owns the project.
namespace EditorEdits {

// A settings group back to a new project's values. The screen keeps its crop, the camera whether it is shown, the
// auto zoom whether it is on; the background takes the motion settings with it; resetting the auto zoom sets the
// scale of every automatic zoom to the default intensity.
void resetBackground(Project& project);
void resetScreen(Project& project);
void resetCursor(Project& project);
void resetAutoZoom(Project& project);
void resetCamera(Project& project);

// Colour `index` (0 or more) of the custom gradient, growing the list with "#000000" as needed, and the custom
// gradient chosen as the background.
void setCustomGradientColor(Project& project, int index, const QString& hex);

// The background kind; choosing wallpaper with a wallpaper id that `knownWallpapers` lacks takes its first (the id
// stays when the list is empty).
void selectBackgroundKind(Project& project, BackgroundKind kind, const std::vector<QString>& knownWallpapers);

// The click effect, switching the click colour between the two effects' usual colours (white for the ripple, yellow
// for the highlight) when it still has the other effect's colour.
void chooseClickEffect(Project& project, ClickEffect effect);

// Automatic zooms on (made again from the recorded events) or off (the automatic zooms go; those placed by hand
// stay).
void setAutoZoomEnabled(Project& project, bool enabled, const RecordingEvents& events,
                        const AutoZoomPreferences& preferences);
// Keeping zoomed in between clicks; the automatic zooms are made again when they are on.
void setKeepZoomedIn(Project& project, bool keep, const RecordingEvents& events,
                     const AutoZoomPreferences& preferences);
// The intensity, carried to the scale of every automatic zoom (nothing is made again).
void setAutoZoomIntensity(Project& project, double intensity);

// What a typed canvas side says: a whole number of pixels, optionally followed by "px", with spaces around; nothing
// for anything else (decimals, signs, digits other than ASCII, a number beyond 64 bits, an empty text).
std::optional<std::int64_t> readCanvasSide(const QString& text);
// A custom canvas of the two texts read by readCanvasSide(), each held to [16, 8192]. False, and nothing changes,
// when either does not read.
bool setCustomCanvasSize(Project& project, const QString& widthText, const QString& heightText);

// The tag is added as typed (the same tag may be there already); an empty text adds nothing.
void addMarkerTag(Project& project, const QString& tag);

// Cuts the stretches of dead air (recording seconds) out of the timeline, 0.2 s in from each end, leaving stretches
// of 0.5 s or less alone; later items move earlier.
void removeDeadAir(Project& project, const std::vector<TimeRange>& deadAir);

} // namespace EditorEdits

} // namespace vorlen
