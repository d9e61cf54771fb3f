#pragma once

#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Export/ExportSink.h"
#include "Platform/Media/MovieWriter.h"

namespace vorlen {

// The movie kind: an MP4 or QuickTime file with one video track (VideoExport::writerSettings) and, when the
// composition has audio segments, one audio track. Frames at the movie's rate over the export range; the
// ending card and the watermark as the options say.
// Thread: as ExportSink.
class MovieSink : public ExportSink {
public:
    // `project` must outlive the sink.
    MovieSink(const Project& project, ExportOptions options);

    [[nodiscard]] Result<Plan> plan() const override;
    [[nodiscard]] Result<void> open(const QString& destination, const Stream& stream) override;
    [[nodiscard]] Result<void> appendVideo(const QImage& frame) override;
    bool convertsVideo() const override { return true; }
    [[nodiscard]] Result<VideoPicture> convertVideo(const QImage& frame) const override;
    [[nodiscard]] Result<void> appendPicture(VideoPicture picture) override;
    [[nodiscard]] Result<void> appendAudio(const float* samples, std::int64_t frames) override;
    [[nodiscard]] Result<void> finish() override;
    void cancel() override;

protected:
    // The writer's settings for this output.
    virtual MovieWriterSettings settings(const QString& destination, const Stream& stream) const;

    const Project& project_;
    const ExportOptions options_;

private:
    MovieWriter writer_;
};

} // namespace vorlen
