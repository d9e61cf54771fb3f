#pragma once

#include <QImage>

namespace vorlen {

// Where the preview player puts the picture to show: each frame replaces the one before.
// Thread: main thread only.
class PreviewFrameSink {
public:
    virtual ~PreviewFrameSink() = default;

    // The composition at timeline `seconds`: Format_ARGB32_Premultiplied, at the preview's render size or smaller
    // while playback runs at reduced quality. The image may share its pixels with the player; keep a copy of the
    // QImage, never a pointer to its bits.
    virtual void showFrame(const QImage& frame, double seconds) = 0;
};

} // namespace vorlen
