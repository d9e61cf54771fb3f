#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QString>

#include <functional>

namespace vorlen {

// Writes an H.264 movie of `frameCount` frames at `fps`, frame i being picture(i) (all of one size), sharp
// enough for text recognition.
[[nodiscard]] Result<void> writeScreenMovie(const QString& path, int frameCount, double fps,
                                            const std::function<QImage(int)>& picture);

} // namespace vorlen
