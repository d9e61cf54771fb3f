#pragma once

#include <QImage>
#include <QRect>

namespace vorlen::snapshot_tests {

// How far a rendered scene is from its committed reference picture (a quarter of its size): the picture is brought
// down to the reference's size and cut into square tiles of kTile reference pixels; a tile's score is the mean
// difference of its pixels (0–255, the largest of the three channels per pixel), so a control that is missing,
// added or moved makes its tiles stand out however large the scene is, while the anti-aliasing of edges and text
// stays within a few points. The scene's score is that of its worst tile.
struct SnapshotDifference {
    static constexpr int kTile = 8;
    // Scores above this fail: a missing button of the smallest kind scores several times as much, while the same
    // scene drawn again with text anti-aliased differently stays well below.
    static constexpr double kFailingScore = 6.0;

    double score = 0;
    QRect worstTile; // in reference pixels

    // `picture` at any size, `reference` the committed picture; null pictures score 255.
    static SnapshotDifference between(const QImage& picture, const QImage& reference);
};

} // namespace vorlen::snapshot_tests
