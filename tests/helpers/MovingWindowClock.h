#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <optional>

// The clock the moving window paints along its bottom edge: a white marker block, then the number of steps since it
// started (each step a fixed number of milliseconds) as 20 blocks, white for a one, black for a zero, lowest bit
// first. A picture captured from the screen says when it was painted; consecutive pictures say how many were lost.
namespace vorlen::test::movingclock {

constexpr int kBits = 20;

inline QRect block(QSize screen, int index)
{
    const int side = std::max(4, screen.width() / 32);
    return QRect(index * side, screen.height() - 2 * side, side, side);
}

inline void paint(QPainter& painter, QSize screen, int step)
{
    painter.fillRect(block(screen, 0), Qt::white);
    for (int bit = 0; bit < kBits; ++bit) {
        painter.fillRect(block(screen, bit + 1), ((step >> bit) & 1) != 0 ? Qt::white : Qt::black);
    }
}

// The step a whole-screen picture shows; nothing where the marker is missing or a block is neither white nor black.
inline std::optional<int> read(const QImage& picture)
{
    const auto isWhite = [&](int index) -> std::optional<bool> {
        const int gray = qGray(picture.pixel(block(picture.size(), index).center()));
        if (gray > 200) {
            return true;
        }
        if (gray < 55) {
            return false;
        }
        return std::nullopt;
    };
    if (picture.isNull() || isWhite(0) != true) {
        return std::nullopt;
    }
    int step = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const std::optional<bool> white = isWhite(bit + 1);
        if (!white) {
            return std::nullopt;
        }
        step |= *white ? 1 << bit : 0;
    }
    return step;
}

} // namespace vorlen::test::movingclock
