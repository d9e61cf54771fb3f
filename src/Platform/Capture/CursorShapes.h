#pragma once

#include <QString>

#include <optional>

namespace vorlen {

// The recorder's shape name (see InputSource::cursorShape) of a cursor named as in X cursor themes ("left_ptr",
// "xterm", "hand2", "ew-resize"); absent when the name is none of the ten shapes.
// Thread: any.
std::optional<QString> cursorShapeForName(const QString& cursorName);

} // namespace vorlen
