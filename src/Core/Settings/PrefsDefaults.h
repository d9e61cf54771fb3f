#pragma once

#include "Core/Document/AutoZoom.h"
#include "Core/Document/NewProjectDefaults.h"

namespace vorlen {

// The preference store's values resolved into the plain values the document code takes. Called at the edges
// (the command line, the agent hosts, the application), once per job, never per frame or per item.
// Thread: any thread (the preference store is locked inside).

// The defaults of a new project now; with `rememberedLook` the look remembered for new recordings when the
// preference "editor.rememberLook" is on and a look is stored (NewRecordingLook).
NewProjectDefaults readNewProjectDefaults(bool rememberedLook);

// The automatic zoom preferences now.
AutoZoomPreferences readAutoZoomPreferences();

} // namespace vorlen
