#pragma once

#include "Export/MovieSink.h"

namespace vorlen {

// The audio-only kind: the finished mix as WAV or M4A by the destination's extension (AudioExport::writerSettings).
// Draws no frame; fails for a project without audio.
// Thread: as ExportSink.
class AudioSink : public MovieSink {
public:
    using MovieSink::MovieSink;

    [[nodiscard]] Result<Plan> plan() const override;

protected:
    MovieWriterSettings settings(const QString& destination, const Stream& stream) const override;
};

} // namespace vorlen
