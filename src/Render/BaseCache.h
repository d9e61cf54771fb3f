#pragma once

#include "Core/Document/CameraScene.h"
#include "Render/CameraState.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

// The cursor's share of a base layer.
// Thread: a plain value.
struct CursorKey {
    QPointF position;                        // as sampled for the frame
    double alpha = 1;                        // opacity after the idle fade
    QString shape = QStringLiteral("arrow"); // cursor shape in force
    // Present while a click effect shows, holding the frame's own source time, so that frames with a running
    // click animation never compare equal.
    std::optional<double> clickTime;

    // Numbers compared exactly (QPointF's own == is fuzzy).
    bool operator==(const CursorKey& other) const;
};

// Everything the base layer of an export frame (background, styled and zoomed screen, masks, cursor) depends on.
// Thread: a plain value.
struct BaseKey {
    qint64 screen = -1;        // number of the source screen frame; −1 without a screen picture
    QSizeF size;               // output size in pixels
    std::optional<QUuid> clip; // the clip the frame comes from; none without clips
    CameraScene::Layout scene = CameraScene::Layout::pictureInPicture;
    std::optional<CameraState> camera; // none when the scene shows the camera only
    std::optional<CursorKey> cursor;   // none when no cursor is drawn
    std::vector<QRectF> masks;         // rectangles of the masks active at the frame's source time

    // Every field equal: numbers exactly, optionals both absent or both present and equal, masks element by
    // element in order, each compared once standardized (negative sizes flipped).
    bool operator==(const BaseKey& other) const;
};

// Lets an export skip redrawing the base layer while nothing it depends on changes. One entry: the key of the
// last base requested and, once that key has been asked for twice in a row, a kept copy of its picture.
//
//   empty --K--> K remembered --K (keep)--> K kept --K--> hit (and again, each K a hit)
//   any state --L (L ≠ last key)--> L remembered, kept copy dropped
//
// So a run of n ≥ 2 equal keys costs two draws and one copy; a key that alternates with another never gets kept.
// The copy lives in one buffer of the key's size (sides truncated), reused while the size stays; a picture
// handed out earlier is never changed by a later copy (the buffer is copied on write while shared).
// Thread: any thread, locked inside; the lock is held across `draw`, so concurrent requests are served one at a
// time and `draw` must not call into the same cache.
class BaseCache {
public:
    struct Stats {
        qint64 hits = 0;  // requests served from the kept copy
        qint64 keeps = 0; // copies made
        QSize bufferSize; // of the buffer behind the kept copy; empty before the first copy

        bool operator==(const Stats&) const = default;
    };

    // The base layer for `key`: the kept copy on a hit, otherwise what `draw` returns (called under the lock,
    // on the calling thread). Copying fails silently (a null drawing, a size outside the frame limits): the
    // drawn picture is returned, nothing is kept, and the next equal request draws again.
    QImage base(const BaseKey& key, const std::function<QImage()>& draw);

    Stats stats() const;

private:
    std::optional<QImage> keepLocked(const QImage& drawn, const QSizeF& size);

    // mutex_ guards everything below it.
    mutable std::mutex mutex_;
    std::optional<BaseKey> lastKey_;
    std::optional<QImage> cached_;
    QImage buffer_;
    qint64 hits_ = 0;
    qint64 keeps_ = 0;
};

} // namespace vorlen
