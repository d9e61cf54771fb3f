#pragma once

#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Export/ExportSink.h"
#include "Platform/Media/GifWriter.h"

namespace vorlen {

// The GIF kind: the export range with the project's full look as one endlessly looping animated GIF at
// options.gifFPS, at most options.gifWidth wide (GifExport has the frame rules). The watermark as the options
// say; no ending card, no sound.
// Thread: as ExportSink.
class GifSink : public ExportSink {
public:
    // `project` must outlive the sink.
    GifSink(const Project& project, ExportOptions options);

    // Fails with GifExport::checkOptions's error.
    [[nodiscard]] Result<Plan> plan() const override;
    // Fails with "Could not create GIF" and the writer's reason.
    [[nodiscard]] Result<void> open(const QString& destination, const Stream& stream) override;
    [[nodiscard]] Result<void> appendVideo(const QImage& frame) override;
    // Fails with "GIF finalize failed" and the writer's reason.
    [[nodiscard]] Result<void> finish() override;
    void cancel() override;

private:
    const Project& project_;
    const ExportOptions options_;
    GifWriter writer_;
};

} // namespace vorlen
