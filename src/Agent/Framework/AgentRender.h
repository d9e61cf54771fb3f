#pragma once

#include "Agent/Framework/AgentError.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Render/RenderWarnings.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// Pictures of the edited video for the agent tools and the secret-shield audit: frames pulled from the export
// composition (no watermark, no ending card) at exact timeline times, PNG encoding, the labelled contact sheet and
// the PNG file writer.
// Thread: renderFrames(), png(), contactSheet() and the size functions run on any thread; frames() and writePNG()
// are called on the main thread (frames() resumes there).
namespace AgentRender {

// Largest frame drawn for a tool: each side at most 16384 pixels and at most this many pixels in all.
inline constexpr std::int64_t kMaxFramePixels = 40'000'000;
// Largest contact sheet: at most this high and at most kMaxSheetPixels in all.
inline constexpr int kMaxSheetHeight = 16384;
inline constexpr std::int64_t kMaxSheetPixels = 40'000'000;
// Layout of a contact sheet, in sheet pixels.
inline constexpr int kSheetGap = 8;

// The pixel size frames of `width` are drawn at for `project`: the width made even (2 for 1 or less), the height
// following the project's canvas aspect (its recording's size under the canvas settings; 1920 × 1080 without a
// recording), rounded half away from zero, made even, at least 2. Pure.
QSize renderSize(const Project& project, int width);

// Fails with invalidArgument naming `argument` and its value when `size` has a side above 16384 pixels or more
// than kMaxFramePixels pixels.
AgentResult<void> checkFrameSize(QSize size, const QString& argument, std::int64_t value);

// One composited frame per entry of `times`, in order, each renderSize(project, width). A time is clamped to
// 0 … max(0, duration − 1/30) and taken to 1/600 s. An empty `times` gives nothing (the composition is still
// built). Fails with failed "Project has no recording to render" without a recording, checkFrameSize()'s error for
// a frame too large, and the composition builder's error as a failed error with its message. Stops with failed
// "Rendering was cancelled" when `cancel` becomes true between frames. What the frames leave out or replace (a
// camera background kept for want of a usable segmentation model, a missing picture) is added to `warnings` when
// given, also for a failed run.
// Slow: builds a composition (reads file headers), decodes source frames and draws them on the frame pipeline's
// threads (FramePipeline); blocks. Never on the main thread.
AgentResult<std::vector<QImage>> renderFrames(const Project& project, const QString& bundle,
                                              const RecordingEvents& events, const std::vector<double>& times,
                                              int width, const std::atomic<bool>* cancel = nullptr,
                                              RenderWarnings* warnings = nullptr);

// renderFrames() on a worker thread; the task resumes on the main thread. Dropping the task stops the worker at
// its next frame. `warnings` as for renderFrames(); read it only once the task is done.
QCoro::Task<AgentResult<std::vector<QImage>>> frames(Project project, QString bundle, RecordingEvents events,
                                                     std::vector<double> times, int width,
                                                     std::shared_ptr<RenderWarnings> warnings = nullptr);

// `image` as PNG bytes; failed "PNG encoding failed" for a null image or when the encoder fails.
AgentResult<QByteArray> png(const QImage& image);

// The pixel size of the contact sheet of `count` frames of `frameSize` at `columns` (held to 1 … count) across
// `width` pixels: `width` × round(8 × (rows + 1) + cellHeight × rows).
QSize contactSheetSize(int count, QSize frameSize, int columns, int width);

// `frames` tiled left to right, top to bottom at contactSheetSize(), each scaled into its cell; with `labels`
// each cell gets "#<i>  <m:ss.cc of times[i]>" in white on a rounded dark box at its lower left. `times` must
// hold at least as many entries as `frames`. None for no frames, a sheet larger than kMaxSheetHeight or
// kMaxSheetPixels, or when the bitmap cannot be made.
std::optional<QImage> contactSheet(const std::vector<QImage>& frames, const std::vector<double>& times, int columns,
                                   int width, bool labels);

// The absolute file writePNG() writes for `path`: made absolute with ProjectResolver::absolute, ".png" appended when
// it has no extension or another one. Fails with invalidArgument when a folder is there, or a file is there and
// `overwrite` is false. Reads the disk; touches nothing.
AgentResult<QString> pngTarget(const QString& path, bool overwrite);

// Writes PNG `data` to `path` (made absolute with ProjectResolver::absolute; ".png" appended when it has no
// extension or another one) and returns the absolute path written. The parent folders are made when missing; the
// file is written under a temporary name and renamed into place. Fails with invalidArgument when a folder is at
// the path, or a file is there and `overwrite` is false (nothing is touched), and with failed naming the path when
// the folder cannot be made or the file cannot be written. Blocks on disk.
AgentResult<QString> writePNG(const QByteArray& data, const QString& path, bool overwrite);

} // namespace AgentRender

} // namespace vorlen
