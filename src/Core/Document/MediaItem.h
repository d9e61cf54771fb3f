#pragma once

#include "Base/Coding.h"

#include <QString>
#include <QUuid>

#include <array>
#include <utility>

namespace vorlen {

// One imported media file of a project. Data only: nothing here touches the file.
// Thread: a plain value.
struct MediaItem {
    enum class Kind { video, audio, image };

    QUuid id = QUuid::createUuid();
    QString name;
    // "media/<file>" relative to the bundle for a copied file; an absolute path for a referenced one.
    QString path;
    bool isReference = false;
    Kind kind = Kind::video;
    double duration = 0; // seconds
    QString folder = QStringLiteral("Imported");

    MediaItem() = default;
    // A fresh id, not a reference, duration 0, folder "Imported".
    MediaItem(QString name, QString path, Kind kind);

    bool operator==(const MediaItem&) const = default;

    JSONValue toJSON() const;
    // Every key is required; an unknown kind fails.
    static MediaItem fromJSON(const DecodeNode& node);
};

template <> struct RawValues<MediaItem::Kind> {
    static constexpr std::array<std::pair<MediaItem::Kind, const char*>, 3> table{{
        {MediaItem::Kind::video, "video"},
        {MediaItem::Kind::audio, "audio"},
        {MediaItem::Kind::image, "image"},
    }};
};

} // namespace vorlen
