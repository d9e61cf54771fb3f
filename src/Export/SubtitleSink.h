#pragma once

#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Export/ExportSink.h"

namespace vorlen {

// The subtitles kind: the project's captions as an SRT, WebVTT or plain-text file (options.subtitleFormat "srt",
// "vtt" or "txt"; anything else writes SRT). Draws and mixes nothing; the file is written by finish().
// Thread: as ExportSink.
class SubtitleSink : public ExportSink {
public:
    // `project` must outlive the sink.
    SubtitleSink(const Project& project, ExportOptions options);

    // Fails for a project without captions.
    [[nodiscard]] Result<Plan> plan() const override;
    [[nodiscard]] Result<void> open(const QString& destination, const Stream& stream) override;
    // Fails, naming the destination, when the file cannot be written.
    [[nodiscard]] Result<void> finish() override;
    void cancel() override;

private:
    const Project& project_;
    const ExportOptions options_;
    QString destination_;
};

} // namespace vorlen
