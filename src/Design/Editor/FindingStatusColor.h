#pragma once

#include "Core/Document/Redaction.h"

#include <QColor>

#include <optional>

namespace vorlen {

// The colour that marks a finding's review status wherever it is drawn: orange while pending, green once accepted.
// A rejected finding has none: each surface draws it in its own neutral tone (a glyph in tertiary text, a timeline
// bar in the control fill, a mask on the preview in secondary text).
// Thread: main thread only (the theme's colours).
std::optional<QColor> findingStatusColor(RedactionStatus status);

} // namespace vorlen
