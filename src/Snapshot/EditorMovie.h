#pragma once

#include "Base/JSONValue.h"
#include "Core/Document/Project.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// The scripted editor movie: an off-screen editor window over a project played through a JSON script (playhead key
// frames, inspector tabs and project settings changed by dotted key paths at given moments), every frame written as
// "f%05d.png" into a folder at the script's rate.
// Thread: main thread only.
namespace EditorMovie {

// Most frames one script may ask for.
inline constexpr double kMostFrames = 100000;

// Plays `script` over the project; false (with the reason on standard error) when the script or the project cannot
// be read, its frame count is out of range, or a frame could not be written. Prints "frame i/N" every 60 frames and
// "wrote N frames to <folder>" at the end.
bool run(const QString& script, const QString& folder, const std::optional<QString>& project);

// The project with each dotted key path of `set` replaced by its value; none when the result is no valid project.
std::optional<Project> applying(const JSONValue::Object& set, const Project& project);

// The playhead position at movie time `t` along key frames sorted by time, each [time, position, …].
double position(double t, const std::vector<std::vector<double>>& keyFrames);

} // namespace EditorMovie

} // namespace vorlen
