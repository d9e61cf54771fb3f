#pragma once

#include "Base/Result.h"
#include "Render/Music/SoundEffect.h"

#include <QString>

namespace vorlen {

// The cached audio files of the built-in sound effects, shared by every project.
// Thread: any; concurrent callers may each synthesise, but a usable file another caller put in place is never
// removed.

// Where the cached file of `effect` lives: "<raw>-v1.m4a" in the folder Vorlen/Sounds of the user's application
// data, which it creates. Empty when the platform offers no such folder.
QString cachedURL(SoundEffect effect);

// The path of a playable file of `effect` (48 kHz stereo AAC, the effect on both channels), synthesised and
// written into the cache first unless a usable one is there (an empty or unreadable file counts as missing).
// Fails when the cache folder is missing or the file cannot be written; no partial file is left. Blocks while it
// encodes (well under a second).
[[nodiscard]] Result<QString> file(SoundEffect effect);

} // namespace vorlen
