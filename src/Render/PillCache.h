#pragma once

#include "Core/Document/KeystrokeSettings.h"
#include "Platform/Image/ImageView.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

// The keystroke pills drawn last, each with the frame pixels its drawing read (the glass style blurs what lies
// beneath), so a pill whose text, box and style are unchanged over unchanged pixels is not drawn again.
// Thread: any thread, locked inside; the pixels beneath are compared under the lock, copied outside it.
class PillCache {
public:
    static constexpr std::size_t kMaxEntries = 2;

    // Every input of a pill's drawing but the pixels beneath.
    struct Key {
        QString text;
        double height = 0; // pill height in pixels
        double unit = 0;   // pixels per layout unit
        QRectF box;
        QRect visible; // the frame pixels the pill layer covers
        KeystrokeStyle style = KeystrokeStyle::glass;
        double opacity = 0;
        bool operator==(const Key&) const = default;
    };

    // The kept layer drawn for `key` from pixels equal to `beneath` (empty when the drawing reads none).
    std::optional<QImage> find(const Key& key, ConstImageView beneath) const;
    // Keeps `layer` with a copy of `beneath`, in place of the least recently stored entry when full.
    void store(const Key& key, ConstImageView beneath, const QImage& layer);

private:
    struct Entry {
        Key key;
        QImage beneath; // a copy; null when the drawing read none
        QImage layer;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_; // most recently stored first
};

} // namespace vorlen
