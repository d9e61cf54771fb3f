#include "Snapshot/SnapshotComparison.h"

#include <algorithm>
#include <cstdlib>

namespace vorlen::snapshot_tests {

SnapshotDifference SnapshotDifference::between(const QImage& picture, const QImage& reference)
{
    if (picture.isNull() || reference.isNull()) {
        return SnapshotDifference{255, QRect()};
    }
    const QImage a = picture.scaled(reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    SnapshotDifference worst;
    for (int top = 0; top < b.height(); top += kTile) {
        for (int left = 0; left < b.width(); left += kTile) {
            const QRect tile = QRect(left, top, kTile, kTile) & b.rect();
            double total = 0;
            for (int y = tile.top(); y <= tile.bottom(); ++y) {
                const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
                const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
                for (int x = tile.left(); x <= tile.right(); ++x) {
                    total +=
                        std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                                  std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
                }
            }
            const double score = total / (tile.width() * tile.height());
            if (score > worst.score) {
                worst = SnapshotDifference{score, tile};
            }
        }
    }
    return worst;
}

} // namespace vorlen::snapshot_tests
