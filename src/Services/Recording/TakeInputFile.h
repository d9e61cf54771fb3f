#pragma once

#include "Base/Result.h"
#include "Services/Recording/EventNormalizer.h"

#include <QByteArray>
#include <QString>

// The input events of a take (pointer, clicks, keys, held zoom keys, focused password fields, in host seconds of
// the program that recorded) kept beside its media when the take could not be saved, so that saving it later
// gives the same events, zooms and masks.
// Thread: any; blocks on disk.
namespace vorlen::TakeInputFile {

// The file's name in the take's work folder.
inline constexpr const char* kFileName = "input.json";

// Writes `events` to `path` atomically. Fails with Error::Code::io naming the file.
[[nodiscard]] Result<void> save(const EventNormalizer::RawEvents& events, const QString& path);
// Fails with notFound when there is no file, io when it cannot be read, decoding naming the file when damaged.
[[nodiscard]] Result<EventNormalizer::RawEvents> load(const QString& path);
// The whole of a file of a take's events (this one or the event journal): notFound when there is none, io when it
// cannot be read, each with the sentence a person reads.
[[nodiscard]] Result<QByteArray> readBytes(const QString& path);

} // namespace vorlen::TakeInputFile
